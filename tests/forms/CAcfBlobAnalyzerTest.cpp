/*
 * Builds one-bit pictures, runs the blob analyzer over them and compares its records with values
 * worked out independently. Small pictures carry hand-written results, while the generated, noisy,
 * printed and scanned ones are checked against a flood fill that derives labels, boxes and ink
 * from the pixels alone. Pictures travel as a Bitmap, and results come back from the analyzer's
 * map as a list of Component values in map order. The remaining tests pin class limits, list
 * upkeep, filters, refused input and reuse. Filters change the analyzer they run on, so whatever a
 * test needs from before a filter must be read first.
 */
#include "forms/CAcfBlobAnalyzer.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/forms/ZintBarcode.h"
#include "tools/FormDrawing.h"
#include "tools/PbmImage.h"
#include "tools/RefDescription.h"
#include "tools/RunProgram.h"
#include "tools/ScanTransform.h"

namespace {

// A one-bit image with rows aligned to 32 bits, as the forms hand them over; a set bit is ink.
struct Bitmap {
    // Rounds the row up to whole 32-bit words: a width of 33 gives (33 + 31) / 32 * 4 = 8 bytes.
    // The buffer starts as zeros, which is all paper.
    Bitmap(int w, int h) : width(w), height(h), stride((w + 31) / 32 * 4), bits(std::size_t(stride) * h, 0) {}

    // Takes the width from the first row, so no later row may be shorter. '#' is ink and other
    // characters are paper.
    static Bitmap FromPicture(const std::vector<std::string>& rows) {
        Bitmap image(static_cast<int>(rows.empty() ? 0 : rows[0].size()), static_cast<int>(rows.size()));
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                if (rows[y][x] == '#') {
                    image.Set(x, y);
                }
            }
        }
        return image;
    }

    // The leftmost pixel is the highest bit of its byte: x = 10 reads byte 1 shifted right by 5.
    // There is no range check, and an x between the width and the end of the stride reads padding.
    bool Get(int x, int y) const { return (bits[std::size_t(y) * stride + x / 8] >> (7 - x % 8)) & 1; }
    // ORs the bit in, so ink can be added but never taken away, and shapes may be drawn over each
    // other.
    void Set(int x, int y) { bits[std::size_t(y) * stride + x / 8] |= BYTE(0x80u >> (x % 8)); }
    // Does not clip: the box must lie inside the image. A width or height of zero or less draws
    // nothing.
    void Fill(int left, int top, int w, int h) {
        for (int y = top; y < top + h; ++y) {
            for (int x = left; x < left + w; ++x) {
                Set(x, y);
            }
        }
    }

    // The 1 bit per pixel and the 32-bit alignment describe the layout the constructor makes. If
    // the stride rule changes, these two must change with it.
    BOOL AnalyzeWith(CAcfBlobAnalyzer& analyzer, int mode = 0) const {
        return analyzer.Analyze(bits.data(), 1, 32, width, height, mode);
    }

    int width;
    int height;
    int stride;
    // Holds stride * height bytes including the padding, which some tests ink on purpose.
    std::vector<BYTE> bits;
};

// What a component is expected to come out as: its surviving label, box, first run and ink.
struct Component {
    LONG label;
    // The box is inclusive: maxX and maxRow are the last column and row holding ink, so a single
    // pixel has equal minimum and maximum.
    LONG minX, minRow, maxX, maxRow;
    LONG firstRunX, firstRunRow;
    // Counts ink, not the area of the box: three pixels on a diagonal count 3 in a 3 x 3 box.
    LONG pixelCount;
    // Compares all the fields, so one EXPECT_EQ on two vectors covers label, box, first run and
    // ink together.
    bool operator==(const Component&) const = default;
};

// Googletest finds this operator by argument-dependent lookup and uses it to print a failed
// comparison in words instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Component& c) {
    return out << "label " << c.label << " box (" << c.minX << "," << c.minRow << ")-(" << c.maxX << ","
               << c.maxRow << ") first run (" << c.firstRunX << "," << c.firstRunRow << ") pixels "
               << c.pixelCount;
}

// Returns the records in the order the map yields them, without sorting. Comparing the result with
// a list sorted by label therefore also requires the map to be walked in ascending label order.
std::vector<Component> Survivors(const CAcfBlobAnalyzer& analyzer) {
    std::vector<Component> found;
    const CMapDWordToPtr& map = analyzer.GetBlobMap();
    for (POSITION position = map.GetStartPosition(); position != nullptr;) {
        DWORD key = 0;
        void* value = nullptr;
        // Moves the position on and sets it to null after the last entry, which ends the loop.
        map.GetNextAssoc(position, key, value);
        const auto& blob = *static_cast<const AcfBlob*>(value);
        // Each record must be filed under its own label and be its own root; a label that was
        // merged into another would fail here.
        EXPECT_EQ(key, DWORD(blob.label));
        EXPECT_EQ(blob.root, blob.label);
        EXPECT_EQ(blob.reserved, -10);
        found.push_back({blob.label, blob.minX, blob.minRow, blob.maxX, blob.maxRow, blob.firstRunX,
                         blob.firstRunRow, blob.pixelCount});
    }
    return found;
}

// The reference: components by breadth-first flood fill over the 8 neighbours. The label a component
// must survive under is computed from the labelling rule alone: a run gets a new label (1, 2, ... in scan
// order) exactly when no pixel of the row above, from one left of it to one right of it, is ink; the
// survivor is the largest such label in the component, and its first run is the run that made it.
std::vector<Component> FloodFill(const Bitmap& image) {
    const int w = image.width;
    const int h = image.height;
    // Holds -1 for paper and for ink not yet reached, otherwise the index of the pixel's component
    // in the result.
    std::vector<int> component(std::size_t(w) * h, -1);
    std::vector<Component> result;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!image.Get(x, y) || component[std::size_t(y) * w + x] >= 0) {
                continue;
            }
            const int id = static_cast<int>(result.size());
            // The box starts as this one pixel and grows below. Label and first run stay 0 until
            // the second pass, because they follow from runs and not from the fill.
            Component c{0, x, y, x, y, 0, 0, 0};
            // Entries are appended and read by index, never removed, so the vector serves as the
            // queue and the loop ends when no new neighbour turns up.
            std::vector<std::pair<int, int>> queue{{x, y}};
            // Marked when queued rather than when read, here and for the neighbours, so that no
            // pixel enters the queue twice and is counted twice.
            component[std::size_t(y) * w + x] = id;
            for (std::size_t next = 0; next < queue.size(); ++next) {
                // Copies the pair on purpose: emplace_back below may reallocate the vector, and a
                // reference into it would then dangle.
                const auto [px, py] = queue[next];
                c.minX = std::min(c.minX, px);
                c.maxX = std::max(c.maxX, px);
                c.minRow = std::min(c.minRow, py);
                c.maxRow = std::max(c.maxRow, py);
                ++c.pixelCount;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = px + dx;
                        const int ny = py + dy;
                        // The centre pixel also comes through these loops, but it is marked
                        // already and so is turned down like any visited pixel.
                        if (nx >= 0 && nx < w && ny >= 0 && ny < h && image.Get(nx, ny) &&
                            component[std::size_t(ny) * w + nx] < 0) {
                            component[std::size_t(ny) * w + nx] = id;
                            queue.emplace_back(nx, ny);
                        }
                    }
                }
            }
            result.push_back(c);
        }
    }
    // The second pass replays the labelling rule in scan order, and has to wait for the first
    // because it needs to know which component each run belongs to.
    LONG nextLabel = 1;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Goes on only at the first pixel of a run; paper and the rest of the run are skipped.
            if (!image.Get(x, y) || (x > 0 && image.Get(x - 1, y))) {
                continue;
            }
            int end = x;
            while (end + 1 < w && image.Get(end + 1, y)) {
                ++end;
            }
            bool touchesAbove = false;
            // Looks one pixel beyond each end because corners count as contact: a run over columns
            // 2 to 4 checks columns 1 to 5 above. In row 0 the y > 0 test stops the loop before it
            // reads row -1.
            for (int ax = std::max(0, x - 1); y > 0 && ax <= std::min(w - 1, end + 1); ++ax) {
                touchesAbove = touchesAbove || image.Get(ax, y - 1);
            }
            if (!touchesAbove) {
                // A component can come here several times. Labels only grow, so the last write
                // leaves the largest label together with the run that made it. Its topmost row has
                // no ink of its own above it, so each component gets at least one label.
                Component& c = result[std::size_t(component[std::size_t(y) * w + x])];
                c.label = nextLabel++;
                c.firstRunX = x;
                c.firstRunRow = y;
            }
        }
    }
    // No two components share a label, so the order is fully determined.
    std::sort(result.begin(), result.end(),
              [](const Component& a, const Component& b) { return a.label < b.label; });
    return result;
}

// The fixed seed makes a picture repeatable with the same standard library, so a failing case can
// be run again.
Bitmap Random(int w, int h, double density, unsigned seed) {
    Bitmap image(w, h);
    std::mt19937 random(seed);
    std::bernoulli_distribution ink(density);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (ink(random)) {
                image.Set(x, y);
            }
        }
    }
    return image;
}

// A square spiral of one-pixel strokes with one-pixel gaps, walking inwards.
Bitmap Spiral(int size) {
    // Each turn of the loop draws one ring two pixels further in and links it to the ring outside,
    // so the whole spiral is a single component with many separate runs in a row.
    Bitmap image(size, size);
    int left = 0, top = 0, right = size - 1, bottom = size - 1;
    while (left <= right && top <= bottom) {
        for (int x = left; x <= right; ++x)
            image.Set(x, top);
        for (int y = top; y <= bottom; ++y)
            image.Set(right, y);
        if (top + 2 <= bottom) {
            for (int x = left; x <= right; ++x)
                image.Set(x, bottom);
        }
        // Starts two rows below the top stroke: the gap at top + 1 keeps the ring open and the
        // spiral from closing on itself.
        for (int y = top + 2; y <= bottom && left + 2 <= right; ++y)
            image.Set(left, y);
        left += 2;
        top += 2;
        right -= 2;
        bottom -= 2;
        if (left <= right) {
            // Bridges the gap between the rings. After the first ring it inks (1, 2), which joins
            // the left stroke at (0, 2) to the new top stroke at (2, 2).
            image.Set(left - 1, top);
        }
    }
    return image;
}

// Teeth that only meet in the last row: every tooth makes a label, one bar joins them all.
Bitmap Comb(int teeth, int length, bool diagonalJoin) {
    // Teeth stand in the even columns with one column of paper between them, and the row below the
    // join stays blank.
    Bitmap image(teeth * 2 + 1, length + 2);
    for (int t = 0; t < teeth; ++t) {
        image.Fill(t * 2, 0, 1, length);
    }
    // The diagonal form inks the odd columns, so each join pixel touches two teeth by their lower
    // corners alone. With 40 teeth both forms make labels 1 to 40 in row 0, and 40 is the one that
    // survives.
    for (int x = diagonalJoin ? 1 : 0; x < image.width; x += diagonalJoin ? 2 : 1) {
        image.Set(x, length);
    }
    return image;
}

// Strokes going down to the right and down to the left, which meet only at their ends.
Bitmap Zigzag(int w, int h, int period) {
    Bitmap image(w, h);
    for (int x = 0; x < w; ++x) {
        // Folds x into a triangle wave: with period 7 the value climbs from 0 at column 0 to 7 at
        // column 7 and is back at 1 in column 13.
        const int phase = x % (2 * period);
        const int y = phase < period ? phase : 2 * period - phase;
        // Multiplies before dividing so that integer division does not flatten the slope: at
        // height 30 and period 7, step 3 lands on row 3 * 29 / 7 = 12, where 3 / 7 first would
        // give 0.
        image.Set(x, std::min(h - 1, y * (h - 1) / period));
    }
    return image;
}

// Climbs to the right, each tread meeting the next at one corner. A lower tread touches the one
// above only through the pixel just past its right end, so missing that look-ahead would split the
// stairs into separate components.
Bitmap Staircase(int steps, int tread) {
    Bitmap image(steps * tread + 1, steps + 1);
    for (int s = 0; s < steps; ++s) {
        image.Fill(s * tread, steps - s, tread, 1);
    }
    return image;
}

// All contact is by corners, so the board is one component under 8 neighbours and would be single
// pixels under 4. At a width of 131, row 0 makes 66 labels that row 1 then joins.
Bitmap Checkerboard(int w, int h) {
    Bitmap image(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = (y % 2); x < w; x += 2) {
            image.Set(x, y);
        }
    }
    return image;
}

// One family of strokes falls to the right from the top edge, the other falls to the left from the
// right edge. They cross in the right-hand part, which mixes both directions of corner contact
// with merging.
Bitmap Diagonals(int size) {
    Bitmap image(size, size);
    for (int i = 0; i < size; i += 3) {
        for (int j = 0; i + j < size; ++j) {
            image.Set(i + j, j);
            image.Set(size - 1 - j, i + j);
        }
    }
    return image;
}

// Copies pixel by pixel because the two formats have different row lengths. Bits past the width
// are not copied, so the padding comes out as paper.
Bitmap FromPbm(const PbmImage& pbm) {
    Bitmap image(pbm.width, pbm.height);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if ((pbm.rows[std::size_t(y) * pbm.RowLength() + x / 8] >> (7 - x % 8)) & 1) {
                image.Set(x, y);
            }
        }
    }
    return image;
}

// The counterpart of FromPbm. Rows are cleared first because pixels are ORed in.
PbmImage ToPbm(const Bitmap& image) {
    PbmImage pbm{image.width, image.height, {}};
    pbm.rows.assign(std::size_t(pbm.RowLength()) * pbm.height, 0);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (image.Get(x, y)) {
                pbm.rows[std::size_t(y) * pbm.RowLength() + x / 8] |= BYTE(0x80u >> (x % 8));
            }
        }
    }
    return pbm;
}

// The image as a scanner gives it back: turned, with salt and pepper.
Bitmap Scanned(const Bitmap& image, double skewDegrees, double noise, std::uint64_t seed) {
    // Fields not set here keep the defaults of ScanTransform.
    ScanTransform t;
    t.skewDegrees = skewDegrees;
    t.noiseDensity = noise;
    t.noiseSeed = seed;
    return FromPbm(TransformScan(ToPbm(image), t));
}

// Bars of random widths across most of the height, as a barcode field shows them.
Bitmap Bars(int w, int h, unsigned seed) {
    Bitmap image(w, h);
    std::mt19937 random(seed);
    // Leaves 3 columns of paper at each side, and the fill below leaves 4 rows at top and bottom,
    // so the height must exceed 8 for bars to show. Widths up to 6 get no bar at all.
    for (int x = 3; x < w - 3;) {
        // Bars are 1 to 6 pixels wide, cut off at the right margin, and gaps are 1 to 6, so two
        // bars never touch. Taking the remainder directly avoids the distributions, whose results
        // differ between standard libraries.
        const int bar = 1 + int(random() % 6);
        image.Fill(x, 4, std::min(bar, w - 3 - x), h - 8);
        x += bar + 1 + int(random() % 6);
    }
    return image;
}

// The same pixels with every bit past the width set, which must read as paper.
Bitmap WithInkedPadding(Bitmap image) {
    // Works on its own copy, so the caller's image stays as it was. A width of 61 gets columns 61
    // to 63 inked; a width of 128 fills its words and has no padding to ink.
    for (int y = 0; y < image.height; ++y) {
        for (int x = image.width; x < image.stride * 8; ++x) {
            image.bits[std::size_t(y) * image.stride + x / 8] |= BYTE(0x80u >> (x % 8));
        }
    }
    return image;
}

Bitmap ZintPrint(const TempFolder& folder, int symbology, const std::string& data, int module) {
    const std::vector<bool> modules = ZintModules(folder, symbology, data);
    // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns one.
    EXPECT_FALSE(modules.empty()) << data;
    const PrintedBarcode print = PrintBarcode(modules, module, 0, CAcfBarcodeImage::kLeftToRight);
    Bitmap image(print.width, print.height);
    // Takes over the printed rows unchanged, which requires them to have the same 32-bit aligned
    // stride and bit order as Bitmap.
    image.bits = print.bits;
    return image;
}

// The demo form drawn, reduced to a quarter and scanned a little turned and noisy.
Bitmap FormPage() {
    std::ifstream in(std::string(VORLATIX_DEMO_DIR) + "/form.json");
    const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    const std::optional<RefDescription> description = ParseRefDescription(json, error);
    EXPECT_TRUE(description.has_value()) << error;
    // The failure is already recorded, so a blank one-pixel image lets the other comparison
    // pictures still run.
    if (!description) {
        return Bitmap(1, 1);
    }
    // An A4 page at 300 dots per inch, before the reduction.
    const std::optional<PbmImage> form = DrawBlankForm(*description, 2480, 3508, error);
    EXPECT_TRUE(form.has_value()) << error;
    if (!form) {
        return Bitmap(1, 1);
    }
    ScanTransform t;
    t.scaleX = t.scaleY = 0.25;
    t.skewDegrees = 1.5;
    t.noiseDensity = 0.003;
    t.noiseSeed = 7;
    return FromPbm(TransformScan(*form, t));
}

struct ImageCase {
    // Goes into the trace of each comparison, so it has to tell the picture apart from the others.
    std::string name;
    Bitmap image;
};

// Images whose rows repeat, change in a few pixels or change entirely, in every width class.
std::vector<ImageCase> ComparisonImages() {
    std::vector<ImageCase> cases = {
        {"spiral", Spiral(61)},
        {"comb joined by a bar", Comb(40, 9, false)},
        {"comb joined at the corners", Comb(40, 9, true)},
        {"zigzag", Zigzag(200, 30, 7)},
        {"staircase", Staircase(30, 5)},
        {"checkerboard", Checkerboard(131, 40)},
        {"diagonals", Diagonals(97)},
        {"U", Bitmap::FromPicture({"#....#", "#....#", "#....#", "######"})},
        {"W", Bitmap::FromPicture({"#...#...#", ".#.#.#.#.", "..#...#.."})},
        {"empty", Bitmap(200, 30)},
        {"one pixel", Bitmap::FromPicture({"#"})},
    };
    for (const auto& [w, h] :
         std::vector<std::pair<int, int>>{{1, 40}, {8, 5}, {64, 3}, {100, 21}, {131, 17}}) {
        Bitmap ink(w, h);
        ink.Fill(0, 0, w, h);
        cases.push_back({"all ink " + std::to_string(w) + "x" + std::to_string(h), ink});
    }
    // Runs on through the rest of the function so that random pictures differ from each other. A
    // case inserted in the middle shifts the seeds, and so the pictures, of those after it.
    unsigned seed = 1;
    for (const double density : {0.05, 0.2, 0.4, 0.5, 0.6, 0.8}) {
        // Widths 63, 64 and 65 end a row just before, on and just past a 64-pixel boundary, where
        // code that reads whole words is most likely to slip.
        for (const auto& [w, h] : std::vector<std::pair<int, int>>{
                 {1, 50}, {7, 9}, {63, 20}, {64, 20}, {65, 33}, {127, 9}, {130, 70}, {300, 100}}) {
            cases.push_back({"random " + std::to_string(w) + "x" + std::to_string(h) + " density " +
                                 std::to_string(density),
                             Random(w, h, density, seed++)});
        }
    }
    for (const int w : {61, 128, 200, 493}) {
        const Bitmap bars = Bars(w, 60, seed++);
        cases.push_back({"bars " + std::to_string(w), bars});
        cases.push_back({"bars with inked padding " + std::to_string(w), WithInkedPadding(bars)});
        for (const double noise : {0.002, 0.01, 0.05}) {
            cases.push_back({"noisy bars " + std::to_string(w) + " " + std::to_string(noise),
                             Scanned(bars, 0.0, noise, seed++)});
        }
        // The seed is 0 because nothing random is added at a noise density of 0.
        cases.push_back({"turned bars " + std::to_string(w), Scanned(bars, 2.0, 0.0, 0)});
        cases.push_back({"turned noisy bars " + std::to_string(w), Scanned(bars, -3.0, 0.01, seed++)});
    }
    // Needed only while the two codes are printed: the bitmaps own their pixels afterwards.
    const TempFolder folder("blob-test");
    const Bitmap code39 = ZintPrint(folder, 8, "A1B2C3", 3);
    const Bitmap code128 = ZintPrint(folder, 20, "Vx-2026/a", 2);
    cases.push_back({"zint Code 39", code39});
    cases.push_back({"zint Code 128", code128});
    cases.push_back({"zint Code 39 noisy", Scanned(code39, 0.0, 0.01, seed++)});
    cases.push_back({"zint Code 128 turned and noisy", Scanned(code128, 2.0, 0.01, seed++)});
    cases.push_back({"form page", FormPage()});
    return cases;
}

TEST(CAcfBlobAnalyzerTest, SmallPicturesGiveTheirComponents) {
    struct Case {
        const char* name;
        std::vector<std::string> picture;
        std::vector<Component> expected;
    };
    // Expected values read label, minX, minRow, maxX, maxRow, first run x, first run row, ink. In
    // the U, row 0 makes label 1 at column 0 and label 2 at column 3; the bottom row joins them,
    // so label 2 survives with first run (3, 0), while the box and the 8 pixels cover both arms.
    const std::vector<Case> cases = {
        {"corner contact down-right", {"#..", ".#.", "..#"}, {{1, 0, 0, 2, 2, 0, 0, 3}}},
        {"corner contact down-left", {"..#", ".#.", "#.."}, {{1, 0, 0, 2, 2, 2, 0, 3}}},
        {"U keeps the larger label", {"#..#", "#..#", "####"}, {{2, 0, 0, 3, 2, 3, 0, 8}}},
        {"W merges three strokes", {"#.#.#", "#.#.#", ".#.#."}, {{3, 0, 0, 4, 2, 4, 0, 8}}},
        {"run touching two above", {"#...#", ".###."}, {{2, 0, 0, 4, 1, 4, 0, 5}}},
        {"separate strokes",
         {"##..#", "....#", "#...."},
         {{1, 0, 0, 1, 0, 0, 0, 2}, {2, 4, 0, 4, 1, 4, 0, 2}, {3, 0, 2, 0, 2, 0, 2, 1}}},
        {"no ink", {".....", "....."}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bitmap image = Bitmap::FromPicture(c.picture);
        CAcfBlobAnalyzer analyzer;
        ASSERT_TRUE(image.AnalyzeWith(analyzer));
        EXPECT_EQ(Survivors(analyzer), c.expected);
        EXPECT_EQ(analyzer.GetBlobCount(), LONG(c.expected.size()));
    }
}

TEST(CAcfBlobAnalyzerTest, EmptyImageHasNoComponentsAreasOrLists) {
    const Bitmap image(40, 7);
    CAcfBlobAnalyzer analyzer;
    // A page without ink is a valid image: the analysis succeeds, and the mean must come out as 0
    // although there is nothing to divide by.
    ASSERT_TRUE(image.AnalyzeWith(analyzer));
    EXPECT_EQ(analyzer.GetBlobCount(), 0);
    EXPECT_EQ(analyzer.GetTypicalArea(), 0);
    EXPECT_EQ(analyzer.GetMeanArea(), 0);
    EXPECT_EQ(analyzer.GetLineBlobs(), nullptr);
    EXPECT_EQ(analyzer.GetLargeBlobs(), nullptr);
    EXPECT_EQ(analyzer.GetCharBlobs(), nullptr);
    EXPECT_EQ(analyzer.GetNoiseBlobs(), nullptr);
    EXPECT_EQ(analyzer.GetLargest(), nullptr);
}

TEST(CAcfBlobAnalyzerTest, BitsPastTheWidthAreNotInk) {
    Bitmap image(5, 2);
    // In the first byte of each row 0x07 sets columns 5 to 7, just past the width of 5. The real
    // pixel at column 4 touches them, so reading any padding as ink would widen its box or raise
    // its count.
    std::fill(image.bits.begin(), image.bits.end(), BYTE(0x07));  // only padding bits set
    image.Set(4, 1);
    CAcfBlobAnalyzer analyzer;
    ASSERT_TRUE(image.AnalyzeWith(analyzer));
    EXPECT_EQ(Survivors(analyzer), (std::vector<Component>{{1, 4, 1, 4, 1, 4, 1, 1}}));
}

TEST(CAcfBlobAnalyzerTest, AgreesWithFloodFill) {
    for (const ImageCase& c : ComparisonImages()) {
        SCOPED_TRACE(c.name);
        CAcfBlobAnalyzer analyzer;
        ASSERT_TRUE(c.image.AnalyzeWith(analyzer));
        // The fill sees the same pixels through Get and shares no code with the analyzer, so a
        // mistake in one is not repeated in the other.
        const std::vector<Component> expected = FloodFill(c.image);
        EXPECT_EQ(analyzer.GetBlobCount(), LONG(expected.size()));
        EXPECT_EQ(Survivors(analyzer), expected);
    }
}

// Rows packed without padding end at the last byte of the buffer, so nothing may be read past a row.
TEST(CAcfBlobAnalyzerTest, ReadsRowsOfWholeBytesAsRowsOfWords) {
    unsigned seed = 100;
    for (const int w : {1, 5, 8, 9, 63, 64, 65, 71, 200}) {
        SCOPED_TRACE(w);
        const Bitmap image = Scanned(Bars(w, 30, seed), 0.0, 0.02, seed);
        ++seed;
        // Rounds up to whole bytes: 9 pixels take 2 bytes here but 4 in the aligned bitmap.
        const std::size_t rowBytes = std::size_t(w + 7) / 8;
        std::vector<BYTE> packed(rowBytes * std::size_t(image.height));
        for (int y = 0; y < image.height; ++y) {
            // Copies the used bytes and leaves the padding behind, so both buffers hold the same
            // pixels and differ only in stride.
            std::copy_n(image.bits.begin() + std::ptrdiff_t(y) * image.stride, rowBytes,
                        packed.begin() + std::ptrdiff_t(y * rowBytes));
        }
        CAcfBlobAnalyzer words;
        CAcfBlobAnalyzer bytes;
        ASSERT_TRUE(image.AnalyzeWith(words));
        ASSERT_TRUE(bytes.Analyze(packed.data(), 1, 8, w, image.height, 0));
        EXPECT_EQ(Survivors(bytes), Survivors(words));
        RECT fromBytes{};
        RECT fromWords{};
        EXPECT_EQ(
            CAcfBlobAnalyzer::ElongatedBounds(packed.data(), 1, 8, w, image.height, 4.0, fromBytes),
            CAcfBlobAnalyzer::ElongatedBounds(image.bits.data(), 1, 32, w, image.height, 4.0, fromWords));
        // RECT has no comparison of its own, so both are wrapped in CRect.
        EXPECT_EQ(CRect(fromBytes), CRect(fromWords));
    }
}

// The bar-area search labels without records; it must keep exactly what the full analysis keeps.
TEST(CAcfBlobAnalyzerTest, ElongatedBoundsAgreeWithTheFullAnalysis) {
    for (const ImageCase& c : ComparisonImages()) {
        // A box goes when its long side is shorter than factor times its short side, so 0.5 and
        // 1.0 drop nothing and the larger factors thin out the bars.
        for (const double factor : {0.5, 1.0, 2.5, 4.0, 10.0}) {
            SCOPED_TRACE(c.name + " factor " + std::to_string(factor));
            // A new analyzer for each factor, because KeepElongatedBounds removes records and
            // would leave too few for the next factor.
            CAcfBlobAnalyzer analyzer;
            ASSERT_TRUE(c.image.AnalyzeWith(analyzer));
            // Both rectangles start at -1, which no box contains, so a mismatch shows if one
            // routine writes its result and the other leaves it alone.
            RECT expected{-1, -1, -1, -1};
            analyzer.KeepElongatedBounds(factor, expected);
            RECT bounds{-1, -1, -1, -1};
            EXPECT_EQ(CAcfBlobAnalyzer::ElongatedBounds(c.image.bits.data(), 1, 32, c.image.width,
                                                        c.image.height, factor, bounds),
                      analyzer.GetBlobCount());
            EXPECT_EQ(CRect(bounds), CRect(expected));
        }
    }
}

TEST(CAcfBlobAnalyzerTest, CountsEveryComponentOfADenseA4Page) {
    Bitmap page(2480, 3508);
    for (int y = 0; y < page.height; y += 4) {
        for (int x = 0; x < page.width; x += 4) {
            page.Set(x, y);
        }
    }
    // Both page sides are multiples of 4, so the division gives the exact number of dots: 620 a
    // row in 877 rows, 543740 in all.
    const int perRow = page.width / 4;
    const int dots = perRow * (page.height / 4);
    // Guards the premise of the test: labels must run past 16 bits more than once, or the lookups
    // below would prove nothing about it.
    ASSERT_GT(dots, 65536 * 2);
    CAcfBlobAnalyzer analyzer;
    ASSERT_TRUE(page.AnalyzeWith(analyzer));
    EXPECT_EQ(analyzer.GetBlobCount(), dots);
    // Labels follow the dots in raster order; those sharing their low 16 bits must keep their own boxes.
    for (const LONG label : {1, 65536, 65537, 131073, dots}) {
        void* value = nullptr;
        // Must stop the test on a miss, since the pointer is dereferenced next.
        ASSERT_TRUE(analyzer.GetBlobMap().Lookup(DWORD(label), value)) << label;
        const auto& blob = *static_cast<const AcfBlob*>(value);
        // Turns a label back into its dot: 65537 gives 65536 % 620 = 436, so x = 1744, and 65536 /
        // 620 = 105, so y = 420. Label 1 has the same low 16 bits but sits at (0, 0).
        const LONG x = (label - 1) % perRow * 4;
        const LONG y = (label - 1) / perRow * 4;
        EXPECT_EQ((Component{blob.label, blob.minX, blob.minRow, blob.maxX, blob.maxRow, blob.firstRunX,
                             blob.firstRunRow, blob.pixelCount}),
                  (Component{label, x, y, x, y, x, y, 1}));
    }
}

TEST(CAcfBlobAnalyzerTest, ClassifiesByShape) {
    struct Case {
        int imageWidth, imageHeight;
        int w, h;
        int mode;
        LONG expected;
    };
    // Pairs sit on either side of a limit. In mode 0 a ratio of 11 to 1 is a line and 10 to 1 is a
    // character, in both directions. In mode 1 the upright bar also depends on the image height:
    // 11 rows are a line in a height of 13 but a character in 14.
    const std::vector<Case> cases = {
        {20, 5, 11, 1, 0, AcfBlob::kLine},
        {20, 5, 10, 1, 0, AcfBlob::kCharacter},
        {5, 20, 1, 11, 0, AcfBlob::kLine},
        {5, 20, 1, 10, 0, AcfBlob::kCharacter},
        {20, 5, 11, 1, 1, AcfBlob::kLine},
        {20, 5, 10, 1, 1, AcfBlob::kCharacter},
        {5, 13, 1, 11, 1, AcfBlob::kLine},
        {5, 14, 1, 11, 1, AcfBlob::kCharacter},
        {300, 300, 250, 250, 1, AcfBlob::kCharacter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " in height " +
                     std::to_string(c.imageHeight) + " mode " + std::to_string(c.mode));
        Bitmap image(c.imageWidth, c.imageHeight);
        image.Fill(0, 0, c.w, c.h);
        CAcfBlobAnalyzer analyzer;
        ASSERT_TRUE(image.AnalyzeWith(analyzer, c.mode));
        const AcfBlob* blob = analyzer.GetLargest();
        ASSERT_NE(blob, nullptr);
        EXPECT_EQ(blob->blobClass, c.expected);
        // With one component in the image, its record must be the head of the list for its class;
        // the sum below shows it is not in the other one as well.
        const bool listed =
            c.expected == AcfBlob::kLine ? analyzer.GetLineBlobs() == blob : analyzer.GetCharBlobs() == blob;
        EXPECT_TRUE(listed);
        EXPECT_EQ(analyzer.GetLineBlobCount() + analyzer.GetCharBlobCount(), 1);
    }
}

// 41 boxes of 20 x 20 make bin 2 the most common (typical area 400); 37 single pixels and 39 boxes of 10 x
// 10 bring the mean down to 300. The four boxes on the top row sit on either side of the size thresholds.
TEST(CAcfBlobAnalyzerTest, ClassifiesBySizeAgainstTheTypicalArea) {
    Bitmap page(600, 330);
    struct Probe {
        int left, w, h;
        LONG expected;
    };
    // 8000 is 20 times the typical area of 400 and still a character, while 8001 is large. At the
    // small end 4 stays unclassified and 5 is a character.
    const std::vector<Probe> probes = {{0, 63, 127, AcfBlob::kLarge},        // area 8001
                                       {100, 80, 100, AcfBlob::kCharacter},  // area 8000
                                       {200, 2, 2, AcfBlob::kUnclassified},  // area 4: noise
                                       {300, 5, 1, AcfBlob::kCharacter}};    // area 5
    for (const Probe& probe : probes) {
        page.Fill(probe.left, 0, probe.w, probe.h);
    }
    int cell = 0;
    for (const auto& [count, side] : std::vector<std::pair<int, int>>{{41, 20}, {37, 1}, {39, 10}}) {
        for (int i = 0; i < count; ++i, ++cell) {
            // Places 20 boxes a row on a 30-pixel grid. Sides of at most 20 leave 10 pixels
            // between them, and starting at row 140 keeps them clear of the tallest probe, which
            // ends at row 126.
            page.Fill(cell % 20 * 30, 140 + cell / 20 * 30, side, side);
        }
    }
    CAcfBlobAnalyzer analyzer;
    ASSERT_TRUE(page.AnalyzeWith(analyzer));
    // Confirms that no boxes touched: a merge would lower the count and shift both areas.
    ASSERT_EQ(analyzer.GetBlobCount(), 4 + 41 + 37 + 39);
    EXPECT_EQ(analyzer.GetTypicalArea(), 400);
    EXPECT_EQ(analyzer.GetMeanArea(), 300);
    for (const Probe& probe : probes) {
        SCOPED_TRACE(probe.w * probe.h);
        const CMapDWordToPtr& map = analyzer.GetBlobMap();
        bool found = false;
        for (POSITION position = map.GetStartPosition(); position != nullptr;) {
            DWORD key = 0;
            void* value = nullptr;
            map.GetNextAssoc(position, key, value);
            const auto& blob = *static_cast<const AcfBlob*>(value);
            // Left edge and top row identify a probe, since the grid boxes all start at row 140 or
            // lower.
            if (blob.minX == probe.left && blob.minRow == 0) {
                found = true;
                EXPECT_EQ(blob.blobClass, probe.expected);
            }
        }
        EXPECT_TRUE(found);
    }
    EXPECT_EQ(analyzer.GetLargeBlobCount(), 1);
    EXPECT_EQ(analyzer.GetCharBlobCount(), 2 + 41 + 39);
    // The 37 single pixels and the 2 x 2 box are left out of the large and character counts, yet
    // they do not appear in the noise list either; they are found through the map.
    EXPECT_EQ(analyzer.GetNoiseBlobCount(), 0);
    EXPECT_EQ(analyzer.GetNoiseBlobs(), nullptr);
}

TEST(CAcfBlobAnalyzerTest, ABoxOfArea40000FallsInTheLastHistogramBin) {
    Bitmap image(210, 210);
    image.Fill(5, 5, 200, 200);
    CAcfBlobAnalyzer analyzer;
    ASSERT_TRUE(image.AnalyzeWith(analyzer));
    EXPECT_EQ(analyzer.GetMeanArea(), 40000);
    // The typical area is rebuilt from the bin as bin * bin * 100: bin 2 gives 400 and the last
    // bin, 19, gives 36100. The mean uses the real area and so stays at 40000.
    EXPECT_EQ(analyzer.GetTypicalArea(), 19 * 19 * 100);
}

TEST(CAcfBlobAnalyzerTest, RefusesSizesThatDoNotDescribeAnImage) {
    const std::vector<BYTE> bits(64, 0xFF);
    struct Case {
        const char* name;
        const BYTE* rows;
        int bitsPerPixel, alignment, width, height;
    };
    const std::vector<Case> cases = {
        {"null rows", nullptr, 1, 32, 8, 8},
        {"width 0", bits.data(), 1, 32, 0, 8},
        {"negative width", bits.data(), 1, 32, -5, 8},
        {"height 0", bits.data(), 1, 32, 8, 0},
        {"negative height", bits.data(), 1, 32, 8, -1},
        {"bits per pixel 0", bits.data(), 0, 32, 8, 8},
        {"negative bits per pixel", bits.data(), -1, 32, 8, 8},
        {"alignment 0", bits.data(), 1, 0, 8, 8},
        {"negative alignment", bits.data(), 1, -32, 8, 8},
        {"rows shorter than their pixels", bits.data(), 1, 4, 12, 2},
        {"stride times height overflows", bits.data(), INT_MAX, 32, INT_MAX, INT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAcfBlobAnalyzer analyzer;
        EXPECT_FALSE(analyzer.Analyze(c.rows, c.bitsPerPixel, c.alignment, c.width, c.height, 0));
        EXPECT_EQ(analyzer.GetBlobCount(), 0);
        // Filled with other values beforehand to show that a refused call clears the rectangle.
        // The return value of -1 keeps a refusal apart from 0, which means that no component was
        // kept.
        RECT bounds{1, 2, 3, 4};
        EXPECT_EQ(CAcfBlobAnalyzer::ElongatedBounds(c.rows, c.bitsPerPixel, c.alignment, c.width, c.height,
                                                    4.0, bounds),
                  -1);
        EXPECT_EQ(CRect(bounds), CRect(0, 0, 0, 0));
    }
}

TEST(CAcfBlobAnalyzerTest, AnalyzingAgainStartsAfresh) {
    const Bitmap first = Bitmap::FromPicture({"#.#.#"});
    const Bitmap second = Bitmap::FromPicture({"..##."});
    CAcfBlobAnalyzer analyzer;
    ASSERT_TRUE(first.AnalyzeWith(analyzer));
    ASSERT_TRUE(second.AnalyzeWith(analyzer));
    // The first picture has three components and the second has one. It must be label 1 again,
    // which shows that numbering restarts along with the map and the class lists.
    EXPECT_EQ(Survivors(analyzer), (std::vector<Component>{{1, 2, 0, 3, 0, 2, 0, 2}}));
    EXPECT_EQ(analyzer.GetCharBlobCount(), 1);
}

// Boxes of every class: text-sized glyphs, long rules, one large frame, noise and thin bars.
Bitmap MixedPage() {
    // The rows of shapes and the shapes within each row are kept apart, so each one stays its own
    // component: 30 glyphs, 30 dots, 30 bars, 2 rules and the large block.
    Bitmap page(400, 300);
    for (int i = 0; i < 30; ++i) {
        page.Fill(10 + i * 12, 10, 7, 9 + i % 3);          // glyphs
        page.Set(12 + i * 12, 40);                         // noise
        page.Fill(5 + i * 13, 60, 1 + i % 5, 20 - i % 7);  // bars and blocks
    }
    page.Fill(0, 100, 400, 1);  // rules
    page.Fill(0, 110, 300, 2);
    page.Fill(100, 130, 250, 160);  // large
    return page;
}

struct ListCheck {
    AcfBlob* head;
    LONG count;
    LONG blobClass;
};

// Every record in a class list is still in the table, has the list's class, and the counts match.
void ExpectListsConsistent(const CAcfBlobAnalyzer& analyzer) {
    // Shared by all four lists, so a record that is linked into two of them, or twice into one,
    // fails on the second insert.
    std::set<const AcfBlob*> seen;
    for (const ListCheck& list :
         {ListCheck{analyzer.GetLineBlobs(), analyzer.GetLineBlobCount(), AcfBlob::kLine},
          ListCheck{analyzer.GetLargeBlobs(), analyzer.GetLargeBlobCount(), AcfBlob::kLarge},
          ListCheck{analyzer.GetCharBlobs(), analyzer.GetCharBlobCount(), AcfBlob::kCharacter},
          ListCheck{analyzer.GetNoiseBlobs(), analyzer.GetNoiseBlobCount(), AcfBlob::kUnclassified}}) {
        LONG length = 0;
        for (const AcfBlob* blob = list.head; blob != nullptr; blob = blob->next, ++length) {
            void* value = nullptr;
            // Leaves this helper but not the calling test, which goes on with its own checks.
            ASSERT_TRUE(analyzer.GetBlobMap().Lookup(DWORD(blob->label), value));
            // Compares addresses: lists and map must refer to the same record, not to equal
            // copies.
            EXPECT_EQ(value, blob);
            EXPECT_EQ(blob->blobClass, list.blobClass);
            EXPECT_TRUE(seen.insert(blob).second);
        }
        EXPECT_EQ(length, list.count);
    }
    EXPECT_EQ(analyzer.GetBlobMap().GetCount(), analyzer.GetBlobCount());
}

TEST(CAcfBlobAnalyzerTest, FiltersRemoveExactlyWhatTheyNameAndKeepListsConsistent) {
    using Removed = std::function<bool(const AcfBlob&)>;
    // Gives the short side first and the long side second, so the rules below need not care which
    // way a box lies.
    const auto sides = [](const AcfBlob& b) {
        return std::pair(std::min(b.Width(), b.Height()), std::max(b.Width(), b.Height()));
    };
    struct Case {
        const char* name;
        std::function<void(CAcfBlobAnalyzer&)> filter;
        // States the rule separately from the analyzer, so the filter is checked against it and
        // not against itself.
        Removed removed;
    };
    RECT bounds{};
    // The limits are exact and the page has boxes on them. Bar 4 is 5 x 16, area 80, and must go
    // with RemoveSmall(80). Bar 18 is 4 x 16: RemoveElongated(0.25) drops it at exactly 0.25,
    // while KeepElongatedBounds(4) keeps it because 16 is not below 4 * 4.
    const std::vector<Case> cases = {
        {"RemoveSmall(0)", [](CAcfBlobAnalyzer& a) { a.RemoveSmall(0); },
         [](const AcfBlob&) { return false; }},
        {"RemoveSmall(80)", [](CAcfBlobAnalyzer& a) { a.RemoveSmall(80); },
         [](const AcfBlob& b) { return b.Area() <= 80; }},
        {"RemoveElongated(0.25)", [](CAcfBlobAnalyzer& a) { a.RemoveElongated(0.25); },
         [&](const AcfBlob& b) { return double(sides(b).first) / double(sides(b).second) <= 0.25; }},
        {"KeepElongatedBounds(4)", [&](CAcfBlobAnalyzer& a) { a.KeepElongatedBounds(4.0, bounds); },
         [&](const AcfBlob& b) { return sides(b).second < 4 * sides(b).first; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAcfBlobAnalyzer analyzer;
        ASSERT_TRUE(MixedPage().AnalyzeWith(analyzer));
        ASSERT_GT(analyzer.GetLineBlobCount(), 0);
        ASSERT_GT(analyzer.GetLargeBlobCount(), 0);
        ASSERT_GT(analyzer.GetCharBlobCount(), 0);
        std::vector<LONG> kept;
        std::size_t removed = 0;
        for (const Component& blob : Survivors(analyzer)) {
            // Rebuilds enough of a record for the rules, which look at the box alone. The values
            // are positional and must follow the member order of AcfBlob.
            AcfBlob record{blob.label,  blob.label, -10,         0, 0, blob.minX,
                           blob.minRow, blob.maxX,  blob.maxRow, 0, 0, nullptr};
            if (c.removed(record)) {
                ++removed;
            } else {
                kept.push_back(blob.label);
            }
        }
        // Runs after the expected labels are gathered, since the removed records can no longer be
        // looked up once it returns.
        c.filter(analyzer);
        ExpectListsConsistent(analyzer);
        std::vector<LONG> left;
        for (const Component& blob : Survivors(analyzer)) {
            left.push_back(blob.label);
        }
        EXPECT_EQ(left, kept);
        EXPECT_EQ(analyzer.GetBlobCount(), LONG(kept.size()));
        // A filter that finds nothing to remove would pass unnoticed, so each must remove
        // something; RemoveSmall(0) is exempt because no box has an area of 0.
        EXPECT_TRUE(removed > 0 || std::string(c.name) == "RemoveSmall(0)");
    }
}

TEST(CAcfBlobAnalyzerTest, KeepElongatedBoundsGivesTheUnionOfTheBarsLeft) {
    struct Case {
        const char* name;
        std::vector<std::string> picture;
        RECT expected;
    };
    // Edges are inclusive. In the first picture both bars are 4 to 1 and stay, the 2 x 2 square
    // goes, and the union runs from (0, 0) to (7, 3). The lone flat bar is expected to give zeros,
    // as is a page with nothing elongated.
    const std::vector<Case> cases = {
        {"two bars and a square", {"#...####", "#.......", "#...##..", "#...##..", "........"}, {0, 0, 7, 3}},
        {"one horizontal bar only", {"........", ".#####..", "........"}, {0, 0, 0, 0}},
        {"nothing elongated", {"##..##", "##..##"}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAcfBlobAnalyzer analyzer;
        ASSERT_TRUE(Bitmap::FromPicture(c.picture).AnalyzeWith(analyzer));
        RECT bounds{-1, -1, -1, -1};
        analyzer.KeepElongatedBounds(4.0, bounds);
        EXPECT_EQ(CRect(bounds), CRect(c.expected));
    }
}

TEST(CAcfBlobAnalyzerTest, LargestIsTheFirstOfEqualAreas) {
    // Both boxes are 2 x 2, so their areas tie although the second holds only 3 pixels of ink. The
    // tie goes to the one met first in scan order.
    const Bitmap image = Bitmap::FromPicture({"##....", "##....", "......", "....#.", "....##"});
    CAcfBlobAnalyzer analyzer;
    ASSERT_TRUE(image.AnalyzeWith(analyzer));
    const AcfBlob* largest = analyzer.GetLargest();
    ASSERT_NE(largest, nullptr);
    EXPECT_EQ(std::pair(largest->minX, largest->minRow), std::pair(LONG(0), LONG(0)));
}

TEST(CAcfBlobAnalyzerTest, SelectsTallComponentsOutOfAClassList) {
    // Mode 1 makes every component here a character: heights 9, 2 and 4.
    Bitmap image(30, 12);
    image.Fill(0, 1, 3, 9);
    image.Fill(10, 1, 3, 2);
    image.Fill(20, 1, 3, 4);
    CAcfBlobAnalyzer analyzer;
    ASSERT_TRUE(image.AnalyzeWith(analyzer, 1));
    ASSERT_EQ(analyzer.GetCharBlobCount(), 3);
    const std::unique_ptr<CRect> bounds = CAcfBlobAnalyzer::BlobListBounds(analyzer.GetCharBlobs());
    ASSERT_NE(bounds, nullptr);
    // Inclusive edges again: the 9 rows from row 1 end at row 9, and the 3 columns from 20 end at
    // 22.
    EXPECT_EQ(*bounds, CRect(0, 1, 22, 9));
    EXPECT_EQ(CAcfBlobAnalyzer::BlobListBounds(nullptr), nullptr);

    // Moves the tall records into a list of their own and relinks the rest, so the old head must
    // not be used as the character list afterwards; it is fetched again below.
    AcfBlob* tall = analyzer.SelectTallBlobs(analyzer.GetCharBlobs(), 0, image.height);
    std::vector<LONG> tallLeft;
    for (const AcfBlob* blob = tall; blob != nullptr; blob = blob->next) {
        tallLeft.push_back(blob->minX);
        // Selection changes the list a record is in, not its class.
        EXPECT_EQ(blob->blobClass, AcfBlob::kCharacter);
    }
    EXPECT_EQ(tallLeft, (std::vector<LONG>{0, 20}));
    ASSERT_EQ(analyzer.GetCharBlobCount(), 1);
    EXPECT_EQ(analyzer.GetCharBlobs()->minX, 10);
    EXPECT_EQ(analyzer.GetCharBlobs()->next, nullptr);
    // Records already taken out are not selected a second time, although they are as tall as
    // before.
    EXPECT_EQ(analyzer.SelectTallBlobs(tall, 0, image.height), nullptr);
}

}  // namespace
