#include "forms/Group3Tables.h"

#include <string_view>
#include <vector>

namespace {

// The codes as T.4 prints them, so that they can be read against the recommendation.
constexpr std::string_view kWhiteTerminating[64] = {
    "00110101", "000111",   "0111",     "1000",     "1011",     "1100",     "1110",     "1111",
    "10011",    "10100",    "00111",    "01000",    "001000",   "000011",   "110100",   "110101",
    "101010",   "101011",   "0100111",  "0001100",  "0001000",  "0010111",  "0000011",  "0000100",
    "0101000",  "0101011",  "0010011",  "0100100",  "0011000",  "00000010", "00000011", "00011010",
    "00011011", "00010010", "00010011", "00010100", "00010101", "00010110", "00010111", "00101000",
    "00101001", "00101010", "00101011", "00101100", "00101101", "00000100", "00000101", "00001010",
    "00001011", "01010010", "01010011", "01010100", "01010101", "00100100", "00100101", "01011000",
    "01011001", "01011010", "01011011", "01001010", "01001011", "00110010", "00110011", "00110100",
};

// Runs 64 to 1728 in steps of 64.
constexpr std::string_view kWhiteMakeUp[27] = {
    "11011",     "10010",     "010111",    "0110111",   "00110110",  "00110111",  "01100100",
    "01100101",  "01101000",  "01100111",  "011001100", "011001101", "011010010", "011010011",
    "011010100", "011010101", "011010110", "011010111", "011011000", "011011001", "011011010",
    "011011011", "010011000", "010011001", "010011010", "011000",    "010011011",
};

constexpr std::string_view kBlackTerminating[64] = {
    "0000110111",   "010",          "11",           "10",           "011",          "0011",
    "0010",         "00011",        "000101",       "000100",       "0000100",      "0000101",
    "0000111",      "00000100",     "00000111",     "000011000",    "0000010111",   "0000011000",
    "0000001000",   "00001100111",  "00001101000",  "00001101100",  "00000110111",  "00000101000",
    "00000010111",  "00000011000",  "000011001010", "000011001011", "000011001100", "000011001101",
    "000001101000", "000001101001", "000001101010", "000001101011", "000011010010", "000011010011",
    "000011010100", "000011010101", "000011010110", "000011010111", "000001101100", "000001101101",
    "000011011010", "000011011011", "000001010100", "000001010101", "000001010110", "000001010111",
    "000001100100", "000001100101", "000001010010", "000001010011", "000000100100", "000000110111",
    "000000111000", "000000100111", "000000101000", "000001011000", "000001011001", "000000101011",
    "000000101100", "000001011010", "000001100110", "000001100111",
};

constexpr std::string_view kBlackMakeUp[27] = {
    "0000001111",    "000011001000",  "000011001001",  "000001011011",  "000000110011",  "000000110100",
    "000000110101",  "0000001101100", "0000001101101", "0000001001010", "0000001001011", "0000001001100",
    "0000001001101", "0000001110010", "0000001110011", "0000001110100", "0000001110101", "0000001110110",
    "0000001110111", "0000001010010", "0000001010011", "0000001010100", "0000001010101", "0000001011010",
    "0000001011011", "0000001100100", "0000001100101",
};

// Runs 1792 to 2560 in steps of 64, the same for both colours.
constexpr std::string_view kExtendedMakeUp[13] = {
    "00000001000",  "00000001100",  "00000001101",  "000000010010", "000000010011",
    "000000010100", "000000010101", "000000010110", "000000010111", "000000011100",
    "000000011101", "000000011110", "000000011111",
};

Group3Code MakeCode(std::string_view bits, int run) {
    std::uint16_t code = 0;
    for (std::size_t i = 0; i < bits.size(); ++i) {
        if (bits[i] == '1') {
            code |= static_cast<std::uint16_t>(0x8000u >> i);
        }
    }
    return Group3Code{code, static_cast<int>(bits.size()), run};
}

Group3CodeTable BuildTable(const std::string_view (&terminating)[64], const std::string_view (&makeUp)[27]) {
    Group3CodeTable table{};
    for (int run = 0; run < 64; ++run) {
        table[run] = MakeCode(terminating[run], run);
    }
    for (int i = 0; i < 27; ++i) {
        table[64 + i] = MakeCode(makeUp[i], (i + 1) * 64);
    }
    for (int i = 0; i < 13; ++i) {
        table[91 + i] = MakeCode(kExtendedMakeUp[i], (i + 28) * 64);
    }
    return table;
}

// Runs by (1 << length) | code, which keeps codes of different lengths apart in one array.
struct RunLookup {
    std::vector<std::int16_t> runs = std::vector<std::int16_t>(1u << (kGroup3LongestCode + 1), -1);
    int longest = 0;
};

RunLookup BuildLookup(const Group3CodeTable& table) {
    RunLookup lookup;
    for (const Group3Code& entry : table) {
        unsigned bits = entry.code >> (16 - entry.length);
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
    static const Group3CodeTable white = BuildTable(kWhiteTerminating, kWhiteMakeUp);
    static const Group3CodeTable black = BuildTable(kBlackTerminating, kBlackMakeUp);
    return colour == kGroup3White ? white : black;
}

int Group3RunOfCode(int colour, unsigned bits, int length) {
    if (length < 1 || length > kGroup3LongestCode) {
        return -1;
    }
    return Lookup(colour).runs[(1u << length) | (bits & ((1u << length) - 1))];
}

int Group3LongestCode(int colour) {
    return Lookup(colour).longest;
}
