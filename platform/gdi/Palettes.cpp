/*
 * Creates palettes, selects them into device contexts and reads their entries back. The context
 * stores only the handle, while the palette's selection count keeps DeleteObject from removing it.
 */
#include "platform/gdi/Palettes.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"

namespace {

constexpr WORD kPaletteVersion = 0x300;

}  // namespace

HPALETTE CreatePalette(const LOGPALETTE* palette) {
    if (palette == nullptr || palette->palVersion != kPaletteVersion || palette->palNumEntries == 0) {
        return nullptr;
    }
    // The entries run on past the declared one-element array, so the caller must supply
    // palNumEntries of them.
    std::vector<PALETTEENTRY> entries(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
    return static_cast<HPALETTE>(
        GdiObjects::Instance().Add(std::make_unique<GdiPalette>(std::move(entries))));
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL /*forceBackground*/) {
    GdiDc* context = GdiFindDc(dc);
    GdiPalette* selected = GdiObjects::Instance().Find<GdiPalette>(palette);
    if (context == nullptr || selected == nullptr) {
        return nullptr;
    }
    const HPALETTE previous = context->palette;
    // Releasing before counting the new one leaves the count unchanged when the same palette is
    // selected again.
    if (GdiPalette* released = GdiObjects::Instance().Find<GdiPalette>(previous)) {
        --released->selections;
    }
    ++selected->selections;
    context->palette = palette;
    return previous;
}

UINT RealizePalette(HDC dc) {
    return GdiFindDc(dc) == nullptr ? GDI_ERROR : 0;
}

UINT GetPaletteEntries(HPALETTE palette, UINT first, UINT count, PALETTEENTRY* entries) {
    const GdiPalette* object = GdiObjects::Instance().Find<GdiPalette>(palette);
    if (object == nullptr) {
        return 0;
    }
    const UINT size = static_cast<UINT>(object->entries.size());
    if (entries == nullptr) {
        return size;
    }
    if (first >= size) {
        return 0;
    }
    // The test above keeps size - first from wrapping: 16 entries, first 14 and count 5 copy 2.
    const UINT copied = std::min(count, size - first);
    std::copy_n(object->entries.begin() + first, copied, entries);
    return copied;
}
