#include "forms/CAcfInt2of5Reco.h"

#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "forms/CAcfRecognizerSet.h"
#include "tests/forms/ZintReadBack.h"

namespace {

constexpr int kZintInterleaved2of5 = 3;

}  // namespace

// zbarimg reads every one of these prints.
TEST(CAcfInt2of5Reco, ReadsZintSymbolsAtEveryModuleAndDirection) {
    const PeerReader zbar = Zbar();
    const std::vector<std::string> withCheck = {"--vers=1"};  // zint adds the check digit
    ReadZintSymbols(
        {19, 20},
        {
            {kZintInterleaved2of5, "1234567890", 19, "1234567890", zbar, "1234567890"},
            // Without a check digit the symbol fails the check rather than give a wrong text.
            {kZintInterleaved2of5, "1234567890", 20, "", nullptr, ""},
            {kZintInterleaved2of5, "1234567", 19, "12345670", zbar, "12345670", withCheck},
            {kZintInterleaved2of5, "1234567", 20, "12345670", nullptr, "", withCheck},
            {kZintInterleaved2of5, "1234567", 0, "12345670", nullptr, "", withCheck},
            // zint pads an odd count of digits with a leading 0: six digits, the fewest read.
            {kZintInterleaved2of5, "12345", 19, "012345", zbar, "012345"},
            {kZintInterleaved2of5, "12345", 20, "123457", nullptr, "", withCheck},
            {kZintInterleaved2of5, "99001122334455", 19, "99001122334455", zbar, "99001122334455"},
        },
        PeerReads::kEveryPrint);
}

namespace {

// What the Interleaved 2 of 5 recognisers of the built-in set read in a field of `fieldType`.
std::string ReadPrinted(const PrintedBarcode& print, int fieldType, int orientation) {
    CAcfBarcodeImage image = FieldImage(print, fieldType, orientation);
    CAcfRecognizerSet set;
    for (int type : {19, 20}) {
        set.AddBarcodeRecognizer(type);
    }
    return std::string(set.Recognize(&image).View());
}

}  // namespace

// Symbols of fewer than six digits are taken for pieces of longer ones, as the readers we compare with
// take them by default.
TEST(CAcfInt2of5Reco, ReadsNothingFromShortSymbols) {
    struct Case {
        std::string data;
        bool withCheck;
        int fieldType;
    };
    const std::vector<Case> cases = {
        {"12", false, 19}, {"12", false, 0}, {"1234", false, 19}, {"1234", false, 0}, {"123", true, 20},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        const std::vector<bool> modules =
            ZintModules(folder, kZintInterleaved2of5, c.data,
                        c.withCheck ? std::vector<std::string>{"--vers=1"} : std::vector<std::string>{});
        ASSERT_FALSE(modules.empty()) << c.data;
        for (int module = 2; module <= 4; ++module) {
            for (int gain = -1; gain <= 1; ++gain) {
                for (int orientation = 0; orientation < 4; ++orientation) {
                    EXPECT_EQ(ReadPrint(modules, module, gain, orientation, c.fieldType, {19, 20}), "")
                        << c.data << " type " << c.fieldType << ", module " << module << ", gain " << gain
                        << ", orientation " << orientation;
                }
            }
        }
    }
}

// Stripes of two widths that spell a start pattern, a pair of digits and a stop pattern, 5 and 10
// pixels wide, between quiet zones: a line of 17 runs once read as "96".
TEST(CAcfInt2of5Reco, ReadsNothingFromOnePairOfStripes) {
    const std::vector<DWORD> runs = {5, 5, 5, 5, 5, 5, 10, 10, 5, 10, 10, 5, 5, 5, 10, 5, 5};
    CAcfInt2of5Reco reco(false);
    reco.Begin();
    EXPECT_EQ(std::string(reco.RecognizeRuns(runs).View()), "");
    reco.End();
    std::vector<bool> modules;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        modules.insert(modules.end(), runs[i] / 5, i % 2 == 0);
    }
    for (int gain = -1; gain <= 1; ++gain) {
        for (int orientation = 0; orientation < 4; ++orientation) {
            for (int fieldType : {19, 0}) {
                EXPECT_EQ(ReadPrint(modules, 5, gain, orientation, fieldType, {19, 20}), "")
                    << "gain " << gain << ", orientation " << orientation << ", type " << fieldType;
            }
        }
    }
}

// A field that holds only part of a symbol, cut off anywhere from a tenth to six tenths of the way
// into its bars from either side, at every module width, ink change and direction: no piece is read,
// as no piece is the symbol; the whole print still reads.
TEST(CAcfInt2of5Reco, ReadsNothingFromCutPrints) {
    // Symbols whose pieces have been taken for whole ones.
    const std::vector<std::string> symbols = {"4696104370", "18529352", "082734", "331512", "37992069387269"};
    TempFolder folder;
    for (const std::string& data : symbols) {
        const std::vector<bool> modules = ZintModules(folder, kZintInterleaved2of5, data);
        ASSERT_FALSE(modules.empty()) << data;
        for (int module = 2; module <= 4; ++module) {
            for (int gain = -1; gain <= 1; ++gain) {
                const PrintedBarcode upright = PrintBarcode(modules, module, gain, 0);
                const int quiet = (upright.width - static_cast<int>(modules.size()) * module) / 2;
                const int bars = upright.width - 2 * quiet;
                ASSERT_EQ(ReadPrinted(upright, 19, 0), data);
                for (int cut = bars / 10; cut <= bars * 6 / 10; ++cut) {
                    for (const bool fromLeft : {true, false}) {
                        const PrintedBarcode piece = fromLeft
                                                         ? CutPrint(upright, quiet + cut, upright.width)
                                                         : CutPrint(upright, 0, upright.width - quiet - cut);
                        // Each cut in one direction, the next cut in the next one.
                        const int orientation = cut % 4;
                        EXPECT_EQ(ReadPrinted(TurnPrint(piece, orientation), 19, orientation), "")
                            << data << " cut " << cut << " px from the " << (fromLeft ? "left" : "right")
                            << ", module " << module << ", gain " << gain << ", orientation " << orientation;
                    }
                }
            }
        }
    }
}

namespace {

// The runs of an Interleaved 2 of 5 line of `digits` (an even count): bars `barNarrow` or `barWide`
// pixels wide, spaces `spaceNarrow` or `spaceWide`.
std::vector<DWORD> Interleaved(const std::string& digits, DWORD barNarrow, DWORD barWide, DWORD spaceNarrow,
                               DWORD spaceWide) {
    // The wide elements of each digit's five, from "0" to "9".
    static const char* const kPatterns[] = {"00110", "10001", "01001", "11000", "00101",
                                            "10100", "01100", "00011", "10010", "01010"};
    std::vector<DWORD> runs = {barNarrow, spaceNarrow, barNarrow, spaceNarrow};
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        const char* bars = kPatterns[digits[i] - '0'];
        const char* spaces = kPatterns[digits[i + 1] - '0'];
        for (int k = 0; k < 5; ++k) {
            runs.push_back(bars[k] == '1' ? barWide : barNarrow);
            runs.push_back(spaces[k] == '1' ? spaceWide : spaceNarrow);
        }
    }
    runs.insert(runs.end(), {barWide, spaceNarrow, barNarrow});
    return runs;
}

}  // namespace

// Bars and spaces split apart read a line whose ink spread or thinned evenly, which widens every bar and
// narrows every space alike; bars and spaces of different proportions are no such line.
TEST(CAcfInt2of5Reco, SplitsBarsAndSpacesApartOnlyForAnEvenSpreadOfInk) {
    struct Case {
        const char* what;
        std::vector<DWORD> runs;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"printed 2 and 6 pixels wide", Interleaved("123456", 2, 6, 2, 6), "123456"},
        {"a pixel of ink spread", Interleaved("123456", 3, 7, 1, 5), "123456"},
        {"a pixel of ink lost", Interleaved("90817263", 1, 5, 3, 7), "90817263"},
        {"wide bars twice, wide spaces three times the narrow ones", Interleaved("123456", 2, 4, 3, 9), ""},
        {"narrow bars wider than narrow spaces, wide ones narrower", Interleaved("123456", 4, 6, 2, 9), ""},
    };
    for (const Case& c : cases) {
        CAcfInt2of5Reco reco(false);
        reco.Begin();
        EXPECT_EQ(std::string(reco.RecognizeRuns(c.runs).View()), c.text) << c.what;
        reco.End();
    }
}
