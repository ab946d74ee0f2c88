// A plane stored as a grid of chunks, each chunk one tile. A plane read from a file gets one chunk per
// strip or tile of the file, a plane made in memory chunks of one size. Copies of a plane share its
// tiles until a write context clones the ones it writes. Contexts pin the chunks ahead of their
// traversal, so that tile memory can see which ones are still wanted and how soon.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/FeDirection.h"
#include "imaging/FeGeometry.h"
#include "imaging/FePlaneArray.h"

class FeFileReader;
class FeTile;

struct FeChunkCell {
    // The cell holds one share of the tile.
    FeTile* tile = nullptr;
    // The chunk's (row, column) rectangle in the plane. In memory every chunk has the full chunk size,
    // also where it reaches past the image; from a file it has the extent the reader reports.
    FeRect rect;
};

struct FeChunkGrid {
    // (rows of chunks, columns of chunks).
    FeCell size;
    // Row after row.
    std::vector<FeChunkCell> cells;
};

class FeChunkedPlaneArray final : public FePlaneArray {
  public:
    // A new array for another pixel array, sharing every tile of the source.
    FeChunkedPlaneArray(FePixArray* owner, const FeChunkedPlaneArray& source);
    // Every cell lets go of its share; the tiles left without holders go.
    ~FeChunkedPlaneArray() override;

    FePlaneCodec* encoder() const override;
    void setEncoder(FePlaneCodec* codec) override;
    std::unique_ptr<FePlaneReadCxt> createReadContext(FePixArrayReadCxt* node, std::int32_t planeIndex,
                                                      std::int32_t byteIndex) override;
    std::unique_ptr<FePlaneWriteCxt> createWriteContext(FePixArrayWriteCxt* owner, std::int32_t mode,
                                                        std::int32_t secondValue, std::int32_t keyOrByteIndex,
                                                        std::int32_t planeIndex) override;

    // Null for an index outside the grid.
    FeChunkCell* cell(FeCell index);
    const FeChunkCell* cell(FeCell index) const;
    FeCell gridSize() const { return grid_.size; }
    FeCell chunkSize() const { return chunkSize_; }
    std::int32_t layoutKind() const { return layoutKind_; }
    std::int32_t bitsPerPixel() const { return bitsPerPixel_; }

    // (row / chunk rows, column / chunk columns), truncating.
    FeCell chunkIndexOf(FeCell point) const;

    // Pins representation i of every chunk from start to end band by band in the direction of travel:
    // the first band gets mark 1, the next 2, and so on; a chunk keeps the earliest mark it was given.
    void pinChunks(const FeDirection& direction, FeCell start, FeCell end, int representation);
    void unpinChunks(const FeDirection& direction, FeCell start, FeCell end, int representation);

    // The cell's tile, ready to be written: a shared tile is given up and replaced by a clone, with the
    // pixels copied when copyPixels is set, else with the fill pending.
    FeTile* unshareTile(FeCell index, bool copyPixels);

  private:
    FeChunkedPlaneArray(FePixArray* owner, std::int32_t bitsPerPixel, std::int32_t layoutKind,
                        FeCell chunkSize, FeCell gridSize);

    template <typename Visit>
    void forEachBand(const FeDirection& direction, FeCell start, FeCell end, Visit visit);

    std::int32_t bitsPerPixel_;
    std::int32_t layoutKind_;
    FeCell chunkSize_;
    FeChunkGrid grid_;

    friend std::unique_ptr<FeChunkedPlaneArray> newFeChunkedPlaneArray(FePixArray*, FeCell, std::int32_t,
                                                                       FeCell);
    friend std::unique_ptr<FeChunkedPlaneArray> newFeChunkedPlaneArrayFromSource(FePixArray*, FeFileReader&,
                                                                                 std::int32_t, std::int32_t);
};

// A plane of `size` (rows, columns) made in memory, its tiles blank. Layout kind 0 or a chunk size of
// (0, 0) takes the default tile size of the owner's pixel type; otherwise chunk columns grow until a
// chunk row is whole 32-bit words. Null for a chunk size below one row or column, or a chunk or grid too
// large to address.
std::unique_ptr<FeChunkedPlaneArray> newFeChunkedPlaneArray(FePixArray* owner, FeCell size,
                                                            std::int32_t layoutKind, FeCell chunkSize);
// A plane whose chunks are those of an open image file. The reader's geometry is checked first: chunk
// and grid sizes of at least one, a grid that covers the image and no more, chunk extents inside the
// chunk size that cover the image's part of the chunk, raw chunks large enough for their rows, and a
// chunk walk that reaches every cell once. Null when any of that fails.
std::unique_ptr<FeChunkedPlaneArray> newFeChunkedPlaneArrayFromSource(FePixArray* owner, FeFileReader& reader,
                                                                      std::int32_t page, std::int32_t plane);
