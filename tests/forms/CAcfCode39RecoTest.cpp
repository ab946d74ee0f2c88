#include "forms/CAcfCode39Reco.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "forms/CAcfRecognizerSet.h"
#include "tests/forms/ZintReadBack.h"

namespace {

constexpr int kZintCode39 = 8;

using Runs = std::vector<DWORD>;

class Code39Runs : public ::testing::Test {
  protected:
    // The runs of zint's Code 39 symbol for `data` at 3 pixels per module (narrow 3, wide 6).
    Runs Symbol(const std::string& data, bool withCheck = false) {
        return RunsOf(
            ZintModules(folder_, kZintCode39, data,
                        withCheck ? std::vector<std::string>{"--vers=1"} : std::vector<std::string>{}),
            3);
    }

    TempFolder folder_;
};

// Character i of a line: its nine elements start at run 10 i.
void Narrow(Runs& runs, std::size_t character, std::size_t element) {
    runs[character * 10 + element] = 3;
}
void Widen(Runs& runs, std::size_t character, std::size_t element) {
    runs[character * 10 + element] = 6;
}

}  // namespace

TEST_F(Code39Runs, CountsStartStopAndCharacters) {
    const Runs one = Symbol("0");
    ASSERT_EQ(one.size(), 29u);
    Runs shorter(one.begin(), one.end() - 1);
    Runs longer = one;
    longer.insert(longer.end(), {3, 3});
    longer.pop_back();
    Runs noStop = one;
    Widen(noStop, 2, 0);
    Runs allEqual(29, 4);
    Runs innerStar = Symbol("A0B");
    std::copy(innerStar.begin(), innerStar.begin() + 9, innerStar.begin() + 20);

    CAcfCode39Reco plain(false);
    CAcfCode39Reco checked(true);
    EXPECT_EQ(ReadLines(plain, {one, shorter, longer, noStop, allEqual}),
              (std::vector<std::string>{"0", "", "", "", ""}));
    EXPECT_EQ(ReadLines(plain, {innerStar}), (std::vector<std::string>{"A*B"}));
    EXPECT_EQ(ReadLines(checked, {innerStar}), (std::vector<std::string>{""}));
}

TEST_F(Code39Runs, FillsUnreadCharactersFromLaterLines) {
    const Runs clean = Symbol("A1B");
    Runs twoWide = clean;  // "1" loses a wide element
    Narrow(twoWide, 2, 0);
    Runs fourWide = clean;  // "B" gains one
    Widen(fourWide, 3, 1);
    const Runs other = Symbol("XYZ");
    const Runs longer = Symbol("A1B2");

    CAcfCode39Reco reco(false);
    EXPECT_EQ(ReadLines(reco, {twoWide, fourWide}), (std::vector<std::string>{"", "A1B"}));
    EXPECT_EQ(reco.GetAccumulatedText(), "*A1B*");
    // A clean line replaces what was gathered.
    EXPECT_EQ(ReadLines(reco, {twoWide, other}), (std::vector<std::string>{"", "XYZ"}));
    // A line of another length discards what was gathered and is refused itself, so the next line
    // starts afresh and cannot complete the text alone.
    EXPECT_EQ(ReadLines(reco, {twoWide, longer, fourWide}), (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(reco.GetAccumulatedText(), "*A1~*");
    // Both lines miss the same character.
    EXPECT_EQ(ReadLines(reco, {twoWide, twoWide}), (std::vector<std::string>{"", ""}));
}

TEST_F(Code39Runs, VerifiesTheModulo43Check) {
    const Runs withL = Symbol("AB", true);
    Runs wrongCheck = withL;  // "L" printed as "A"
    std::copy(withL.begin() + 10, withL.begin() + 19, wrongCheck.begin() + 30);

    CAcfCode39Reco plain(false);
    CAcfCode39Reco checked(true);
    EXPECT_EQ(ReadLines(plain, {withL, wrongCheck}), (std::vector<std::string>{"ABL", "ABA"}));
    EXPECT_EQ(ReadLines(checked, {withL, wrongCheck}), (std::vector<std::string>{"AB", ""}));
    EXPECT_EQ(ReadLines(checked, {Symbol("A1B2C3")}), (std::vector<std::string>{""}));
}

TEST(CAcfCode39Reco, ReadsZintSymbolsAtEveryModuleAndDirection) {
    const PeerReader zbar = Zbar();
    const std::vector<std::string> withCheck = {"--vers=1"};  // zint adds the check character
    const std::string alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
    ReadZintSymbols({13, 14},
                    {
                        {kZintCode39, "A1B2C3", 13, "A1B2C3", zbar, "A1B2C3"},
                        // Without its check character the symbol fails the check rather than give a
                        // wrong text.
                        {kZintCode39, "A1B2C3", 14, "", nullptr, ""},
                        {kZintCode39, "AB", 13, "ABL", zbar, "ABL", withCheck},
                        {kZintCode39, "AB", 14, "AB", nullptr, "", withCheck},
                        // A field that asks for any type is read by the plain recogniser first, check
                        // character kept.
                        {kZintCode39, "AB", 0, "ABL", nullptr, "", withCheck},
                        // The values 0 to 42 add up to a multiple of 43: the check character is "0".
                        {kZintCode39, alphabet, 14, alphabet, zbar, alphabet + "0", withCheck},
                    },
                    PeerReads::kCleanPrints);
}

// Scanned a few percent off size, 2 px narrow elements measure 1 or 2 px and wide ones 3 or 4, so that the
// largest gap no longer parts them; the two-means split still does, with and without spread ink.
TEST(CAcfCode39Reco, ReadsZintSymbolsScannedOffScale) {
    struct Case {
        std::string data;
        int module;
        int gain;
        double scale;
    };
    const std::vector<Case> cases = {
        {"A1B2C3", 2, 0, 0.90}, {"FORM 42", 2, 0, 0.94}, {"-7.5/%+", 2, 0, 0.97}, {"A1B2C3", 2, 0, 1.03},
        {"A1B2C3", 2, 1, 0.97}, {"A1B2C3", 2, 1, 1.06},  {"-7.5/%+", 2, 1, 1.03},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        const std::vector<bool> modules = ZintModules(folder, kZintCode39, c.data);
        ASSERT_FALSE(modules.empty()) << c.data;
        EXPECT_EQ(ReadScaledPrint(modules, c.module, c.gain, c.scale, 13, {13, 14}), c.data)
            << c.data << ", module " << c.module << ", gain " << c.gain << ", scale " << c.scale;
    }
}

// Narrow bars 3 px and wide 5, narrow spaces 1 px and wide 3, as a 2 px module with a pixel of spread
// ink gives them, with spaces of the character "1" (bar, space, ... "100100001") measuring 2 px, which
// may be either class: alone, the wide space stays where it was and the symbol reads; when the wide
// space is open too, "A" ("100001001") reads as well, and a line that reads two ways is refused.
TEST_F(Code39Runs, TriesBothClassesOfAnOpenWidthAndTakesOnlyOneReading) {
    Runs spread = RunsOf(ZintModules(folder_, kZintCode39, "1"), 2);
    ASSERT_EQ(spread.size(), 29u);
    for (std::size_t i = 0; i < spread.size(); ++i) {
        spread[i] = i % 2 == 0 ? spread[i] + 1 : spread[i] - 1;
    }
    Runs oneOpen = spread;
    oneOpen[10 + 5] = 2;
    Runs twoOpen = oneOpen;
    twoOpen[10 + 3] = 2;

    // Each line in a recognition of its own, as a line that reads nothing leaves a text gathered
    // before complete.
    CAcfCode39Reco reco(false);
    EXPECT_EQ(ReadLines(reco, {spread}), (std::vector<std::string>{"1"}));
    EXPECT_EQ(ReadLines(reco, {oneOpen}), (std::vector<std::string>{"1"}));
    EXPECT_EQ(ReadLines(reco, {twoOpen}), (std::vector<std::string>{""}));
    EXPECT_EQ(reco.GetAccumulatedText(), "*~*");
}

// The split takes the first of equal largest gaps, at small widths and at widths too far apart to be
// marked one bit each.
TEST_F(Code39Runs, SplitsAtTheFirstLargestGapAtAnyScale) {
    const std::vector<bool> modules = ZintModules(folder_, kZintCode39, "A1B");
    for (const DWORD module : {DWORD{1}, DWORD{3}, DWORD{700}}) {
        SCOPED_TRACE(module);
        const Runs clean = RunsOf(modules, module);
        // A wide element three modules wide leaves the gaps narrow-wide and wide-widest equal.
        Runs widest = clean;
        const auto wide = std::find(widest.begin(), widest.end(), 2 * module);
        ASSERT_NE(wide, widest.end());
        *wide = 3 * module;
        CAcfCode39Reco reco(false);
        EXPECT_EQ(ReadLines(reco, {clean, widest}), (std::vector<std::string>{"A1B", "A1B"}));
    }
}
