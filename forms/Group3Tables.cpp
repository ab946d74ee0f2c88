/*
 * Holds the run codes in two forms, each built once per colour on first use. The encoder takes a
 * code by its run from the table, and the decoder finds a run by its bits in a lookup made from
 * that same table, so the two cannot disagree.
 */
#include "forms/Group3Tables.h"

#include <vector>

#include "imagefiles/FeT4Codes.h"

namespace {

// The shared code words, left-aligned as this coder reads them: index 0 to 63 terminating, 64 on make-up.
Group3CodeTable BuildTable(int colour) {
    Group3CodeTable table{};
    const auto enter = [&table](std::size_t index, const FeT4Codes::CodeWord& word, int run) {
        // The shift puts the code's first bit at bit 15, so an 8-bit word moves up by 8.
        table[index] =
            Group3Code{static_cast<std::uint16_t>(word.code << (16 - word.length)), word.length, run};
    };
    for (int run = 0; run < FeT4Codes::terminatingCodes; ++run) {
        enter(static_cast<std::size_t>(run), FeT4Codes::terminating(colour)[static_cast<std::size_t>(run)],
              run);
    }
    for (int i = 0; i < FeT4Codes::makeUpCodes; ++i) {
        enter(static_cast<std::size_t>(64 + i), FeT4Codes::makeUp(colour)[static_cast<std::size_t>(i)],
              (i + 1) * 64);
    }
    return table;
}

// Runs by (1 << length) | code, which keeps codes of different lengths apart in one array.
struct RunLookup {
    // The largest index, 13 bits all set under the marker bit, is 16383, the last of these 16384
    // places; -1 marks bits that are no code.
    std::vector<std::int16_t> runs = std::vector<std::int16_t>(1u << (kGroup3LongestCode + 1), -1);
    int longest = 0;
};

RunLookup BuildLookup(const Group3CodeTable& table) {
    RunLookup lookup;
    for (const Group3Code& entry : table) {
        unsigned bits = entry.code >> (16 - entry.length);
        // The leading 1 marks the length: bits 11 of length 2 go to place 7, and 011 of length 3
        // to place 11.
        lookup.runs[(1u << entry.length) | bits] = static_cast<std::int16_t>(entry.run);
        if (entry.length > lookup.longest) {
            lookup.longest = entry.length;
        }
    }
    return lookup;
}

const RunLookup& Lookup(int colour) {
    static const RunLookup white = BuildLookup(Group3Codes(kGroup3White));
    static const RunLookup black = BuildLookup(Group3Codes(kGroup3Black));
    return colour == kGroup3White ? white : black;
}

}  // namespace

const Group3CodeTable& Group3Codes(int colour) {
    static const Group3CodeTable white = BuildTable(kGroup3White);
    static const Group3CodeTable black = BuildTable(kGroup3Black);
    return colour == kGroup3White ? white : black;
}

int Group3RunOfCode(int colour, unsigned bits, int length) {
    if (length < 1 || length > kGroup3LongestCode) {
        return -1;
    }
    // Bits above the length are masked off, as they would change the marker and so the place.
    return Lookup(colour).runs[(1u << length) | (bits & ((1u << length) - 1))];
}

int Group3LongestCode(int colour) {
    return Lookup(colour).longest;
}
