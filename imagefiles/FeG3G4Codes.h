// The Modified Huffman run codes and the two-dimensional mode codes of facsimile coding, with the
// look-up tables that the G3/G4 codecs decode through.
#pragma once

#include <array>
#include <cstdint>

#include "imagefiles/FeT4Codes.h"

namespace FeG3G4Codes {

enum Colour : int { white = 0, black = 1 };

// One run code, right-aligned in `code`.
using RunCode = FeT4Codes::CodeWord;

// Codes are never longer than this, so a peek of this many bits always holds a whole code.
inline constexpr int longestCode = 13;
inline constexpr int peekEntries = 1 << longestCode;
// EOL: eleven or more 0 bits, then a 1.
inline constexpr int eolZeros = 11;
inline constexpr std::uint32_t eolCode = 1;
inline constexpr int eolLength = 12;
// No run code starts with this many 0 bits, so such a prefix can only begin an EOL.
inline constexpr int eolOnlyZeros = 8;

// A 13-bit peek looked up: the run of the code it begins with and the code's length; length 0 when no
// code begins the peek. Make-up codes (runs of 64 and more) carry makeUp set.
struct RunEntry {
    std::uint16_t run;
    std::uint8_t length;
    std::uint8_t makeUp;
};

// The common codes are short: a first look-up on this many bits finds them in a table small enough to
// stay in the nearest cache; its entries of length 0 send the decoder on to the full table.
inline constexpr int quickPeekBits = 9;

// The terminating code of runs 0..63 and the make-up code of runs 64..2560 (index run / 64 - 1).
const RunCode& terminatingCode(Colour colour, int run);
const RunCode& makeUpCode(Colour colour, int run);
const std::array<RunEntry, peekEntries>& runTable(Colour colour);
const std::array<RunEntry, 1 << quickPeekBits>& quickRunTable(Colour colour);

enum class Mode : std::uint8_t {
    none,  // no mode code begins the peek
    pass,
    horizontal,
    vertical,
    extension,
    zeros,  // seven 0 bits: only an EOL can begin so
};

inline constexpr int modePeekBits = 7;

struct ModeEntry {
    Mode mode;
    std::uint8_t length;
    // For vertical mode: a1 - b1, -3..3.
    std::int8_t offset;
};

const std::array<ModeEntry, 1 << modePeekBits>& modeTable();
// The vertical code of a1 - b1 for -3..3.
const RunCode& verticalCode(int offset);
inline constexpr RunCode passCode{0b0001, 4};
inline constexpr RunCode horizontalCode{0b001, 3};

// Reverses the bits of each byte value, for the least-significant-bit-first variants.
const std::array<std::uint8_t, 256>& bitReversal();

}  // namespace FeG3G4Codes
