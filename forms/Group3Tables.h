// The one-dimensional Modified Huffman codes of ITU-T T.4, as the form image's row coder uses them.
#pragma once

#include <array>
#include <cstdint>

struct Group3Code {
    std::uint16_t code;  // left-aligned: the code's first bit is the word's most significant bit
    int length;          // 2 to 13 bits
    int run;
};

// Entries of one colour indexed by run: 0 to 63 are the terminating codes of runs 0 to 63, 64 to 103 the
// make-up codes of runs (index - 63) x 64, so index 103 is the shared extended make-up code of 2560.
using Group3CodeTable = std::array<Group3Code, 104>;

inline constexpr int kGroup3White = 0;
inline constexpr int kGroup3Black = 1;
inline constexpr int kGroup3LongestCode = 13;

const Group3CodeTable& Group3Codes(int colour);

// The run of the code whose `length` bits are the low bits of `bits`, or -1 when no code of that
// length has those bits. The codes are prefix-free, so taking bits one at a time and asking after each
// finds the same code as walking the table shortest code first.
int Group3RunOfCode(int colour, unsigned bits, int length);

// The length of the colour's longest code: a reader that has taken this many bits without a match has
// met a bad code.
int Group3LongestCode(int colour);
