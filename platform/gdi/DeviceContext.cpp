/*
 * A device context is an entry in the GdiObjects table that holds drawing state and the handles of
 * its selected objects. AddDc builds both kinds: a screen context owns its surface, while a memory
 * context starts on the stock bitmap and draws on whichever bitmap is selected. Selecting goes
 * through Replace, which keeps a count of holders on the objects, and DeleteDC gives those counts
 * back. The attribute calls share Exchange and Read, which look up the handle and reach one field
 * through a member pointer.
 */
#include "platform/gdi/DeviceContext.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr LONG kScreenBitsPixel = 32;
constexpr LONG kScreenPixelsPerInch = 96;

// The count raised here is what SelectObject reads to tell that a bitmap is already held. A handle
// that is not found is ignored.
void Hold(HGDIOBJ handle) {
    if (GdiObject* object = GdiObjects::Instance().Find(handle)) {
        ++object->selections;
    }
}

void Release(HGDIOBJ handle) {
    if (GdiObject* object = GdiObjects::Instance().Find(handle)) {
        --object->selections;
    }
}

// The new object is held before the old one is released, so selecting the same object again takes
// its count from 1 to 2 and back without touching zero. The cast does not check the kind of
// object, so callers must pass one that fits the slot.
template <class Handle>
HGDIOBJ Replace(Handle& slot, HGDIOBJ object) {
    const HGDIOBJ previous = slot;
    Hold(object);
    Release(previous);
    slot = static_cast<Handle>(object);
    return previous;
}

}  // namespace

GdiDc::GdiDc(std::unique_ptr<GdiSurface> screen) : GdiObject(kKind), screen_(std::move(screen)) {}

// The lookup is dereferenced unchecked, so a memory context must have a live bitmap selected.
// AddDc establishes this with the stock bitmap, and SelectObject replaces a bitmap only with
// another one it has found.
GdiSurface& GdiDc::Surface() const {
    if (screen_ != nullptr) {
        return *screen_;
    }
    return *GdiObjects::Instance().Find<GdiBitmap>(bitmap)->surface;
}

GdiDc* GdiFindDc(HDC dc) {
    return GdiObjects::Instance().Find<GdiDc>(dc);
}

namespace {

HDC AddDc(std::unique_ptr<GdiSurface> screen) {
    // Read before the surface is moved into the context, after which `screen` is null in both
    // cases.
    const bool isScreen = screen != nullptr;
    auto context = std::make_unique<GdiDc>(std::move(screen));
    GdiObjects& objects = GdiObjects::Instance();
    // Ownership passes to the table with Add, which leaves `context` empty, so the slots are
    // filled through this pointer.
    GdiDc* raw = context.get();
    const HDC handle = static_cast<HDC>(objects.Add(std::move(context)));
    if (!isScreen) {
        Replace(raw->bitmap, objects.StockBitmap());
    }
    // The defaults go through Replace rather than plain assignment, so that they are counted and
    // the releases in DeleteDC balance.
    Replace(raw->pen, objects.Stock(BLACK_PEN));
    Replace(raw->brush, objects.Stock(WHITE_BRUSH));
    Replace(raw->font, objects.Stock(SYSTEM_FONT));
    Replace(raw->palette, objects.Stock(DEFAULT_PALETTE));
    return handle;
}

}  // namespace

HDC CreateScreenDC(LONG width, LONG height) {
    auto surface = GdiSurface::Create(width, height, false);
    if (surface == nullptr) {
        return nullptr;
    }
    for (LONG y = 0; y < height; ++y) {
        std::fill_n(surface->ColourRow(y), width, kRgb32Mask);
    }
    return AddDc(std::move(surface));
}

// The caller gets a pointer into the live surface, not a copy: later drawing shows through it, and
// it must not be used after DeleteDC. The output is left untouched on failure.
BOOL GetScreenSurface(HDC dc, ScreenSurface* surface) {
    const GdiDc* context = GdiFindDc(dc);
    if (context == nullptr || !context->IsScreen() || surface == nullptr) {
        return FALSE;
    }
    const GdiSurface& pixels = context->Surface();
    *surface = ScreenSurface{pixels.ColourRow(0), pixels.Width(), pixels.Height(),
                             static_cast<LONG>(pixels.Stride())};
    return TRUE;
}

// `dc` is only checked for being valid; nothing is copied from it.
HDC CreateCompatibleDC(HDC dc) {
    if (dc != nullptr && GdiFindDc(dc) == nullptr) {
        return nullptr;
    }
    return AddDc(nullptr);
}

BOOL DeleteDC(HDC dc) {
    GdiDc* context = GdiFindDc(dc);
    if (context == nullptr) {
        return FALSE;
    }
    // The handles are read out of the context, so this has to happen before Remove ends it.
    for (HGDIOBJ held : {static_cast<HGDIOBJ>(context->bitmap), static_cast<HGDIOBJ>(context->pen),
                         static_cast<HGDIOBJ>(context->brush), static_cast<HGDIOBJ>(context->font),
                         static_cast<HGDIOBJ>(context->palette)}) {
        Release(held);
    }
    GdiObjects::Instance().Remove(dc);
    return TRUE;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    GdiDc* context = GdiFindDc(dc);
    GdiObject* selected = GdiObjects::Instance().Find(object);
    if (context == nullptr || selected == nullptr) {
        return nullptr;
    }
    // Choosing the slot by the object's own kind is what makes the unchecked cast in Replace
    // valid.
    switch (selected->Kind()) {
        case GdiKind::Bitmap:
            if (context->IsScreen()) {
                return nullptr;
            }
            // A bitmap this context already holds has a selection count above zero, so without
            // this early answer the test below would refuse it as taken.
            if (object == context->bitmap) {
                return object;
            }
            // The stock bitmap is every fresh context's; any other bitmap has one owner at a time.
            if (selected->selections > 0 && !selected->stock) {
                return nullptr;
            }
            return Replace(context->bitmap, object);
        case GdiKind::Pen:
            return Replace(context->pen, object);
        case GdiKind::Brush:
            return Replace(context->brush, object);
        case GdiKind::Font:
            return Replace(context->font, object);
        case GdiKind::Palette:
        case GdiKind::Dc:
            return nullptr;
    }
    return nullptr;
}

int GetDeviceCaps(HDC dc, int index) {
    const GdiDc* context = GdiFindDc(dc);
    if (context == nullptr) {
        return 0;
    }
    switch (index) {
        case PLANES:
            return 1;
        // Describes the screen even for a memory context that holds a monochrome bitmap, whereas
        // the sizes below come from the context's surface: a fresh memory context answers 1 x 1.
        case BITSPIXEL:
            return kScreenBitsPixel;
        case HORZRES:
            return context->Surface().Width();
        case VERTRES:
            return context->Surface().Height();
        case LOGPIXELSX:
        case LOGPIXELSY:
            return kScreenPixelsPerInch;
        default:
            return 0;
    }
}

namespace {

// `failure` is the answer for an unknown context only. Setters with a restricted range check the
// value first, so a refused value leaves the context unchanged.
template <class Value>
Value Exchange(HDC dc, Value GdiDc::*member, Value value, Value failure) {
    GdiDc* context = GdiFindDc(dc);
    if (context == nullptr) {
        return failure;
    }
    const Value previous = context->*member;
    context->*member = value;
    return previous;
}

template <class Value>
Value Read(HDC dc, Value GdiDc::*member, Value failure) {
    const GdiDc* context = GdiFindDc(dc);
    return context == nullptr ? failure : context->*member;
}

}  // namespace

// The mask keeps just the colour bits, so a stored colour cannot later be confused with
// CLR_INVALID.
COLORREF SetTextColor(HDC dc, COLORREF colour) {
    return Exchange(dc, &GdiDc::textColour, colour & kRgb32Mask, CLR_INVALID);
}

COLORREF GetTextColor(HDC dc) {
    return Read(dc, &GdiDc::textColour, CLR_INVALID);
}

COLORREF SetBkColor(HDC dc, COLORREF colour) {
    return Exchange(dc, &GdiDc::backgroundColour, colour & kRgb32Mask, CLR_INVALID);
}

COLORREF GetBkColor(HDC dc) {
    return Read(dc, &GdiDc::backgroundColour, CLR_INVALID);
}

int SetBkMode(HDC dc, int mode) {
    if (mode != TRANSPARENT && mode != OPAQUE) {
        return 0;
    }
    return Exchange(dc, &GdiDc::backgroundMode, mode, 0);
}

int GetBkMode(HDC dc) {
    return Read(dc, &GdiDc::backgroundMode, 0);
}

int SetROP2(HDC dc, int mode) {
    // The valid modes are a run from 1 to 16, which leaves 0 free to mean failure.
    if (mode < R2_BLACK || mode > R2_WHITE) {
        return 0;
    }
    return Exchange(dc, &GdiDc::rop2, mode, 0);
}

int GetROP2(HDC dc) {
    return Read(dc, &GdiDc::rop2, 0);
}

int SetStretchBltMode(HDC dc, int mode) {
    // Accepts modes 1 to 3; HALFTONE, which is 4, is refused.
    if (mode < STRETCH_ANDSCANS || mode > STRETCH_DELETESCANS) {
        return 0;
    }
    return Exchange(dc, &GdiDc::stretchMode, mode, 0);
}

int GetStretchBltMode(HDC dc) {
    return Read(dc, &GdiDc::stretchMode, 0);
}

BOOL GetCurrentPositionEx(HDC dc, POINT* position) {
    const GdiDc* context = GdiFindDc(dc);
    if (context == nullptr || position == nullptr) {
        return FALSE;
    }
    *position = context->position;
    return TRUE;
}
