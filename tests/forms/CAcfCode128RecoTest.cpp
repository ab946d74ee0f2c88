#include "forms/CAcfCode128Reco.h"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "forms/CAcfRecognizerSet.h"
#include "tests/forms/ZintReadBack.h"

namespace {

constexpr int kZintCode128 = 20;
constexpr int kZintGs1Code128 = 16;

constexpr DWORD kStartA = 103;
constexpr DWORD kStartB = 104;
constexpr DWORD kStartC = 105;
constexpr DWORD kStop = 106;  // not a value: stands for the stop pattern
constexpr DWORD kUnknown = CAcfCode128Reco::kUnknown;
// The run-level lines are drawn at 3 pixels per module.
constexpr DWORD kModule = 3;

using Runs = std::vector<DWORD>;
using Values = std::vector<DWORD>;

// The module widths of every symbol (0 to 102, then start A, B and C) and of the stop, taken from
// zint's symbols so that the lines below are encoded independently of the reader's tables.
struct Patterns {
    std::array<Runs, 106> symbols;
    Runs stop;
};

// Symbol `index` (0 the start) of zint's symbol for `data`.
Runs ZintSymbol(const TempFolder& folder, int symbology, const std::string& data, std::size_t index,
                const std::vector<std::string>& options = {}) {
    const Runs runs = RunsOf(ZintModules(folder, symbology, data, options), 1);
    if (runs.size() < 6 * index + 6) {
        return {};
    }
    return Runs(runs.begin() + static_cast<std::ptrdiff_t>(6 * index),
                runs.begin() + static_cast<std::ptrdiff_t>(6 * index + 6));
}

Patterns LearnPatterns() {
    TempFolder folder;
    Patterns patterns;
    // Pairs of digits are set C values: "0001...49" are the values 0 to 49 after start C.
    for (DWORD first : {0U, 50U}) {
        std::string digits;
        for (DWORD value = first; value < first + 50; ++value) {
            digits += std::to_string(value / 10) + std::to_string(value % 10);
        }
        for (DWORD value = first; value < first + 50; ++value) {
            patterns.symbols[value] = ZintSymbol(folder, kZintCode128, digits, value - first + 1);
        }
    }
    patterns.symbols[100] = ZintSymbol(folder, kZintCode128, "0000a", 3);                  // CODE B
    patterns.symbols[101] = ZintSymbol(folder, kZintCode128, "0000\\t", 3, {"--esc"});     // CODE A
    patterns.symbols[102] = ZintSymbol(folder, kZintGs1Code128, "[01]12345678901231", 1);  // FNC1
    patterns.symbols[kStartA] = ZintSymbol(folder, kZintCode128, "00\\t", 0, {"--esc"});
    patterns.symbols[kStartB] = ZintSymbol(folder, kZintCode128, "Hello", 0);
    patterns.symbols[kStartC] = ZintSymbol(folder, kZintCode128, "1234", 0);
    const Runs any = RunsOf(ZintModules(folder, kZintCode128, "1234"), 1);
    if (any.size() >= 7) {
        patterns.stop.assign(any.end() - 7, any.end());
    }
    return patterns;
}

const Patterns& ZintPatterns() {
    static const Patterns patterns = LearnPatterns();
    return patterns;
}

bool Learned() {
    const Patterns& patterns = ZintPatterns();
    for (const Runs& symbol : patterns.symbols) {
        if (symbol.size() != 6) {
            return false;
        }
    }
    return patterns.stop.size() == 7;
}

DWORD CheckValue(DWORD start, const Values& data) {
    DWORD sum = start;
    for (std::size_t i = 0; i < data.size(); ++i) {
        sum += static_cast<DWORD>(i + 1) * data[i];
    }
    return sum % 103;
}

// The widths of one symbol value's pattern, or the stop's for kStop.
Runs Pattern(DWORD value) {
    Runs widths = value == kStop ? ZintPatterns().stop : ZintPatterns().symbols[value];
    for (DWORD& width : widths) {
        width *= kModule;
    }
    return widths;
}

// Start, `symbols` (the check symbol included) and stop.
Runs LineOf(DWORD start, const Values& symbols) {
    Runs runs = Pattern(start);
    for (DWORD value : symbols) {
        const Runs widths = Pattern(value);
        runs.insert(runs.end(), widths.begin(), widths.end());
    }
    const Runs stop = Pattern(kStop);
    runs.insert(runs.end(), stop.begin(), stop.end());
    return runs;
}

// A well-formed line: start, data, their check symbol and stop.
Runs Line(DWORD start, Values data) {
    data.push_back(CheckValue(start, data));
    return LineOf(start, data);
}

// Symbol i of a line (0 the first after the start): its six runs begin at 6 (i + 1).
void SetSymbol(Runs& runs, std::size_t symbol, const Runs& widths) {
    std::copy(widths.begin(), widths.end(), runs.begin() + static_cast<std::ptrdiff_t>(6 * (symbol + 1)));
}

class Code128Runs : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(Learned()) << "zint did not give every Code 128 pattern"; }
};

}  // namespace

TEST_F(Code128Runs, ReadsEveryValueAsZintEncodesIt) {
    CAcfCode128Reco reco(true);
    for (DWORD value = 0; value < 103; ++value) {
        ReadLines(reco, {Line(kStartB, {value})});
        EXPECT_EQ(reco.GetAccumulatedValues(), (Values{value, CheckValue(kStartB, {value})})) << value;
    }
}

TEST_F(Code128Runs, BuildsTextThroughCodeSetsShiftsAndSwitches) {
    struct Case {
        DWORD start;
        Values data;
        std::string text;
    };
    const std::vector<Case> cases = {
        {kStartC, {12, 34}, "1234"},
        {kStartA, {0, 33, 63}, " A_"},
        {kStartB, {64, 65, 94}, "`a~"},
        // The shifted symbol is a set-A control character, and the one after it is set B again.
        {kStartB, {33, 98, 74, 65}, "Aa"},
        {kStartA, {33, 98, 65, 65}, "Aa"},
        {kStartA, {100, 65}, "a"},
        // FNC4: the switch to the set already in use switches nothing.
        {kStartA, {101, 33}, "A"},
        {kStartB, {100, 65}, "a"},
        {kStartB, {17, 99, 34}, "134"},
        {kStartC, {12, 100, 65}, "12a"},
        {kStartC, {12, 101, 73, 33}, "12A"},
        // In set C, 98 and 99 are digits.
        {kStartC, {98, 99, 1}, "989901"},
        // Control characters, DEL, FNC1 to FNC3 and SHIFT never reach the text.
        {kStartA, {64, 95, 96, 97, 102, 33}, "A"},
        {kStartB, {95, 96, 97, 102, 94}, "~"},
        {kStartC, {102, 1, 23}, "0123"},
    };
    for (const bool withCheck : {false, true}) {
        CAcfCode128Reco reco(withCheck);
        for (const Case& c : cases) {
            EXPECT_EQ(ReadLines(reco, {Line(c.start, c.data)}), (std::vector<std::string>{c.text}))
                << "start " << c.start << ", first value " << c.data.front() << ", type "
                << reco.GetBarcodeType();
        }
    }
}

TEST_F(Code128Runs, ReadsTheCheckSymbolAloneAsNoText) {
    const Runs onlyCheck = Line(kStartB, {});
    ASSERT_EQ(onlyCheck.size(), 19u);
    CAcfCode128Reco reco(false);
    EXPECT_EQ(ReadLines(reco, {onlyCheck}), (std::vector<std::string>{""}));
    EXPECT_EQ(reco.GetAccumulatedValues(), (Values{1}));
}

TEST_F(Code128Runs, RefusesLinesThatAreNotWholeSymbols) {
    const Runs clean = Line(kStartB, {40, 69, 76, 76, 79});  // "Hello"
    ASSERT_EQ(clean.size(), 49u);
    const Runs oneShort(clean.begin(), clean.end() - 1);
    const Runs startAndStop = LineOf(kStartB, {});
    const Runs withoutStop(clean.begin(), clean.end() - 6);  // still 6 runs a symbol, but no stop
    const Runs withoutStart(clean.begin() + 6, clean.end());
    Runs dataForStart = clean;
    const Runs letterA = Pattern(33);
    std::copy(letterA.begin(), letterA.end(), dataForStart.begin());
    Runs hugeStart = clean;  // far more modules than a count holds
    hugeStart[0] = 4000000000U;
    Runs brokenStop = clean;
    brokenStop[brokenStop.size() - 2] = 6;
    const Runs allEqual(49, 4);
    const Runs allZero(49, 0);

    for (const bool withCheck : {false, true}) {
        CAcfCode128Reco reco(withCheck);
        EXPECT_EQ(ReadLines(reco, {clean, oneShort, startAndStop, withoutStop, withoutStart, dataForStart,
                                   hugeStart, brokenStop, allEqual, allZero}),
                  (std::vector<std::string>{"Hello", "", "", "", "", "", "", "", "", ""}))
            << "type " << reco.GetBarcodeType();
    }
}

TEST_F(Code128Runs, TakesNoOutOfRangeModuleCountForASymbol) {
    const Runs clean = Line(kStartB, {40, 69, 76, 76, 79});
    // Each sums to 11 modules, but with a run of 0 or 5 modules.
    const std::vector<Runs> outOfRange = {
        {15, 3, 3, 3, 3, 6},
        {0, 3, 6, 6, 9, 9},
        {3, 3, 3, 3, 3, 18},
    };
    CAcfCode128Reco reco(true);
    for (const Runs& widths : outOfRange) {
        Runs line = clean;
        SetSymbol(line, 2, widths);
        EXPECT_EQ(ReadLines(reco, {line}), (std::vector<std::string>{""})) << widths.front();
        EXPECT_EQ(reco.GetAccumulatedValues().at(2), kUnknown) << widths.front();
    }
}

TEST_F(Code128Runs, VerifiesTheCheckSymbolForBothTypes) {
    const Runs clean = Line(kStartB, {40, 69, 76, 76, 79});
    Runs wrongCheck = clean;  // the check symbol printed as "!"
    SetSymbol(wrongCheck, 5, Pattern(1));
    Runs misread = clean;  // "e" read as "f", a valid symbol
    SetSymbol(misread, 1, Pattern(70));

    for (const bool withCheck : {false, true}) {
        CAcfCode128Reco reco(withCheck);
        EXPECT_EQ(ReadLines(reco, {wrongCheck}), (std::vector<std::string>{""}));
        EXPECT_EQ(ReadLines(reco, {misread, misread}), (std::vector<std::string>{"", ""}));
        // The later line's values replace those that made the check fail.
        EXPECT_EQ(ReadLines(reco, {misread, clean}), (std::vector<std::string>{"", "Hello"}));
    }
}

TEST_F(Code128Runs, FillsUnknownSymbolsFromLaterLines) {
    const Runs clean = Line(kStartB, {40, 69, 76, 76, 79});
    Runs tenModules = clean;  // "H" a module short
    tenModules[6 * 1 + 1] -= 3;
    Runs twelveModules = clean;  // the first "l" a module long
    twelveModules[6 * 3 + 4] += 3;
    const Runs longer = Line(kStartB, {40, 69, 76, 76, 79, 33});

    CAcfCode128Reco reco(true);
    EXPECT_EQ(ReadLines(reco, {tenModules, twelveModules}), (std::vector<std::string>{"", "Hello"}));
    EXPECT_EQ(ReadLines(reco, {tenModules}), (std::vector<std::string>{""}));
    EXPECT_EQ(reco.GetAccumulatedValues(),
              (Values{kUnknown, 69, 76, 76, 79, CheckValue(kStartB, {40, 69, 76, 76, 79})}));
    // A line of another length discards what was gathered and is refused itself, so the next line
    // starts afresh and cannot complete the text alone.
    EXPECT_EQ(ReadLines(reco, {tenModules, longer, twelveModules}), (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(ReadLines(reco, {tenModules, tenModules}), (std::vector<std::string>{"", ""}));
}

// zint's data with its escapes; zbarimg reads every one of these prints.
TEST(CAcfCode128Reco, ReadsZintSymbolsAtEveryModuleAndDirection) {
    const PeerReader zbar = Zbar();
    const std::vector<std::string> escapes = {"--esc"};
    ReadZintSymbols({15, 16},
                    {
                        {kZintCode128, "1234", 15, "1234", zbar, "1234", escapes},
                        {kZintCode128, "Hello", 16, "Hello", zbar, "Hello", escapes},
                        {kZintCode128, "Hello", 0, "Hello", zbar, "Hello", escapes},
                        // Start A; the tab is a control character, which the text leaves out.
                        {kZintCode128, "AB\\tC", 15, "ABC", zbar, "AB\tC", escapes},
                        // Start B with a SHIFT to set A for the line feed.
                        {kZintCode128, "a\\nb", 16, "ab", zbar, "a\nb", escapes},
                        // Set C for the digits, then set B.
                        {kZintCode128, "0000a", 0, "0000a", zbar, "0000a", escapes},
                        {kZintCode128, "Form 2026-12-19/No.000815", 15, "Form 2026-12-19/No.000815", zbar,
                         "Form 2026-12-19/No.000815", escapes},
                    },
                    PeerReads::kEveryPrint);
}

// Scanned off scale with spread ink, or at 200 dpi (1.33 px modules), runs of one and two modules can
// measure alike; rounding the edges' positions on the grid from the first to the last bar still reads.
TEST(CAcfCode128Reco, ReadsZintSymbolsScannedOffScale) {
    struct Case {
        std::string data;
        int gain;
        double scale;
    };
    const std::vector<Case> cases = {
        {"1234", 1, 1.06},
        {"Hello", 1, 1.06},
        {"Vx-2026/a", 1, 1.06},
        {"Vx-2026/a", 0, 2.0 / 3.0},
        // Here the last bar's edge lands a pixel late and puts the module from the leading edges off.
        {"1234", 0, 2.0 / 3.0},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        const std::vector<bool> modules = ZintModules(folder, kZintCode128, c.data);
        ASSERT_FALSE(modules.empty()) << c.data;
        for (int type : {15, 16}) {
            EXPECT_EQ(ReadScaledPrint(modules, 2, c.gain, c.scale, type, {type}), c.data)
                << c.data << ", gain " << c.gain << ", scale " << c.scale << ", type " << type;
        }
    }
}
