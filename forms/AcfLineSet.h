// The straight lines printed on a form, as line detection measures them and registration matches them.
// Lines are measured in the zoomed image at the set's zoom, with rows counted from the bottom row of
// that image: x cos(angle) + row sin(angle) = distance for a horizontal line, and
// row cos(angle) + x sin(angle) = distance for a vertical one.
#pragma once

#include <vector>

#include "platform/win/WinTypes.h"

struct AcfLine {
    LONG distance = 0;
    double angle = 90.0;  // degrees; 90 is exactly parallel to the line's axis
    LONG x1 = 0;
    LONG y1 = 0;
    LONG x2 = 0;
    LONG y2 = 0;
    LONG mark = 0;   // 0 when detected; scratch of the current trial while lines are matched
    LONG state = 0;  // 0 detected, 1 synthesised; after matching, -1 on the lines that were paired
    bool operator==(const AcfLine&) const = default;
};

// One direction's lines, in increasing distance.
using AcfLineList = std::vector<AcfLine>;

inline constexpr int kAcfHorizontal = 1;
inline constexpr int kAcfVertical = 2;

struct AcfLineSet {
    LONG width = 0;  // of the full-size form image
    LONG height = 0;
    // How many lines of each direction were detected before any were synthesised: 0 h > 0 and v = 0;
    // 1 h = 0 and v > 0; 2 h > 1 and v = 1; 3 h = 1 and v > 1; 4 h = 1 and v = 1; 5 h > 1 and v > 1.
    LONG kind = 0;
    AcfLineList horizontal;
    AcfLineList vertical;
    double zoom = 0.0;  // relative to full size, at which the lines were measured

    LONG HorizontalCount() const { return static_cast<LONG>(horizontal.size()); }
    LONG VerticalCount() const { return static_cast<LONG>(vertical.size()); }
    AcfLineList& Lines(int direction) { return direction == kAcfHorizontal ? horizontal : vertical; }
    const AcfLineList& Lines(int direction) const {
        return direction == kAcfHorizontal ? horizontal : vertical;
    }
    bool operator==(const AcfLineSet&) const = default;
};

// The kind of a set whose detection found h horizontal and v vertical lines; -1 when it found none.
inline LONG AcfLineSetKind(LONG h, LONG v) {
    if (h > 0 && v == 0) {
        return 0;
    }
    if (h == 0 && v > 0) {
        return 1;
    }
    if (h > 1 && v == 1) {
        return 2;
    }
    if (h == 1 && v > 1) {
        return 3;
    }
    if (h == 1 && v == 1) {
        return 4;
    }
    if (h > 1 && v > 1) {
        return 5;
    }
    return -1;
}
