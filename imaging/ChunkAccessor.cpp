/*
 * Maps plane cells to bit addresses in one tile's raw rows, which stay locked from construction
 * until release or destruction.
 */
#include "imaging/ChunkAccessor.h"

#include "imaging/FeTile.h"

ChunkAccessor::ChunkAccessor(FeTile& tile, FeCell origin, bool write)
    : tile_(&tile),
      origin_(origin),
      write_(write),
      bytesPerRow_(tile.bytesPerRow()),
      bitsPerPixel_(tile.bitsPerPixel()) {
    data_ = write ? tile.lockForWrite(FeTile::raw, true) : tile.lock(FeTile::raw);
    // A null pointer from either lock call leaves locked_ false, so release will not unlock.
    locked_ = data_ != nullptr;
}

BitAddress ChunkAccessor::address(FeCell point) const {
    BYTE* row = data_ + static_cast<std::ptrdiff_t>(point.row - origin_.row) * bytesPerRow_;
    // With origin column 64 and 1 bit per pixel, column 75 is bit offset 11: byte 1, bit 3.
    return BitAddress(row, std::int64_t{point.column - origin_.column} * bitsPerPixel_);
}

BitAddress ChunkAccessor::lineStart(bool notTransposed, std::int32_t v) const {
    return address(notTransposed ? FeCell(v, origin_.column) : FeCell(origin_.row, v));
}

void ChunkAccessor::release() {
    if (locked_) {
        tile_->unlock(FeTile::raw);
        locked_ = false;
    }
}
