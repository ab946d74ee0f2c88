// A form bitmap presented to the imaging library as a one-bit image source, so that the library can
// convert it or make an image of it to write. Rows leave top row first; the bitmap stores them bottom row
// first, so the filter walks its memory backwards. Ink (bit 1) stays bit 1.
//
// The filter borrows the bitmap, which must outlive it, and can be read once: it does not restart.
#pragma once

#include <memory>

#include "forms/AcfDib.h"
#include "imaging/FeFilter.h"
#include "imaging/FePlaneRowBuf.h"

class AcffDib final : public FeFilter {
  public:
    // The bitmap must be a one-bit bitmap with rows.
    explicit AcffDib(const AcfDib& bitmap);
    ~AcffDib() override;

    FePlaneRowBuf* produceRow() override { return NextRow(); }
    // The buffer over the next memory row up; the library asks for no more than height rows.
    FePlaneRowBuf* NextRow();

  private:
    BYTE* RowAt(LONG memoryRow) const;

    BYTE* m_rows;
    LONG m_stride;
    // The memory row handed out next: the last one (the top of the image) first.
    LONG m_nextRow;
    std::unique_ptr<FePlaneRowBuf> m_row;
};
