// The body of an image. Made empty, as a copy sharing another image's tiles, blank, over caller memory,
// filled from a source node, or from a file descriptor (lazily over the file's chunks, or decoded at
// once). The pixel array refers to the body's pixel-type and colour-space fields, so a new space set on
// the image is the array's too.
#pragma once

#include <cstdint>
#include <memory>

#include "imagefiles/FeFileDesc.h"
#include "imaging/FeImgRep.h"

class FeChunkedPlaneArray;
class FePixArray;

class FeImgImp final : public FeImgRep {
  public:
    // No pixels, pixel type 0, the non-visual space, an empty write descriptor, resolution 0.
    FeImgImp();
    // Shares every tile of the source; the descriptor is a new empty one, not the source's.
    FeImgImp(const FeImgImp& source);
    // Tiles as the request asks ((-1, -1) the pixel type's default, (0, 0) one tile), their fill pending.
    FeImgImp(FePoint size, FePixelType pixelType, const CsSpace& space, FePoint tileRequest);
    // One tile over the caller's memory: rows of rowBytes(width, bits per pixel) bytes, top row first.
    FeImgImp(BYTE* memory, FePoint size, FePixelType pixelType, const CsSpace& space);
    // The source's size, type and space, filled from it; (0, 0) asks for one tile.
    FeImgImp(std::unique_ptr<Fef> source, FePoint tileRequest);
    // Without pixels when the descriptor is invalid or has no reader, or the reader's geometry cannot be
    // served; the descriptor is kept either way.
    FeImgImp(const FeFileDesc& desc, bool decodeNow, FePoint tileRequest);
    ~FeImgImp() override;
    FeImgImp& operator=(const FeImgImp&) = delete;

    std::int32_t& refCount() override { return count_; }
    bool hasPixels() const override { return pixels_ != nullptr; }
    bool isSingleTile() const override { return tileGrid_ == FePoint(1, 1); }
    bool isExternal() const override { return external_; }
    const FePoint& size() const override { return size_; }
    const FePoint& tileSize() const override { return tileSize_; }
    FePixelType pixelType() const override { return pixelType_; }
    const CsSpace& colorSpace() const override { return colorSpace_; }
    const FePoint& tileGrid() const override { return tileGrid_; }
    const FeFileDesc& fileDesc() const override { return fileDesc_; }
    void setColorSpace(const CsSpace& space) override { colorSpace_ = space; }

    int writeTo(const FeFileDesc& desc) override;
    std::unique_ptr<FeReadContext> readRect(FePoint size, FePoint origin, std::int32_t orientation,
                                            std::int32_t byteIndex) override;
    void fillFrom(std::unique_ptr<Fef> source, FePoint origin, std::int32_t byteIndex, const FePoint* points,
                  std::int32_t pointCount, const FeFillColor& key) override;
    std::unique_ptr<IieCxt> openReadAccess(FePoint size, bool padRows) override;
    void fillFromMask(const FeImg& mask, FePoint offset, FePixSel* selector, std::uint32_t value,
                      FePoint& size, FePoint& origin) override;
    void fillFromSeeds(const FePoint* points, std::int32_t count, FePixSel* selector, std::uint32_t value,
                       FePoint& size, FePoint& origin) override;
    std::unique_ptr<IieCxt> openWriteAccess(FePoint size, bool padRows) override;
    void fillAll(const FeFillColor& colour, FePoint size, FePoint origin) override;
    void swapOutAll() override;
    std::int64_t memoryUsed(int mode) const override;
    BYTE* lockTile(FePoint tile) override;
    BYTE* lockTileForWrite(FePoint tile, bool discard) override;
    void unlockTile(FePoint tile) override;
    bool tileHasData(FePoint tile) const override;
    FePoint tileOrigin(FePoint tile) const override;
    FePoint locate(FePoint pixel, FePoint* offset) const override;
    void fillTile(FePoint tile, const FeFillColor& colour) override;
    void swapOutTile(FePoint tile) override;
    FeImgRep* makeUnique() override;
    std::int32_t resolution() const override { return resolution_; }

    FePixArray* pixels() const { return pixels_.get(); }

  private:
    // (rows, columns) of a tile for the request over an image of `whole` (rows, columns).
    FeCell chunkSizeFor(FePoint tileRequest, FeCell whole) const;
    // A pixel array over `extent` (rows, columns); none when it cannot be made.
    void makePixels(FeCell extent, FeCell chunkSize);
    void updateGeometry();
    std::unique_ptr<IieCxt> openAccess(FePoint size, bool padRows, std::int32_t mode);
    // The tile of a grid index; null outside the grid.
    FeTile* tileAt(FePoint tile) const;
    void readFile(const FeFileDesc& desc, bool decodeNow, FePoint tileRequest);
    // fillFrom, storing the source's rows from the bottom row up when rowsForward is clear.
    void fill(std::unique_ptr<Fef> source, FePoint origin, std::int32_t byteIndex, const FePoint* points,
              std::int32_t pointCount, const FeFillColor& key, bool rowsForward);

    std::int32_t count_ = 1;
    bool external_ = false;
    FePoint size_;
    FePoint tileSize_;
    FePoint tileGrid_;
    FePixelType pixelType_;
    CsSpace colorSpace_;
    std::unique_ptr<FePixArray> pixels_;
    FeChunkedPlaneArray* plane_ = nullptr;
    FeFileDesc fileDesc_;
    std::int32_t resolution_ = 0;
};
