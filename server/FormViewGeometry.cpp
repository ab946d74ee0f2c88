/*
 * Turns cell numbers into labels, scales coordinates and works out scroll positions from plain
 * sizes, keeping no state. Both scroll calculations work in 64 bits and finish in ClampScroll,
 * which has the last word on the range.
 */
#include "server/FormViewGeometry.h"

#include <algorithm>
#include <cstdint>

std::string FormatCellLabel(long column, long row) {
    std::string label;
    // Bijective base 26: after Z comes AA, after ZZ comes AAA.
    for (long rest = column; rest > 0; rest = (rest - 1) / 26) {
        // Letters come out last first, so each goes in at the front. Column 28 gives B, then rest
        // is 1 and gives A: "AB".
        label.insert(label.begin(), static_cast<char>('A' + (rest - 1) % 26));
    }
    if (!label.empty() && row > 0) {
        label += std::to_string(row);
    }
    return label;
}

int ScaleToDisplay(int value, double zoom) {
    // The cast cuts off the fraction, so 0.5 is added first: 5 at zoom 0.5 gives 3.
    return static_cast<int>(value * zoom + 0.5);
}

CPoint ClampScroll(CPoint position, CSize client, CSize displayed) {
    // An image smaller than the window has no scroll range; without the 0, clamp would get an
    // upper bound below its lower one.
    const int maxX = std::max(0, displayed.cx - client.cx);
    const int maxY = std::max(0, displayed.cy - client.cy);
    return CPoint(std::clamp(static_cast<int>(position.x), 0, maxX),
                  std::clamp(static_cast<int>(position.y), 0, maxY));
}

CPoint ScrollToHighlightPosition(CSize client, const CRect& highlight, CSize displayed,
                                 const CRect& markedBox) {
    const std::int64_t w = client.cx;
    const std::int64_t h = client.cy;
    const std::int64_t hw = std::int64_t{highlight.right} - highlight.left;
    const std::int64_t hh = std::int64_t{highlight.bottom} - highlight.top;
    std::int64_t x = std::max<std::int64_t>(0, highlight.left - (w - hw) / 2);
    // With the bottom at 900 and a window 600 high, y is 310, which puts the bottom at 590.
    std::int64_t y = std::max<std::int64_t>(0, highlight.top + hh - h + 10);
    if (x + w > displayed.cx) {
        x = displayed.cx - w;
    }
    if (y + h > displayed.cy) {
        y = displayed.cy - h;
    }
    if (markedBox.left != 0 && markedBox.left < x) {
        x = markedBox.left - 10;
    }
    // Tested against the x the left edge may just have changed, so for a box wider than the window
    // the right edge wins.
    if (markedBox.right != 0 && markedBox.right > x + w) {
        x = markedBox.right - w + 10;
    }
    if (markedBox.top != 0 && markedBox.top < y) {
        y = markedBox.top - 10;
    }
    if (markedBox.bottom != 0 && markedBox.bottom > y + h) {
        y = markedBox.bottom - h + 10;
    }
    const auto narrow = [](std::int64_t v) {
        return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
    };
    return ClampScroll(CPoint(narrow(x), narrow(y)), client, displayed);
}

CPoint ScrollByQuartersPosition(CPoint current, CSize client, CSize displayed, int dx, int dy) {
    // Multiplying before dividing keeps the remainder: 802 wide and dx 2 moves 401, not 400.
    std::int64_t x = current.x + std::int64_t{client.cx} * dx / 4;
    if (x + client.cx > displayed.cx) {
        x = displayed.cx - client.cx;
    }
    std::int64_t y = current.y + std::int64_t{client.cy} * dy / 4;
    if (y + client.cy > displayed.cy) {
        y = displayed.cy - client.cy;
    }
    x = std::max<std::int64_t>(0, x);
    y = std::max<std::int64_t>(0, y);
    return ClampScroll(CPoint(static_cast<int>(std::min<std::int64_t>(x, INT32_MAX)),
                              static_cast<int>(std::min<std::int64_t>(y, INT32_MAX))),
                       client, displayed);
}
