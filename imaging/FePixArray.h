// The pixels of one image: its extent, the rectangle in which pixels are valid, and one plane array per
// plane. Inside a pixel array points are (row, column) cells and rectangles hold (row, column) corners
// (FeDirection.h); the orientation tells the image how its (x, y) points map onto them.
//
// The pixel type and colour space are the owner's (the image's, or a temporary array's own): the array
// refers to them and never owns them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "imaging/CsSpace.h"
#include "imaging/FeGeometry.h"
#include "imaging/FePixelType.h"
#include "imaging/FePlaneArray.h"
#include "imaging/FeRegion.h"

class FeFileReader;
class FePixArrayReadCxt;
class FePixArrayWriteCxt;
class FePolygon;

class FePixArray {
  public:
    static constexpr std::int32_t maxPlanes = 4;

    // Both rectangles start empty; a size other than (0, 0) allocates the planes at once.
    FePixArray(FeCell size, FePixelType& pixelType, CsSpace& colorSpace, std::int32_t layoutKind,
               FeCell chunkSize, std::int32_t orientation, bool planar);
    // Lazily over an open image file: the owner's pixel type and colour space become the reader's, and
    // plane 0's chunks are the file's.
    FePixArray(FeFileReader& reader, std::int32_t page, FePixelType& pixelType, CsSpace& colorSpace);
    // Shares every tile of the source.
    FePixArray(const FePixArray& source, FePixelType& pixelType, CsSpace& colorSpace);
    virtual ~FePixArray();
    FePixArray(const FePixArray&) = delete;
    FePixArray& operator=(const FePixArray&) = delete;

    // The valid rectangle becomes its top-left corner to that corner plus the extent.
    virtual void resizeValidRect(FeCell extent);
    // A read node over the rectangle, given relative to the valid rectangle's top-left corner. Null when
    // the rectangle does not lie inside the valid rectangle (an empty one gives a node without rows), or
    // a plane cannot serve the request (a byte index of a plane that is not 32 bits, a node pixel type
    // of another width than the plane's).
    virtual std::unique_ptr<FePixArrayReadCxt> createReadContext(const FeRect& rect, FePixelType pixelType,
                                                                 const CsSpace& colorSpace,
                                                                 bool notTransposed, bool rowsForward,
                                                                 bool columnsForward, std::int32_t byteIndex);
    // A write context over the rectangle (relative as above) in write mode 1, 3, 4 or 6. Null when the
    // rectangle does not lie inside the valid rectangle or a plane cannot take the mode.
    virtual std::unique_ptr<FePixArrayWriteCxt> createWriteContext(const FeRect& rect, std::int32_t mode,
                                                                   std::int32_t secondValue,
                                                                   std::int32_t keyOrByteIndex,
                                                                   bool rowsForward,
                                                                   const FePolygon* polygon);

    // Null for a plane the array does not have, or whose allocation was refused.
    FePlaneArray* plane(std::int32_t i) const;
    std::int32_t planeCount() const { return planeCount_; }
    bool isPlanar() const { return planar_; }
    // Whether every plane was made: a refused chunk geometry leaves the array without pixels.
    bool hasPlanes() const;
    std::int32_t planeBitsPerPixel() const { return pixelType_.bitsPerPixelOfPlane(planeCount_); }
    const FeRect& imageRect() const { return imageRect_; }
    const FeRect& validRect() const { return validRect_; }
    const FeRegion& region() const { return region_; }
    FePixelType& pixelType() const { return pixelType_; }
    CsSpace& colorSpace() const { return colorSpace_; }
    std::int32_t orientation() const { return orientation_; }

  protected:
    // Sets both rectangles to the size and makes the planes.
    void allocatePlanes(FeCell size, std::int32_t layoutKind, FeCell chunkSize);

  private:
    FeRect planeRect(const FeRect& relative) const;
    bool liesInside(const FeRect& rect) const;

    FeRect imageRect_;
    FeRect validRect_;
    std::int32_t orientation_ = 1;
    std::array<std::unique_ptr<FePlaneArray>, maxPlanes> planes_;
    std::int32_t planeCount_ = 1;
    bool planar_ = false;
    FeRegion region_;
    FePixelType& pixelType_;
    CsSpace& colorSpace_;
};
