/*
 * Turns a caller's bitmap header into a checked layout and then reads pixels out of rows stored
 * that way. Parse does the rejecting and copies the colour table, so Source needs no BITMAPINFO.
 * Source hands on one-bit rows as raw bits with two colours; the other depths go through a fetch
 * function that yields 0x00RRGGBB words.
 */
#include "platform/gdi/GdiDib.h"

#include <cstdint>
#include <limits>

#include "platform/gdi/GdiSurface.h"

namespace {

// Leaves room for headers longer than BITMAPINFOHEADER; their extra fields are not read, only
// stepped over by biSize.
constexpr DWORD kMaxHeaderSize = 124;

}  // namespace

std::optional<GdiDib> GdiDib::Parse(const BITMAPINFO* info, UINT usage) {
    if (info == nullptr || usage != DIB_RGB_COLORS) {
        return std::nullopt;
    }
    const BITMAPINFOHEADER& header = info->bmiHeader;
    // The lowest LONG is refused as a height because negating it below would overflow.
    if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biSize > kMaxHeaderSize || header.biPlanes != 1 ||
        header.biCompression != BI_RGB || header.biWidth <= 0 || header.biHeight == 0 ||
        header.biHeight == std::numeric_limits<LONG>::min()) {
        return std::nullopt;
    }
    const WORD bits = header.biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) {
        return std::nullopt;
    }
    GdiDib dib;
    dib.width_ = header.biWidth;
    dib.height_ = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    dib.topDown_ = header.biHeight < 0;
    dib.bitCount_ = bits;
    dib.stride_ = GdiSurface::RowBytes(dib.width_, bits, 4);
    // A zero stride must be caught before the division. Dividing the limit avoids a product: a
    // 3000-byte stride allows 89478 rows.
    if (dib.stride_ == 0 || dib.height_ > kGdiMaxExtent ||
        static_cast<std::uint64_t>(dib.height_) > kGdiMaxSurfaceBytes / dib.stride_) {
        return std::nullopt;
    }
    if (bits <= 8) {
        const DWORD capacity = DWORD{1} << bits;
        const DWORD entries = header.biClrUsed == 0 ? capacity : header.biClrUsed;
        if (entries > capacity) {
            return std::nullopt;
        }
        const auto* table =
            reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(info) + header.biSize);
        // The table is padded with black to full capacity, so no pixel index can run past it: 4
        // bits with 3 colours used still gives 16 entries.
        dib.colours_.assign(capacity, 0);
        for (DWORD i = 0; i < entries; ++i) {
            dib.colours_[i] =
                (DWORD{table[i].rgbRed} << 16) | (DWORD{table[i].rgbGreen} << 8) | table[i].rgbBlue;
        }
    }
    return dib;
}

// Only the pointer is kept, so the rows must outlive the source. For 3 bottom-up rows of 8 bytes,
// top is base + 16 and the step -8, which brings row 2 back to base.
GdiBlitSource GdiDib::Source(const void* bits, LONG rows) const {
    GdiBlitSource source;
    source.width = width_;
    source.height = rows;
    const BYTE* base = static_cast<const BYTE*>(bits);
    const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(stride_);
    // In a bottom-up DIB the topmost row is the last one stored.
    const BYTE* top = topDown_ ? base : base + (rows - 1) * stride;
    const std::ptrdiff_t step = topDown_ ? stride : -stride;
    if (bitCount_ == 1) {
        source.mono = true;
        source.monoFirst = top;
        source.monoStep = step;
        source.monoColours[0] = colours_[0];
        source.monoColours[1] = colours_[1];
        source.monoBits[0] = GdiIsLight(colours_[0]) ? 1 : 0;
        source.monoBits[1] = GdiIsLight(colours_[1]) ? 1 : 0;
        return source;
    }
    // The lambda holds copies rather than this object, so the source can outlive the GdiDib.
    const WORD bitCount = bitCount_;
    const std::vector<DWORD> colours = colours_;
    source.fetch = [top, step, bitCount, colours](LONG y, LONG x, LONG count, DWORD* out) {
        const BYTE* row = top + y * step;
        for (LONG i = 0; i < count; ++i) {
            const LONG at = x + i;
            switch (bitCount) {
                case 4:
                    // The left pixel of a pair sits in the high half: byte 0x3A gives index 3,
                    // then 10.
                    out[i] = colours[(row[at >> 1] >> ((at & 1) ? 0 : 4)) & 0x0F];
                    break;
                case 8:
                    out[i] = colours[row[at]];
                    break;
                case 24: {
                    const BYTE* pixel = row + at * 3;
                    out[i] = (DWORD{pixel[2]} << 16) | (DWORD{pixel[1]} << 8) | pixel[0];
                    break;
                }
                default: {
                    const BYTE* pixel = row + at * 4;
                    out[i] = (DWORD{pixel[2]} << 16) | (DWORD{pixel[1]} << 8) | pixel[0];
                    break;
                }
            }
        }
    };
    return source;
}
