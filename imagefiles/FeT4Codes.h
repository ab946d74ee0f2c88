// The one-dimensional code words of facsimile coding and the fill of a run of ink: the one table that
// the form image's row coder and the image files' facsimile codecs both code and decode with.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/win/WinTypes.h"

namespace FeT4Codes {

// One code word, right-aligned in `code`.
struct CodeWord {
    std::uint16_t code;
    std::uint8_t length;
};

inline constexpr int whiteRuns = 0;
inline constexpr int blackRuns = 1;
// Terminating codes are those of runs 0 to 63; make-up codes those of runs 64 to 2560 in steps of 64,
// the last 13 of them (1792 on) the same for both colours.
inline constexpr int terminatingCodes = 64;
inline constexpr int makeUpCodes = 40;

// Colour 0 white, 1 black.
const std::array<CodeWord, terminatingCodes>& terminating(int colour);
const std::array<CodeWord, makeUpCodes>& makeUp(int colour);
// A code word written as the recommendation prints it, first bit first.
constexpr CodeWord parse(std::string_view bits) {
    CodeWord word{0, 0};
    for (const char bit : bits) {
        word.code = static_cast<std::uint16_t>(word.code << 1 | (bit == '1' ? 1 : 0));
        ++word.length;
    }
    return word;
}

// Sets bits `from` up to `to` (not included) of a row, most significant bit first; whole bytes at once,
// as ink runs of a page are long.
inline void setBitRun(BYTE* row, std::int32_t from, std::int32_t to) {
    if (from >= to) {
        return;
    }
    const std::int32_t first = from >> 3;
    const std::int32_t last = (to - 1) >> 3;
    const auto headMask = static_cast<BYTE>(0xFF >> (from & 7));
    const auto tailMask = static_cast<BYTE>(0xFF << (7 - ((to - 1) & 7)));
    if (first == last) {
        row[first] |= static_cast<BYTE>(headMask & tailMask);
        return;
    }
    row[first] |= headMask;
    if (last - first > 1) {
        std::memset(row + first + 1, 0xFF, static_cast<std::size_t>(last - first - 1));
    }
    row[last] |= tailMask;
}

}  // namespace FeT4Codes
