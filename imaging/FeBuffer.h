// A window of rows over memory with a current row that readers and writers step through. Plane
// contexts, tiles and codecs hand rows to each other through this interface only.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"

class FeBuffer {
  public:
    virtual ~FeBuffer() = default;

    // Bytes in one row.
    virtual std::int32_t rowLength() const = 0;
    // The current row, null once the buffer has no current row: a decoder driven by damaged data
    // must find the end of its buffer there instead of in the memory behind it.
    virtual BYTE* writeRow() = 0;
    virtual const BYTE* readRow() const = 0;
    // Copies the other buffer's current row into this one's, as much as the shorter row holds;
    // FALSE when either buffer has no current row.
    virtual BOOL copyRow(const FeBuffer& other) = 0;
    // Points the buffer at other memory.
    virtual void setBase(BYTE* base) = 0;
};
