// Small pictures for the drawing tests: rows of '#' (white, bit 1) and '.' (black, bit 0) on
// monochrome surfaces, and memory contexts that clean up after themselves.
#pragma once

#include <string>
#include <vector>

#include "platform/gdi/Bitmaps.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Drawing.h"
#include "platform/gdi/GdiObjects.h"

using Picture = std::vector<std::string>;

// A monochrome device bitmap of the picture (rows padded to 16 bits, as device bitmaps take them).
inline HBITMAP MakeMonoBitmap(const Picture& picture) {
    const int width = static_cast<int>(picture.at(0).size());
    const int height = static_cast<int>(picture.size());
    const std::size_t stride = static_cast<std::size_t>((width + 15) / 16 * 2);
    std::vector<BYTE> rows(stride * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (picture[y][x] == '#') {
                rows[y * stride + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
            }
        }
    }
    return CreateBitmap(width, height, 1, 1, rows.data());
}

// Every pixel of a context's surface: '#' for white, '.' for black, '?' for any other colour.
inline Picture ReadPicture(HDC dc) {
    Picture picture;
    for (int y = 0; y < GetDeviceCaps(dc, VERTRES); ++y) {
        std::string row;
        for (int x = 0; x < GetDeviceCaps(dc, HORZRES); ++x) {
            const COLORREF colour = GetPixel(dc, x, y);
            row += colour == RGB(255, 255, 255) ? '#' : colour == RGB(0, 0, 0) ? '.' : '?';
        }
        picture.push_back(row);
    }
    return picture;
}

// A memory context holding a bitmap of its own until it goes.
class MemoryDc {
  public:
    explicit MemoryDc(HBITMAP bitmap) : dc_(CreateCompatibleDC(nullptr)), bitmap_(bitmap) {
        previous_ = SelectObject(dc_, bitmap_);
    }
    explicit MemoryDc(const Picture& picture) : MemoryDc(MakeMonoBitmap(picture)) {}
    ~MemoryDc() {
        SelectObject(dc_, previous_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    MemoryDc(const MemoryDc&) = delete;
    MemoryDc& operator=(const MemoryDc&) = delete;

    HDC dc() const { return dc_; }
    HBITMAP bitmap() const { return bitmap_; }

  private:
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ previous_ = nullptr;
};

// A screen context that goes with the scope.
class ScreenDc {
  public:
    ScreenDc(LONG width, LONG height) : dc_(CreateScreenDC(width, height)) {}
    ~ScreenDc() { DeleteDC(dc_); }
    ScreenDc(const ScreenDc&) = delete;
    ScreenDc& operator=(const ScreenDc&) = delete;

    HDC dc() const { return dc_; }

  private:
    HDC dc_;
};
