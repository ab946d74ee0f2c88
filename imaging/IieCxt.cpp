/*
 * Gives access to an image's pixels through locked tiles, held in two separate stores. Single
 * pixels and row pieces go through cache_, kept in order of last use, while spans go through
 * band_, which locks a whole row of chunks at once. A span is clipped to the image and cut at
 * chunk borders by forEachPiece, and copySpan and fill supply the work done on each piece. Both
 * stores keep their locks until an entry is replaced or released, and releaseAll, which the
 * destructor also runs, gives back both.
 */
#include "imaging/IieCxt.h"

#include <algorithm>
#include <cstring>

#include "imaging/BitAddress.h"
#include "imaging/FeChunkedPlaneArray.h"
#include "imaging/FeDirection.h"
#include "imaging/FefRect.h"

IieCxt::IieCxt(FeChunkedPlaneArray& plane, FePoint size, FePixelType pixelType, const CsSpace& space,
               std::int32_t mode)
    : plane_(plane),
      size_(size),
      pixelType_(pixelType),
      colorSpace_(space),
      mode_(mode == modeWrite ? modeWrite : modeRead),
      bits_(plane.bitsPerPixel()),
      chunkSize_(plane.chunkSize()) {}

IieCxt::~IieCxt() {
    releaseAll();
}

void IieCxt::releaseAll() {
    for (Chunk& chunk : cache_) {
        unlockChunk(chunk);
    }
    cache_.clear();
    releaseBand();
}

void IieCxt::setCacheSize(std::int32_t chunks) {
    // At least one entry has to be allowed, because loadChunk reuses cache_.back() when the cache
    // is full.
    cacheLimit_ = std::max(1, chunks);
    while (cache_.size() > static_cast<std::size_t>(cacheLimit_)) {
        unlockChunk(cache_.back());
        cache_.pop_back();
    }
}

std::int32_t IieCxt::getSpan(std::int32_t x, std::int32_t y, std::int32_t count, BYTE* buffer) {
    return buffer != nullptr ? copySpan(x, y, count, BitAddress(buffer), false) : 0;
}

std::int32_t IieCxt::fillSpan(std::int32_t x, std::int32_t y, std::int32_t count, std::uint32_t value) {
    return fill(x, y, count, value);
}

std::int32_t IieCxt::putSpan(std::int32_t x, std::int32_t y, std::int32_t count, const BYTE* buffer) {
    // The buffer is only read: the address type is shared with the copies that write.
    return buffer != nullptr ? copySpan(x, y, count, BitAddress(const_cast<BYTE*>(buffer)), true) : 0;
}

std::unique_ptr<FefRect> IieCxt::newRectFilter(std::int32_t, std::int32_t) {
    return nullptr;
}

FeRowPiece IieCxt::rowWords(std::int32_t x, std::int32_t y) {
    if (!isInside(x, y)) {
        return {};
    }
    Chunk& chunk = mode_ == modeWrite ? writableChunk(chunkHolding(x, y)) : chunkHolding(x, y);
    if (chunk.data == nullptr) {
        return {};
    }
    // The piece covers the chunk's full width, so its data begins at firstColumn and not at x.
    return {chunk.rowOf(y), chunk.firstColumn, chunk.lastColumn};
}

template <class Visit>
std::int32_t IieCxt::forEachPiece(std::int32_t x, std::int32_t y, std::int64_t count, bool writing,
                                  Visit visit) {
    if (count <= 0 || y < 0 || y >= size_.y) {
        return 0;
    }
    // The sums are 64-bit because x + count can pass the 32-bit range. In an image 5 wide, x = -3
    // with count 10 gives first 0 and last 4, so the answer is 5.
    const std::int64_t first = std::max<std::int64_t>(x, 0);
    const std::int64_t last = std::min<std::int64_t>(std::int64_t{x} + count - 1, size_.x - 1);
    if (first > last) {
        return 0;
    }
    for (auto at = static_cast<std::int32_t>(first); at <= last;) {
        Chunk& chunk = writing ? writableChunk(bandChunk(at, y)) : bandChunk(at, y);
        // When the grid does not reach this column, bandChunk answers its last chunk. Without the
        // break, `at` would be set to just after that chunk again and again, and the loop would
        // not end.
        if (!chunk.holds(at, y)) {
            break;
        }
        const auto end = static_cast<std::int32_t>(std::min<std::int64_t>(last, chunk.lastColumn));
        // A chunk without pixels gets no visit but still counts in the answer, which is the
        // clipped length of the span.
        if (chunk.data != nullptr) {
            visit(chunk, at, std::int64_t{end} - at + 1);
        }
        at = end + 1;
    }
    return static_cast<std::int32_t>(last - first + 1);
}

std::int32_t IieCxt::copySpan(std::int32_t x, std::int32_t y, std::int64_t count, const BitAddress& outside,
                              bool toImage) {
    if (toImage && mode_ != modeWrite) {
        return 0;
    }
    return forEachPiece(x, y, count, toImage, [&](Chunk& chunk, std::int32_t at, std::int64_t pixels) {
        const BitAddress image(chunk.rowOf(y), std::int64_t{at - chunk.firstColumn} * bits_);
        // The offset counts from the unclipped x. With x = -3 and 8-bit pixels, image column 0
        // lies 24 bits into the outside buffer, and the three bytes before it are left alone;
        // getRect relies on this.
        const BitAddress other = outside.advanced((std::int64_t{at} - x) * bits_);
        const BitAddress& source = toImage ? other : image;
        const BitAddress& target = toImage ? image : other;
        if (bits_ == 1) {
            copyBitRun(source, target, pixels);
        } else {
            std::memcpy(target.pointer(), source.pointer(), static_cast<std::size_t>(pixels * bits_ / 8));
        }
    });
}

std::int32_t IieCxt::fill(std::int32_t x, std::int32_t y, std::int64_t count, std::uint32_t value) {
    if (mode_ != modeWrite) {
        return 0;
    }
    return forEachPiece(x, y, count, true, [&](Chunk& chunk, std::int32_t at, std::int64_t pixels) {
        BYTE* row = chunk.rowOf(y);
        const std::int64_t column = at - chunk.firstColumn;
        // The value is cut to the pixel width: 0x100 sets one-bit pixels, since it is not 0, but
        // stores 0 in 8-bit ones.
        if (bits_ == 1) {
            const BitAddress start(row, column);
            value != 0 ? setBitRun(start, pixels) : clearBitRun(start, pixels);
        } else if (bits_ == 8) {
            std::memset(row + column, static_cast<BYTE>(value), static_cast<std::size_t>(pixels));
        } else {
            for (std::int64_t i = 0; i < pixels; ++i) {
                storePixel(row, column + i, bits_, value);
            }
        }
    });
}

IieCxt::Chunk& IieCxt::loadChunk(std::int32_t x, std::int32_t y) {
    // Cells are (row, column), so y comes first.
    const FeCell key = plane_.chunkIndexOf(FeCell(y, x));
    auto found = std::find_if(cache_.begin(), cache_.end(), [&](const Chunk& c) { return c.key == key; });
    if (found == cache_.end()) {
        if (cache_.size() < static_cast<std::size_t>(cacheLimit_)) {
            cache_.emplace_back();
        } else {
            // The slot is reused, so its lock must be given back before lockChunk overwrites the
            // entry.
            unlockChunk(cache_.back());
        }
        found = std::prev(cache_.end());
        lockChunk(*found, key);
    }
    // Only the entries before the found one move back: with A, B, C cached, a hit on C gives C, A,
    // B. Entries change places here, so a Chunk reference from an earlier call may now name
    // another chunk.
    std::rotate(cache_.begin(), found, std::next(found));
    return cache_.front();
}

void IieCxt::lockChunk(Chunk& chunk, FeCell key) {
    // Key and bounds are set before anything can fail. A chunk whose pixels cannot be had
    // therefore still answers holds() and is found by its key, with data null, instead of being
    // tried again at each access.
    chunk = Chunk{};
    chunk.key = key;
    chunk.firstRow = key.row * chunkSize_.row;
    // With chunks of 64 rows and an image 100 high, grid row 1 would cover 64 to 127 and is cut to
    // 64 to 99.
    chunk.lastRow = std::min(size_.y - 1, chunk.firstRow + (chunkSize_.row - 1));
    chunk.firstColumn = key.column * chunkSize_.column;
    chunk.lastColumn = std::min(size_.x - 1, chunk.firstColumn + (chunkSize_.column - 1));
    const FeChunkCell* cell = plane_.cell(key);
    if (cell == nullptr || cell->tile == nullptr) {
        return;
    }
    // Unsharing comes before the lock, so that the lock is taken on the tile that will be written.
    FeTile* tile = mode_ == modeWrite ? plane_.unshareTile(key, true) : cell->tile;
    // The chunk's rows are addressed from the grid's geometry, so a tile that does not cover its part
    // of the image in the plane's pixel width is never touched.
    const bool covers = tile != nullptr &&
                        topLeftOf(cell->rect) == FeCell(chunk.firstRow, chunk.firstColumn) &&
                        tile->bitsPerPixel() == bits_ && tile->size().row > chunk.lastRow - chunk.firstRow &&
                        tile->size().column > chunk.lastColumn - chunk.firstColumn;
    if (!covers) {
        return;
    }
    BYTE* data = mode_ == modeWrite ? tile->lockForWrite(FeTile::raw, true) : tile->lock(FeTile::raw);
    if (data == nullptr) {
        return;
    }
    // The tile is recorded only once its lock is held: a non-null tile means one lock that
    // unlockChunk must release.
    chunk.tile = tile;
    chunk.data = data;
    chunk.bytesPerRow = tile->bytesPerRow();
}

void IieCxt::unlockChunk(Chunk& chunk) {
    if (chunk.tile != nullptr) {
        chunk.tile->unlock(FeTile::raw);
    }
    chunk = Chunk{};
}

void IieCxt::makeOwnTile(FeTile* shared, FeCell key) {
    FeTile* own = plane_.unshareTile(key, true);
    if (own == nullptr || own == shared) {
        return;
    }
    // The same tile may be held by a cache entry and a band entry, each with its own lock, so each
    // matching entry trades its lock on the shared tile for one on the new tile. Entries change in
    // place, which keeps the reference writableChunk returns valid.
    const auto move = [&](Chunk& chunk) {
        if (chunk.tile != shared || chunk.key != key) {
            return;
        }
        shared->unlock(FeTile::raw);
        chunk.data = own->lockForWrite(FeTile::raw, true);
        // When the new lock fails, the tile is cleared too, so that unlockChunk does not release a
        // lock that was not taken.
        chunk.tile = chunk.data != nullptr ? own : nullptr;
        chunk.bytesPerRow = own->bytesPerRow();
    };
    std::for_each(cache_.begin(), cache_.end(), move);
    std::for_each(band_.begin(), band_.end(), move);
}

IieCxt::Chunk& IieCxt::bandChunk(std::int32_t x, std::int32_t y) {
    if (y < bandFirstRow_ || y > bandLastRow_) {
        releaseBand();
        const std::int32_t gridRow = plane_.chunkIndexOf(FeCell(y, 0)).row;
        // The band has an entry for each chunk column, so a span across the whole width needs no
        // replacement, however small cacheLimit_ is. At least one entry is made because front() is
        // read below.
        band_.resize(static_cast<std::size_t>(std::max(1, plane_.gridSize().column)));
        for (std::size_t k = 0; k < band_.size(); ++k) {
            lockChunk(band_[k], FeCell(gridRow, static_cast<std::int32_t>(k)));
        }
        // Chunks of one grid row share their first and last image row, so the first entry stands
        // for the whole band.
        bandFirstRow_ = band_.front().firstRow;
        bandLastRow_ = band_.front().lastRow;
    }
    const auto column = static_cast<std::size_t>(x / chunkSize_.column);
    // With chunks 64 wide, x = 130 selects entry 2. A column past the grid gets the last entry,
    // which the caller must test with holds().
    return band_[std::min(column, band_.size() - 1)];
}

void IieCxt::releaseBand() {
    for (Chunk& chunk : band_) {
        unlockChunk(chunk);
    }
    band_.clear();
    bandFirstRow_ = 0;
    // A last row before the first makes an empty range, so the next bandChunk call locks a new
    // band.
    bandLastRow_ = -1;
}
