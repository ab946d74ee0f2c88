/*
 * Shapes are drawn in two ways. Outlines are plotted pixel by pixel by DrawLine, mixing the pen
 * with what is there through the context's binary operation. Interiors are cut into rectangles
 * that FillWithBrush passes to GdiStretch without a source, with the binary operation translated
 * to a ternary one where the context's mode applies. Rectangle and Polygon fill first and draw the
 * outline afterwards. MoveToEx and LineTo share the context's current position, and lines leave
 * out their end point so that joined lines do not draw the joint twice.
 */
#include "platform/gdi/Drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/Rop.h"
#include "platform/gdi/Stretcher.h"

namespace {

// A missing pen and a PS_NULL pen both come back as null, so callers have a single test for
// whether there is an outline to draw. BrushOf does the same for fills.
const GdiPen* PenOf(const GdiDc& context) {
    const GdiPen* pen = GdiObjects::Instance().Find<GdiPen>(context.pen);
    return pen != nullptr && pen->style != PS_NULL ? pen : nullptr;
}

const GdiBrush* BrushOf(HBRUSH handle) {
    const GdiBrush* brush = GdiObjects::Instance().Find<GdiBrush>(handle);
    return brush != nullptr && brush->style != BS_NULL ? brush : nullptr;
}

// The bounds are tested on the 64-bit values, before narrowing could wrap a distant coordinate
// onto the surface. `pen` is a pixel value already converted by ValueOf, not a COLORREF.
void Plot(GdiSurface& surface, int rop2, DWORD pen, std::int64_t x, std::int64_t y) {
    if (x < 0 || y < 0 || x >= surface.Width() || y >= surface.Height()) {
        return;
    }
    const LONG px = static_cast<LONG>(x);
    const LONG py = static_cast<LONG>(y);
    surface.Set(px, py, GdiRop2<DWORD>(rop2, pen, surface.Get(px, py)));
}

// The pixels of a line from (x0, y0) up to, not including, (x1, y1): one per step along the major
// axis, the minor coordinate rounded from the exact slope. Only the steps whose major coordinate lies
// on the surface are walked, so a line far outside costs nothing.
void DrawLine(GdiSurface& surface, int rop2, DWORD pen, std::int64_t x0, std::int64_t y0, std::int64_t x1,
              std::int64_t y1) {
    // From (0, 0) to (5, 2) there are 5 steps along x and a minor span of 2. The rounded minor
    // offsets (4 * step + 5) / 10 are 0, 0, 1, 1, 2, so the line ends at (4, 2) and leaves (5, 2)
    // out. Exact diagonals count as running along x.
    const std::int64_t spanX = std::llabs(x1 - x0);
    const std::int64_t spanY = std::llabs(y1 - y0);
    const bool alongX = spanX >= spanY;
    const std::int64_t steps = std::max(spanX, spanY);
    const std::int64_t major0 = alongX ? x0 : y0;
    const std::int64_t minor0 = alongX ? y0 : x0;
    const std::int64_t majorStep = (alongX ? x1 - x0 : y1 - y0) < 0 ? -1 : 1;
    const std::int64_t minorStep = (alongX ? y1 - y0 : x1 - x0) < 0 ? -1 : 1;
    const std::int64_t minorSpan = alongX ? spanY : spanX;
    const std::int64_t majorLimit = alongX ? surface.Width() : surface.Height();
    // Steps before the surface are skipped. Going forwards from -3 the first step is 3, which
    // lands on 0; going backwards from 105 on a surface 100 wide it is 105 - 100 + 1 = 6, which
    // lands on 99.
    const std::int64_t first = majorStep > 0 ? std::max<std::int64_t>(0, -major0)
                                             : std::max<std::int64_t>(0, major0 - majorLimit + 1);
    const std::int64_t last =
        majorStep > 0 ? std::min(steps, majorLimit - major0) : std::min(steps, major0 + 1);
    // A line whose ends coincide has no steps, so the loop does not run and the division by
    // `steps` is not reached.
    for (std::int64_t step = first; step < last; ++step) {
        // Adding `steps` to the numerator rounds to the nearest pixel, with halves going away from
        // the start. Both factors can approach 2 to the power 32, so twice their product needs
        // more than 64 bits.
        const auto rounded = static_cast<std::int64_t>((static_cast<__int128>(2) * step * minorSpan + steps) /
                                                       (static_cast<__int128>(2) * steps));
        const std::int64_t major = major0 + majorStep * step;
        const std::int64_t minor = minor0 + minorStep * rounded;
        Plot(surface, rop2, pen, alongX ? major : minor, alongX ? minor : major);
    }
}

// Coordinates far outside any surface are pulled in to where their differences cannot overflow.
LONG Tame(std::int64_t coordinate) {
    // Two values within this limit differ by at most 2 to the power 30, which fits in a LONG.
    constexpr std::int64_t kFar = std::int64_t{1} << 29;
    return static_cast<LONG>(std::clamp(coordinate, -kFar, kFar));
}

void FillWithBrush(GdiSurface& surface, const GdiBrush& brush, BYTE rop, std::int64_t left, std::int64_t top,
                   std::int64_t right, std::int64_t bottom) {
    if (right <= left || bottom <= top) {
        return;
    }
    const GdiBlitRect area{Tame(left), Tame(top), Tame(right) - Tame(left), Tame(bottom) - Tame(top)};
    // Pulling the edges in can empty a rectangle that was not empty before: one lying wholly
    // beyond the limit has both edges moved to the same value.
    if (area.width <= 0 || area.height <= 0) {
        return;
    }
    // The area is passed as the source rectangle too, but only to complete the request, since
    // there is no source to read.
    GdiStretch(nullptr, surface, GdiBlitRequest{area, area, STRETCH_DELETESCANS, rop, brush.colour});
}

}  // namespace

HPEN CreatePen(int style, int width, COLORREF colour) {
    // Solid and null are the styles accepted; dashed and other styles get a null handle.
    if ((static_cast<UINT>(style) != PS_SOLID && static_cast<UINT>(style) != PS_NULL) || width < 0) {
        return nullptr;
    }
    return static_cast<HPEN>(GdiObjects::Instance().Add(
        std::make_unique<GdiPen>(static_cast<UINT>(style), width, colour & kRgb32Mask)));
}

HBRUSH CreateSolidBrush(COLORREF colour) {
    return static_cast<HBRUSH>(
        GdiObjects::Instance().Add(std::make_unique<GdiBrush>(BS_SOLID, colour & kRgb32Mask)));
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour) {
    const GdiDc* context = GdiFindDc(dc);
    if (context == nullptr || !context->Surface().Contains(x, y)) {
        return CLR_INVALID;
    }
    GdiSurface& surface = context->Surface();
    // The colour is first converted to a value the surface can hold, and the answer is that value
    // turned back into a colour. On a monochrome surface it can therefore differ from the colour
    // asked for. The context's binary operation plays no part here.
    const DWORD value = surface.ValueOf(colour);
    surface.Set(x, y, value);
    return surface.ColourOf(value);
}

COLORREF GetPixel(HDC dc, int x, int y) {
    const GdiDc* context = GdiFindDc(dc);
    if (context == nullptr || !context->Surface().Contains(x, y)) {
        return CLR_INVALID;
    }
    const GdiSurface& surface = context->Surface();
    return surface.ColourOf(surface.Get(x, y));
}

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous) {
    GdiDc* context = GdiFindDc(dc);
    if (context == nullptr) {
        return FALSE;
    }
    if (previous != nullptr) {
        *previous = context->position;
    }
    context->position = POINT{x, y};
    return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
    GdiDc* context = GdiFindDc(dc);
    if (context == nullptr) {
        return FALSE;
    }
    if (const GdiPen* pen = PenOf(*context)) {
        GdiSurface& surface = context->Surface();
        DrawLine(surface, context->rop2, surface.ValueOf(pen->colour), context->position.x,
                 context->position.y, x, y);
    }
    // The position moves even when there is no pen to draw with. The next LineTo starts on the
    // pixel this one left out, so a chain of calls covers each joint once.
    context->position = POINT{x, y};
    return TRUE;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
    const GdiDc* context = GdiFindDc(dc);
    if (context == nullptr) {
        return FALSE;
    }
    // The corners may come in either order. They are widened to 64 bits so that the differences
    // below cannot overflow for corners at opposite extremes.
    const std::int64_t x0 = std::min(left, right);
    const std::int64_t x1 = std::max(left, right);
    const std::int64_t y0 = std::min(top, bottom);
    const std::int64_t y1 = std::max(top, bottom);
    if (x1 - x0 < 1 || y1 - y0 < 1) {
        return TRUE;
    }
    GdiSurface& surface = context->Surface();
    const GdiPen* pen = PenOf(*context);
    // With a pen the fill stops one pixel short on each side, so the operation is not applied to
    // border pixels by both brush and pen. For corners (10, 10) and (20, 15) the fill covers x 11
    // to 18 and y 11 to 13, and the border runs along x 10 and 19 and y 10 and 14.
    const std::int64_t inset = pen != nullptr ? 1 : 0;
    if (const GdiBrush* brush = BrushOf(context->brush)) {
        FillWithBrush(surface, *brush, GdiRopFromRop2(context->rop2), x0 + inset, y0 + inset, x1 - inset,
                      y1 - inset);
    }
    if (pen != nullptr) {
        // Each border pixel once, so that an inverting operation leaves no pixel restored.
        const DWORD value = surface.ValueOf(pen->colour);
        DrawLine(surface, context->rop2, value, x0, y0, x1, y0);
        if (y1 - 1 > y0) {
            DrawLine(surface, context->rop2, value, x0, y1 - 1, x1, y1 - 1);
        }
        DrawLine(surface, context->rop2, value, x0, y0 + 1, x0, y1 - 1);
        if (x1 - 1 > x0) {
            DrawLine(surface, context->rop2, value, x1 - 1, y0 + 1, x1 - 1, y1 - 1);
        }
    }
    return TRUE;
}

// The brush is passed in and need not be selected, and the fill replaces pixels whatever the
// context's binary operation is. Corners are not swapped: a rectangle with right at or before left
// draws nothing, yet still answers 1, as does a hollow brush.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    const GdiDc* context = GdiFindDc(dc);
    const GdiBrush* fill = GdiObjects::Instance().Find<GdiBrush>(brush);
    if (context == nullptr || rect == nullptr || fill == nullptr) {
        return 0;
    }
    if (fill->style != BS_NULL) {
        FillWithBrush(context->Surface(), *fill, GdiRopIndex(PATCOPY), rect->left, rect->top, rect->right,
                      rect->bottom);
    }
    return 1;
}

namespace {

// The alternate-rule interior of a polygon, row by row, sampled at pixel centres.
void FillPolygon(GdiSurface& surface, const GdiBrush& brush, BYTE rop, const POINT* points, int count) {
    // Reads the first point unconditionally, so `count` must be at least 1; Polygon ensures this.
    LONG top = points[0].y;
    LONG bottom = points[0].y;
    for (int i = 1; i < count; ++i) {
        top = std::min(top, points[i].y);
        bottom = std::max(bottom, points[i].y);
    }
    // Limiting the rows to the surface keeps a polygon that reaches far outside from costing time
    // for rows that cannot show.
    top = std::max<LONG>(top, 0);
    bottom = std::min<LONG>(bottom, surface.Height());
    std::vector<double> crossings;
    for (LONG y = top; y < bottom; ++y) {
        // Vertices have whole coordinates, so none can lie exactly on a row's centre, and a
        // horizontal edge does not cross one.
        const double centre = y + 0.5;
        crossings.clear();
        for (int i = 0; i < count; ++i) {
            const POINT& a = points[i];
            const POINT& b = points[(i + 1) % count];
            // An edge counts only when its ends are on opposite sides of the centre, which also
            // keeps the divisor below from being zero. A closed outline changes sides an even
            // number of times, so the crossings can be taken in pairs.
            if ((a.y <= centre) == (b.y <= centre)) {
                continue;
            }
            crossings.push_back(a.x + (centre - a.y) * (b.x - a.x) / (static_cast<double>(b.y) - a.y));
        }
        std::sort(crossings.begin(), crossings.end());
        // Sorted crossings alternate between entering and leaving, so filling between the first
        // and second, then the third and fourth, gives the alternate rule and leaves holes where
        // the outline overlaps itself.
        for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
            // Pixel x is inside when its centre x + 0.5 lies in [from, to).
            const double from = std::clamp(crossings[i] - 0.5, -1.0, static_cast<double>(surface.Width()));
            const double to = std::clamp(crossings[i + 1] - 0.5, -1.0, static_cast<double>(surface.Width()));
            // Crossings at 2.0 and 7.5 become 1.5 and 7.0, then 2 and 7 after rounding up, so
            // pixels 2 to 6 are filled; pixel 7 has its centre exactly on the right edge and stays
            // out. The clamping above keeps the doubles within what a LONG can hold before these
            // casts.
            const LONG left = static_cast<LONG>(std::ceil(from));
            const LONG right = static_cast<LONG>(std::ceil(to));
            FillWithBrush(surface, brush, rop, std::max<LONG>(left, 0), y, right, std::int64_t{y} + 1);
        }
    }
}

}  // namespace

BOOL Polygon(HDC dc, const POINT* points, int count) {
    const GdiDc* context = GdiFindDc(dc);
    if (context == nullptr || points == nullptr || count < 2) {
        return FALSE;
    }
    GdiSurface& surface = context->Surface();
    // Unlike in Rectangle, the fill is not inset for the pen, so it has to come first for the
    // outline to land on top.
    if (const GdiBrush* brush = BrushOf(context->brush)) {
        FillPolygon(surface, *brush, GdiRopFromRop2(context->rop2), points, count);
    }
    if (const GdiPen* pen = PenOf(*context)) {
        const DWORD value = surface.ValueOf(pen->colour);
        for (int i = 0; i < count; ++i) {
            const POINT& a = points[i];
            // The remainder joins the last point back to the first, so the caller need not repeat
            // it. An edge omits its end point and the next edge draws that point as its start.
            const POINT& b = points[(i + 1) % count];
            DrawLine(surface, context->rop2, value, a.x, a.y, b.x, b.y);
        }
    }
    return TRUE;
}
