/*
 * Keeps a plane as a row-major grid of cells, each with a tile and the rectangle of pixels it
 * covers. One factory fills the grid with new tiles of equal size, the other with tiles tied to
 * the chunks of a file reader; both check the sizes before the grid is allocated. Copying an array
 * shares its tiles by count, and unshareTile later gives a single cell a tile of its own. Read and
 * write contexts are made here, and ranges of tiles are pinned and unpinned band by band.
 */
#include "imaging/FeChunkedPlaneArray.h"

#include <algorithm>
#include <limits>
#include <new>

#include "imagefiles/FeFileReader.h"
#include "imaging/FeChunkedPlaneArrayReadCxt.h"
#include "imaging/FeChunkedPlaneArrayWriteCxt.h"
#include "imaging/FeDefaultTileSize.h"
#include "imaging/FePixArray.h"
#include "imaging/FeTile.h"

namespace {

// Grids are one table of cells; a grid of more cells than this comes only from a damaged header.
constexpr std::int64_t maxGridCells = std::int64_t{1} << 24;

// Whether a chunk of this size has raw rows that fit the 32-bit sizes of tile buffers.
bool chunkFits(FeCell chunk, std::int32_t bitsPerPixel) {
    // The signs are tested before the casts below, which would turn a negative size into a huge
    // unsigned one.
    if (chunk.row <= 0 || chunk.column <= 0 || bitsPerPixel <= 0) {
        return false;
    }
    const std::uint64_t bytes =
        rowBytes(static_cast<std::uint32_t>(chunk.column), static_cast<std::uint32_t>(bitsPerPixel));
    return bytes * static_cast<std::uint64_t>(chunk.row) <= std::numeric_limits<std::int32_t>::max();
}

// Rounds up, so a partial chunk at the edge counts: an extent of 100 over chunks of 32 gives 4,
// and an extent of 0 gives 0. The chunk must be positive; the sum is 64-bit so that a large extent
// cannot overflow it.
std::int32_t chunksOver(std::int32_t extent, std::int32_t chunk) {
    return static_cast<std::int32_t>((std::int64_t{extent} + chunk - 1) / chunk);
}

}  // namespace

FeChunkedPlaneArray::FeChunkedPlaneArray(FePixArray* owner, std::int32_t bitsPerPixel,
                                         std::int32_t layoutKind, FeCell chunkSize, FeCell gridSize)
    : FePlaneArray(owner), bitsPerPixel_(bitsPerPixel), layoutKind_(layoutKind), chunkSize_(chunkSize) {
    grid_.size = gridSize;
    // The factories have already limited the number of cells; they put the tiles in afterwards.
    grid_.cells.resize(static_cast<std::size_t>(gridSize.row) * static_cast<std::size_t>(gridSize.column));
}

FeChunkedPlaneArray::FeChunkedPlaneArray(FePixArray* owner, const FeChunkedPlaneArray& source)
    : FePlaneArray(owner),
      bitsPerPixel_(source.bitsPerPixel_),
      layoutKind_(source.layoutKind_),
      chunkSize_(source.chunkSize_),
      grid_(source.grid_) {
    // Copying the grid copied only the tile pointers. Without a share for this array, the first of
    // the two arrays to be destroyed could delete tiles the other still uses.
    for (FeChunkCell& c : grid_.cells) {
        if (c.tile != nullptr) {
            c.tile->addShare();
        }
    }
}

FeChunkedPlaneArray::~FeChunkedPlaneArray() {
    for (FeChunkCell& c : grid_.cells) {
        // The array that gives up the last share deletes the tile; cells that a failed load left
        // without one are passed over.
        if (c.tile != nullptr && c.tile->removeShare() <= 0) {
            delete c.tile;
        }
        c.tile = nullptr;
    }
}

// The tile in cell (0, 0) answers for the whole array, as setEncoder gives the same codec to every
// tile. An empty grid has no such cell and gives null.
FePlaneCodec* FeChunkedPlaneArray::encoder() const {
    const FeChunkCell* first = cell(FeCell(0, 0));
    return first != nullptr && first->tile != nullptr ? first->tile->encoder() : nullptr;
}

void FeChunkedPlaneArray::setEncoder(FePlaneCodec* codec) {
    for (FeChunkCell& c : grid_.cells) {
        if (c.tile != nullptr) {
            c.tile->setEncoder(codec);
        }
    }
}

std::unique_ptr<FePlaneReadCxt> FeChunkedPlaneArray::createReadContext(FePixArrayReadCxt* node,
                                                                       std::int32_t planeIndex,
                                                                       std::int32_t byteIndex) {
    auto context = std::make_unique<FeChunkedPlaneArrayReadCxt>(node, *this, planeIndex, byteIndex);
    // A context that could not set itself up is destroyed here, so callers need to test only for
    // null.
    if (!context->isUsable()) {
        return nullptr;
    }
    return context;
}

std::unique_ptr<FePlaneWriteCxt> FeChunkedPlaneArray::createWriteContext(FePixArrayWriteCxt* owner,
                                                                         std::int32_t mode,
                                                                         std::int32_t secondValue,
                                                                         std::int32_t keyOrByteIndex,
                                                                         std::int32_t planeIndex) {
    auto context = std::make_unique<FeChunkedPlaneArrayWriteCxt>(owner, *this, mode, secondValue,
                                                                 keyOrByteIndex, planeIndex);
    if (!context->isUsable()) {
        return nullptr;
    }
    return context;
}

FeChunkCell* FeChunkedPlaneArray::cell(FeCell index) {
    // An index outside the grid gives null, which the band walk and the file loader rely on.
    // Otherwise cells lie row by row: index (2, 1) in a grid of 4 columns is cell 9.
    if (index.row < 0 || index.column < 0 || index.row >= grid_.size.row ||
        index.column >= grid_.size.column) {
        return nullptr;
    }
    return &grid_.cells[static_cast<std::size_t>(index.row) * static_cast<std::size_t>(grid_.size.column) +
                        static_cast<std::size_t>(index.column)];
}

const FeChunkCell* FeChunkedPlaneArray::cell(FeCell index) const {
    // Dropping const is harmless, as the other overload only works out an address and the result
    // is const again.
    return const_cast<FeChunkedPlaneArray*>(this)->cell(index);
}

FeCell FeChunkedPlaneArray::chunkIndexOf(FeCell point) const {
    // With chunks of 64 by 64, point (70, 130) lies in chunk (1, 2). Division rounds towards zero,
    // so coordinates must not be negative: -1 would also give 0.
    return FeCell(point.row / chunkSize_.row, point.column / chunkSize_.column);
}

// Walks the cells from start to end, both included, one band at a time along the direction's outer
// axis, and passes each tile the number of its band, counted from 1. The outer axis may run
// backwards, but the inner one always ascends, so start must hold the lower inner index.
template <typename Visit>
void FeChunkedPlaneArray::forEachBand(const FeDirection& direction, FeCell start, FeCell end, Visit visit) {
    const std::int32_t step = direction.outerStep();
    std::int32_t mark = 1;
    FeCell current = start;
    // Multiplying by the step lets one test serve both ways: from outer 5 to 3 with step -1,
    // outerLeft runs -2, -1, 0 and the bands get marks 1, 2, 3.
    for (std::int32_t outerLeft = direction.outer(end) - direction.outer(start); step * outerLeft >= 0;
         outerLeft -= step) {
        for (std::int32_t inner = direction.inner(start); inner <= direction.inner(end); ++inner) {
            direction.setInner(current, inner);
            if (FeChunkCell* c = cell(current); c != nullptr && c->tile != nullptr) {
                visit(*c->tile, mark);
            }
        }
        // The mark advances per band, even when none of the band's cells had a tile.
        ++mark;
        direction.setOuter(current, direction.outer(current) + step);
    }
}

void FeChunkedPlaneArray::pinChunks(const FeDirection& direction, FeCell start, FeCell end,
                                    int representation) {
    // Marks stop at lastRowMark before they are narrowed to 16 bits, so all bands beyond that
    // point share the last mark.
    forEachBand(direction, start, end, [representation](FeTile& tile, std::int32_t mark) {
        tile.pin(representation,
                 static_cast<std::uint16_t>(std::min<std::int32_t>(mark, FeTile::lastRowMark)));
    });
}

void FeChunkedPlaneArray::unpinChunks(const FeDirection& direction, FeCell start, FeCell end,
                                      int representation) {
    // This visits whatever tiles the cells hold now. To match pinChunks it needs the same range
    // and representation, and a cell whose tile was replaced in between would unpin a tile that
    // was not pinned.
    forEachBand(direction, start, end,
                [representation](FeTile& tile, std::int32_t) { tile.unpin(representation); });
}

FeTile* FeChunkedPlaneArray::unshareTile(FeCell index, bool copyPixels) {
    FeChunkCell* c = cell(index);
    if (c == nullptr || c->tile == nullptr) {
        return nullptr;
    }
    FeTile* old = c->tile;
    // A sole holder keeps its tile, so repeated calls for the same cell do not clone again.
    if (old->shareCount() <= 1) {
        return old;
    }
    // The clone reads the old tile, so the share is given up only once it exists.
    FeTile* fresh = old->clone(!copyPixels);
    if (old->removeShare() <= 0) {
        delete old;
    }
    c->tile = fresh;
    return fresh;
}

std::unique_ptr<FeChunkedPlaneArray> newFeChunkedPlaneArray(FePixArray* owner, FeCell size,
                                                            std::int32_t layoutKind, FeCell chunkSize) {
    if (owner == nullptr) {
        return nullptr;
    }
    const std::int32_t bits = owner->planeBitsPerPixel();
    FeCell chunk = chunkSize;
    // Layout kind 0 or a chunk size of (0, 0) means the caller leaves the choice open; the default
    // tile size is then used and the kind becomes 3.
    if (layoutKind != 0 && chunkSize != FeCell(0, 0)) {
        if (chunk.row <= 0 || chunk.column <= 0 || bits <= 0) {
            return nullptr;
        }
        // Widens the chunk until its rows fill whole 32-bit words, which a multiple of 32 columns
        // does at any pixel width. At 24 bits, 30 columns make 720 bits and grow to 32 columns,
        // 768 bits.
        while ((std::int64_t{chunk.column} * bits) % 32 != 0) {
            ++chunk.column;
        }
    } else {
        chunk = FeCell(defaultTileSize(owner->pixelType()));
        layoutKind = 3;
    }
    // Checked only now, because widening may have enlarged the chunk and the default size needs
    // the same check.
    if (!chunkFits(chunk, bits)) {
        return nullptr;
    }
    // A negative size counts as 0 and gives an array with an empty grid, not a failure.
    const FeCell extent(std::max(0, size.row), std::max(0, size.column));
    const FeCell grid(chunksOver(extent.row, chunk.row), chunksOver(extent.column, chunk.column));
    if (std::int64_t{grid.row} * grid.column > maxGridCells) {
        return nullptr;
    }
    std::unique_ptr<FeChunkedPlaneArray> array(new (std::nothrow)
                                                   FeChunkedPlaneArray(owner, bits, layoutKind, chunk, grid));
    if (array == nullptr) {
        return nullptr;
    }
    for (std::int32_t i = 0; i < grid.row; ++i) {
        for (std::int32_t j = 0; j < grid.column; ++j) {
            const FeCell origin(i * chunk.row, j * chunk.column);
            FeChunkCell& c = *array->cell(FeCell(i, j));
            c.tile = new FeTile(bits, chunk);
            // The second corner is the last pixel inside: with chunks of 64, cell (0, 1) spans
            // columns 64 to 127. Tiles at the edge keep the full size, so their rectangles may
            // reach beyond the image.
            c.rect = cellRect(origin, FeCell(origin.row + chunk.row - 1, origin.column + chunk.column - 1));
        }
    }
    return array;
}

namespace {

// What the reader says of one chunk against the grid it claims: an extent inside the chunk size that
// covers the image's part of the chunk, and, for a chunk stored raw, bytes for all its rows.
bool chunkIsSound(const FeFileReader& reader, std::int32_t number, FeCell origin, FeCell chunk, FeCell image,
                  std::int32_t bits) {
    const FeCell extent = reader.chunkExtent(number);
    if (extent.row <= 0 || extent.column <= 0 || extent.row > chunk.row || extent.column > chunk.column) {
        return false;
    }
    // With 100 image rows and chunks of 64, the second chunk starts at row 64 and must reach row
    // 100, so 36 rows are enough and up to 64 are accepted.
    if (origin.row + extent.row < std::min(origin.row + chunk.row, image.row) ||
        origin.column + extent.column < std::min(origin.column + chunk.column, image.column)) {
        return false;
    }
    // The byte size of a compressed chunk does not tell how many rows it holds, so only raw chunks
    // are measured.
    if (reader.isChunkCompressed(number) != 0) {
        return true;
    }
    const std::uint64_t rawBytes =
        rowBytes(static_cast<std::uint32_t>(extent.column), static_cast<std::uint32_t>(bits)) *
        static_cast<std::uint64_t>(extent.row);
    const std::int32_t stored = reader.chunkByteSize(number);
    // A negative size must fail before the cast, where it would pass as a very large one.
    return stored >= 0 && static_cast<std::uint64_t>(stored) >= rawBytes;
}

}  // namespace

std::unique_ptr<FeChunkedPlaneArray> newFeChunkedPlaneArrayFromSource(FePixArray* owner, FeFileReader& reader,
                                                                      std::int32_t page, std::int32_t plane) {
    if (owner == nullptr) {
        return nullptr;
    }
    const std::int32_t bits = owner->planeBitsPerPixel();
    const FeCell chunk = reader.chunkSize(page, plane);
    const FeCell grid = reader.chunkGridSize(page, plane);
    const FeCell image = reader.imageSize(page);
    // chunkFits comes first because it ensures a positive chunk, which chunksOver divides by. The
    // grid the reader reports must then be exactly the one the image size calls for.
    if (!chunkFits(chunk, bits) || grid.row <= 0 || grid.column <= 0 || image.row <= 0 || image.column <= 0 ||
        std::int64_t{grid.row} * grid.column > maxGridCells || grid.row != chunksOver(image.row, chunk.row) ||
        grid.column != chunksOver(image.column, chunk.column)) {
        return nullptr;
    }
    std::unique_ptr<FeChunkedPlaneArray> array(
        new (std::nothrow) FeChunkedPlaneArray(owner, bits, reader.chunkLayout(page, plane), chunk, grid));
    if (array == nullptr) {
        return nullptr;
    }
    const std::int64_t cellCount = std::int64_t{grid.row} * grid.column;
    std::int64_t visited = 0;
    // The reader sets the order of the chunks and ends the walk with a negative index.
    for (FeCell index(0, 0); index.row >= 0 && index.column >= 0; index = reader.nextChunk(index)) {
        FeChunkCell* c = array->cell(index);
        // An index outside the grid, a cell met twice or more steps than cells ends the load, so a
        // faulty order cannot loop forever. Returning null destroys the array, which releases the
        // tiles made so far.
        if (c == nullptr || c->tile != nullptr || ++visited > cellCount) {
            return nullptr;
        }
        const std::int32_t number = reader.chunkIndex(index);
        const FeCell origin(chunk.row * index.row, chunk.column * index.column);
        if (number < 0 || !chunkIsSound(reader, number, origin, chunk, image, bits)) {
            return nullptr;
        }
        const FeCell extent = reader.chunkExtent(number);
        c->tile = new FeTile(bits, reader, number);
        // The rectangle follows the extent stored for this chunk, so an edge cell may be smaller
        // than the chunk size.
        c->rect = cellRect(origin, FeCell(origin.row + extent.row - 1, origin.column + extent.column - 1));
    }
    // The walk may also stop too soon. As no cell is accepted twice, a full count proves that
    // every cell has its tile.
    if (visited != cellCount) {
        return nullptr;
    }
    return array;
}
