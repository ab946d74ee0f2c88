#include "imagefiles/FeG3G4Codes.h"

#include <string_view>

namespace FeG3G4Codes {
namespace {

// The codes as the facsimile recommendation prints them, so they can be read against it.
constexpr std::string_view whiteTerminating[64] = {
    "00110101", "000111",   "0111",     "1000",     "1011",     "1100",     "1110",     "1111",
    "10011",    "10100",    "00111",    "01000",    "001000",   "000011",   "110100",   "110101",
    "101010",   "101011",   "0100111",  "0001100",  "0001000",  "0010111",  "0000011",  "0000100",
    "0101000",  "0101011",  "0010011",  "0100100",  "0011000",  "00000010", "00000011", "00011010",
    "00011011", "00010010", "00010011", "00010100", "00010101", "00010110", "00010111", "00101000",
    "00101001", "00101010", "00101011", "00101100", "00101101", "00000100", "00000101", "00001010",
    "00001011", "01010010", "01010011", "01010100", "01010101", "00100100", "00100101", "01011000",
    "01011001", "01011010", "01011011", "01001010", "01001011", "00110010", "00110011", "00110100",
};

constexpr std::string_view blackTerminating[64] = {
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

// Make-up codes 64..1728, then the extended ones 1792..2560 that both colours share.
constexpr int colourMakeUps = 27;
constexpr int makeUps = 40;

constexpr std::string_view whiteMakeUp[colourMakeUps] = {
    "11011",     "10010",     "010111",    "0110111",   "00110110",  "00110111",  "01100100",
    "01100101",  "01101000",  "01100111",  "011001100", "011001101", "011010010", "011010011",
    "011010100", "011010101", "011010110", "011010111", "011011000", "011011001", "011011010",
    "011011011", "010011000", "010011001", "010011010", "011000",    "010011011",
};

constexpr std::string_view blackMakeUp[colourMakeUps] = {
    "0000001111",    "000011001000",  "000011001001",  "000001011011",  "000000110011",  "000000110100",
    "000000110101",  "0000001101100", "0000001101101", "0000001001010", "0000001001011", "0000001001100",
    "0000001001101", "0000001110010", "0000001110011", "0000001110100", "0000001110101", "0000001110110",
    "0000001110111", "0000001010010", "0000001010011", "0000001010100", "0000001010101", "0000001011010",
    "0000001011011", "0000001100100", "0000001100101",
};

constexpr std::string_view extendedMakeUp[makeUps - colourMakeUps] = {
    "00000001000",  "00000001100",  "00000001101",  "000000010010", "000000010011",
    "000000010100", "000000010101", "000000010110", "000000010111", "000000011100",
    "000000011101", "000000011110", "000000011111",
};

constexpr RunCode parse(std::string_view bits) {
    std::uint16_t code = 0;
    for (const char bit : bits) {
        code = static_cast<std::uint16_t>(code << 1 | (bit == '1' ? 1 : 0));
    }
    return RunCode{code, static_cast<std::uint8_t>(bits.size())};
}

struct ColourCodes {
    std::array<RunCode, 64> terminating;
    std::array<RunCode, makeUps> makeUp;
    std::array<RunEntry, peekEntries> table;
    std::array<RunEntry, 1 << quickPeekBits> quickTable;
};

void enter(std::array<RunEntry, peekEntries>& table, const RunCode& code, int run, bool makeUp) {
    const int shift = longestCode - code.length;
    const int first = code.code << shift;
    for (int i = 0; i < 1 << shift; ++i) {
        table[static_cast<std::size_t>(first + i)] =
            RunEntry{static_cast<std::uint16_t>(run), code.length, static_cast<std::uint8_t>(makeUp)};
    }
}

ColourCodes build(const std::string_view (&terminating)[64],
                  const std::string_view (&makeUp)[colourMakeUps]) {
    ColourCodes codes{};
    for (int run = 0; run < 64; ++run) {
        codes.terminating[static_cast<std::size_t>(run)] = parse(terminating[run]);
        enter(codes.table, codes.terminating[static_cast<std::size_t>(run)], run, false);
    }
    for (int i = 0; i < makeUps; ++i) {
        const std::string_view bits = i < colourMakeUps ? makeUp[i] : extendedMakeUp[i - colourMakeUps];
        codes.makeUp[static_cast<std::size_t>(i)] = parse(bits);
        enter(codes.table, codes.makeUp[static_cast<std::size_t>(i)], (i + 1) * 64, true);
    }
    // A code no longer than the quick peek is a prefix of every full peek that starts with those bits.
    constexpr int extraBits = longestCode - quickPeekBits;
    for (std::size_t i = 0; i < codes.quickTable.size(); ++i) {
        const RunEntry& entry = codes.table[i << extraBits];
        codes.quickTable[i] = entry.length <= quickPeekBits ? entry : RunEntry{0, 0, 0};
    }
    return codes;
}

const ColourCodes& codesOf(Colour colour) {
    static const ColourCodes whiteCodes = build(whiteTerminating, whiteMakeUp);
    static const ColourCodes blackCodes = build(blackTerminating, blackMakeUp);
    return colour == white ? whiteCodes : blackCodes;
}

constexpr RunCode verticalCodes[7] = {
    parse("0000010"), parse("000010"), parse("010"),     parse("1"),
    parse("011"),     parse("000011"), parse("0000011"),
};

std::array<ModeEntry, 1 << modePeekBits> buildModeTable() {
    std::array<ModeEntry, 1 << modePeekBits> table{};
    auto add = [&](const RunCode& code, Mode mode, int offset) {
        const int shift = modePeekBits - code.length;
        for (int i = 0; i < 1 << shift; ++i) {
            table[static_cast<std::size_t>((code.code << shift) + i)] =
                ModeEntry{mode, code.length, static_cast<std::int8_t>(offset)};
        }
    };
    for (int offset = -3; offset <= 3; ++offset) {
        add(verticalCodes[offset + 3], Mode::vertical, offset);
    }
    add(passCode, Mode::pass, 0);
    add(horizontalCode, Mode::horizontal, 0);
    add(parse("0000001"), Mode::extension, 0);
    table[0] = ModeEntry{Mode::zeros, 0, 0};
    return table;
}

}  // namespace

const RunCode& terminatingCode(Colour colour, int run) {
    return codesOf(colour).terminating[static_cast<std::size_t>(run)];
}

const RunCode& makeUpCode(Colour colour, int run) {
    return codesOf(colour).makeUp[static_cast<std::size_t>(run / 64 - 1)];
}

const std::array<RunEntry, peekEntries>& runTable(Colour colour) {
    return codesOf(colour).table;
}

const std::array<RunEntry, 1 << quickPeekBits>& quickRunTable(Colour colour) {
    return codesOf(colour).quickTable;
}

const std::array<ModeEntry, 1 << modePeekBits>& modeTable() {
    static const std::array<ModeEntry, 1 << modePeekBits> table = buildModeTable();
    return table;
}

const RunCode& verticalCode(int offset) {
    return verticalCodes[offset + 3];
}

const std::array<std::uint8_t, 256>& bitReversal() {
    static const std::array<std::uint8_t, 256> table = [] {
        std::array<std::uint8_t, 256> reversed{};
        for (int value = 0; value < 256; ++value) {
            int bits = 0;
            for (int i = 0; i < 8; ++i) {
                bits |= ((value >> i) & 1) << (7 - i);
            }
            reversed[static_cast<std::size_t>(value)] = static_cast<std::uint8_t>(bits);
        }
        return reversed;
    }();
    return table;
}

}  // namespace FeG3G4Codes
