/*
 * Drives rows from a source node into plane writers and keeps the state of the transfer. open()
 * needs a source and all the writers in place, transferRow() then moves one row step, and close()
 * ends the run; pump() does the three in order. Row counts pair each writer with the source plane
 * that sourcePlaneOf() finds for it. currentPlane_ carries the position from call to call in the
 * plane-by-plane modes, where transferRow() and rowsRemaining() both start from it.
 */
#include "imaging/FeWriteContext.h"

#include <algorithm>
#include <limits>

#include "imaging/FeLibrary.h"

FeWriteContext::FeWriteContext(std::uint32_t writerCount, FeCell extent, std::int32_t planeOffset)
    : writerCount_(std::min(writerCount, maxWriters)), extent_(extent), planeOffset_(planeOffset) {}

FeWriteContext::~FeWriteContext() {
    for (auto& writer : writers_) {
        writer.reset();
    }
    source_.reset();
}

BOOL FeWriteContext::setWriter(std::uint32_t i, std::unique_ptr<FePlaneWriteCxt> writer) {
    if (i >= writerCount_) {
        return FALSE;
    }
    writers_[i] = std::move(writer);
    return TRUE;
}

bool FeWriteContext::isComplete() const {
    if (source_ == nullptr) {
        return false;
    }
    // Only the first writerCount_ slots are checked. With a count of 0 the test holds, so a source
    // alone is then enough to open.
    return std::all_of(writers_.begin(), writers_.begin() + writerCount_,
                       [](const auto& writer) { return writer != nullptr; });
}

FePlaneReadCxt* FeWriteContext::sourcePlaneOf(std::int32_t writerPlaneIndex) const {
    if (source_ == nullptr) {
        return nullptr;
    }
    // With an offset of 1, writer 3 reads source plane 2, and writer 0 gives -1 and so has no
    // plane. The 64-bit subtraction cannot overflow.
    const std::int64_t index = std::int64_t{writerPlaneIndex} - planeOffset_;
    if (index < 0 || index >= source_->planeCount()) {
        return nullptr;
    }
    return source_->plane(static_cast<std::int32_t>(index));
}

BOOL FeWriteContext::open(std::int32_t mode) {
    if (!isComplete()) {
        return FALSE;
    }
    mode_ = mode;
    for (std::uint32_t i = 0; i < writerCount_; ++i) {
        writers_[i]->open(mode);
    }
    state_ = stateOpen;
    source_->open(mode);
    return TRUE;
}

std::int32_t FeWriteContext::planeRowsLeft(std::int32_t plane) const {
    FePlaneReadCxt* input = sourcePlaneOf(plane);
    FePlaneWriteCxt* output = writer(static_cast<std::uint32_t>(plane));
    if (input == nullptr || output == nullptr) {
        return 0;
    }
    // A negative count from either side reads as 0, so it cannot lower the sum in rowsRemaining().
    return std::max(0, std::min(input->rowsRemaining(), output->rowsAccepted()));
}

BOOL FeWriteContext::transferRow() {
    if (!isComplete()) {
        return FALSE;
    }
    state_ = stateTransferring;
    if (mode_ == modeRowByRow) {
        BOOL stored = TRUE;
        for (currentPlane_ = 0; currentPlane_ < static_cast<std::int32_t>(writerCount_); ++currentPlane_) {
            // writeRow() stands before stored, so that a plane that fails does not keep the later
            // planes from being written; the other order would skip them.
            stored = writers_[static_cast<std::size_t>(currentPlane_)]->writeRow() && stored;
        }
        return stored;
    }
    const auto count = static_cast<std::int32_t>(writerCount_);
    // Finished planes are passed before writing, so one call still moves a row when the plane
    // before has just run out.
    while (currentPlane_ < count && planeRowsLeft(currentPlane_) == 0) {
        ++currentPlane_;
    }
    if (currentPlane_ >= count) {
        return FALSE;
    }
    return writers_[static_cast<std::size_t>(currentPlane_)]->writeRow();
}

void FeWriteContext::close() {
    // Missing writers are skipped, because close() can be called on a context that was never
    // complete.
    for (std::uint32_t i = 0; i < writerCount_; ++i) {
        if (writers_[i] != nullptr) {
            writers_[i]->close();
        }
    }
    state_ = stateClosed;
    if (source_ != nullptr) {
        source_->close();
    }
}

std::int32_t FeWriteContext::rowsRemaining() {
    if (mode_ == modeRowByRow) {
        return planeRowsLeft(0);
    }
    std::int64_t rows = 0;
    // With three planes of 100 rows, currentPlane_ at 1 and 40 rows left in it, the answer is 40 +
    // 100 = 140. The sum is 64-bit and is held to the largest 32-bit value.
    for (std::int32_t plane = std::max(0, currentPlane_); plane < static_cast<std::int32_t>(writerCount_);
         ++plane) {
        rows += planeRowsLeft(plane);
    }
    return static_cast<std::int32_t>(std::min<std::int64_t>(rows, std::numeric_limits<std::int32_t>::max()));
}

BOOL FeWriteContext::pump() {
    if (!open(modeRowByRow)) {
        return FALSE;
    }
    BOOL finished = TRUE;
    // For 3 rows the callback hears 2, 1 and 0. The count must fall with each transfer for the
    // loop to go on.
    for (std::int32_t rows = rowsRemaining(); rows > 0;) {
        transferRow();
        const FeContext* context = feCurrentContext();
        if (context != nullptr && context->progressCallback != nullptr &&
            context->progressCallback(rows - 1) != 0) {
            finished = FALSE;
            break;
        }
        // A writer that stores nothing, or a source that never runs dry, would otherwise keep the pump
        // going for ever.
        const std::int32_t left = rowsRemaining();
        if (left >= rows) {
            finished = FALSE;
            break;
        }
        rows = left;
    }
    // Reached after a stop or a stall too, so whatever open() opened is closed.
    close();
    return finished;
}
