// The one engine behind every blit: copies, stretches and shrinks a source rectangle into a
// destination rectangle through a raster operation, separably (rows combined first, then columns).
// Destination pixel t of an axis of T pixels takes the source span [floor(t*S/T), floor((t+1)*S/T))
// of the S source pixels, at least one pixel wide, so growth repeats pixels; the stretch mode
// combines a span by AND (STRETCH_ANDSCANS), OR (STRETCH_ORSCANS) or takes its first pixel
// (STRETCH_DELETESCANS). A span is combined in the source's own values, then mapped to the target.
#pragma once

#include <cstddef>
#include <functional>

#include "platform/gdi/GdiSurface.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/gdi/Rop.h"

// What a blit reads: a device bitmap or a DIB, whatever its row order.
struct GdiBlitSource {
    LONG width = 0;
    LONG height = 0;
    bool mono = false;
    // Monochrome rows: row y, counted from the top, starts at monoFirst + y * monoStep.
    const BYTE* monoFirst = nullptr;
    std::ptrdiff_t monoStep = 0;
    // What bits 0 and 1 become on a colour target (0x00RRGGBB) and on a monochrome one (0 or 1).
    DWORD monoColours[2] = {0, kRgb32Mask};
    DWORD monoBits[2] = {0, 1};
    // Colour rows: the 0x00RRGGBB values of pixels [x, x + count) of row y (from the top).
    std::function<void(LONG y, LONG x, LONG count, DWORD* out)> fetch;
    // A colour lands on a monochrome target as white when it equals the background (a device
    // bitmap's rule) or, without one, when it is light (a DIB's colours).
    bool byBackground = false;
    DWORD background = 0;
};

struct GdiBlitRect {
    LONG x;
    LONG y;
    LONG width;
    LONG height;
};

struct GdiBlitRequest {
    GdiBlitRect destination;
    GdiBlitRect source;  // rows counted from the top of the source
    int mode = STRETCH_DELETESCANS;
    BYTE rop = GdiRopIndex(SRCCOPY);
    // The brush colour, when the operation reads the pattern.
    COLORREF pattern = 0;
};

// Draws the request into `target`, clipped to the target and to the source; `source` may be null
// for an operation that does not read it. Rectangles must have positive sizes. False only when the
// working rows cannot be allocated.
bool GdiStretch(const GdiBlitSource* source, GdiSurface& target, const GdiBlitRequest& request);

// Draws at (0, 0) of `target`, SRCCOPY, what two STRETCH_ORSCANS stretches in a row draw: the whole
// monochrome source onto a monochrome middleWidth x middleHeight bitmap, then that bitmap, read back as a
// DIB of black then white, onto width x height. Sizes must be positive. False only when the working rows
// cannot be allocated.
bool GdiStretchMonoTwice(const GdiBlitSource& source, GdiSurface& target, LONG middleWidth, LONG middleHeight,
                         LONG width, LONG height);
