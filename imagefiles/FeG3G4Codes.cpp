/*
 * Expands the run and mode code words into direct look-up tables, so that a decoder finds a code
 * by indexing with its next bits instead of testing bit by bit. Each code fills every entry whose
 * leading bits match it, which works because no code is a prefix of another. The tables are built
 * once, on first use, and callers may keep pointers into them. The same code words are also handed
 * out singly.
 */
#include "imagefiles/FeG3G4Codes.h"

namespace FeG3G4Codes {
namespace {

using FeT4Codes::parse;

constexpr int makeUps = FeT4Codes::makeUpCodes;

struct ColourCodes {
    std::array<RunEntry, peekEntries> table;
    std::array<RunEntry, 1 << quickPeekBits> quickTable;
};

// The bits after the code are free, so it takes 1 << shift neighbouring entries: the 4-bit code
// 0111 has shift 9 and fills 3584 to 4095.
void enter(std::array<RunEntry, peekEntries>& table, const RunCode& code, int run, bool makeUp) {
    const int shift = longestCode - code.length;
    const int first = code.code << shift;
    for (int i = 0; i < 1 << shift; ++i) {
        table[static_cast<std::size_t>(first + i)] =
            RunEntry{static_cast<std::uint16_t>(run), code.length, static_cast<std::uint8_t>(makeUp)};
    }
}

ColourCodes build(Colour colour) {
    ColourCodes codes{};
    for (int run = 0; run < FeT4Codes::terminatingCodes; ++run) {
        enter(codes.table, terminatingCode(colour, run), run, false);
    }
    for (int i = 0; i < makeUps; ++i) {
        enter(codes.table, makeUpCode(colour, (i + 1) * 64), (i + 1) * 64, true);
    }
    // A code no longer than the quick peek is a prefix of every full peek that starts with those bits.
    constexpr int extraBits = longestCode - quickPeekBits;
    for (std::size_t i = 0; i < codes.quickTable.size(); ++i) {
        const RunEntry& entry = codes.table[i << extraBits];
        // A code of at most nine bits fills whole blocks of 16 full entries, so the block's first
        // entry speaks for all. A longer one may share its block with others and is left at length
        // 0.
        codes.quickTable[i] = entry.length <= quickPeekBits ? entry : RunEntry{0, 0, 0};
    }
    return codes;
}

const ColourCodes& codesOf(Colour colour) {
    static const ColourCodes whiteCodes = build(white);
    static const ColourCodes blackCodes = build(black);
    return colour == white ? whiteCodes : blackCodes;
}

// Indexed by offset + 3, so offset 0, the single bit 1, is at index 3.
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
    // Length 0 consumes nothing, so the decoder can count the zeros of an EOL from their start.
    table[0] = ModeEntry{Mode::zeros, 0, 0};
    return table;
}

}  // namespace

const RunCode& terminatingCode(Colour colour, int run) {
    return FeT4Codes::terminating(colour)[static_cast<std::size_t>(run)];
}

// The run must be a multiple of 64 from 64 up; nothing checks it.
const RunCode& makeUpCode(Colour colour, int run) {
    return FeT4Codes::makeUp(colour)[static_cast<std::size_t>(run / 64 - 1)];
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
                // Bit i moves to bit 7 - i: 00000110 becomes 01100000.
                bits |= ((value >> i) & 1) << (7 - i);
            }
            reversed[static_cast<std::size_t>(value)] = static_cast<std::uint8_t>(bits);
        }
        return reversed;
    }();
    return table;
}

}  // namespace FeG3G4Codes
