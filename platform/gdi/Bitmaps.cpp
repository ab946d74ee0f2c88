/*
 * Creates bitmap objects and copies their pixels out as DIB rows. The creators make a GdiSurface,
 * mono for 1 bit per pixel and colour otherwise, fill it if asked to, and hand it to AddBitmap,
 * which registers it with GdiObjects and returns the handle. GetDIBits goes the other way: it
 * completes the caller's header and writes rows through WriteDibRow. The bits per pixel are kept
 * beside the surface, since 24 and 32 bit bitmaps use the same kind of surface.
 */
#include "platform/gdi/Bitmaps.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiDib.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiSurface.h"
#include "platform/gdi/Stretcher.h"

namespace {

// Takes over the surface. A null one gives a null handle, so CreateCompatibleBitmap can pass on
// the result of Create unchecked.
HBITMAP AddBitmap(std::unique_ptr<GdiSurface> surface, WORD bitsPixel) {
    if (surface == nullptr) {
        return nullptr;
    }
    return static_cast<HBITMAP>(
        GdiObjects::Instance().Add(std::make_unique<GdiBitmap>(std::move(surface), bitsPixel)));
}

// The bits per pixel a bitmap compatible with the context gets.
WORD CompatibleBitsPixel(const GdiDc& context) {
    if (context.IsScreen()) {
        return 32;
    }
    // Follows the bitmap the context holds, so a mono one leads to another mono one. A context
    // other than the screen must hold a live bitmap here.
    return GdiObjects::Instance().Find<GdiBitmap>(context.bitmap)->bitsPixel;
}

// Zeroes what lies right of the image in a mono row. For width 10, width & 7 is 2, so byte 1 is
// masked with 0xC0 to keep its top two bits, and the bytes from used = 2 to the stride are
// cleared.
void ClearMonoPadding(GdiSurface& surface, LONG y) {
    BYTE* row = surface.Row(y);
    const LONG width = surface.Width();
    if (width & 7) {
        row[width >> 3] = static_cast<BYTE>(row[width >> 3] & (0xFF << (8 - (width & 7))));
    }
    const std::size_t used = static_cast<std::size_t>((width + 7) >> 3);
    std::memset(row + used, 0, surface.Stride() - used);
}

void FillFromDeviceRows(GdiSurface& surface, UINT bitsPixel, const BYTE* bits) {
    // These rows are aligned to 2 bytes, not to the 4 of a DIB: 3 pixels at 24 bits need 9 bytes
    // and take 10.
    const std::size_t stride = GdiSurface::RowBytes(surface.Width(), static_cast<int>(bitsPixel), 2);
    for (LONG y = 0; y < surface.Height(); ++y) {
        const BYTE* row = bits + static_cast<std::size_t>(y) * stride;
        if (bitsPixel == 1) {
            std::memcpy(surface.Row(y), row, std::min(stride, surface.Stride()));
            ClearMonoPadding(surface, y);
            continue;
        }
        const std::size_t bytesPixel = bitsPixel / 8;
        DWORD* out = surface.ColourRow(y);
        for (LONG x = 0; x < surface.Width(); ++x) {
            const BYTE* pixel = row + static_cast<std::size_t>(x) * bytesPixel;
            // The bytes come as blue, green, red and are packed as 0x00RRGGBB; the fourth byte of
            // a 32 bit pixel is dropped.
            out[x] = (DWORD{pixel[2]} << 16) | (DWORD{pixel[1]} << 8) | pixel[0];
        }
    }
}

}  // namespace

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPixel, const void* bits) {
    if (planes != 1 || (bitsPixel != 1 && bitsPixel != 24 && bitsPixel != 32)) {
        return nullptr;
    }
    auto surface = GdiSurface::Create(width, height, bitsPixel == 1);
    if (surface == nullptr) {
        return nullptr;
    }
    if (bits != nullptr) {
        FillFromDeviceRows(*surface, bitsPixel, static_cast<const BYTE*>(bits));
    }
    return AddBitmap(std::move(surface), static_cast<WORD>(bitsPixel));
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    const GdiDc* context = GdiFindDc(dc);
    if (context == nullptr) {
        return nullptr;
    }
    const WORD bitsPixel = CompatibleBitsPixel(*context);
    return AddBitmap(GdiSurface::Create(width, height, bitsPixel == 1), bitsPixel);
}

HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT usage) {
    const GdiDc* context = GdiFindDc(dc);
    // The smallest LONG is refused because negating it for the height below would overflow.
    if (context == nullptr || header == nullptr || header->biHeight == 0 ||
        header->biHeight == std::numeric_limits<LONG>::min()) {
        return nullptr;
    }
    const LONG height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    const WORD bitsPixel = CompatibleBitsPixel(*context);
    auto surface = GdiSurface::Create(header->biWidth, height, bitsPixel == 1);
    if (surface == nullptr) {
        return nullptr;
    }
    if (init & CBM_INIT) {
        const std::optional<GdiDib> dib = GdiDib::Parse(info, usage);
        if (!dib || bits == nullptr) {
            return nullptr;
        }
        const GdiBlitSource source = dib->Source(bits, dib->Height());
        // Both rectangles have the DIB's own size, so the pixels are not scaled even when header
        // gives the bitmap a different size.
        const GdiBlitRequest request{GdiBlitRect{0, 0, dib->Width(), dib->Height()},
                                     GdiBlitRect{0, 0, dib->Width(), dib->Height()}, STRETCH_DELETESCANS,
                                     GdiRopIndex(SRCCOPY), 0};
        if (!GdiStretch(&source, *surface, request)) {
            return nullptr;
        }
    }
    return AddBitmap(std::move(surface), bitsPixel);
}

namespace {

// The row is zeroed first, so the mono loop only has to set bits, and the padding and the fourth
// byte of 32 bit pixels come out as 0.
void WriteDibRow(const GdiSurface& surface, LONG y, WORD bitCount, BYTE* out, std::size_t stride) {
    std::memset(out, 0, stride);
    if (bitCount == 1) {
        if (surface.IsMono()) {
            std::memcpy(out, surface.Row(y), std::min(stride, surface.Stride()));
            return;
        }
        for (LONG x = 0; x < surface.Width(); ++x) {
            if (GdiIsLight(surface.Get(x, y))) {
                // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
                out[x >> 3] = static_cast<BYTE>(out[x >> 3] | (0x80 >> (x & 7)));
            }
        }
        return;
    }
    const std::size_t bytesPixel = bitCount / 8;
    for (LONG x = 0; x < surface.Width(); ++x) {
        const DWORD value = surface.IsMono() ? (surface.Get(x, y) ? kRgb32Mask : 0) : surface.Get(x, y);
        BYTE* pixel = out + static_cast<std::size_t>(x) * bytesPixel;
        pixel[0] = static_cast<BYTE>(value);
        pixel[1] = static_cast<BYTE>(value >> 8);
        pixel[2] = static_cast<BYTE>(value >> 16);
    }
}

}  // namespace

int GetDIBits(HDC dc, HBITMAP bitmap, UINT firstScan, UINT lines, LPVOID bits, BITMAPINFO* info, UINT usage) {
    const GdiBitmap* object = GdiObjects::Instance().Find<GdiBitmap>(bitmap);
    if (GdiFindDc(dc) == nullptr || object == nullptr || info == nullptr || usage != DIB_RGB_COLORS ||
        info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) {
        return 0;
    }
    const GdiSurface& surface = *object->surface;
    BITMAPINFOHEADER& header = info->bmiHeader;
    // A bit count of 0 asks only for the bitmap's format: the header is filled in and no pixels
    // are written, so a buffer passed with it is an error.
    if (header.biBitCount == 0) {
        if (bits != nullptr) {
            return 0;
        }
        header.biWidth = surface.Width();
        header.biHeight = surface.Height();
        header.biPlanes = 1;
        header.biBitCount = object->bitsPixel;
        header.biCompression = BI_RGB;
        header.biSizeImage = static_cast<DWORD>(GdiSurface::RowBytes(surface.Width(), object->bitsPixel, 4) *
                                                static_cast<std::size_t>(surface.Height()));
        return TRUE;
    }
    const WORD bitCount = header.biBitCount;
    if ((bitCount != 1 && bitCount != 24 && bitCount != 32) || header.biCompression != BI_RGB) {
        return 0;
    }
    // Taken before biHeight is overwritten: its sign is the caller's choice of row order, while
    // its size is replaced by the surface's.
    const bool topDown = header.biHeight < 0;
    const std::size_t stride = GdiSurface::RowBytes(surface.Width(), bitCount, 4);
    header.biWidth = surface.Width();
    header.biHeight = topDown ? -surface.Height() : surface.Height();
    header.biPlanes = 1;
    header.biSizeImage = static_cast<DWORD>(stride * static_cast<std::size_t>(surface.Height()));
    if (bitCount == 1) {
        // The colour table starts where the header's stated size ends, and the caller must have
        // room there for two entries. Black comes first, as WriteDibRow sets a bit for a light
        // pixel.
        auto* table = reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(info) + header.biSize);
        table[0] = RGBQUAD{0, 0, 0, 0};
        table[1] = RGBQUAD{255, 255, 255, 0};
        header.biClrUsed = 0;
    }
    if (bits == nullptr) {
        return TRUE;
    }
    const UINT height = static_cast<UINT>(surface.Height());
    if (firstScan >= height) {
        return 0;
    }
    const UINT count = std::min(lines, height - firstScan);
    BYTE* out = static_cast<BYTE*>(bits);
    for (UINT j = 0; j < count; ++j) {
        const UINT scan = firstScan + j;
        // In a bottom-up DIB scan 0 is the lowest row, so with height 10 it reads y = 9. The
        // output is placed by j, so the buffer begins with firstScan.
        const LONG y = static_cast<LONG>(topDown ? scan : height - 1 - scan);
        WriteDibRow(surface, y, bitCount, out + static_cast<std::size_t>(j) * stride, stride);
    }
    return static_cast<int>(count);
}
