/*
 * Makes the rows of one plane by pulling rows from an input node and leaving the conversion itself
 * to makeRow of the derived class. The pull functions check that a row is present and long enough
 * before giving out its bytes, and the allocate functions provide the converter's own row. A count
 * of rows made lets a later plane find out whether plane 0 has already done the work for the same
 * row.
 */
#include "imaging/FePlaneConvert.h"

#include <cstring>
#include <limits>

#include "imaging/BitAddress.h"
#include "imaging/FeBitExpansion.h"
#include "imaging/FeReadContext.h"

std::array<BYTE, 256> makePaletteGrayTable(const CsSpace& space) {
    std::array<BYTE, 256> table{};
    for (std::int32_t i = 0; i < 256; ++i) {
        if (space.kind() == CsKind::palette) {
            const CsColor color = space.colorAt(i);
            table[static_cast<std::size_t>(i)] = lumaOf(color.red(), color.green(), color.blue());
        } else {
            table[static_cast<std::size_t>(i)] = static_cast<BYTE>(i);
        }
    }
    return table;
}

FePlaneConvert::FePlaneConvert(FeReadContext& owner, std::int32_t planeIndex, FeReadContext& input)
    : FePlaneReadCxt(&owner, planeIndex), node_(owner), input_(input), width_(input.extent().column) {}

FePlaneRowBuf* FePlaneConvert::readRow() {
    if (state_ == stateClosed) {
        return nullptr;
    }
    // The count rises only after makeRow, so during the call leadOfThisRow sees a higher count in
    // plane 0 exactly when that plane is ahead.
    FePlaneRowBuf* row = makeRow();
    if (row != nullptr) {
        ++rowsMade_;
        handedOut_ = row;
    }
    return row;
}

// Resets the bookkeeping only; the converter's own row stays, as a filled row is not made again.
void FePlaneConvert::rewind() {
    rowsMade_ = 0;
    handedOut_ = nullptr;
}

void FePlaneConvert::close() {
    row_.reset();
    alignedBits_.reset();
    inputRow_ = nullptr;
    pulled_ = {};
    handedOut_ = nullptr;
    state_ = stateClosed;
}

std::int32_t FePlaneConvert::rowsRemaining() {
    return input_.planeRowsRemaining(planeIndex() < input_.planeCount() ? planeIndex() : 0);
}

void FePlaneConvert::allocateRow(std::int64_t bytes) {
    row_.reset();
    // Padded to whole 32-bit words like every stored row, so that a consumer may read a row of the
    // node's rowBytes from plane 0.
    const std::int64_t padded = (bytes + 3) & ~std::int64_t{3};
    // The padded length is what must fit an int32: 5 bytes become 8.
    if (bytes >= 0 && padded <= std::numeric_limits<std::int32_t>::max()) {
        row_ = std::make_unique<FePlaneRowBuf>(static_cast<std::int32_t>(padded), 1);
    }
}

void FePlaneConvert::allocateFilledRow(std::int64_t bytes, BYTE value) {
    allocateRow(bytes);
    if (row_ != nullptr) {
        std::memset(row_->writeRow(), value, static_cast<std::size_t>(row_->rowLength()));
    }
}

const BYTE* FePlaneConvert::pullBytes(std::int32_t plane, std::int64_t bytes) {
    FePlaneRowBuf* row = input_.pullPlaneRow(plane);
    inputRow_ = row;
    // Byte access needs a row that starts on a byte, so one with a bit offset is refused here,
    // unlike in pullBits.
    if (row == nullptr || row->readRow() == nullptr || row->bitOffset() != 0 || row->rowLength() < bytes) {
        return nullptr;
    }
    return row->readRow();
}

const BYTE* FePlaneConvert::pullBits() {
    FePlaneRowBuf* row = input_.pullPlaneRow(0);
    inputRow_ = row;
    if (row == nullptr || row->readRow() == nullptr) {
        return nullptr;
    }
    // The offset counts towards the length: 14 pixels from bit 3 need 17 bits, hence 3 bytes.
    const std::int64_t bits = std::int64_t{row->bitOffset()} + width_;
    if (std::int64_t{row->rowLength()} * 8 < bits) {
        return nullptr;
    }
    if (row->bitOffset() == 0) {
        return row->readRow();
    }
    const std::int32_t bytes = bytesForBits(width_);
    if (alignedBits_ == nullptr) {
        // Rows inside a byte are rare (a chunk served in place at an odd column); the copy is made once.
        alignedBits_ = std::make_unique<BYTE[]>(static_cast<std::size_t>(bytes) + 1);
    }
    copyBitRun(row->bitAddress(0), BitAddress(alignedBits_.get()), width_);
    return alignedBits_.get();
}

bool FePlaneConvert::pullEveryPlane(std::int64_t bytes) {
    bool complete = input_.planeCount() > 0;
    // Stops at the four entries of pulled_. A missing plane does not end the loop, so the
    // remaining planes are still pulled for this row.
    for (std::int32_t p = 0; p < input_.planeCount() && p < 4; ++p) {
        pulled_[static_cast<std::size_t>(p)] = pullBytes(p, bytes);
        complete = complete && pulled_[static_cast<std::size_t>(p)] != nullptr;
    }
    return complete;
}

FePlaneReadCxt* FePlaneConvert::leadPlane() const {
    return node_.plane(0);
}
