/*
 * Block transfers are turned into a GdiBlitRequest, which holds the two rectangles, the stretch
 * mode, the raster operation index and the brush colour, and a GdiBlitSource that describes where
 * pixels come from; GdiStretch then does the drawing. The calls between contexts share Transfer,
 * which validates, picks the brush and builds the source. The calls that take DIB rows parse the
 * header with GdiDib and build the request themselves, first converting a bottom-up y into a row
 * counted from the top. GdiStretchDIBitsTwice hands its source to GdiStretchMonoTwice instead.
 */
#include "platform/gdi/Blit.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiDib.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/Rop.h"
#include "platform/gdi/Stretcher.h"

namespace {

// The result borrows from `surface`: the monochrome form keeps a pointer to its first row and the
// colour form captures it by reference. The surface must therefore outlive the source, and must
// not be a temporary.
GdiBlitSource DeviceSource(const GdiSurface& surface, const GdiDc& source, const GdiDc& target) {
    GdiBlitSource blit;
    blit.width = surface.Width();
    blit.height = surface.Height();
    if (surface.IsMono()) {
        blit.mono = true;
        blit.monoFirst = surface.Row(0);
        blit.monoStep = static_cast<std::ptrdiff_t>(surface.Stride());
        blit.monoColours[0] = GdiRgb32(target.textColour);
        blit.monoColours[1] = GdiRgb32(target.backgroundColour);
        return blit;
    }
    blit.fetch = [&surface](LONG y, LONG x, LONG count, DWORD* out) {
        std::memcpy(out, surface.ColourRow(y) + x, static_cast<std::size_t>(count) * sizeof(DWORD));
    };
    blit.byBackground = true;
    blit.background = GdiRgb32(source.backgroundColour);
    return blit;
}

// The brush colour for an operation that reads the pattern, or nothing when the brush paints
// nothing (a hollow brush), in which case the call draws nothing.
std::optional<COLORREF> PatternOf(const GdiDc& context, BYTE rop) {
    // The operation ignores this colour. It only has to be a value, since an empty result tells
    // the caller to stop without drawing.
    if (!GdiRopUsesPattern(rop)) {
        return COLORREF{0};
    }
    const GdiBrush* brush = GdiObjects::Instance().Find<GdiBrush>(context.brush);
    if (brush == nullptr || brush->style == BS_NULL) {
        return std::nullopt;
    }
    return brush->colour;
}

// The order of the tests decides the answer: a hollow brush ends the call with TRUE before the
// source context is looked at, and an operation without a source does not look up `sourceDc` at
// all, which is why PatBlt can pass null.
BOOL Transfer(HDC targetDc, GdiBlitRect to, HDC sourceDc, GdiBlitRect from, DWORD rop, int mode) {
    const GdiDc* target = GdiFindDc(targetDc);
    const BYTE index = GdiRopIndex(rop);
    if (target == nullptr || to.width <= 0 || to.height <= 0) {
        return FALSE;
    }
    const std::optional<COLORREF> pattern = PatternOf(*target, index);
    if (!pattern) {
        return TRUE;
    }
    GdiSurface& surface = target->Surface();
    const GdiBlitRequest request{to, from, mode, index, *pattern};
    if (!GdiRopUsesSource(index)) {
        return GdiStretch(nullptr, surface, request) ? TRUE : FALSE;
    }
    const GdiDc* source = GdiFindDc(sourceDc);
    if (source == nullptr || from.width <= 0 || from.height <= 0) {
        return FALSE;
    }
    try {
        // A blit within one surface reads from a copy, so that rows written early are not read again.
        std::unique_ptr<GdiSurface> copy;
        const GdiSurface* pixels = &source->Surface();
        // Surfaces are compared rather than handles, because two contexts can both hold the stock
        // bitmap and so share one surface.
        if (pixels == &surface) {
            copy = std::make_unique<GdiSurface>(surface);
            pixels = copy.get();
        }
        // The colours come from the contexts even when the pixels come from the copy. `copy` is
        // declared outside the branch so that it is still alive while GdiStretch reads through
        // `blit`.
        const GdiBlitSource blit = DeviceSource(*pixels, *source, *target);
        return GdiStretch(&blit, surface, request) ? TRUE : FALSE;
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
}

// Saturates instead of wrapping, so a source row computed far outside the bitmap stays far outside
// on the same side.
LONG ClampToLong(std::int64_t value) {
    return static_cast<LONG>(
        std::clamp<std::int64_t>(value, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}

}  // namespace

// Both rectangles have one size, so the context's stretch mode has nothing to decide and a fixed
// mode is passed.
BOOL BitBlt(HDC target, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
            DWORD rop) {
    return Transfer(target, GdiBlitRect{x, y, width, height}, source,
                    GdiBlitRect{sourceX, sourceY, width, height}, rop, STRETCH_DELETESCANS);
}

BOOL StretchBlt(HDC target, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight, DWORD rop) {
    // The context is looked up here only for its stretch mode; Transfer looks it up again for its
    // own checks.
    const GdiDc* context = GdiFindDc(target);
    if (context == nullptr) {
        return FALSE;
    }
    return Transfer(target, GdiBlitRect{x, y, width, height}, source,
                    GdiBlitRect{sourceX, sourceY, sourceWidth, sourceHeight}, rop, context->stretchMode);
}

BOOL PatBlt(HDC target, int x, int y, int width, int height, DWORD rop) {
    // Refused here because Transfer would go on to look for a source context, and there is none to
    // give it.
    if (GdiRopUsesSource(GdiRopIndex(rop))) {
        return FALSE;
    }
    return Transfer(target, GdiBlitRect{x, y, width, height}, nullptr, GdiBlitRect{x, y, width, height}, rop,
                    STRETCH_DELETESCANS);
}

int StretchDIBits(HDC target, int x, int y, int width, int height, int sourceX, int sourceY, int sourceWidth,
                  int sourceHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
    GdiDc* context = GdiFindDc(target);
    const std::optional<GdiDib> dib = GdiDib::Parse(info, usage);
    if (context == nullptr || !dib || bits == nullptr || width <= 0 || height <= 0 || sourceWidth <= 0 ||
        sourceHeight <= 0) {
        return 0;
    }
    const BYTE index = GdiRopIndex(rop);
    const std::optional<COLORREF> pattern = PatternOf(*context, index);
    // Drawing nothing with a hollow brush counts as success, so the answer is the same as after a
    // full transfer.
    if (!pattern) {
        return sourceHeight;
    }
    // For a bottom-up DIB the lower edge becomes a top row: with height 100, sourceY 10 and
    // sourceHeight 30, the rectangle starts at row 100 - 10 - 30 = 60 from the top. The sum is
    // taken in 64 bits because extreme arguments could overflow an int.
    const LONG top = dib->TopDown()
                         ? sourceY
                         : ClampToLong(static_cast<std::int64_t>(dib->Height()) - sourceY - sourceHeight);
    const GdiBlitSource source = dib->Source(bits, dib->Height());
    const GdiBlitRequest request{GdiBlitRect{x, y, width, height},
                                 GdiBlitRect{sourceX, top, sourceWidth, sourceHeight}, context->stretchMode,
                                 index, *pattern};
    return GdiStretch(&source, context->Surface(), request) ? sourceHeight : 0;
}

int SetDIBitsToDevice(HDC target, int x, int y, DWORD width, DWORD height, int sourceX, int sourceY,
                      UINT firstScan, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
    GdiDc* context = GdiFindDc(target);
    const std::optional<GdiDib> dib = GdiDib::Parse(info, usage);
    // Larger values would turn negative when the unsigned sizes are cast to LONG below.
    constexpr DWORD kMaxExtent = static_cast<DWORD>(std::numeric_limits<LONG>::max());
    if (context == nullptr || !dib || bits == nullptr || width == 0 || height == 0 || width > kMaxExtent ||
        height > kMaxExtent || lines == 0 || firstScan >= static_cast<UINT>(dib->Height())) {
        return 0;
    }
    const UINT band = std::min(lines, static_cast<UINT>(dib->Height()) - firstScan);
    // The band's own top row, in the band's coordinates, is where the source rectangle is measured from.
    const std::int64_t bandTop = dib->TopDown() ? static_cast<std::int64_t>(sourceY) - firstScan
                                                : static_cast<std::int64_t>(firstScan) + band - sourceY -
                                                      static_cast<std::int64_t>(height);
    // `bits` starts at the band, so the source is only `band` rows high. For a bottom-up band of
    // 10 rows from scan 20, with sourceY 22 and height 5, bandTop is 20 + 10 - 22 - 5 = 3: scan 29
    // is row 0, so scan 26, the top of the rectangle, is row 3.
    const GdiBlitSource source = dib->Source(bits, static_cast<LONG>(band));
    const GdiBlitRect extent{x, y, static_cast<LONG>(width), static_cast<LONG>(height)};
    const GdiBlitRequest request{extent,
                                 GdiBlitRect{sourceX, ClampToLong(bandTop), extent.width, extent.height},
                                 STRETCH_DELETESCANS, GdiRopIndex(SRCCOPY), 0};
    return GdiStretch(&source, context->Surface(), request) ? static_cast<int>(band) : 0;
}

int GdiStretchDIBitsTwice(HDC target, int middleWidth, int middleHeight, int width, int height,
                          const void* bits, const BITMAPINFO* info) {
    GdiDc* context = GdiFindDc(target);
    const std::optional<GdiDib> dib = GdiDib::Parse(info, DIB_RGB_COLORS);
    // The middle size is held to kGdiMaxExtent as well as being positive, while the final width
    // and height need only be positive.
    if (context == nullptr || !dib || dib->BitCount() != 1 || bits == nullptr || middleWidth <= 0 ||
        middleHeight <= 0 || middleWidth > kGdiMaxExtent || middleHeight > kGdiMaxExtent || width <= 0 ||
        height <= 0) {
        return 0;
    }
    const GdiBlitSource source = dib->Source(bits, dib->Height());
    return GdiStretchMonoTwice(source, context->Surface(), middleWidth, middleHeight, width, height)
               ? static_cast<int>(dib->Height())
               : 0;
}
