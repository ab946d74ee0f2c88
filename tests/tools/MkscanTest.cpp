
/*
 * Checks the scan transform by direct calls and then mkscan as a program. The direct tests compare
 * TransformScan with a slow model, with hand-drawn images or with computed positions. The program
 * tests write a blank form and its field list, fill fields from a JSON object and compare the scan
 * with the unfilled form, so the difference is the ink that filling added. The barcode is also
 * read back by zbarimg.
 */
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/PbmImage.h"
#include "tools/RunProgram.h"
#include "tools/ScanTransform.h"

namespace fs = std::filesystem;

namespace {

// A page on which every pixel's neighbourhood differs, so a pixel taken from the wrong place shows.
PbmImage PatternPage(LONG width, LONG height) {
    PbmImage page = MakeBlankPbm(width, height);
    for (LONG y = 0; y < height; ++y) {
        for (LONG x = 0; x < width; ++x) {
            // Two of the five remainders are ink. The product term makes the step from one row to
            // the next depend on the column: (0, 0) gives 0 and (1, 1) gives 21 % 5 = 1, both ink,
            // while (1, 0) gives 2 and (0, 1) gives 3, both paper.
            SetInk(page, x, y, (x * 7 + y * 13 + x * y) % 5 < 2);
        }
    }
    return page;
}

// The scan as its mapping defines it, one pixel at a time: each scan pixel's centre goes back through the
// scale and the turn to the page pixel under it.
PbmImage ModelScan(const PbmImage& page, const ScanTransform& t) {
    // An output size of zero means that the scale decides: a page 53 wide at 2/3 gives 35.33,
    // rounded to 35.
    const LONG width = t.outputWidth != 0 ? t.outputWidth : std::lround(page.width * t.scaleX);
    const LONG height = t.outputHeight != 0 ? t.outputHeight : std::lround(page.height * t.scaleY);
    // The half turn is 180 degrees more skew, so one rotation serves both.
    const double turn = (t.skewDegrees + (t.rotate180 ? 180.0 : 0.0)) * std::numbers::pi / 180.0;
    PbmImage scan = MakeBlankPbm(width, height);
    for (LONG y = 0; y < height; ++y) {
        for (LONG x = 0; x < width; ++x) {
            // Offsets are taken from the scan's centre after the shift, with 0.5 for the middle of
            // the pixel. Without any change and 53 columns, x = 0 gives u = 0.5 - 26.5 = -26, and
            // the page position 26.5 - 26 = 0.5 lies in column 0 again.
            const double u = (x + 0.5 - (width / 2.0 + t.shiftX)) / t.scaleX;
            const double v = (y + 0.5 - (height / 2.0 + t.shiftY)) / t.scaleY;
            // This is the inverse of the clockwise turn, hence the plus on the first sine and the
            // minus on the second.
            const double pageX = page.width / 2.0 + std::cos(turn) * u + std::sin(turn) * v;
            const double pageY = page.height / 2.0 - std::sin(turn) * u + std::cos(turn) * v;
            // A plain cast would round -0.3 up to column 0 and smear the page's edge; floor gives
            // -1, which is off the page. IsInk is therefore asked about places outside the page
            // too.
            SetInk(scan, x, y,
                   IsInk(page, static_cast<LONG>(std::floor(pageX)), static_cast<LONG>(std::floor(pageY))));
        }
    }
    return scan;
}

// Right and bottom are exclusive, as in FillRect.
LONG CountInk(const PbmImage& image, const RECT& area) {
    LONG count = 0;
    for (LONG y = area.top; y < area.bottom; ++y) {
        for (LONG x = area.left; x < area.right; ++x) {
            count += IsInk(image, x, y) ? 1 : 0;
        }
    }
    return count;
}

struct TransformCase {
    const char* name;
    ScanTransform transform;
};

ScanTransform Shifted(double x, double y) {
    ScanTransform t;
    t.shiftX = x;
    t.shiftY = y;
    return t;
}

// Width and height left at 0 let the scale set the scan's size.
ScanTransform Scaled(double x, double y, LONG width = 0, LONG height = 0) {
    ScanTransform t;
    t.scaleX = x;
    t.scaleY = y;
    t.outputWidth = width;
    t.outputHeight = height;
    return t;
}

ScanTransform Skewed(double degrees, bool halfTurn = false) {
    ScanTransform t;
    t.skewDegrees = degrees;
    t.rotate180 = halfTurn;
    return t;
}

// The two scales differ so that scaling and turning in the wrong order would give another picture.
ScanTransform Everything() {
    ScanTransform t = Skewed(-2.0, true);
    t.scaleX = 0.9;
    t.scaleY = 1.1;
    t.shiftX = -3.25;
    t.shiftY = 4.0;
    return t;
}

}  // namespace

TEST(ScanTransformTest, MatchesThePixelByPixelMapping) {
    // The given size of 40 x 50 differs from the 66 x 30 that the scale alone would yield, so the
    // width is cropped and the height is padded with paper.
    const TransformCase cases[] = {
        {"identity", {}},
        {"whole-pixel shift", Shifted(3, -2)},
        {"shift by whole bytes", Shifted(-16, 8)},
        {"half-pixel shift", Shifted(2.5, 0.5)},
        {"half turn", Skewed(0, true)},
        {"300 to 200 dpi", Scaled(2.0 / 3.0, 2.0 / 3.0)},
        {"stretched into a given size", Scaled(1.25, 0.8, 40, 50)},
        {"skew", Skewed(3)},
        {"skew, scale, shift and half turn", Everything()},
    };
    // 53 columns fill six bytes and five bits, so the last byte of each row is only partly used.
    const PbmImage page = PatternPage(53, 37);
    for (const TransformCase& c : cases) {
        const PbmImage scan = TransformScan(page, c.transform);
        const PbmImage model = ModelScan(page, c.transform);
        EXPECT_EQ(scan.width, model.width) << c.name;
        EXPECT_EQ(scan.height, model.height) << c.name;
        // Whole bytes are compared, so the spare bits at the end of a row have to agree as well.
        EXPECT_EQ(scan.rows, model.rows) << c.name;
    }
}

TEST(ScanTransformTest, HalfTurnTwiceRestoresThePage) {
    const PbmImage page = PatternPage(61, 29);
    const PbmImage once = TransformScan(page, Skewed(0, true));
    // Without this, a transform that did nothing would pass the next check.
    EXPECT_NE(once.rows, page.rows);
    EXPECT_EQ(TransformScan(once, Skewed(0, true)).rows, page.rows);
}

TEST(ScanTransformTest, ScanSizeFollowsTheScale) {
    const PbmImage a4 = MakeBlankPbm(2480, 3508);
    const PbmImage at200 = TransformScan(a4, Scaled(2.0 / 3.0, 2.0 / 3.0));
    EXPECT_EQ(at200.width, 1653);
    EXPECT_EQ(at200.height, 2339);
    // 2480 * 2 / 3 rounds to 1653 and 3508 * 2 / 3 to 2339; 1653 pixels need 207 bytes a row.
    EXPECT_EQ(at200.rows.size(), static_cast<std::size_t>(207 * 2339));
    // A zero scale leaves no columns at all.
    EXPECT_EQ(TransformScan(a4, Scaled(0.0, 1.0)).width, 0);
}

TEST(ScanTransformTest, SkewTurnsAPointAboutThePageCentre) {
    PbmImage page = MakeBlankPbm(301, 201);
    FillRect(page, RECT{239, 39, 242, 42});  // three by three about pixel (240, 40)
    for (const double degrees : {4.0, -2.5, 30.0}) {
        const ScanTransform t = Skewed(degrees);
        const PbmImage scan = TransformScan(page, t);
        // The centre of the ink is the mean of its pixel centres, which shows where the small
        // square went although its edges become ragged.
        double sumX = 0;
        double sumY = 0;
        LONG count = 0;
        for (LONG y = 0; y < scan.height; ++y) {
            for (LONG x = 0; x < scan.width; ++x) {
                if (IsInk(scan, x, y)) {
                    sumX += x + 0.5;
                    sumY += y + 0.5;
                    ++count;
                }
            }
        }
        // The means below divide by this count.
        ASSERT_GT(count, 0) << degrees;
        // Clockwise on the screen, with rows running downward.
        const double radians = degrees * std::numbers::pi / 180.0;
        // The pixel's centre, less the page's centre at (301 / 2, 201 / 2): 90 to the right and 60
        // up. At 30 degrees it goes to about (258.4, 93.5).
        const double u = 240.5 - 150.5;
        const double v = 40.5 - 100.5;
        const double expectedX = 150.5 + u * std::cos(radians) - v * std::sin(radians);
        const double expectedY = 100.5 + u * std::sin(radians) + v * std::cos(radians);
        // Ink falls on whole pixels, so its mean may be off by a fraction; MapPagePoint works in
        // doubles and must agree almost exactly. It takes the pixel's indices and answers where
        // its centre lands.
        EXPECT_NEAR(sumX / count, expectedX, 1.0) << degrees;
        EXPECT_NEAR(sumY / count, expectedY, 1.0) << degrees;
        double mappedX = 0;
        double mappedY = 0;
        MapPagePoint(page, t, 240, 40, mappedX, mappedY);
        EXPECT_NEAR(mappedX, expectedX, 1e-9) << degrees;
        EXPECT_NEAR(mappedY, expectedY, 1e-9) << degrees;
    }
}

TEST(ScanTransformTest, NoiseDependsOnlyOnTheSeed) {
    const PbmImage page = MakeBlankPbm(200, 200);
    ScanTransform t;
    t.noiseDensity = 0.05;
    t.noiseSeed = 7;
    const PbmImage first = TransformScan(page, t);
    // The same seed must give the same bytes, and another seed, at the end, different ones.
    EXPECT_EQ(TransformScan(page, t).rows, first.rows);
    // Half of the chosen pixels turn to ink on blank paper: about 1000 of the 40000.
    const LONG specks = CountInk(first, RECT{0, 0, 200, 200});
    // The band is generous: independent draws with a chance of 0.025 for each pixel would spread
    // by only about 31.
    EXPECT_GT(specks, 800);
    EXPECT_LT(specks, 1200);
    t.noiseSeed = 8;
    EXPECT_NE(TransformScan(page, t).rows, first.rows);
}

TEST(ScanTransformTest, InkGainsOrLosesOnePixel) {
    PbmImage page = MakeBlankPbm(21, 20);
    FillRect(page, RECT{5, 5, 10, 10});
    FillRect(page, RECT{17, 0, 21, 4});  // in the corner: beyond the edges lies paper
    // Gain adds one pixel on every side, diagonals included, so 5 to 10 becomes 4 to 11, cut off
    // at the image's edge. Loss takes one away on every side, and the corner block also shrinks
    // along the edges it touches: 17 to 21 becomes 18 to 20.
    struct {
        InkChange change;
        std::vector<RECT> expected;
    } cases[] = {
        {InkChange::kGain, {{4, 4, 11, 11}, {16, 0, 21, 5}}},
        {InkChange::kLoss, {{6, 6, 9, 9}, {18, 1, 20, 3}}},
    };
    for (const auto& c : cases) {
        ScanTransform t;
        t.ink = c.change;
        PbmImage expected = MakeBlankPbm(21, 20);
        for (const RECT& rect : c.expected) {
            FillRect(expected, rect);
        }
        EXPECT_EQ(TransformScan(page, t).rows, expected.rows) << static_cast<int>(c.change);
    }
}

namespace {

// A blank 600 x 400 form in a frame: a check box, a printed line for a linear mark, room for a barcode,
// a data field, a field whose barcode type only takes digits and one that overhangs the form.
constexpr RECT kBox{50, 50, 80, 80};
// The same rectangle as field 4 in kFields; the two must be changed together, as must the box and
// the barcode with fields 2 and 3.
constexpr RECT kLinear{110, 100, 530, 140};
constexpr LONG kLineRow = 120;
constexpr LONG kLineLeft = 120;
// The last inked column, inclusive, unlike the right side of a RECT; drawing the line therefore
// adds 1.
constexpr LONG kLineRight = 519;
constexpr RECT kBarcode{60, 200, 540, 300};

// Field 7 ends at (620, 420), beyond the 600 x 400 form, and is there to be refused when filled.
// The fills of fields 1 and 6 are refused too.
constexpr const char* kFields = R"({"name": "Vorlatix3.6:Scan", "fields": [
    {"id": 2, "rect": [50, 50, 80, 80], "kind": "checkbox"},
    {"id": 4, "rect": [110, 100, 530, 140], "kind": "linear"},
    {"id": 3, "rect": [60, 200, 540, 300], "kind": "barcode", "barcodeType": 15, "orientation": 0},
    {"id": 1, "rect": [100, 320, 300, 360], "kind": "data"},
    {"id": 6, "rect": [320, 320, 560, 370], "kind": "barcode", "barcodeType": 1, "orientation": 0},
    {"id": 7, "rect": [580, 380, 620, 420], "kind": "checkbox"}]})";

class MkscanTest : public ::testing::Test {
  protected:
    // gtest calls this before each test and skips the test's body if the ASSERT fails. A test that
    // needs another form or field list overwrites these files before running mkscan.
    void SetUp() override {
        form_ = MakeBlankPbm(600, 400);
        FillRect(form_, RECT{20, 20, 580, 22});
        FillRect(form_, RECT{20, 378, 580, 380});
        FillRect(form_, RECT{20, 20, 22, 380});
        FillRect(form_, RECT{578, 20, 580, 380});
        // The check box's outline, one pixel thick along the inside of its field.
        FillRect(form_, RECT{kBox.left, kBox.top, kBox.right, kBox.top + 1});
        FillRect(form_, RECT{kBox.left, kBox.bottom - 1, kBox.right, kBox.bottom});
        FillRect(form_, RECT{kBox.left, kBox.top, kBox.left + 1, kBox.bottom});
        FillRect(form_, RECT{kBox.right - 1, kBox.top, kBox.right, kBox.bottom});
        FillRect(form_, RECT{kLineLeft, kLineRow, kLineRight + 1, kLineRow + 1});
        ASSERT_TRUE(WritePbm(Path("form.pbm"), form_));
        WriteText("fields.json", kFields);
    }
    std::string Path(const char* name) const { return folder_.Path(name).string(); }

    void WriteText(const char* name, const std::string& text) const { std::ofstream(Path(name)) << text; }

    std::string ReadText(const char* name) const {
        std::ifstream file(Path(name));
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // Runs mkscan on the form with the given fill and extra options, into scan.pbm.
    int RunMkscan(const std::string& fill, const std::vector<std::string>& options = {}) const {
        // The form and the fields are read from disk on each run, so what a test last wrote there
        // is what counts.
        WriteText("fill.json", fill);
        std::vector<std::string> arguments{VORLATIX_MKSCAN,   "--image",           Path("form.pbm"),
                                           "--fields",        Path("fields.json"), "--fill",
                                           Path("fill.json"), "--output",          Path("scan.pbm")};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return RunProgram(arguments, Path("mkscan.out"), Path("mkscan.err"));
    }

    // On a failed read the error is recorded and a default image returned.
    PbmImage ReadScan() const {
        std::string error;
        std::optional<PbmImage> scan = ReadPbm(Path("scan.pbm"), error);
        EXPECT_TRUE(scan.has_value()) << error;
        return scan.value_or(PbmImage{});
    }

    TempFolder folder_{"mkscan-test"};
    // What form.pbm holds, kept for comparison; a test that changes one has to change the other.
    PbmImage form_;
};

bool Inside(const RECT& rect, LONG x, LONG y) {
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

}  // namespace

TEST_F(MkscanTest, FillsBoxesLinesAndBarcodesInsideTheirFields) {
    ASSERT_EQ(RunMkscan(R"({"2": true, "4": 0.25, "3": "ABC-123"})"), 0) << ReadText("mkscan.err");
    const PbmImage scan = ReadScan();
    ASSERT_EQ(scan.width, form_.width);
    ASSERT_EQ(scan.height, form_.height);

    LONG boxInk = 0;
    // Added ink in the linear field, counted by column, so that an upright stroke stands out as
    // the highest count.
    std::vector<LONG> strokeColumns(static_cast<std::size_t>(scan.width), 0);
    for (LONG y = 0; y < scan.height; ++y) {
        for (LONG x = 0; x < scan.width; ++x) {
            if (IsInk(scan, x, y) == IsInk(form_, x, y)) {
                continue;
            }
            // Filling may only add ink, so a pixel that differs from the form has to be ink in the
            // scan.
            ASSERT_TRUE(IsInk(scan, x, y)) << "filling removed ink at " << x << ", " << y;
            ASSERT_TRUE(Inside(kBox, x, y) || Inside(kLinear, x, y) || Inside(kBarcode, x, y))
                << "ink outside the fields at " << x << ", " << y;
            boxInk += Inside(kBox, x, y) ? 1 : 0;
            strokeColumns[static_cast<std::size_t>(x)] += Inside(kLinear, x, y) ? 1 : 0;
        }
    }
    EXPECT_GT(boxInk, 60);
    // The mark sits a quarter of the way along the printed line and crosses it.
    const auto stroke = std::max_element(strokeColumns.begin(), strokeColumns.end()) - strokeColumns.begin();
    // 120 + 0.25 * 399 = 219.75, so columns 218 to 221 pass.
    EXPECT_NEAR(static_cast<double>(stroke), kLineLeft + 0.25 * (kLineRight - kLineLeft), 2.0);
    EXPECT_TRUE(IsInk(scan, static_cast<LONG>(stroke), kLineRow - 5));
    EXPECT_TRUE(IsInk(scan, static_cast<LONG>(stroke), kLineRow + 5));

    ASSERT_EQ(RunProgram({"zbarimg", "-q", Path("scan.pbm")}, Path("zbar.out"), Path("zbar.err")), 0)
        << ReadText("zbar.err");
    // The comparison takes in the whole output, so exactly one symbol may be found in the scan.
    EXPECT_EQ(ReadText("zbar.out"), "CODE-128:ABC-123\n");
}

TEST_F(MkscanTest, TurnsBarcodeBarsWithTheFieldOrientation) {
    WriteText("fields.json", R"({"fields": [
        {"id": 10, "rect": [10, 10, 210, 210], "kind": "barcode", "barcodeType": 15, "orientation": 0},
        {"id": 11, "rect": [220, 10, 420, 210], "kind": "barcode", "barcodeType": 15, "orientation": 1},
        {"id": 12, "rect": [10, 220, 210, 420], "kind": "barcode", "barcodeType": 15, "orientation": 2},
        {"id": 13, "rect": [220, 220, 420, 420], "kind": "barcode", "barcodeType": 15, "orientation": 3}]})");
    // The lower fields reach row 420, so the fixture's form of 400 rows would be too small.
    form_ = MakeBlankPbm(430, 430);
    ASSERT_TRUE(WritePbm(Path("form.pbm"), form_));
    ASSERT_EQ(RunMkscan(R"({"10": "AB12", "11": "AB12", "12": "AB12", "13": "AB12"})"), 0)
        << ReadText("mkscan.err");
    const PbmImage scan = ReadScan();
    // Orientation k is the upright symbol turned k quarter turns anticlockwise, so that it reads left to
    // right, bottom to top, right to left and top to bottom.
    struct {
        LONG left;
        LONG top;
        int quarters;
    } turned[] = {{220, 10, 1}, {10, 220, 2}, {220, 220, 3}};
    // The upright symbol is the pattern for the other three; were it blank, blank squares would
    // match it.
    ASSERT_GT(CountInk(scan, RECT{10, 10, 210, 210}), 1000);
    for (const auto& t : turned) {
        for (LONG y = 0; y < 200; ++y) {
            for (LONG x = 0; x < 200; ++x) {
                LONG uprightX = x;
                LONG uprightY = y;
                // For one quarter turn, the bottom left pixel (0, 199) goes back to (199 - 199, 0)
                // = (0, 0), the upright symbol's top left. Two and three turns repeat the step.
                for (int q = 0; q < t.quarters; ++q) {
                    // Undoing one anticlockwise quarter turn of a 200 x 200 square.
                    const LONG previousX = 199 - uprightY;
                    // The old uprightX is needed here, so it is overwritten only afterwards.
                    uprightY = uprightX;
                    uprightX = previousX;
                }
                // The upright field starts at (10, 10).
                ASSERT_EQ(IsInk(scan, t.left + x, t.top + y), IsInk(scan, 10 + uprightX, 10 + uprightY))
                    << "orientation " << t.quarters << " at " << x << ", " << y;
            }
        }
    }
}

TEST_F(MkscanTest, AppliesTheScanOptionsAfterFilling) {
    const std::vector<std::string> options{"--scale-x", "0.5", "--scale-y", "0.5", "--rotate180"};
    // The unfilled form goes through the same options, so the difference between the two scans is
    // the tick alone.
    ASSERT_EQ(RunMkscan("{}", options), 0) << ReadText("mkscan.err");
    const PbmImage blank = ReadScan();
    ASSERT_EQ(RunMkscan(R"({"2": "tick"})", options), 0) << ReadText("mkscan.err");
    const PbmImage ticked = ReadScan();
    // Halved, the box spans 25 to 40 both ways. The half turn takes x to 300 - x and y to 200 - y,
    // which gives 260 to 275 and 160 to 175.
    ASSERT_EQ(ticked.width, 300);
    ASSERT_EQ(ticked.height, 200);
    // The box (50, 50)-(80, 80) lands, halved and turned, at (260, 160)-(275, 175).
    const RECT box{260, 160, 275, 175};
    LONG added = 0;
    for (LONG y = 0; y < ticked.height; ++y) {
        for (LONG x = 0; x < ticked.width; ++x) {
            if (IsInk(ticked, x, y) != IsInk(blank, x, y)) {
                EXPECT_TRUE(Inside(box, x, y)) << x << ", " << y;
                ++added;
            }
        }
    }
    // Two equal scans would pass the loop, so some ink must have been added.
    EXPECT_GT(added, 10);
}

TEST_F(MkscanTest, RefusesFillsThatDoNotFitTheFields) {
    // Each fill has one fault: an id that is absent or no number, a value of the wrong type for
    // its field, a mark at 1.5 of the line, a kind that takes no fill, letters in a digits-only
    // barcode, a field over the edge, or an array in place of an object.
    struct {
        const char* fill;
        const char* message;
    } cases[] = {
        {R"({"9": true})", "no field has the id \"9\""},
        {R"({"two": true})", "no field has the id \"two\""},
        {R"({"2": 0.5})", "field 2 is a check box"},
        {R"({"4": true})", "field 4 is a linear mark"},
        {R"({"4": 1.5})", "field 4 is a linear mark"},
        {R"({"3": 12})", "field 3 is a barcode"},
        {R"({"1": "Smith"})", "field 1 is of kind 1"},
        {R"({"6": "ABC"})", "zint cannot make the barcode \"ABC\" of field 6"},
        {R"({"7": true})", "field 7 reaches outside the form image"},
        {R"(["2"])", "not a JSON object"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunMkscan(c.fill), 1) << c.fill;
        EXPECT_NE(ReadText("mkscan.err").find(c.message), std::string::npos) << ReadText("mkscan.err");
        EXPECT_FALSE(fs::exists(Path("scan.pbm"))) << c.fill;
    }
    // An empty fill is accepted in the scan options test, so only the option's value can cause
    // this refusal.
    EXPECT_EQ(RunMkscan("{}", {"--skew", "steep"}), 1);
    EXPECT_NE(ReadText("mkscan.err").find("--skew takes a number"), std::string::npos);
}
