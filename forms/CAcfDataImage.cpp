/*
 * Keeps a one-bit-per-pixel image in rows padded to 32 bits and hands it on as a TIFF file or as a
 * bitmap selected into a device context. The constructor fixes the buffer's size from width and
 * height, and both outputs read the buffer relying on that size.
 */
#include "forms/CAcfDataImage.h"

#include <cstdint>
#include <new>
#include <string>
#include <utility>

#include "forms/AcfDib.h"
#include "platform/afx/Exceptions.h"
#include "platform/gdi/Bitmaps.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"

IMPLEMENT_DYNAMIC(CAcfDataImage, CObject)

LONG CAcfDataImage::RowBytesOf(int width) {
    // Rounds up to whole 32-bit units: width 33 gives 64 / 32 * 4 = 8 bytes. The 64-bit sum keeps
    // widths near the int limit from overflowing.
    return width > 0 ? static_cast<LONG>((std::int64_t{width} + 31) / 32 * 4) : 0;
}

namespace {

// The device bitmap's rows are aligned to 16 bits, the stored rows to 32: a width that ends in the first
// half of a word gets the 16 columns that make the two row lengths the same.
int DeviceWidthOf(int width) {
    const int rest = width % 32;
    // Width 40 leaves 8 and becomes 56: four 16-bit words, the 8 bytes of a stored row, where 40
    // would take only 6.
    return rest > 0 && rest <= 16 ? width + 16 : width;
}

}  // namespace

CAcfDataImage::CAcfDataImage(int kind, LONG fieldId, int width, int height, std::vector<BYTE> bits)
    : m_kind(kind), m_width(width), m_height(height), m_rowBytes(RowBytesOf(width)), m_fieldId(fieldId) {
    if (width < 0 || height < 0) {
        AfxThrowInvalidArgException();
    }
    // Row bytes and height are below 2^31 each, so their product cannot wrap.
    const std::uint64_t byteCount = std::uint64_t(m_rowBytes) * std::uint64_t(height);
    if (std::uint64_t(m_rowBytes) > kMaxBytes || byteCount > kMaxBytes ||
        (!bits.empty() && bits.size() != byteCount)) {
        AfxThrowInvalidArgException();
    }
    // Empty bits ask for a zero-filled image of the given size.
    if (bits.empty()) {
        try {
            bits.assign(static_cast<std::size_t>(byteCount), 0);
        } catch (const std::bad_alloc&) {
            AfxThrowMemoryException();
        }
    }
    m_bits = std::move(bits);
}

void CAcfDataImage::SetValue(const CString& value) {
    m_value = value;
    // The stamp moves on even when the new value equals the old.
    ++m_valueStamp;
}

BOOL CAcfDataImage::SaveToTiff(const char* path) const {
    return WriteTiffFile(path) ? TRUE : FALSE;
}

FeResult<void> CAcfDataImage::WriteTiffFile(const char* path) const {
    AcfDib bitmap;
    if (!bitmap.FromBits(m_width, m_height, GetBits(), m_rowBytes)) {
        return FeFailure{std::string(path != nullptr ? path : "") +
                         ": cannot be written (the image has no pixels)"};
    }
    return bitmap.WriteTiffFile(path, m_resolution, AcfDib::kFieldImageCompression);
}

void CAcfDataImage::SetResolution(int dotsPerInch) {
    if (dotsPerInch > 0) {
        m_resolution = dotsPerInch;
    }
}

// On success the new bitmap stays selected in dc; the caller must select the returned one back and
// delete the new one.
HBITMAP CAcfDataImage::SelectIntoDC(HDC dc) const {
    if (m_bits.empty()) {
        return nullptr;
    }
    HBITMAP device = CreateBitmap(DeviceWidthOf(m_width), m_height, 1, 1, m_bits.data());
    if (device == nullptr) {
        return nullptr;
    }
    HBITMAP previous = static_cast<HBITMAP>(SelectObject(dc, device));
    if (previous == nullptr) {
        DeleteObject(device);
    }
    return previous;
}
