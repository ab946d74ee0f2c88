// Truncation toward zero of a double that may be NaN, infinite or beyond LONG, where a plain conversion
// would be undefined: NaN gives 0 and anything beyond the range its nearest end. Geometry measured on
// outside input (stored angles, scales, mapped field rectangles) passes through here before it becomes a
// pixel position, so callers still check the result against the image it indexes.
#pragma once

#include <cmath>
#include <limits>

#include "platform/win/WinTypes.h"

inline LONG Truncated(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= 2147483648.0) {
        return std::numeric_limits<LONG>::max();
    }
    if (value <= -2147483649.0) {
        return std::numeric_limits<LONG>::min();
    }
    return static_cast<LONG>(value);
}
