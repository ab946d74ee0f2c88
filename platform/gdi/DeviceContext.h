// Device contexts: memory contexts that draw on the one bitmap selected into them, and screen
// contexts that draw on a 32-bit surface of their own which a window shows.
#pragma once

#include <memory>

#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiSurface.h"
#include "platform/gdi/GdiTypes.h"

class GdiDc : public GdiObject {
  public:
    static constexpr GdiKind kKind = GdiKind::Dc;
    explicit GdiDc(std::unique_ptr<GdiSurface> screen);
    DWORD ObjectType() const override { return screen_ != nullptr ? OBJ_DC : OBJ_MEMDC; }

    bool IsScreen() const { return screen_ != nullptr; }
    // What the context draws on: its own surface, or the selected bitmap's.
    GdiSurface& Surface() const;

    HBITMAP bitmap = nullptr;
    HPEN pen = nullptr;
    HBRUSH brush = nullptr;
    HFONT font = nullptr;
    HPALETTE palette = nullptr;
    COLORREF textColour = RGB(0, 0, 0);
    COLORREF backgroundColour = RGB(255, 255, 255);
    int backgroundMode = OPAQUE;
    int rop2 = R2_COPYPEN;
    int stretchMode = BLACKONWHITE;
    POINT position{0, 0};

  private:
    std::unique_ptr<GdiSurface> screen_;
};

GdiDc* GdiFindDc(HDC dc);

// A screen context over a new width x height surface, white. Null for a size that is not positive or
// too large.
HDC CreateScreenDC(LONG width, LONG height);

// The pixels of a screen context, for the window that shows them.
struct ScreenSurface {
    const DWORD* pixels;  // 0x00RRGGBB, top row first
    LONG width;
    LONG height;
    LONG strideBytes;
};
BOOL GetScreenSurface(HDC dc, ScreenSurface* surface);

// A memory context compatible with `dc` (or with the screen when null), holding the stock 1 x 1
// monochrome bitmap.
HDC CreateCompatibleDC(HDC dc);
// Ends a context; what it held is released so that it can be deleted.
BOOL DeleteDC(HDC dc);

// Selects a bitmap (memory contexts only; a bitmap is held by one context at a time), pen, brush or
// font; answers the object it replaces, or null when the object cannot be selected.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);

// Planes and bits per pixel of the device a context belongs to (the screen: 1 plane, 32 bits), its
// size in pixels and its resolution; 0 for an unknown index or context.
int GetDeviceCaps(HDC dc, int index);

COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF colour);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
int SetROP2(HDC dc, int mode);
int GetROP2(HDC dc);
int SetStretchBltMode(HDC dc, int mode);
int GetStretchBltMode(HDC dc);
BOOL GetCurrentPositionEx(HDC dc, POINT* position);
