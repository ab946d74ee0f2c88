// Pixel storage shared by device bitmaps and the screen, and the colour conversions between the
// caller's COLORREF (0x00BBGGRR) and the surface's words (0x00RRGGBB, what a 32-bit image shows).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/gdi/GdiTypes.h"

// Rows top row first, each a multiple of 4 bytes. A monochrome surface holds one bit per pixel, most
// significant bit leftmost, 0 black and 1 white; a colour surface one 0x00RRGGBB word per pixel.
// Padding bits and bytes past the width stay 0, so that rows can be handed out as they are.
class GdiSurface {
  public:
    // Null for sizes that are not positive, beyond the extent limit, or whose bytes would exceed the
    // surface limit.
    static std::unique_ptr<GdiSurface> Create(LONG width, LONG height, bool mono);

    // Bytes of a row of `width` pixels at `bitsPixel` aligned to `alignBytes`; 0 when the width is not
    // positive or beyond the extent limit.
    static std::size_t RowBytes(LONG width, int bitsPixel, int alignBytes);

    LONG Width() const { return width_; }
    LONG Height() const { return height_; }
    bool IsMono() const { return mono_; }
    std::size_t Stride() const { return stride_; }
    BYTE* Row(LONG y) { return pixels_.data() + static_cast<std::size_t>(y) * stride_; }
    const BYTE* Row(LONG y) const { return pixels_.data() + static_cast<std::size_t>(y) * stride_; }
    DWORD* ColourRow(LONG y) { return reinterpret_cast<DWORD*>(Row(y)); }
    const DWORD* ColourRow(LONG y) const { return reinterpret_cast<const DWORD*>(Row(y)); }
    bool Contains(LONG x, LONG y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

    // The value at (x, y): 0 or 1 on a monochrome surface, 0x00RRGGBB otherwise.
    DWORD Get(LONG x, LONG y) const;
    void Set(LONG x, LONG y, DWORD value);

    // The surface's value for a colour: the nearer of black and white on a monochrome surface.
    DWORD ValueOf(COLORREF colour) const;
    // The colour a value shows.
    COLORREF ColourOf(DWORD value) const;

  private:
    GdiSurface(LONG width, LONG height, bool mono, std::size_t stride);

    LONG width_;
    LONG height_;
    bool mono_;
    std::size_t stride_;
    std::vector<BYTE> pixels_;
};

// The largest surface we allocate; larger requests fail as an exhausted device would.
inline constexpr std::size_t kGdiMaxSurfaceBytes = std::size_t{1} << 28;

// The largest width or height of a surface or DIB, far beyond any page, so that pixel and bit
// positions never come near the limits of their types.
inline constexpr LONG kGdiMaxExtent = LONG{1} << 24;

inline constexpr DWORD kRgb32Mask = 0x00FFFFFF;

constexpr DWORD GdiRgb32(COLORREF colour) {
    return (static_cast<DWORD>(GetRValue(colour)) << 16) | (static_cast<DWORD>(GetGValue(colour)) << 8) |
           GetBValue(colour);
}

constexpr COLORREF GdiColorRef(DWORD rgb32) {
    return RGB(static_cast<BYTE>(rgb32 >> 16), static_cast<BYTE>(rgb32 >> 8), static_cast<BYTE>(rgb32));
}

// Whether a colour is nearer white than black by its luminance: how a colour lands on a monochrome
// surface when no background colour decides it (pens, brushes, DIB colour tables).
constexpr bool GdiIsLight(DWORD rgb32) {
    const DWORD red = (rgb32 >> 16) & 0xFF;
    const DWORD green = (rgb32 >> 8) & 0xFF;
    const DWORD blue = rgb32 & 0xFF;
    return red * 299 + green * 587 + blue * 114 >= 128 * 1000;
}
