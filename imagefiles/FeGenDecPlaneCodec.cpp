#include "imagefiles/FeGenDecPlaneCodec.h"

#include <algorithm>
#include <cstring>
#include <utility>

FeGenDecPlaneCodec::FeGenDecPlaneCodec(std::unique_ptr<FeCodecInterface> rowCodec)
    : rowCodec_(std::move(rowCodec)) {
    if (rowCodec_ != nullptr) {
        const char* codecName = rowCodec_->name();
        name_ = codecName != nullptr ? codecName : "";
        decoder_ = rowCodec_->isDecoder() != FALSE;
    }
}

BOOL FeGenDecPlaneCodec::setup(const CsSpace& space, FePixelType type, const SampleNormaliser* normaliser) {
    if (normaliser != nullptr) {
        normaliser_ = std::make_unique<SampleNormaliser>(*normaliser);
        return TRUE;
    }
    if (!type.isValid() || space.rep() == nullptr) {
        return FALSE;
    }
    normaliser_ = std::make_unique<SampleNormaliser>();
    normaliser_->setup(type.bands() * type.bitsPerSample(), space.rep()->isBitonal(), 1, space.kind());
    return TRUE;
}

void FeGenDecPlaneCodec::begin(FeCell chunkSize, std::int32_t rowsPerCall, std::int32_t bufferBytes) {
    chunkSize_ = FeCell(std::max(0, chunkSize.row), std::max(0, chunkSize.column));
    // At least one row a call: with none, every call would answer "rows done" without progress.
    rowsPerCall_ = std::max(1, rowsPerCall);
    bufferBytes_ = std::max(0, bufferBytes);
    bytesLeft_ = bufferBytes_;
    rowsDone_ = 0;
    rowsThisCall_ = 0;
    finished_ = false;
    fillingWhite_ = false;
    failurePoint_ = -1;
    failure_ = FeFailure{};
    state_ = State::begun;
}

int FeGenDecPlaneCodec::process(FePlaneRowBuf& rows, BYTE* data) {
    switch (state_) {
        case State::begun:
            return firstCall(rows, data);
        case State::rowsDone:
            takeRows(rows);
            if (!decoder_ && !canStartRow()) {
                return answer(State::bufferUsed);
            }
            return runRows();
        case State::bufferUsed:
            startBuffer(data);
            if (finished_) {
                return answer(State::chunkDone);
            }
            return rowsThisCall_ > 0 ? runRows() : afterRows();
        case State::made:
        case State::chunkDone:
            break;
    }
    // Outside a chunk there is nothing to do; answering "done" keeps a confused caller from waiting.
    return fePlaneCodecChunkDone;
}

int FeGenDecPlaneCodec::firstCall(FePlaneRowBuf& rows, BYTE* data) {
    if (rowCodec_ == nullptr) {
        recordFailure(FeFailure{"no row codec"});
        return answer(State::chunkDone);
    }
    takeRows(rows);
    width_ = chunkSize_.column;
    std::int32_t bits = 8;
    if (normaliser_ != nullptr) {
        bits = decoder_ ? normaliser_->inputBits() : normaliser_->outputBits();
    }
    codedRowBytes_ = rowCodec_->init(width_, bits);
    threshold_ = std::max(0, rowCodec_->maxEncodedSize(codedRowBytes_));
    startBuffer(data);
    if (rows_.rowLength() < codedRowBytes_) {
        // The row codec would write past the caller's rows: nothing of this chunk can be coded.
        recordFailure(FeFailure{"rows longer than the chunk's buffer"});
        if (!decoder_) {
            return answer(State::chunkDone);
        }
        fillingWhite_ = true;
    }
    return runRows();
}

void FeGenDecPlaneCodec::takeRows(FePlaneRowBuf& rows) {
    rows_.copyFrom(rows);
    rowsThisCall_ = std::min(chunkSize_.row - rowsDone_, rowsPerCall_);
}

void FeGenDecPlaneCodec::startBuffer(BYTE* data) {
    rowCodec_->setBuffer(data, bufferBytes_);
    bytesLeft_ = bufferBytes_;
}

bool FeGenDecPlaneCodec::canStartRow() const {
    if (decoder_) {
        return bytesLeft_ > threshold_;
    }
    // The threshold is the row codec's worst case, so a row always fits a buffer with that much room.
    // Into a buffer that is still empty a row is tried whatever its size: the row codec refuses what
    // does not fit, and a refusal there is final.
    return bytesLeft_ >= threshold_ || bytesLeft_ == bufferBytes_;
}

int FeGenDecPlaneCodec::runRows() {
    while (rowsThisCall_ > 0) {
        BYTE* row = rows_.writeRow();
        if (row == nullptr) {
            // The caller's buffer holds fewer rows than the chunk promised.
            recordFailure(FeFailure{"fewer rows than the chunk"});
            return answer(State::chunkDone);
        }
        if (fillingWhite_) {
            fillWhite(row);
            nextRow();
            continue;
        }
        if (!canStartRow()) {
            if (decoder_) {
                // A decoder is given its whole chunk at once, so input that is gone is gone for good.
                recordFailure(FeFailure{"coded data ends early"});
                fillingWhite_ = true;
                continue;
            }
            return answer(State::bufferUsed);
        }
        const bool freshBuffer = bytesLeft_ == bufferBytes_;
        const BOOL coded = rowCodec_->processRow(row);
        if (!coded && !decoder_) {
            if (freshBuffer) {
                // No buffer of this size will ever take the row; asking for another would loop.
                recordFailure(FeFailure{"a row too large for the buffer"});
                return answer(State::chunkDone);
            }
            // The row stays current and is coded again into the next buffer.
            return answer(State::bufferUsed);
        }
        if (decoder_ && codedRowBytes_ < rows_.rowLength() && rowCodec_->writesWholeRows()) {
            std::memset(row + codedRowBytes_, 0,
                        static_cast<std::size_t>(rows_.rowLength() - codedRowBytes_));
        }
        if (!coded) {
            FeFailure why = rowCodec_->failure();
            recordFailure(why.reason.empty() ? FeFailure{"damaged coded data"} : std::move(why));
        }
        if (decoder_ && normaliser_ != nullptr && normaliser_->outputBits() > 0) {
            const std::int64_t fitting = std::int64_t{rows_.rowLength()} * 8 / normaliser_->outputBits();
            normaliser_->apply(row, static_cast<std::int32_t>(std::min<std::int64_t>(width_, fitting)));
        }
        nextRow();
        bytesLeft_ = std::clamp(rowCodec_->remaining(), 0, bufferBytes_);
    }
    return afterRows();
}

int FeGenDecPlaneCodec::afterRows() {
    if (rowsDone_ < chunkSize_.row) {
        return answer(State::rowsDone);
    }
    if (!finished_) {
        // What an encoder still holds goes into a buffer with at least a row's room, never into the
        // last few bytes of a full one.
        if (!decoder_ && !canStartRow()) {
            return answer(State::bufferUsed);
        }
        if (!fillingWhite_) {
            rowCodec_->finish();
            bytesLeft_ = std::clamp(rowCodec_->remaining(), 0, bufferBytes_);
        }
        finished_ = true;
    }
    // A full buffer is handed to the caller first; the call after that only answers "done".
    if (!fillingWhite_ && bytesLeft_ <= threshold_) {
        return answer(State::bufferUsed);
    }
    return answer(State::chunkDone);
}

int FeGenDecPlaneCodec::answer(State state) {
    state_ = state;
    switch (state) {
        case State::bufferUsed:
            return fePlaneCodecBufferUsed;
        case State::rowsDone:
            return fePlaneCodecRowsDone;
        default:
            return fePlaneCodecChunkDone;
    }
}

void FeGenDecPlaneCodec::fillWhite(BYTE* row) {
    std::memset(row, 0, static_cast<std::size_t>(std::max(0, rows_.rowLength())));
}

void FeGenDecPlaneCodec::nextRow() {
    rows_.nextRow();
    ++rowsDone_;
    --rowsThisCall_;
}

void FeGenDecPlaneCodec::recordFailure(FeFailure why) {
    if (failurePoint_ < 0) {
        failurePoint_ = rowsDone_;
        failure_ = std::move(why);
    }
}

std::int64_t FeGenDecPlaneCodec::bufferSizeFor(std::int32_t rowBytes, std::int32_t rows) const {
    const std::int32_t bound = rowCodec_ != nullptr ? rowCodec_->maxEncodedSize(rowBytes) : 0;
    return std::int64_t{rows} * (bound > 0 ? bound : rowBytes);
}

std::unique_ptr<FePlaneCodec> FeGenDecPlaneCodec::clone() const {
    return std::make_unique<FeGenDecPlaneCodec>(rowCodec_ != nullptr ? rowCodec_->clone() : nullptr);
}
