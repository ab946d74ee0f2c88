// Random access to a whole image: single pixels, spans of a row and pieces of rows, through a cache of
// the chunks used last. Pixel reads and writes are what pixel selectors and seed fills are built on, so
// they are inline, with one check against the chunk used last in the common case.
//
// Cached chunks stay locked: a read context reads them as they are, a write context locks them for
// writing, which first gives the image a tile of its own where it shares one with a copy, and tells
// tile memory that the pixels no longer match the file or a swap copy, so that page-out keeps them.
// A tile that becomes shared while it is cached (the image copied meanwhile) is made the image's own
// again before the next write into it.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/CsSpace.h"
#include "imaging/FeCxt.h"
#include "imaging/FeGeometry.h"
#include "imaging/FePixelType.h"
#include "imaging/FeTile.h"

class BitAddress;
class FeChunkedPlaneArray;

class IieCxt : public FeCxt {
  public:
    static constexpr std::int32_t modeRead = 0;
    static constexpr std::int32_t modeWrite = 1;
    static constexpr std::int32_t defaultCacheSize = 4;

    // Over plane 0 of an image of `size` (width, height), whose rows and columns are the plane's.
    IieCxt(FeChunkedPlaneArray& plane, FePoint size, FePixelType pixelType, const CsSpace& space,
           std::int32_t mode);
    ~IieCxt() override;
    IieCxt(const IieCxt&) = delete;
    IieCxt& operator=(const IieCxt&) = delete;

    void releaseAll() override;
    void setCacheSize(std::int32_t chunks) override;
    std::int32_t getSpan(std::int32_t x, std::int32_t y, std::int32_t count, BYTE* buffer) override;
    std::int32_t fillSpan(std::int32_t x, std::int32_t y, std::int32_t count, std::uint32_t value) override;
    std::int32_t putSpan(std::int32_t x, std::int32_t y, std::int32_t count, const BYTE* buffer) override;
    // Whole-image access has no rectangle: the rectangle operations do nothing and answer false, 0 or
    // null.
    void setEdgeModes(std::int32_t, std::int32_t, std::uint32_t, std::uint32_t) override {}
    std::int32_t rectBytes() const override { return 0; }
    bool getRect(std::int32_t, std::int32_t, BYTE*) override { return false; }
    void fillRect(std::int32_t, std::int32_t, std::uint32_t) override {}
    void putRectFrom(std::int32_t, std::int32_t, Fef&) override {}
    void putRect(std::int32_t, std::int32_t, const BYTE*) override {}
    std::unique_ptr<FefRect> newRectFilter(std::int32_t, std::int32_t) override;
    // In a write context the piece's chunk is the image's own, ready to be written. The piece is valid
    // until the next call on the context.
    FeRowPiece rowWords(std::int32_t x, std::int32_t y) override;

    // The pixel's value (a bit, a byte or a 32-bit word); 0 outside the image.
    std::uint32_t pixel(std::int32_t x, std::int32_t y) {
        if (!isInside(x, y)) {
            return 0;
        }
        const Chunk& chunk = chunkHolding(x, y);
        return chunk.data != nullptr ? loadPixel(chunk.rowOf(y), x - chunk.firstColumn, bits_) : 0;
    }
    // Stores the value as fillSpan does; nothing outside the image or through a read context.
    void setPixel(std::int32_t x, std::int32_t y, std::uint32_t value) {
        if (mode_ != modeWrite || !isInside(x, y)) {
            return;
        }
        Chunk& chunk = writableChunk(chunkHolding(x, y));
        if (chunk.data != nullptr) {
            storePixel(chunk.rowOf(y), x - chunk.firstColumn, bits_, value);
        }
    }

    bool isInside(std::int32_t x, std::int32_t y) const {
        return x >= 0 && y >= 0 && x < size_.x && y < size_.y;
    }
    const FePoint& size() const { return size_; }
    std::int32_t bitsPerPixel() const { return bits_; }
    FePixelType pixelType() const { return pixelType_; }
    const CsSpace& colorSpace() const { return colorSpace_; }
    std::int32_t mode() const { return mode_; }
    std::int32_t cacheSize() const { return cacheLimit_; }

    // Pixel `column` of a row packed as in image rows.
    static std::uint32_t loadPixel(const BYTE* row, std::int64_t column, std::int32_t bits) {
        switch (bits) {
            case 1:
                return (row[column >> 3] >> (7 - (column & 7))) & 1U;
            case 8:
                return row[column];
            default: {
                const BYTE* p = row + column * 4;
                return p[0] | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                       std::uint32_t{p[3]} << 24;
            }
        }
    }
    static void storePixel(BYTE* row, std::int64_t column, std::int32_t bits, std::uint32_t value) {
        switch (bits) {
            case 1: {
                const auto mask = static_cast<BYTE>(0x80U >> (column & 7));
                BYTE& byte = row[column >> 3];
                byte = static_cast<BYTE>(value != 0 ? byte | mask : byte & ~mask);
                break;
            }
            case 8:
                row[column] = static_cast<BYTE>(value);
                break;
            default: {
                BYTE* p = row + column * 4;
                p[0] = static_cast<BYTE>(value);
                p[1] = static_cast<BYTE>(value >> 8);
                p[2] = static_cast<BYTE>(value >> 16);
                p[3] = static_cast<BYTE>(value >> 24);
                break;
            }
        }
    }

  protected:
    // Copies count pixels of row y from x between the image and bits of `outside` (pixel i of the span
    // at bit i x bits per pixel after it), for the part of the span inside the image; answers the
    // pixels that part holds.
    std::int32_t copySpan(std::int32_t x, std::int32_t y, std::int64_t count, const BitAddress& outside,
                          bool toImage);
    std::int32_t fill(std::int32_t x, std::int32_t y, std::int64_t count, std::uint32_t value);

  private:
    struct Chunk;
    // Cuts count pixels of row y from x to the image and hands `visit` each piece that one chunk with
    // pixels holds (the chunk, the piece's first column and its length), the chunks made the image's own
    // first when `writing`; answers the pixels of the span inside the image.
    template <class Visit>
    std::int32_t forEachPiece(std::int32_t x, std::int32_t y, std::int64_t count, bool writing, Visit visit);

    // One locked chunk: the image pixels it holds, cut at the image's edges, and its raw rows.
    struct Chunk {
        FeCell key{-1, -1};
        FeTile* tile = nullptr;
        // Null when the chunk's pixels could not be had: it reads as 0 and takes no writes.
        BYTE* data = nullptr;
        std::int32_t bytesPerRow = 0;
        std::int32_t firstRow = 0;
        std::int32_t lastRow = -1;
        std::int32_t firstColumn = 0;
        std::int32_t lastColumn = -1;

        bool holds(std::int32_t x, std::int32_t y) const {
            return x >= firstColumn && x <= lastColumn && y >= firstRow && y <= lastRow;
        }
        BYTE* rowOf(std::int32_t y) const { return data + std::ptrdiff_t{y - firstRow} * bytesPerRow; }
    };

    Chunk& chunkHolding(std::int32_t x, std::int32_t y) {
        if (!cache_.empty() && cache_.front().holds(x, y)) {
            return cache_.front();
        }
        return loadChunk(x, y);
    }
    Chunk& writableChunk(Chunk& chunk) {
        if (chunk.tile != nullptr && chunk.tile->shareCount() > 1) {
            makeOwnTile(chunk.tile, chunk.key);
        }
        return chunk;
    }
    // Moves the chunk to the front of the cache, loading it in place of the least recently used one
    // when the cache is full.
    Chunk& loadChunk(std::int32_t x, std::int32_t y);
    void lockChunk(Chunk& chunk, FeCell key);
    void unlockChunk(Chunk& chunk);
    // The image gets a tile of its own in place of the shared one, and every holder moves to it.
    void makeOwnTile(FeTile* shared, FeCell key);
    // The chunk of the span's band that holds column x of row y, the band locked first when y lies
    // outside it.
    Chunk& bandChunk(std::int32_t x, std::int32_t y);
    void releaseBand();

    FeChunkedPlaneArray& plane_;
    FePoint size_;
    FePixelType pixelType_;
    CsSpace colorSpace_;
    std::int32_t mode_;
    std::int32_t bits_;
    FeCell chunkSize_;
    // Most recently used first.
    std::vector<Chunk> cache_;
    std::int32_t cacheLimit_ = defaultCacheSize;
    // The chunks of the band of rows the last span lay in, one per chunk column.
    std::vector<Chunk> band_;
    std::int32_t bandFirstRow_ = 0;
    std::int32_t bandLastRow_ = -1;
};
