/*
 * Pulls rows from the owner's source plane and scatters each over the chunks it crosses. The
 * constructor refuses requests that do not fit the plane and pins the whole traversal; the movers
 * are built only when the first row arrives. writeRow checks the source row, steps position_,
 * opens a band through beginBand when needed, and runs one mover per chunk. beginBand trades each
 * pin of its band for a lock on a tile that is ready to be written, so at any moment pinsFrom_
 * names the first band that close still has to unpin.
 */
#include "imaging/FeChunkedPlaneArrayWriteCxt.h"

#include <algorithm>

#include "imaging/FeChunkedPlaneArray.h"
#include "imaging/FePixArrayWriteCxt.h"
#include "imaging/FePolygon.h"
#include "imaging/FeTile.h"

namespace {

// The plane width each mode writes into; 0 for any.
std::int32_t planeBitsOfMode(std::int32_t mode) {
    switch (mode) {
        case FePixArrayWriteCxt::modeCopy:
            return 0;
        case FePixArrayWriteCxt::modeTransparentKey:
            return 8;
        case FePixArrayWriteCxt::modeInsertByte:
        case FePixArrayWriteCxt::modeInsertLow24:
            return 32;
        // No plane has this width, so an unknown mode makes the context unusable.
        default:
            return -1;
    }
}

}  // namespace

FeChunkedPlaneArrayWriteCxt::FeChunkedPlaneArrayWriteCxt(FePixArrayWriteCxt* owner,
                                                         FeChunkedPlaneArray& array, std::int32_t mode,
                                                         std::int32_t secondValue,
                                                         std::int32_t keyOrByteIndex, std::int32_t planeIndex)
    : FePlaneWriteCxt(owner, planeIndex),
      owner_(*owner),
      array_(array),
      direction_(owner->direction()),
      start_(owner->startCorner()),
      end_(owner->endCorner()),
      writeRect_(owner->writeRect()),
      mode_(mode),
      secondValue_(secondValue),
      keyOrByteIndex_(keyOrByteIndex),
      planeBits_(array.bitsPerPixel()) {
    // A mode on a plane of another width would move whole bytes or pixels into rows that are narrower
    // (a key byte per one-bit pixel, four bytes per 8-bit pixel): refused before anything is written.
    const std::int32_t wanted = planeBitsOfMode(mode_);
    // Only the low byte of the value counts, and a 32-bit pixel has bytes 0 to 3.
    const bool byteIndexFits = mode_ != FePixArrayWriteCxt::modeInsertByte || (keyOrByteIndex_ & 0xFF) <= 3;
    // The clip mover is given a single width for both sides, so a polygon needs a source as wide
    // as the plane. Inserting bytes has 8 bits against 32 and is refused under a clip.
    usable_ = (wanted == 0 || wanted == planeBits_) && byteIndexFits &&
              (owner->polygon() == nullptr || sourceBits() == planeBits_);
    if (!usable_) {
        return;
    }
    if (const FePolygon* polygon = owner->polygon()) {
        clip_ = std::make_unique<FePolygonClip>(*polygon, std::max(0, rowCountOf(writeRect_)));
    }
    firstChunk_ = array_.chunkIndexOf(start_);
    lastChunk_ = array_.chunkIndexOf(end_);
    // Parked one row before the first, since writeRow steps before it stores.
    position_ = start_;
    direction_.setOuter(position_, direction_.outer(start_) - direction_.outerStep());
    bandEnd_ = start_;
    // With an empty rectangle chunksPerBand_ stays 0: nothing is pinned and writeRow returns
    // FALSE.
    if (writeRect_.isEmpty()) {
        direction_.setOuter(bandEnd_, direction_.outer(end_));
        return;
    }
    // Plain columns suffice here, because source rows are always stored as plane rows; only the
    // order of the rows follows the direction.
    chunksPerBand_ = array_.chunkIndexOf(bottomRightOf(writeRect_)).column -
                     array_.chunkIndexOf(topLeftOf(writeRect_)).column + 1;
    accessors_.resize(static_cast<std::size_t>(chunksPerBand_));
    array_.pinChunks(direction_, firstChunk_, lastChunk_, FeTile::raw);
    pinsFrom_ = firstChunk_;
    pinned_ = true;
}

FeChunkedPlaneArrayWriteCxt::~FeChunkedPlaneArrayWriteCxt() {
    if (state_ != stateClosed) {
        FeChunkedPlaneArrayWriteCxt::close();
    }
}

// Width of a source pixel, which sets the row offsets and the length check in writeRow. Inserting
// a byte into 32-bit pixels reads 8 bits each; inserting the low 24 bits still steps over 32-bit
// source pixels.
std::int32_t FeChunkedPlaneArrayWriteCxt::sourceBits() const {
    return mode_ == FePixArrayWriteCxt::modeInsertByte ? planeBits_ / 4 : planeBits_;
}

std::int32_t FeChunkedPlaneArrayWriteCxt::sharedColumns(FeCell chunkIndex) const {
    const FeChunkCell* c = array_.cell(chunkIndex);
    if (c == nullptr) {
        return 0;
    }
    // Inclusive bounds: a chunk over columns 0 to 63 and a rectangle over 40 to 200 share 24
    // columns.
    const std::int32_t low = std::max(topLeftOf(c->rect).column, topLeftOf(writeRect_).column);
    const std::int32_t high = std::min(bottomRightOf(c->rect).column, bottomRightOf(writeRect_).column);
    return std::max(0, high - low + 1);
}

// A clip decides the mover before the mode is looked at. Otherwise the same low byte serves as the
// key value in one mode and as a byte position in another, where index 2 becomes bit 16 of the
// plane pixel. A null result makes makeMovers mark the context unusable.
std::unique_ptr<FeBitMover> FeChunkedPlaneArrayWriteCxt::moverFor(std::int32_t count) {
    if (clip_ != nullptr) {
        return newFeRowClipMover(count, planeBits_, clip_.get());
    }
    const std::int32_t byteIndex = keyOrByteIndex_ & 0xFF;
    switch (mode_) {
        case FePixArrayWriteCxt::modeTransparentKey:
            return newFeRowBkgTransparentMover(count, byteIndex);
        case FePixArrayWriteCxt::modeInsertByte:
            return newFeInsertExtractMover(count, 8, 32, byteIndex * 8, false);
        case FePixArrayWriteCxt::modeInsertLow24:
            return newFeInsertExtractMover(count, 24, 32, byteIndex * 8, false);
        default:
            return newFeRowMover(count, planeBits_, false);
    }
}

// Runs once, at the first row. moversMade_ is set even if a mover is missing, but usable_ is then
// false and later calls stop at their first check.
bool FeChunkedPlaneArrayWriteCxt::makeMovers() {
    moversMade_ = true;
    // Offsets count bits of the source row, not of the plane. Bytes going into 32-bit pixels, with
    // 24 columns in the first chunk and 64 in the middle ones, start at 0, 192 and 192 + 512 =
    // 704.
    const std::int64_t s = sourceBits();
    offsets_.assign(static_cast<std::size_t>(std::max(chunksPerBand_, 1)), 0);
    const std::int32_t firstLength = sharedColumns(firstChunk_);
    firstMover_ = moverFor(firstLength);
    if (chunksPerBand_ > 1) {
        offsets_[1] = firstLength * s;
    }
    if (chunksPerBand_ > 2) {
        // The second chunk stands for all middle ones, which are crossed over their full width.
        const FeChunkCell* second = array_.cell(FeCell(firstChunk_.row, firstChunk_.column + 1));
        const std::int32_t middleLength = second != nullptr ? columnCountOf(second->rect) : 0;
        middleMover_ = moverFor(middleLength);
        for (std::size_t k = 2; k < offsets_.size(); ++k) {
            offsets_[k] = offsets_[k - 1] + middleLength * s;
        }
    }
    if (chunksPerBand_ > 1) {
        lastMover_ = moverFor(sharedColumns(FeCell(firstChunk_.row, lastChunk_.column)));
    }
    usable_ = firstMover_ != nullptr && (chunksPerBand_ <= 2 || middleMover_ != nullptr) &&
              (chunksPerBand_ <= 1 || lastMover_ != nullptr);
    return usable_;
}

void FeChunkedPlaneArrayWriteCxt::beginBand() {
    if (state_ == stateReady) {
        bandIndex_ = firstChunk_;
        state_ = stateWriting;
    }
    const FeChunkCell* bandCell = array_.cell(bandIndex_);
    const std::int32_t chunkEnd = direction_.outer(direction_.endCorner(bandCell->rect));
    const std::int32_t last = direction_.outer(end_);
    // Starting from position_ keeps the columns equal, so the comparison with bandEnd_ in writeRow
    // depends on the row alone. The band stops at the chunk's last row or the rectangle's,
    // whichever is met first.
    bandEnd_ = position_;
    direction_.setOuter(bandEnd_,
                        direction_.outerStep() > 0 ? std::min(chunkEnd, last) : std::max(chunkEnd, last));
    for (std::int32_t k = 0; k < chunksPerBand_; ++k) {
        const FeCell index(bandIndex_.row, bandIndex_.column + k);
        FeChunkCell* c = array_.cell(index);
        // The pin has to come off before unshareTile, which may put a clone into the cell;
        // unpinning afterwards would reach a different tile from the one that was pinned.
        if (pinned_) {
            c->tile->unpin(FeTile::raw);
        }
        // The pixels are copied because the rectangle may cover just part of a chunk, and some
        // modes and the clip leave pixels or bytes inside it as they were.
        FeTile* tile = array_.unshareTile(index, true);
        accessors_[static_cast<std::size_t>(k)] =
            std::make_unique<ChunkAccessor>(*tile, topLeftOf(c->rect), true);
    }
    // This band's pins went as it began; those of the bands after it stay until they begin.
    pinsFrom_ = bandIndex_;
    direction_.setOuter(pinsFrom_, direction_.outer(bandIndex_) + direction_.outerStep());
    bandPending_ = false;
}

// Takes no pins off, as beginBand has already done so. The release need not wait for the next call
// as it does when reading, since the caller gets no pointer into the chunks.
void FeChunkedPlaneArrayWriteCxt::endBand() {
    for (auto& accessor : accessors_) {
        accessor.reset();
    }
    direction_.setOuter(bandIndex_, direction_.outer(bandIndex_) + direction_.outerStep());
    bandPending_ = true;
}

// Every refusal comes before position_ moves, so a FALSE leaves the plane and the count of
// accepted rows alone. A source row that was fetched and then found too short has been consumed
// all the same.
BOOL FeChunkedPlaneArrayWriteCxt::writeRow() {
    if (!usable_ || state_ == stateClosed || chunksPerBand_ == 0 || rowsAccepted() <= 0) {
        return FALSE;
    }
    FePlaneReadCxt* input = sourcePlane();
    const FeReadContext* source = owner_.source();
    if (input == nullptr || source == nullptr || source->bitsPerPlane() != sourceBits()) {
        return FALSE;
    }
    FePlaneRowBuf* row = input->readRow();
    // The bits before the row's first pixel do not count. For 100 one-bit pixels at bit offset 3,
    // 12 bytes leave 93 bits and are refused, while 13 bytes leave 101 and pass.
    const std::int64_t rowBits = std::int64_t{columnCountOf(writeRect_)} * sourceBits();
    if (row == nullptr || std::int64_t{row->rowLength()} * 8 - row->bitOffset() < rowBits) {
        return FALSE;
    }
    if (!moversMade_ && !makeMovers()) {
        return FALSE;
    }
    direction_.setOuter(position_, direction_.outer(position_) + direction_.outerStep());
    if (bandPending_) {
        beginBand();
    }
    // The clip is told the number of rows written so far, not the plane row, so a bottom-up write
    // begins with clip row 0 as well.
    if (clip_ != nullptr) {
        clip_->beginRow(rowCounter_);
    }
    const std::int32_t line = position_.row;
    // Only the first chunk can be entered in the middle, so it is addressed by position_; the
    // others begin at their left edge.
    firstMover_->move(row->bitAddress(offsets_[0]), accessors_[0]->address(position_));
    for (std::int32_t k = 1; middleMover_ != nullptr && k < chunksPerBand_ - 1; ++k) {
        const auto i = static_cast<std::size_t>(k);
        middleMover_->move(row->bitAddress(offsets_[i]), accessors_[i]->lineStart(true, line));
    }
    if (lastMover_ != nullptr) {
        const auto i = static_cast<std::size_t>(chunksPerBand_ - 1);
        lastMover_->move(row->bitAddress(offsets_[i]), accessors_[i]->lineStart(true, line));
    }
    if (position_ == bandEnd_) {
        endBand();
    }
    ++rowCounter_;
    if (clip_ != nullptr) {
        clip_->stepRow();
    }
    return TRUE;
}

std::int32_t FeChunkedPlaneArrayWriteCxt::rowsAccepted() {
    if (!usable_ || state_ == stateClosed) {
        return 0;
    }
    // The sign of the step keeps this positive for bottom-up writes too: rows 9 up to 0 start
    // parked at 10, giving 10.
    return direction_.outerStep() * (direction_.outer(end_) - direction_.outer(position_));
}

void FeChunkedPlaneArrayWriteCxt::close() {
    if (state_ == stateClosed) {
        return;
    }
    // Locks go first, then the pins of bands never begun. If the writer stops early those pins are
    // still set; after the last band pinsFrom_ is past lastChunk_ and the call is skipped.
    accessors_.clear();
    if (pinned_ && !direction_.isPast(pinsFrom_, lastChunk_)) {
        array_.unpinChunks(direction_, pinsFrom_, lastChunk_, FeTile::raw);
    }
    pinned_ = false;
    offsets_.clear();
    clip_.reset();
    firstMover_.reset();
    middleMover_.reset();
    lastMover_.reset();
    state_ = stateClosed;
}
