/*
 * Walks equal-length rows in memory that is either owned or borrowed. Row access goes through
 * currentRow, and nextRow moves the index it uses. Freeing depends on storage_ alone, never on
 * base_.
 */
#include "imaging/FePlaneRowBuf.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

FePlaneRowBuf::FePlaneRowBuf(BYTE* base, std::int32_t bitOffset, BOOL owns, std::int32_t bytesPerRow,
                             std::int32_t rowCount)
    : base_(base), bitOffset_(bitOffset), rowCount_(rowCount), bytesPerRow_(bytesPerRow) {
    // Ownership is taken before the geometry check, so memory handed over with a negative size is
    // still freed.
    if (owns) {
        storage_.reset(base);
    }
    refuseBadGeometry();
}

FePlaneRowBuf::FePlaneRowBuf(std::int32_t bytesPerRow, std::int32_t rowCount)
    : rowCount_(rowCount), bytesPerRow_(bytesPerRow) {
    // Must come before the size is computed: a negative count cast to size_t would ask for a huge
    // block.
    refuseBadGeometry();
    const auto size = static_cast<std::size_t>(bytesPerRow_) * static_cast<std::size_t>(rowCount_);
    storage_ = std::make_unique<BYTE[]>(size);
    base_ = storage_.get();
}

void FePlaneRowBuf::refuseBadGeometry() {
    if (bytesPerRow_ < 0 || rowCount_ < 0 || bitOffset_ < 0) {
        bytesPerRow_ = 0;
        rowCount_ = 0;
        bitOffset_ = 0;
    }
}

BYTE* FePlaneRowBuf::currentRow() const {
    if (base_ == nullptr || rowIndex_ < 0 || rowIndex_ >= rowCount_) {
        return nullptr;
    }
    // Widened before multiplying, so that large planes do not overflow 32 bits; row 2 of 100-byte
    // rows starts 200 bytes in.
    return base_ + byteOffset_ + static_cast<std::ptrdiff_t>(rowIndex_) * bytesPerRow_;
}

BOOL FePlaneRowBuf::copyRow(const FeBuffer& other) {
    if (&other == this) {
        return TRUE;
    }
    const BYTE* source = other.readRow();
    BYTE* target = writeRow();
    if (source == nullptr || target == nullptr) {
        return FALSE;
    }
    // The shorter length wins: a 10-byte row copied into a 16-byte one leaves the last 6 bytes as
    // they were.
    const std::int32_t length = std::max(0, std::min(rowLength(), other.rowLength()));
    // After copyFrom two buffers can view the same memory, so the ranges may overlap.
    std::memmove(target, source, static_cast<std::size_t>(length));
    return TRUE;
}

BitAddress FePlaneRowBuf::bitAddress(std::int64_t extraBits) const {
    BYTE* row = currentRow();
    if (row == nullptr) {
        return BitAddress();
    }
    return BitAddress(row, bitOffset_ + extraBits);
}

std::int32_t FePlaneRowBuf::nextRow() {
    if (rowIndex_ < rowCount_) {
        ++rowIndex_;
    }
    return rowIndex_;
}

void FePlaneRowBuf::copyFrom(const FePlaneRowBuf& other) {
    // storage_ stays untouched, so the memory behind the other buffer must outlive this window.
    base_ = other.base_;
    byteOffset_ = other.byteOffset_;
    bitOffset_ = other.bitOffset_;
    rowCount_ = other.rowCount_;
    rowIndex_ = other.rowIndex_;
    bytesPerRow_ = other.bytesPerRow_;
}

std::unique_ptr<FePlaneRowBuf> newFePlaneRowBuf(std::int32_t bytesPerRow, BYTE* memory) {
    if (bytesPerRow < 0) {
        return nullptr;
    }
    if (memory != nullptr) {
        return std::make_unique<FePlaneRowBuf>(memory, 0, FALSE, bytesPerRow, 1);
    }
    return std::make_unique<FePlaneRowBuf>(bytesPerRow, 1);
}
