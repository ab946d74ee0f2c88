/*
 * Lends a bitmap's rows to the imaging library one at a time through a single buffer that is aimed
 * at each row in turn, so nothing is copied and a row lasts only until the next call.
 */
#include "forms/AcffDib.h"

#include "imaging/FeStartup.h"

#include "imaging/CsSystem.h"

AcffDib::AcffDib(const AcfDib& bitmap)
    : m_rows(bitmap.GetBits()), m_stride(bitmap.GetStride()), m_nextRow(bitmap.GetSize().cy - 1) {
    const CSize size = bitmap.GetSize();
    setImageFormat(FePoint(size.cx, size.cy), FePixelType(1), csBitonalSpace());
    // With no rows m_nextRow is -1, and the buffer then starts at the base address.
    m_row = newFePlaneRowBuf(m_stride, m_nextRow >= 0 ? RowAt(m_nextRow) : m_rows);
}

AcffDib::~AcffDib() = default;

BYTE* AcffDib::RowAt(LONG memoryRow) const {
    return m_rows + static_cast<std::size_t>(memoryRow) * static_cast<std::size_t>(m_stride);
}

FePlaneRowBuf* AcffDib::NextRow() {
    if (m_nextRow < 0 || m_row == nullptr) {
        return nullptr;
    }
    m_row->setBase(RowAt(m_nextRow));
    --m_nextRow;
    return m_row.get();
}
