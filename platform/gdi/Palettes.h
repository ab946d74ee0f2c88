// Logical palettes. Every surface here is monochrome or true colour and DIB colours are given as
// RGB, so a palette only travels with its context: selecting and realising one changes no pixel.
#pragma once

#include "platform/gdi/GdiTypes.h"

// A palette of the record's entries; null unless the version is 0x300 and there is at least one entry.
HPALETTE CreatePalette(const LOGPALETTE* palette);
// Answers the palette it replaces, or null.
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground);
// Answers the number of entries mapped into a system palette: 0 on a true-colour device, GDI_ERROR for
// an unknown context.
UINT RealizePalette(HDC dc);
// Copies up to `count` entries from `first` on and answers how many; with `entries` null answers the
// palette's size.
UINT GetPaletteEntries(HPALETTE palette, UINT first, UINT count, PALETTEENTRY* entries);
