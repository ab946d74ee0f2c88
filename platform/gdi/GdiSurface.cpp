/*
 * Allocates zero-filled pixel storage within fixed limits and reads or writes single pixels in it.
 * Get and Set do no bounds check, so callers must test Contains first. ValueOf and ColourOf
 * translate between COLORREF and the stored values.
 */
#include "platform/gdi/GdiSurface.h"

#include <cstdint>
#include <new>

std::size_t GdiSurface::RowBytes(LONG width, int bitsPixel, int alignBytes) {
    if (width <= 0 || width > kGdiMaxExtent || bitsPixel <= 0 || alignBytes <= 0) {
        return 0;
    }
    const std::uint64_t alignBits = static_cast<std::uint64_t>(alignBytes) * 8;
    const std::uint64_t bits = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bitsPixel);
    // Rounds up to whole units: 33 one-bit pixels at 4 bytes give (33 + 31) / 32 * 4 = 8.
    const std::uint64_t bytes = (bits + alignBits - 1) / alignBits * static_cast<std::uint64_t>(alignBytes);
    return bytes > kGdiMaxSurfaceBytes ? 0 : static_cast<std::size_t>(bytes);
}

GdiSurface::GdiSurface(LONG width, LONG height, bool mono, std::size_t stride)
    : width_(width), height_(height), mono_(mono), stride_(stride), pixels_(stride * height) {}

std::unique_ptr<GdiSurface> GdiSurface::Create(LONG width, LONG height, bool mono) {
    const std::size_t stride = RowBytes(width, mono ? 1 : 32, 4);
    if (stride == 0 || height <= 0 || height > kGdiMaxExtent ||
        static_cast<std::uint64_t>(height) > kGdiMaxSurfaceBytes / stride) {
        return nullptr;
    }
    // The constructor allocates the pixels, so running out of memory becomes null here.
    try {
        return std::unique_ptr<GdiSurface>(new GdiSurface(width, height, mono, stride));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

DWORD GdiSurface::Get(LONG x, LONG y) const {
    if (mono_) {
        return (Row(y)[x >> 3] >> (7 - (x & 7))) & 1;
    }
    return ColourRow(y)[x];
}

void GdiSurface::Set(LONG x, LONG y, DWORD value) {
    if (mono_) {
        BYTE& byte = Row(y)[x >> 3];
        // Pixel 10 is bit 0x20 of byte 1.
        const BYTE bit = static_cast<BYTE>(0x80 >> (x & 7));
        byte = (value & 1) ? static_cast<BYTE>(byte | bit) : static_cast<BYTE>(byte & ~bit);
        return;
    }
    // Clears the top byte, keeping stored words in 0x00RRGGBB form.
    ColourRow(y)[x] = value & kRgb32Mask;
}

DWORD GdiSurface::ValueOf(COLORREF colour) const {
    const DWORD rgb = GdiRgb32(colour);
    if (mono_) {
        return GdiIsLight(rgb) ? 1 : 0;
    }
    return rgb;
}

COLORREF GdiSurface::ColourOf(DWORD value) const {
    if (mono_) {
        return value ? RGB(255, 255, 255) : RGB(0, 0, 0);
    }
    return GdiColorRef(value);
}
