// An image: a size, a pixel type, a colour space, a resolution, the file descriptor it came from or goes
// to, and the pixels, kept in a pixel array whose plane is a grid of tiles. This is the interface of its
// counted body; images are held through the FeImg handle.
//
// Points and sizes are (x, y); a tile index is (tile column, tile row).
#pragma once

#include <cstdint>
#include <memory>

#include "imagefiles/FeFileDesc.h"
#include "imaging/CsSpace.h"
#include "imaging/FeGeometry.h"
#include "imaging/FePixelType.h"
#include "imaging/FeReadContext.h"
#include "imaging/FeTile.h"
#include "platform/win/WinTypes.h"

class FeImg;
class FePixSel;
class IieCxt;

class FeImgRep {
  public:
    virtual ~FeImgRep() = default;

    virtual std::int32_t& refCount() = 0;
    virtual bool hasPixels() const = 0;
    virtual bool isSingleTile() const = 0;
    // The pixels lie in caller memory.
    virtual bool isExternal() const = 0;
    // (width, height); (0, 0) without pixels.
    virtual const FePoint& size() const = 0;
    // (columns, rows) of one tile.
    virtual const FePoint& tileSize() const = 0;
    virtual FePixelType pixelType() const = 0;
    virtual const CsSpace& colorSpace() const = 0;
    // (tiles across, tiles down).
    virtual const FePoint& tileGrid() const = 0;
    virtual const FeFileDesc& fileDesc() const = 0;
    // Relabels the pixels, which are not touched; the pixel array sees the new space.
    virtual void setColorSpace(const CsSpace& space) = 0;

    // Writes the image through a write descriptor; 1 when the whole file was written.
    virtual int writeTo(const FeFileDesc& desc) = 0;
    // A read node over a rectangle: a size component of 0 or less takes the whole image's, the origin is
    // held to the image and the far corner cut at its edge. The request r (0 to 7) mirrors the columns
    // (1), the rows (2) and transposes (4); a byte index of 0 or more reads that byte of each pixel as
    // 8-bit samples. Null without pixels.
    virtual std::unique_ptr<FeReadContext> readRect(FePoint size, FePoint origin, std::int32_t orientation,
                                                    std::int32_t byteIndex) = 0;
    // Pumps the source into the image at the origin (held to the image), converting it to the image's
    // pixel type and space, and takes the source over. With a byte index the source's samples go into
    // that byte of each pixel; with a key of non-zero count, source pixels equal to its first value are
    // not written. More than two points clip the fill to their polygon, in image coordinates. A
    // progress callback that answers non-zero stops the fill part-way.
    virtual void fillFrom(std::unique_ptr<Fef> source, FePoint origin, std::int32_t byteIndex,
                          const FePoint* points, std::int32_t pointCount, const FeFillColor& key) = 0;
    // Random read access, owned by the caller; the image must outlive it. A size with a component of 0
    // or less gives access to the whole image, any other a rectangle context of that size (rows padded
    // to whole 32-bit words when asked) for one, eight and 32 bits per pixel. Null without pixels, for
    // another pixel width, for pixels not stored in their natural order, or for a rectangle whose buffer
    // would not fit 32-bit sizes.
    virtual std::unique_ptr<IieCxt> openReadAccess(FePoint size, bool padRows) = 0;
    // Seed fills of a one-bit image with the value (0 or 1). Each flood covers the 4-connected region of
    // fillable pixels around its seed: pixels inside the rectangle that the selector selects and whose
    // bit is not the value yet. Size and origin give the rectangle, a size of (0, 0) the whole image,
    // cut at every edge of the image; they come back as the smallest rectangle holding every pixel
    // filled, or size (0, 0) and origin as it was when nothing was. An image of another pixel type, or
    // no selector, fills nothing.
    //
    // Seeds are the mask's pixels that have the value, mask pixel (x, y) standing for image pixel
    // offset + (x, y). A mask that is not a one-bit image seeds nothing.
    virtual void fillFromMask(const FeImg& mask, FePoint offset, FePixSel* selector, std::uint32_t value,
                              FePoint& size, FePoint& origin) = 0;
    // Seeds are the points, or for a count of 0 the pixels of the rectangle's border: its top and bottom
    // rows column by column, then its left and right columns row by row. A negative count, or no
    // points for a count above 0, seeds nothing.
    virtual void fillFromSeeds(const FePoint* points, std::int32_t count, FePixSel* selector,
                               std::uint32_t value, FePoint& size, FePoint& origin) = 0;
    // The same for writing: the chunks the context uses become this image's own, changed.
    virtual std::unique_ptr<IieCxt> openWriteAccess(FePoint size, bool padRows) = 0;
    // Fills every tile with the colour, but only for the origin (0, 0) and a size of (0, 0) or less, or
    // the image's own size; anything else does nothing.
    virtual void fillAll(const FeFillColor& colour, FePoint size, FePoint origin) = 0;
    virtual void swapOutAll() = 0;
    // Bytes of every tile's representations in memory, by tile memory's modes.
    virtual std::int64_t memoryUsed(int mode) const = 0;

    // The tile's raw rows, locked for reading; null for an index outside the grid.
    virtual BYTE* lockTile(FePoint tile) = 0;
    // The tile's raw rows, locked for writing: a tile shared with another image is first replaced by a
    // copy of its own (without its pixels when they are to be discarded). Null outside the grid.
    virtual BYTE* lockTileForWrite(FePoint tile, bool discard) = 0;
    virtual void unlockTile(FePoint tile) = 0;
    virtual bool tileHasData(FePoint tile) const = 0;
    // The pixel of the tile's first pixel; (-1, -1) outside the grid.
    virtual FePoint tileOrigin(FePoint tile) const = 0;
    // The index of the tile holding the pixel, and the pixel's place in it when offset is given;
    // (-1, -1), offset untouched, for a pixel outside the image.
    virtual FePoint locate(FePoint pixel, FePoint* offset) const = 0;
    // Sets a pending fill, replacing a shared tile by a blank one of its own first.
    virtual void fillTile(FePoint tile, const FeFillColor& colour) = 0;
    virtual void swapOutTile(FePoint tile) = 0;
    // This body when it is the only holder's or external; otherwise a new body (count 1) sharing every
    // tile, for the caller to hold in its place, and this one counted down.
    virtual FeImgRep* makeUnique() = 0;
    // Dots per inch.
    virtual std::int32_t resolution() const = 0;
};
