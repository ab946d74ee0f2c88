#include "forms/CAcfEanUpcReco.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "forms/CAcfEAN13Reco.h"
#include "forms/CAcfEAN8Reco.h"
#include "forms/CAcfRecognizerSet.h"
#include "forms/CAcfUPCAReco.h"
#include "forms/CAcfUPCEReco.h"
#include "tests/forms/ZintReadBack.h"

namespace {

constexpr int kZintEan = 13;  // EAN-13 or EAN-8 by the length of the data
constexpr int kZintUpcA = 34;
constexpr int kZintUpcE = 37;
constexpr DWORD kModule = 3;

using Runs = std::vector<DWORD>;

// The digit patterns of set A in module widths; set B is each of them backwards.
constexpr std::array<std::array<DWORD, 4>, 10> kSetA = {{
    {3, 2, 1, 1},
    {2, 2, 2, 1},
    {2, 1, 2, 2},
    {1, 4, 1, 1},
    {1, 1, 3, 2},
    {1, 2, 3, 1},
    {1, 1, 1, 4},
    {1, 3, 1, 2},
    {1, 2, 1, 3},
    {3, 1, 1, 2},
}};

// Prints the digit whose four runs start at `first` as the next digit of its own set, so that the line
// spells another number with the same parities.
Runs Misprint(Runs runs, std::size_t first) {
    const std::array<DWORD, 4> now = {runs[first] / kModule, runs[first + 1] / kModule,
                                      runs[first + 2] / kModule, runs[first + 3] / kModule};
    for (std::size_t digit = 0; digit < kSetA.size(); ++digit) {
        const auto& odd = kSetA[digit];
        const bool isOdd = now == odd;
        const bool isEven = now == std::array<DWORD, 4>{odd[3], odd[2], odd[1], odd[0]};
        if (isOdd || isEven) {
            const auto& next = kSetA[(digit + 1) % kSetA.size()];
            for (std::size_t i = 0; i < 4; ++i) {
                runs[first + i] = kModule * (isOdd ? next[i] : next[3 - i]);
            }
            return runs;
        }
    }
    ADD_FAILURE() << "no digit at run " << first;
    return runs;
}

// Makes the digit at `first` unreadable: four runs of two modules add up to eight, which neither the
// runs rounded one by one nor the distances between like edges (4, 4, 4) fit to any digit.
Runs Smudge(Runs runs, std::size_t first) {
    std::fill(runs.begin() + static_cast<std::ptrdiff_t>(first),
              runs.begin() + static_cast<std::ptrdiff_t>(first + 4), 2 * kModule);
    return runs;
}

struct Symbology {
    const char* name;
    std::function<std::unique_ptr<CAcfEanUpcReco>()> make;
    int zint;
    std::string data;
    std::string text;
    std::size_t digitRun;  // the first run of a data digit that a single misprint always shows in the check
};

const std::vector<Symbology>& Symbologies() {
    static const std::vector<Symbology> symbologies = {
        {"EAN-13", [] { return std::make_unique<CAcfEAN13Reco>(); }, kZintEan, "590123412345",
         "5901234123457", 32},
        {"EAN-8", [] { return std::make_unique<CAcfEAN8Reco>(); }, kZintEan, "5901234", "59012344", 24},
        {"UPC-A", [] { return std::make_unique<CAcfUPCAReco>(); }, kZintUpcA, "12345678901", "123456789012",
         7},
        // The fifth digit appears once in the UPC-A number whatever the sixth is.
        {"UPC-E", [] { return std::make_unique<CAcfUPCEReco>(); }, kZintUpcE, "1234567", "12345670", 19},
    };
    return symbologies;
}

}  // namespace

// A misread must never come out as a read: every line that is not one whole, checked symbol is refused.
TEST(CAcfEanUpcReco, RefusesEveryLineThatIsNotAWholeCheckedSymbol) {
    TempFolder folder;
    for (const Symbology& s : Symbologies()) {
        const Runs clean = RunsOf(ZintModules(folder, s.zint, s.data), kModule);
        ASSERT_FALSE(clean.empty()) << s.name;
        Runs longer = clean;
        longer.insert(longer.end(), {kModule, kModule});
        Runs wideGuard = clean;  // guards are never measured
        wideGuard.front() = 0xFFFFFFFFu;
        Runs hugeDigit = clean;
        hugeDigit[s.digitRun] = 0xFFFFFFFFu;
        Runs tooWide = clean;  // no digit has an element five modules wide
        tooWide[s.digitRun + 1] = 5 * kModule;

        struct Line {
            const char* what;
            Runs runs;
            bool read;
        };
        const std::vector<Line> lines = {
            {"clean", clean, true},
            {"one run short", Runs(clean.begin(), clean.end() - 1), false},
            {"one digit longer", longer, false},
            {"truncated to half", Runs(clean.begin(), clean.begin() + static_cast<long>(clean.size() / 2)),
             false},
            {"all widths equal", Runs(clean.size(), 4), false},
            {"all widths 0", Runs(clean.size(), 0), false},
            {"a digit misprinted", Misprint(clean, s.digitRun), false},
            {"a digit smudged", Smudge(clean, s.digitRun), false},
            {"a five-module element", tooWide, false},
            {"a huge digit run", hugeDigit, false},
            {"a huge guard run", wideGuard, true},
            {"no ink", Runs{0}, false},
        };
        const std::unique_ptr<CAcfEanUpcReco> reco = s.make();
        for (const Line& line : lines) {
            EXPECT_EQ(ReadLines(*reco, {line.runs}), std::vector<std::string>{line.read ? s.text : ""})
                << s.name << ": " << line.what;
        }
    }
}

TEST(CAcfEanUpcReco, CompletesAFailedLineFromTheNextOne) {
    TempFolder folder;
    const Symbology& ean13 = Symbologies()[0];
    const Runs clean = RunsOf(ZintModules(folder, ean13.zint, ean13.data), kModule);
    const Runs noSecond = Smudge(clean, 7);  // left digit 2, which the leading digit depends on too
    const Runs noTenth = Smudge(clean, 40);
    const Runs wrongSecond = Misprint(clean, 7);
    const Runs wrongTenth = Misprint(clean, 40);
    const std::string text = ean13.text;

    CAcfEAN13Reco reco;
    EXPECT_EQ(ReadLines(reco, {noSecond, noTenth}), (std::vector<std::string>{"", text}));
    EXPECT_EQ(ReadLines(reco, {noSecond, noSecond, noTenth}), (std::vector<std::string>{"", "", text}));
    const std::vector<int> kept(reco.GetKeptDigits().begin(), reco.GetKeptDigits().end());
    EXPECT_EQ(kept, (std::vector<int>{-1, 9, -1, 1, 2, 3, 4, 1, 2, 3, 4, 5, 7}));
    // A known digit of the second line gives way to the first line's, which keeps the check failing.
    EXPECT_EQ(ReadLines(reco, {wrongSecond, wrongTenth, clean}), (std::vector<std::string>{"", "", text}));
    EXPECT_EQ(ReadLines(reco, {wrongTenth, noTenth}), (std::vector<std::string>{"", ""}));
    // What one recognition kept is not there for the next.
    EXPECT_EQ(ReadLines(reco, {noSecond}), std::vector<std::string>{""});
    EXPECT_EQ(ReadLines(reco, {noTenth}), std::vector<std::string>{""});
}

// The number system comes from the first digit's parity and the check digit from the others; the UPC-A
// number the symbol stands for must agree with that check digit.
TEST(CAcfEanUpcReco, ReadsUpcEByItsParitiesAndChecksItsExpansion) {
    TempFolder folder;
    // Number system 0 and parities even-even-even-odd-odd-odd: check digit 0.
    const Runs system0 = RunsOf(ZintModules(folder, kZintUpcE, "0123419"), kModule);
    ASSERT_EQ(system0.size(), 33u);
    Runs flippedParity = system0;  // the last digit printed from the other set
    std::reverse(flippedParity.begin() + 23, flippedParity.begin() + 27);

    CAcfUPCEReco reco;
    EXPECT_EQ(ReadLines(reco, {system0}), std::vector<std::string>{"01234190"});
    EXPECT_EQ(ReadLines(reco, {flippedParity}), std::vector<std::string>{""});
    // Each of the four places the left-out zeros can take, by the last digit.
    for (const auto& [data, text] :
         std::vector<std::pair<std::string, std::string>>{{"0123452", "01234523"},
                                                          {"0123453", "01234531"},
                                                          {"0123404", "01234048"},
                                                          {"0123457", "01234572"}}) {
        EXPECT_EQ(ReadLines(reco, {RunsOf(ZintModules(folder, kZintUpcE, data), kModule)}),
                  std::vector<std::string>{text})
            << data;
    }
}

TEST(CAcfEanUpcReco, SupplementTypesNeverYieldText) {
    TempFolder folder;
    const std::vector<bool> modules = ZintModules(folder, kZintEan, "590123412345");
    const PrintedBarcode print = PrintBarcode(modules, 3, 0, CAcfBarcodeImage::kLeftToRight);
    for (int type : {2, 3, 5, 6, 8, 9, 11, 12}) {
        CAcfRecognizerSet set;
        ASSERT_TRUE(set.AddBarcodeRecognizer(type));
        CAcfBarcodeImage image = FieldImage(print, 0, CAcfBarcodeImage::kLeftToRight);
        EXPECT_EQ(set.Recognize(&image), "") << type;
    }
}

namespace {

// What a recogniser set of `types`, in that order of trial, reads from the print in a field of `fieldType`.
std::string ReadPrinted(const PrintedBarcode& print, int fieldType, int orientation,
                        const std::vector<int>& types) {
    CAcfBarcodeImage image = FieldImage(print, fieldType, orientation);
    CAcfRecognizerSet set;
    for (int type : types) {
        set.AddBarcodeRecognizer(type);
    }
    return std::string(set.Recognize(&image).View());
}

// The family in the server's order of trial, as a field of any barcode type reads it.
const std::vector<int> kFamilyTypes = {4, 1, 10, 7};

// A zint print at `module` pixels and `inkGain` (PrintBarcode), with the pixels `before` its first ink
// and `after` its last that a field holds of it: its columns from `before` left of the first module to
// `after` right of the last, whose ink spread runs into them.
PrintedBarcode FramedPrint(const std::vector<bool>& modules, int module, int inkGain, int before, int after) {
    const PrintedBarcode upright = PrintBarcode(modules, module, inkGain, 0);
    const int quiet = (upright.width - static_cast<int>(modules.size()) * module) / 2;
    return CutPrint(upright, quiet - before, upright.width - quiet + after);
}

}  // namespace

// A field that holds a piece of a longer symbol of the family can spell a whole shorter one, check digit
// and all: the left half of an EAN-13 with its centre guard and the first bar after it is laid out as a
// UPC-E. A piece ends where it was cut, with no quiet zone, and is not read.
TEST(CAcfEanUpcReco, ReadsNothingFromPiecesOfLongerSymbols) {
    struct Piece {
        const char* what;
        int zint;
        std::string data;
        int module;
        int inkGain;
        int cutLeft;   // pixels cut off the ink on the left, 0 for the whole quiet zone left there
        int cutRight;  // the same on the right
        int fieldType;
    };
    const std::vector<Piece> pieces = {
        {"a UPC-A cut on both sides, once read as EAN-8 93454124", kZintUpcA, "04934541249", 3, 2, 32, 34,
         10},
        {"an EAN-13 cut after its first right bar, once read as UPC-E 18336153", kZintEan, "383361576322", 4,
         1, 0, 175, 4},
    };
    TempFolder folder;
    for (const Piece& p : pieces) {
        const std::vector<bool> modules = ZintModules(folder, p.zint, p.data);
        ASSERT_FALSE(modules.empty()) << p.what;
        const PrintedBarcode upright = PrintBarcode(modules, p.module, p.inkGain, 0);
        const int quiet = (upright.width - static_cast<int>(modules.size()) * p.module) / 2;
        const int ink = static_cast<int>(modules.size()) * p.module + p.inkGain;
        const PrintedBarcode piece = CutPrint(upright, p.cutLeft == 0 ? 0 : quiet + p.cutLeft,
                                              p.cutRight == 0 ? upright.width : quiet + ink - p.cutRight);
        for (int orientation = 0; orientation < 4; ++orientation) {
            const PrintedBarcode turned = TurnPrint(piece, orientation);
            EXPECT_EQ(ReadPrinted(turned, p.fieldType, orientation, {p.fieldType}), "")
                << p.what << ", orientation " << orientation;
            EXPECT_EQ(ReadPrinted(turned, 0, orientation, kFamilyTypes), "")
                << p.what << ", type 0, orientation " << orientation;
        }
    }
}

// The narrowest quiet zones each symbology asks for are enough, with a pixel of ink spread into the one
// after the bars; paper no wider than a space inside a symbol is no quiet zone.
TEST(CAcfEanUpcReco, ReadsSymbolsBetweenTheNarrowestQuietZones) {
    struct Case {
        const char* what;
        int zint;
        std::string data;
        int type;
        int before;  // the narrowest quiet zones, in modules
        int after;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"EAN-13", kZintEan, "590123412345", 7, 11, 7, "5901234123457"},
        {"EAN-8", kZintEan, "5901234", 10, 7, 7, "59012344"},
        {"UPC-A", kZintUpcA, "12345678901", 1, 9, 9, "123456789012"},
        {"UPC-E", kZintUpcE, "0654321", 4, 9, 7, "06543217"},
    };
    constexpr int kSpaceModules = 4;  // the widest space inside a symbol
    TempFolder folder;
    for (const Case& c : cases) {
        const std::vector<bool> modules = ZintModules(folder, c.zint, c.data);
        ASSERT_FALSE(modules.empty()) << c.what;
        for (int module = 2; module <= 4; ++module) {
            for (int gain = -1; gain <= 1; ++gain) {
                const PrintedBarcode framed =
                    FramedPrint(modules, module, gain, c.before * module, c.after * module);
                for (int orientation = 0; orientation < 4; ++orientation) {
                    EXPECT_EQ(ReadPrinted(TurnPrint(framed, orientation), c.type, orientation, {c.type}),
                              c.text)
                        << c.what << ", module " << module << ", gain " << gain << ", orientation "
                        << orientation;
                }
            }
            const PrintedBarcode tightBefore =
                FramedPrint(modules, module, 0, kSpaceModules * module, c.after * module);
            const PrintedBarcode tightAfter =
                FramedPrint(modules, module, 0, c.before * module, kSpaceModules * module);
            EXPECT_EQ(ReadPrinted(tightBefore, c.type, 0, {c.type}), "") << c.what << ", module " << module;
            EXPECT_EQ(ReadPrinted(tightAfter, c.type, 0, {c.type}), "") << c.what << ", module " << module;
        }
    }
}

namespace {

// What ZXingReader reads from the print (saved as an 8-bit PGM file, which it takes), restricted to
// `format`; empty when it reads nothing.
std::string ZxingText(const TempFolder& folder, const PrintedBarcode& print, const std::string& format) {
    const auto image = folder.Path("print.pgm");
    {
        std::ofstream out(image, std::ios::binary);
        out << "P5\n" << print.width << ' ' << print.height << "\n255\n";
        const std::size_t rowBytes = static_cast<std::size_t>(CAcfDataImage::RowBytesOf(print.width));
        for (int y = 0; y < print.height; ++y) {
            for (int x = 0; x < print.width; ++x) {
                const BYTE bits =
                    print.bits[static_cast<std::size_t>(y) * rowBytes + static_cast<std::size_t>(x / 8)];
                out.put(((bits >> (7 - x % 8)) & 1) != 0 ? '\0' : '\xff');
            }
        }
    }
    const auto output = folder.Path("zxing.txt");
    if (RunProgram({"ZXingReader", "-bytes", "-format", format, image.string()}, output) != 0) {
        return {};
    }
    std::ifstream in(output, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The peers of these prints: zbarimg with the UPC symbologies on, which reads number system 0 only for
// UPC-E, and ZXingReader for the other UPC-E symbols.
PeerReader ZbarUpc() {
    return Zbar({"-Supca.enable", "-Supce.enable"});
}

PeerReader ZxingUpcE() {
    return [](const TempFolder& folder, const PrintedBarcode& print) {
        return ZxingText(folder, print, "UPC-E");
    };
}

}  // namespace

TEST(CAcfEAN13Reco, ReadsZintSymbols) {
    ReadZintSymbols({1, 7},
                    {
                        {kZintEan, "590123412345", 7, "5901234123457", ZbarUpc(), "5901234123457"},
                        {kZintEan, "590123412345", 0, "5901234123457", nullptr, ""},
                        {kZintEan, "400638133393", 7, "4006381333931", ZbarUpc(), "4006381333931"},
                        // A leading 0 is UPC-A's number, which its recogniser, tried first, reads.
                        {kZintEan, "012345678901", 0, "123456789012", nullptr, ""},
                        {kZintEan, "012345678901", 7, "0123456789012", nullptr, ""},
                        // The add-on lies beyond a quiet gap after the main symbol, which is read
                        // without it.
                        {kZintEan, "590123412345+12", 7, "5901234123457", ZbarUpc(), "5901234123457"},
                    },
                    PeerReads::kCleanPrints);
}

TEST(CAcfEAN8Reco, ReadsZintSymbols) {
    ReadZintSymbols({10},
                    {
                        {kZintEan, "5901234", 10, "59012344", ZbarUpc(), "59012344"},
                        {kZintEan, "9638507", 0, "96385074", ZbarUpc(), "96385074"},
                    },
                    PeerReads::kCleanPrints);
}

TEST(CAcfUPCAReco, ReadsZintSymbols) {
    ReadZintSymbols({1},
                    {
                        {kZintUpcA, "12345678901", 1, "123456789012", ZbarUpc(), "123456789012"},
                        {kZintUpcA, "03600029145", 0, "036000291452", ZbarUpc(), "036000291452"},
                    },
                    PeerReads::kCleanPrints);
}

TEST(CAcfUPCEReco, ReadsZintSymbols) {
    ReadZintSymbols({4},
                    {
                        {kZintUpcE, "0654321", 4, "06543217", ZbarUpc(), "06543217"},
                        {kZintUpcE, "0123419", 0, "01234190", ZbarUpc(), "01234190"},
                        {kZintUpcE, "1234567", 4, "12345670", ZxingUpcE(), "12345670"},
                    },
                    PeerReads::kCleanPrints);
}

// Read top to bottom on a scan turned by a degree, with ink gain, the first bars step and run together
// into a component too stubby to be a bar, so the bar area begins inside the symbol; lines along the whole
// field length still read it.
TEST(CAcfEanUpcReco, ReadsSkewedPrintsWhoseBarAreaIsCutShort) {
    struct Case {
        int module;
        double skew;
        int printGain;  // pixels of ink at each bar's trailing edge
        bool scanGain;  // ink spread by the scan to every neighbour
    };
    const std::vector<Case> cases = {{2, 1, 1, false}, {2, -1, 1, false}, {3, 1, 0, true}, {3, -1, 0, true}};
    TempFolder folder;
    const std::vector<bool> modules = ZintModules(folder, kZintUpcA, "72527273070");
    ASSERT_FALSE(modules.empty());
    for (const Case& c : cases) {
        const PrintedBarcode print =
            PrintBarcode(modules, c.module, c.printGain, CAcfBarcodeImage::kTopToBottom);
        ScanTransform t;
        t.skewDegrees = c.skew;
        t.ink = c.scanGain ? InkChange::kGain : InkChange::kNone;
        t.outputWidth = print.width + 4;
        t.outputHeight = print.height + 4;
        CAcfBarcodeImage image =
            FieldImage(ScannedPrint(print, t), CAcfUPCAReco::kType, CAcfBarcodeImage::kTopToBottom);
        CAcfRecognizerSet set;
        ASSERT_TRUE(set.AddBarcodeRecognizer(CAcfUPCAReco::kType));
        EXPECT_EQ(std::string(set.Recognize(&image).View()), "725272730706")
            << "module " << c.module << ", skew " << c.skew << ", print gain " << c.printGain
            << ", scan gain " << c.scanGain;
    }
}
