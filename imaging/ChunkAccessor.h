// One chunk of a chunked plane array held locked by a context while it crosses the chunk: the raw
// representation of the chunk's tile, locked for reading or for writing, and the bit address of any
// plane point inside the chunk.
#pragma once

#include <cstdint>

#include "imaging/BitAddress.h"
#include "imaging/FeGeometry.h"

class FeTile;

class ChunkAccessor {
  public:
    // Locks the tile's raw rows; for writing, the tile's other representation and backing go.
    ChunkAccessor(FeTile& tile, FeCell origin, bool write);
    ~ChunkAccessor() { release(); }
    ChunkAccessor(const ChunkAccessor&) = delete;
    ChunkAccessor& operator=(const ChunkAccessor&) = delete;

    BitAddress address(FeCell point) const;
    // The first pixel of the line at outer coordinate v: (v, origin column) when not transposed,
    // (origin row, v) when transposed.
    BitAddress lineStart(bool notTransposed, std::int32_t v) const;
    void release();

    FeTile& tile() const { return *tile_; }
    bool isWrite() const { return write_; }

  private:
    FeTile* tile_;
    FeCell origin_;
    bool write_;
    bool locked_ = false;
    BYTE* data_ = nullptr;
    std::int32_t bytesPerRow_ = 0;
    std::int32_t bitsPerPixel_ = 0;
};
