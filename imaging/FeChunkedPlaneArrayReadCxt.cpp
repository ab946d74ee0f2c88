/*
 * Serves rows by walking a grid of chunks band by band. The constructor works out the geometry,
 * decides whether rows can be handed out in place, builds the movers if not, and pins the whole
 * traversal. readRow then steps position_, locks the next band's chunks through beginBand when one
 * is due, and either points row_ into the chunk or gathers the pieces into it. A finished band is
 * released by endBand at the start of the following call. rewind and close can come in the middle
 * of a band, so both drop the accessors first and then the pins from pinsFrom_ on.
 */
#include "imaging/FeChunkedPlaneArrayReadCxt.h"

#include <algorithm>

#include "imaging/FeChunkedPlaneArray.h"
#include "imaging/FePixArray.h"
#include "imaging/FePixArrayReadCxt.h"
#include "imaging/FePixelType.h"
#include "imaging/FeTile.h"

FeChunkedPlaneArrayReadCxt::FeChunkedPlaneArrayReadCxt(FePixArrayReadCxt* node, FeChunkedPlaneArray& array,
                                                       std::int32_t planeIndex, std::int32_t byteIndex)
    : FePlaneReadCxt(node, planeIndex),
      array_(array),
      direction_(node->direction()),
      start_(node->startCorner()),
      end_(node->endCorner()),
      readRect_(node->readRect()),
      byteIndex_(byteIndex),
      planeBits_(array.bitsPerPixel()),
      outputBits_(node->bitsPerPlane()),
      outputLength_(node->extent().column) {
    // The position is parked one row before the first, because readRow steps before it reads.
    // Reading rows 10 to 19 downwards starts at 9, and rowsRemaining gives 19 - 9 = 10.
    position_ = start_;
    direction_.setOuter(position_, direction_.outer(start_) - direction_.outerStep());
    bandEnd_ = start_;
    firstChunk_ = array_.chunkIndexOf(start_);
    lastChunk_ = array_.chunkIndexOf(end_);
    // An empty rectangle leaves chunksPerBand_ at 0, which makes readRow return null and
    // pinTraversal do nothing.
    if (readRect_.isEmpty()) {
        direction_.setOuter(bandEnd_, direction_.outer(end_));
        return;
    }
    chunksPerBand_ = direction_.inner(array_.chunkIndexOf(bottomRightOf(readRect_))) -
                     direction_.inner(array_.chunkIndexOf(topLeftOf(readRect_))) + 1;
    // A byte of every pixel is only there to pick out of 32-bit pixels; otherwise the output rows must
    // have the plane's width, or the movers would run past the row they fill.
    if (byteIndex_ >= 0 ? (planeBits_ != 32 || outputBits_ != 8 || byteIndex_ > 3)
                        : outputBits_ != planeBits_) {
        usable_ = false;
        return;
    }
    const FeChunkCell* firstCell = array_.cell(firstChunk_);
    const FeChunkCell* lastCell = array_.cell(lastChunk_);
    if (firstCell == nullptr || lastCell == nullptr || firstCell->tile == nullptr) {
        usable_ = false;
        return;
    }
    accessors_.resize(static_cast<std::size_t>(chunksPerBand_));

    const std::uint64_t outputRowBytes =
        rowBytes(static_cast<std::uint32_t>(outputLength_), static_cast<std::uint32_t>(outputBits_));
    // Distance in bits from the chunk's left edge to the first pixel. With 8-bit pixels, a 64-byte
    // tile row and a start 10 columns into the chunk this is 80, which leaves 54 bytes: an output
    // row of 50 pixels fits, one of 60 does not.
    const std::int64_t startBit =
        std::int64_t{planeBits_} * (start_.column - topLeftOf(firstCell->rect).column);
    // In place the consumer gets the chunk's row from the first pixel on, which must hold every pixel of
    // the output row; the row buffer's length says where the chunk's row ends.
    const std::int64_t pixelBytes = (std::int64_t{outputLength_} * outputBits_ + 7) / 8;
    const bool rowFits = firstCell->tile->bytesPerRow() - startBit / 8 >= pixelBytes;
    buffered_ = !(chunksPerBand_ == 1 && !direction_.isTransposed() && direction_.columnStep > 0 &&
                  byteIndex_ < 0 && startBit % 8 == 0 && rowFits);
    if (!buffered_) {
        // The buffer has no memory of its own here; readRow sets its base anew for each row.
        row_ = std::make_unique<FePlaneRowBuf>(
            nullptr, 0, FALSE, static_cast<std::int32_t>(firstCell->tile->bytesPerRow() - startBit / 8), 1);
    } else {
        row_ = std::make_unique<FePlaneRowBuf>(static_cast<std::int32_t>(outputRowBytes), 1);
        // lastChunk_ lies in the last band, so its inner index is combined with the first band's
        // outer index to measure the last chunk of a band.
        FeCell lastOfFirstBand = firstChunk_;
        direction_.setInner(lastOfFirstBand, direction_.inner(lastChunk_));
        firstLength_ = sharedInner(firstChunk_);
        lastLength_ = sharedInner(lastOfFirstBand);
        middleLength_ = direction_.inner(array_.chunkSize());
        const bool forward = direction_.innerStep() > 0;
        const std::int64_t b = outputBits_;
        offsets_.assign(static_cast<std::size_t>(chunksPerBand_), 0);
        // Offsets are in bits of the output row. A reversed row is filled from its far end, so the
        // first chunk gets the last output pixel and later chunks start closer to the front. For
        // 100 pixels of 8 bits with 36 of them in the first chunk, the second starts at 288 going
        // forward; reversed, the first starts at 792 and the second at 792 - 288 = 504.
        offsets_[0] = forward ? 0 : std::int64_t{outputLength_} * b - b;
        const std::int64_t sign = forward ? 1 : -1;
        for (std::int32_t k = 1; k < chunksPerBand_; ++k) {
            const std::int32_t length = k == 1 ? firstLength_ : middleLength_;
            offsets_[static_cast<std::size_t>(k)] =
                offsets_[static_cast<std::size_t>(k) - 1] + sign * length * b;
        }
        makeMovers(firstCell->tile->bytesPerRow());
        if (!usable_) {
            return;
        }
    }
    // Pinning comes after every early return, so a context that turned out unusable holds no pins.
    pinTraversal();
}

FeChunkedPlaneArrayReadCxt::~FeChunkedPlaneArrayReadCxt() {
    if (state_ != stateClosed) {
        FeChunkedPlaneArrayReadCxt::close();
    }
}

// The columns (rows, when transposed) that the chunk shares with the read rectangle.
std::int32_t FeChunkedPlaneArrayReadCxt::sharedInner(FeCell chunkIndex) const {
    // Both ends are inclusive, hence the 1 added below. A chunk over columns 64 to 127 and a
    // rectangle over 100 to 300 share 28; without overlap the result is 0.
    const FeChunkCell* c = array_.cell(chunkIndex);
    if (c == nullptr) {
        return 0;
    }
    const std::int32_t low =
        std::max(direction_.inner(topLeftOf(c->rect)), direction_.inner(topLeftOf(readRect_)));
    const std::int32_t high =
        std::min(direction_.inner(bottomRightOf(c->rect)), direction_.inner(bottomRightOf(readRect_)));
    return std::max(0, high - low + 1);
}

// Builds one mover per distinct piece length: first, middle and last. Middle and last stay null
// for bands too short to have them, and readRow relies on that to skip those steps. The stride
// matters to the column movers alone, which step from row to row inside a tile.
void FeChunkedPlaneArrayReadCxt::makeMovers(std::ptrdiff_t stride) {
    moverStride_ = stride;
    const bool reverse = direction_.innerStep() < 0;
    auto make = [&](std::int32_t length) -> std::unique_ptr<FeBitMover> {
        if (direction_.isTransposed()) {
            return byteIndex_ >= 0
                       ? newFeColByteMover(length, planeBits_, outputBits_, byteIndex_ * 8, reverse, stride)
                       : newFeColMover(length, outputBits_, reverse, stride);
        }
        return byteIndex_ >= 0
                   ? newFeInsertExtractMover(length, planeBits_, outputBits_, byteIndex_ * 8, reverse)
                   : newFeRowMover(length, outputBits_, reverse);
    };
    firstMover_ = make(firstLength_);
    middleMover_ = chunksPerBand_ > 2 ? make(middleLength_) : nullptr;
    lastMover_ = chunksPerBand_ > 1 ? make(lastLength_) : nullptr;
    usable_ = firstMover_ != nullptr && (chunksPerBand_ <= 2 || middleMover_ != nullptr) &&
              (chunksPerBand_ <= 1 || lastMover_ != nullptr);
}

void FeChunkedPlaneArrayReadCxt::pinTraversal() {
    if (chunksPerBand_ == 0) {
        return;
    }
    array_.pinChunks(direction_, firstChunk_, lastChunk_, FeTile::raw);
    pinsFrom_ = firstChunk_;
    pinned_ = true;
}

// endBand moves pinsFrom_ forward as bands finish, so only the bands from there on are unpinned.
// After the last band it lies past lastChunk_ and nothing is left to release.
void FeChunkedPlaneArrayReadCxt::releasePins() {
    if (pinned_ && !direction_.isPast(pinsFrom_, lastChunk_)) {
        array_.unpinChunks(direction_, pinsFrom_, lastChunk_, FeTile::raw);
    }
    pinned_ = false;
}

// Expects position_ to stand on the band's first row already. Only the first band after
// construction or a rewind takes its index from firstChunk_; later ones find it advanced by
// endBand.
void FeChunkedPlaneArrayReadCxt::beginBand() {
    if (state_ == stateReady) {
        bandIndex_ = firstChunk_;
        state_ = stateReading;
    }
    const FeChunkCell* bandCell = array_.cell(bandIndex_);
    const std::int32_t chunkEnd = direction_.outer(direction_.endCorner(bandCell->rect));
    const std::int32_t last = direction_.outer(end_);
    // Copying position_ keeps the inner coordinate equal, so that readRow can detect the band's
    // end by comparing whole cells. The outer one is the chunk's last line or the rectangle's,
    // whichever comes first: rows 64 to 127 read down to row 100 end at 100.
    bandEnd_ = position_;
    direction_.setOuter(bandEnd_,
                        direction_.outerStep() > 0 ? std::min(chunkEnd, last) : std::max(chunkEnd, last));
    for (std::int32_t k = 0; k < chunksPerBand_; ++k) {
        FeCell index = bandIndex_;
        direction_.setInner(index, direction_.inner(bandIndex_) + k);
        FeChunkCell* c = array_.cell(index);
        accessors_[static_cast<std::size_t>(k)] =
            std::make_unique<ChunkAccessor>(*c->tile, topLeftOf(c->rect), false);
    }
    // Chunks of a file's last column may be narrower than the rest; a column gather steps by their rows.
    if (buffered_ && direction_.isTransposed() && accessors_[0]->tile().bytesPerRow() != moverStride_) {
        makeMovers(accessors_[0]->tile().bytesPerRow());
    }
    bandPending_ = false;
}

// Unlocks the band's chunks before taking their pins off, then advances bandIndex_ and pinsFrom_
// together so that releasePins never unpins this band a second time.
void FeChunkedPlaneArrayReadCxt::endBand() {
    for (auto& accessor : accessors_) {
        accessor.reset();
    }
    FeCell bandLast = bandIndex_;
    direction_.setInner(bandLast, direction_.inner(lastChunk_));
    if (pinned_) {
        array_.unpinChunks(direction_, bandIndex_, bandLast, FeTile::raw);
    }
    direction_.setOuter(bandIndex_, direction_.outer(bandIndex_) + direction_.outerStep());
    pinsFrom_ = bandIndex_;
    bandPending_ = true;
    bandDone_ = false;
}

FePlaneRowBuf* FeChunkedPlaneArrayReadCxt::readRow() {
    // This precedes the checks below, so the call that returns null after the last row still
    // releases the last band.
    if (bandDone_) {
        endBand();
    }
    if (!usable_ || state_ == stateClosed || chunksPerBand_ == 0 || rowsRemaining() <= 0) {
        return nullptr;
    }
    direction_.setOuter(position_, direction_.outer(position_) + direction_.outerStep());
    if (bandPending_) {
        beginBand();
    }
    if (!buffered_) {
        row_->setBase(accessors_[0]->address(position_).pointer());
    } else {
        const bool notTransposed = !direction_.isTransposed();
        const std::int32_t line = direction_.outer(position_);
        // The first chunk is entered at position_, which may lie inside it; the chunks after it
        // are crossed from their edge, so the line alone addresses them.
        firstMover_->move(accessors_[0]->address(position_), row_->bitAddress(offsets_[0]));
        for (std::int32_t k = 1; middleMover_ != nullptr && k < chunksPerBand_ - 1; ++k) {
            middleMover_->move(accessors_[static_cast<std::size_t>(k)]->lineStart(notTransposed, line),
                               row_->bitAddress(offsets_[static_cast<std::size_t>(k)]));
        }
        if (lastMover_ != nullptr) {
            const auto k = static_cast<std::size_t>(chunksPerBand_ - 1);
            lastMover_->move(accessors_[k]->lineStart(notTransposed, line), row_->bitAddress(offsets_[k]));
        }
    }
    if (position_ == bandEnd_) {
        bandDone_ = true;
    }
    return row_.get();
}

std::int32_t FeChunkedPlaneArrayReadCxt::rowsRemaining() {
    // Multiplying by the step makes the count positive in both directions: going up from row 19 to
    // 10 the parked position is 20, and -1 * (10 - 20) = 10.
    return direction_.outerStep() * (direction_.outer(end_) - direction_.outer(position_));
}

void FeChunkedPlaneArrayReadCxt::rewind() {
    if (state_ == stateClosed) {
        return;
    }
    if (bandDone_) {
        endBand();
    }
    for (auto& accessor : accessors_) {
        accessor.reset();
    }
    // A band left half read still has its pins, since only endBand takes them off and pinsFrom_
    // still names that band. They must go before pinTraversal pins everything again, or they would
    // be counted twice and one set would stay behind.
    releasePins();
    position_ = start_;
    direction_.setOuter(position_, direction_.outer(start_) - direction_.outerStep());
    bandEnd_ = start_;
    if (readRect_.isEmpty()) {
        direction_.setOuter(bandEnd_, direction_.outer(end_));
    }
    bandIndex_ = FeCell(-1, -1);
    bandPending_ = true;
    if (usable_) {
        pinTraversal();
    }
    state_ = stateReady;
}

// Closing twice does nothing, and a closed context cannot be rewound. The row last handed out ends
// with row_ here.
void FeChunkedPlaneArrayReadCxt::close() {
    if (state_ == stateClosed) {
        return;
    }
    if (bandDone_) {
        endBand();
    }
    accessors_.clear();
    releasePins();
    offsets_.clear();
    firstMover_.reset();
    middleMover_.reset();
    lastMover_.reset();
    row_.reset();
    state_ = stateClosed;
}
