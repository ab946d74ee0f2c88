// The row buffer over plane memory: rows of equal length, one after the other, the first pixel of each
// row at a bit offset within its first byte.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/BitAddress.h"
#include "imaging/FeBuffer.h"

class FePlaneRowBuf final : public FeBuffer {
  public:
    // Over memory of rowCount rows of bytesPerRow bytes. With owns set the buffer takes the memory,
    // which must come from new BYTE[], and deletes it with itself. A negative size, row count or bit
    // offset makes a buffer without rows: such values come from file headers and must never address
    // memory.
    FePlaneRowBuf(BYTE* base, std::int32_t bitOffset, BOOL owns, std::int32_t bytesPerRow,
                  std::int32_t rowCount);
    // With memory of its own, cleared. The memory is plain heap, outside the tile budget: row buffers are
    // short-lived and one row long except while a tile is coded. A negative size or count makes a buffer
    // without rows; memory that cannot be had raises std::bad_alloc.
    FePlaneRowBuf(std::int32_t bytesPerRow, std::int32_t rowCount);
    FePlaneRowBuf(const FePlaneRowBuf&) = delete;
    FePlaneRowBuf& operator=(const FePlaneRowBuf&) = delete;

    std::int32_t rowLength() const override { return bytesPerRow_; }
    BYTE* writeRow() override { return currentRow(); }
    const BYTE* readRow() const override { return currentRow(); }
    BOOL copyRow(const FeBuffer& other) override;
    // Memory set here is never freed by the buffer, even one that owns the memory it was made with.
    void setBase(BYTE* base) override { base_ = base; }

    // The current row as a bit address, extraBits after the first pixel; a null address when there is no
    // current row.
    BitAddress bitAddress(std::int64_t extraBits) const;
    // Moves to the next row and answers its index. The index stops at the row count, where the buffer
    // has no current row, so stepping on never wraps round into memory again.
    std::int32_t nextRow();
    // Takes over the other buffer's window (base, offsets, row count, current row, row length). The
    // memory stays the other buffer's: this one never frees it.
    void copyFrom(const FePlaneRowBuf& other);

    std::int32_t rowIndex() const { return rowIndex_; }
    std::int32_t rowCount() const { return rowCount_; }
    std::int32_t bitOffset() const { return bitOffset_; }
    bool ownsMemory() const { return storage_ != nullptr; }

  private:
    BYTE* currentRow() const;
    void refuseBadGeometry();

    BYTE* base_ = nullptr;
    std::int32_t byteOffset_ = 0;
    std::int32_t bitOffset_ = 0;
    std::int32_t rowCount_ = 0;
    std::int32_t rowIndex_ = 0;
    std::int32_t bytesPerRow_ = 0;
    // The memory this buffer frees, kept apart from the base so that setBase and copyFrom can point the
    // buffer elsewhere without losing or double-freeing it.
    std::unique_ptr<BYTE[]> storage_;
};

// The one-row buffer that plane contexts hand out: over memory when it is given (not owned), else over
// memory of its own. Null for a negative row length.
std::unique_ptr<FePlaneRowBuf> newFePlaneRowBuf(std::int32_t bytesPerRow, BYTE* memory);
