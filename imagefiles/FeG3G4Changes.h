// What the two facsimile coders share about changing elements, the pixels whose colour differs from
// the pixel before: how a row's list of them ends, and the search for b1 in the reference row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

namespace FeG3G4Changes {

// Past the last changing element a search for b1 and b2, or for a1 and a2, needs this many copies of
// the width, so that it stops without a bounds check.
inline constexpr int sentinels = 3;
// Beyond this a row could not be addressed in 32-bit sizes; such widths come from damaged headers.
inline constexpr std::int32_t widestRow = std::numeric_limits<std::int32_t>::max() / 8 - 64;

inline std::int32_t clampedWidth(std::int32_t width) {
    return width <= 0 || width > widestRow ? 0 : width;
}

// The first changing element of the reference right of a0 whose colour is opposite to a0's colour.
// From the last answer it moves back at most one element: a vertical mode can put a0 left of b1.
// Elements of that colour are every other one, so the search steps by two.
inline std::size_t findB1(const std::int32_t* reference, std::size_t from, std::int32_t a0, int colour) {
    std::size_t j = from > 0 ? from - 1 : 0;
    if (static_cast<int>(j & 1) != colour) {
        ++j;
    }
    while (reference[j] <= a0) {
        j += 2;
    }
    return j;
}

}  // namespace FeG3G4Changes
