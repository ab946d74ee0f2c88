// Pixel selectors: the tolerance tables of gray, hue and colour selection, hues by their channels, the
// colour set's buckets, runs of answers agreeing with single answers, and refusal of the pixel types a
// selector does not serve.
#include "imaging/FePixSel.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/FeInit.h"
#include "tests/imaging/ImageFixtures.h"

// The library is brought up by each test: no source file of this program may hold a start-up counter.

namespace {

using fetest::Pixels;

// The entries of a table that hold 1.
template <class Table>
std::vector<std::int32_t> Marked(const Table& table) {
    std::vector<std::int32_t> marked;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i] != 0) {
            marked.push_back(static_cast<std::int32_t>(i));
        }
    }
    return marked;
}

// Both ends belong to the result: Range(5, 15) has eleven values. A first value above the last
// gives an empty list.
std::vector<std::int32_t> Range(std::int32_t first, std::int32_t last) {
    std::vector<std::int32_t> values;
    for (std::int32_t v = first; v <= last; ++v) {
        values.push_back(v);
    }
    return values;
}

// The first list is taken by value and extended, so the caller's own stays as it was. Marked and
// SelectedColumns list in ascending order, so the lower part has to be passed first for a
// comparison to hold.
std::vector<std::int32_t> Concat(std::vector<std::int32_t> a, const std::vector<std::int32_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A one-row image holding the values, written through a write access so that 32-bit pixels keep their
// top byte.
FeImg RowImage(const std::vector<std::uint32_t>& values, FePixelType type) {
    const auto width = static_cast<std::int32_t>(values.size());
    FeImg image(newFeImgBlank(FePoint(width, 1), type, fetest::SpaceOf(type), FePoint(-1, -1)));
    // The writer lives until the function returns, so the caller gets an image on which this write
    // access is already gone.
    std::unique_ptr<IieCxt> writer = image.rep()->openWriteAccess(FePoint(0, 0), false);
    for (std::int32_t x = 0; x < width; ++x) {
        writer->setPixel(x, 0, values[static_cast<std::size_t>(x)]);
    }
    return image;
}

// Asks for row 0 pixel by pixel, which makes the result a list of columns in a RowImage. It goes
// through the selector's own pixel reading, where Marked looks at the table alone.
std::vector<std::int32_t> SelectedColumns(FePixSel& selector, std::int32_t width) {
    std::vector<std::int32_t> selected;
    for (std::int32_t x = 0; x < width; ++x) {
        if (selector.select(x, 0) != 0) {
            selected.push_back(x);
        }
    }
    return selected;
}

Pixels RandomPixels(std::int32_t width, std::int32_t height, FePixelType type, unsigned seed) {
    std::mt19937 random(seed);
    Pixels pixels{width, height, type, {}};
    // Few distinct values, so that every selector below selects some pixels and leaves others.
    const std::uint32_t colours[] = {0x0000FF, 0x00FF00, 0x808080, 0x1020F0, 0x0A0A0A};
    for (std::int32_t i = 0; i < width * height; ++i) {
        // One number is drawn per pixel whatever the type, and the seed is fixed by the caller, so
        // a failing run can be repeated with the same pixels.
        const std::uint32_t v = random();
        pixels.values.push_back(type.code() == 1 ? v & 1 : type.code() == 2 ? v % 24 : colours[v % 5]);
    }
    return pixels;
}

}  // namespace

TEST(FePixSelGray, MarksTheLevelsWithinTheToleranceOrAllOthers) {
    const FeInit library;
    // Level v goes to column v, so the columns selected from the image must be the same list as
    // the entries marked in the table.
    const std::vector<std::uint32_t> levels = [] {
        std::vector<std::uint32_t> all;
        for (std::uint32_t v = 0; v < 256; ++v) {
            all.push_back(v);
        }
        return all;
    }();
    const FeImg image = RowImage(levels, FePixelType(2));
    const std::uint8_t ten[] = {10};
    const std::uint8_t ends[] = {2, 250};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The tolerance is a share of the full range of 255, cut to a whole number: 0.02 gives 5.1, so
    // 5, and level 10 marks 5 to 15. Ranges are cut at the ends of the table: 2 would start at -3
    // and starts at 0, 250 would end at 255 and does. A negative tolerance and a NaN act as 0,
    // leaving the reference alone, and one above 1 marks the whole table. Without a level array
    // nothing is marked, whatever the count says.
    const struct {
        const std::uint8_t* levels;
        std::int32_t count;
        double tolerance;
        bool inside;
        std::vector<std::int32_t> selected;
    } cases[] = {
        {ten, 1, 0.02, true, Range(5, 15)},
        {ten, 1, 0.0, true, {10}},
        {ten, 1, -0.5, true, {10}},
        {ten, 1, nan, true, {10}},
        {ends, 2, 0.02, true, Concat(Range(0, 7), Range(245, 255))},
        {ten, 1, 1.5, true, Range(0, 255)},
        {nullptr, 3, 0.5, true, {}},
    };
    for (const auto& c : cases) {
        std::unique_ptr<FePixSel> selector = newFePixSelGray(image, c.levels, c.count, c.tolerance, c.inside);
        ASSERT_NE(selector, nullptr);
        // The cast to a reference throws if the factory made some other class, which fails the
        // test before a wrong table is read.
        EXPECT_EQ(Marked(dynamic_cast<FePixSelGray&>(*selector).table()), c.selected) << c.tolerance;
        EXPECT_EQ(SelectedColumns(*selector, 256), c.selected) << c.tolerance;
    }
    // Inverting turns the marks around: 5 to 15 are now left out. It does not reach beyond the
    // image, where the answer stays 0, so a caller can't take "not selected" there to mean "within
    // the tolerance".
    std::unique_ptr<FePixSel> outside = newFePixSelGray(image, ten, 1, 0.02, false);
    EXPECT_EQ(SelectedColumns(*outside, 256), Concat(Range(0, 4), Range(16, 255)));
    EXPECT_EQ(outside->select(-1, 0), 0) << "outside the image nothing is selected";
    EXPECT_EQ(outside->select(256, 0), 0);
    EXPECT_EQ(outside->select(3, 1), 0);
}

// The hue is 60 degrees times the difference of the two other channels over the spread, added to
// the base of the largest channel. For (252, 0, 42) that is 60 * (0 - 42) / 252 = -10, brought
// round to 350. For (0, 1, 255) it is 240 - 0.24 = 239.76, and the expected 239 shows that the
// fraction is dropped, not rounded. Equal channels have no spread to divide by and give noHue.
TEST(FePixSelHue, HuesComeFromTheLargestChannelInWholeDegrees) {
    const struct {
        CsColor colour;
        std::int32_t hue;
    } cases[] = {
        {CsColor(255, 0, 0), 0},     {CsColor(0, 255, 0), 120},
        {CsColor(0, 0, 255), 240},   {CsColor(255, 255, 0), 60},
        {CsColor(0, 255, 255), 180}, {CsColor(255, 0, 255), 300},
        {CsColor(10, 5, 0), 30},     {CsColor(252, 0, 42), 350},
        {CsColor(0, 1, 255), 239},   {CsColor(9, 9, 9), FePixSelHue::noHue},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FePixSelHue::hueOf(c.colour.value()), c.hue) << std::hex << c.colour.value();
        EXPECT_EQ(FePixSelHue::hueOf(c.colour.value() & 0xFFFFFF), c.hue) << "the top byte is ignored";
    }
}

TEST(FePixSelHue, MarksHuesAroundTheReferencesAndGraysOnlyWhenAsked) {
    const FeInit library;
    const FeImg image = RowImage({CsColor(252, 0, 42).value(), CsColor(255, 0, 0).value(),
                                  CsColor(0, 0, 255).value(), CsColor(128, 128, 128).value()},
                                 FePixelType(3));
    const CsColor hue350[] = {CsColor(252, 0, 42)};
    const CsColor red[] = {CsColor(255, 0, 0)};
    const CsColor gray[] = {CsColor(40, 40, 40)};
    // Here the tolerance is a share of half the circle: 0.084 * 180 = 15.12, so 15 degrees each
    // way, and hue 350 marks 335 to 359 and wraps to 0 to 5. Grays have an entry of their own
    // after the degrees. It is marked by a gray reference, by a tolerance that takes in the whole
    // circle, or by inverting a table that lacks it.
    const struct {
        const CsColor* colours;
        double tolerance;
        bool inside;
        std::vector<std::int32_t> marked;
        std::vector<std::int32_t> selectedColumns;
    } cases[] = {
        {hue350, 0.084, true, Concat(Range(0, 5), Range(335, 359)), {0, 1}},
        {red, 0.5, true, Concat(Range(0, 90), Range(270, 359)), {0, 1}},
        {red, 1.0, true, Range(0, FePixSelHue::noHue), {0, 1, 2, 3}},
        {gray, 0.0, true, {FePixSelHue::noHue}, {3}},
        {red, 0.0, false, Range(1, FePixSelHue::noHue), {0, 2, 3}},
    };
    for (const auto& c : cases) {
        std::unique_ptr<FePixSel> selector = newFePixSelHue(image, c.colours, 1, c.tolerance, c.inside);
        ASSERT_NE(selector, nullptr);
        EXPECT_EQ(Marked(dynamic_cast<FePixSelHue&>(*selector).table()), c.marked) << c.tolerance;
        EXPECT_EQ(SelectedColumns(*selector, 4), c.selectedColumns) << c.tolerance;
    }
}

// The reduction is the number of low bits dropped from a channel: the whole part of the
// tolerance's base-two logarithm, capped at 4, with 0 for a tolerance of 0.
TEST(FePixSelRgb, ReducesColoursByTheToleranceLevel) {
    const struct {
        std::int32_t tolerance;
        std::int32_t reduction;
    } levels[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {7, 2}, {8, 3}, {15, 3}, {16, 4}, {255, 4}};
    for (const auto& l : levels) {
        EXPECT_EQ(FePixSelRgb::reductionFor(l.tolerance), l.reduction) << l.tolerance;
    }
    // The top byte is dropped even with no reduction. What is left of the channels is packed
    // without gaps: 0x30, 0x20 and 0x10 less four bits each give 0x321, and three channels of six
    // bits fill 18 bits, 0x3FFFF.
    EXPECT_EQ(FePixSelRgb::reducedColour(0xFF302010, 0), 0x302010U);
    EXPECT_EQ(FePixSelRgb::reducedColour(0x00302010, 4), 0x321U);
    EXPECT_EQ(FePixSelRgb::reducedColour(0x00FFFFFF, 2), 0x3FFFFU);
}

TEST(FePixSelRgb, SelectsTheReferenceColoursOrThoseNearThem) {
    const FeInit library;
    const CsColor references[] = {CsColor(128, 64, 32), CsColor(0, 0, 255)};
    // Red is the low byte: the first reference, itself with a top byte, one step off in red and in blue,
    // the second with a top byte and one step off, a colour within three 4-bit steps of the first in
    // every channel, and one beyond.
    const FeImg image = RowImage(
        {0x00204080, 0x7F204080, 0x00204081, 0x00214080, 0xFFFF0000, 0x00FE0000, 0x000070A0, 0x000000C0},
        FePixelType(3));
    // The sign of the tolerance chooses the method. A positive one compares reduced colours for
    // equality, so 0x81 and 0x80 meet at 16 once three bits are gone. A negative one also adds the
    // neighbours: at four bits 0x000070A0 is red 10, green 7, blue 0, which is 2, 3 and 2 steps
    // from (8, 4, 2) and so selected, while red 12 of the last pixel is 4 steps away.
    const struct {
        double tolerance;
        bool inside;
        std::int32_t reduction;
        std::int64_t colours;
        std::vector<std::int32_t> selected;
    } cases[] = {
        // Exactly the references, whatever the top byte.
        {0.0, true, 0, 2, {0, 1, 4}},
        {0.0, false, 0, 2, {2, 3, 5, 6, 7}},
        // c = 12: three bits a channel go, and nothing else joins the set.
        {0.05, true, 3, 2, {0, 1, 2, 3, 4, 5}},
        // c = 63: four bits go and every channel within 3 of a reference joins: (128, 64, 32) reduces to
        // (8, 4, 2), whose neighbourhood is 7 x 7 x 6 colours, and (0, 0, 15) gives 4 x 4 x 4.
        {-0.25, true, 4, 7 * 7 * 6 + 4 * 4 * 4, {0, 1, 2, 3, 4, 5, 6}},
    };
    for (const auto& c : cases) {
        std::unique_ptr<FePixSel> selector = newFePixSelRgb(image, references, 2, c.tolerance, c.inside);
        ASSERT_NE(selector, nullptr);
        const auto& rgb = dynamic_cast<FePixSelRgb&>(*selector);
        EXPECT_EQ(rgb.reduction(), c.reduction) << c.tolerance;
        // The total also counts for the inverted selector, which keeps the same two references and
        // turns only the answer around.
        EXPECT_EQ(rgb.colours().total(), c.colours) << c.tolerance;
        EXPECT_EQ(SelectedColumns(*selector, 8), c.selected) << c.tolerance;
    }
}

// Colours that differ by a multiple of bucketCount share a bucket, so 5, n + 5 and 2n + 5 meet in
// bucket 5 and 7 gets another.
TEST(FeColorHashSet, KeepsEachBucketInAscendingOrderWithoutDuplicates) {
    FeColorHashSet set;
    constexpr std::uint32_t n = FeColorHashSet::bucketCount;
    // The order is mixed and 5 comes twice on purpose: the set has to sort on insertion and skip
    // the repeat, which leaves four colours from five calls.
    for (const std::uint32_t colour : {2 * n + 5, 5U, n + 5, 5U, 7U}) {
        set.insert(colour);
    }
    EXPECT_EQ(std::vector<std::uint32_t>(set.bucket(5).begin(), set.bucket(5).end()),
              (std::vector<std::uint32_t>{5, n + 5, 2 * n + 5}));
    EXPECT_TRUE(set.contains(n + 5));
    EXPECT_FALSE(set.contains(3 * n + 5));
    EXPECT_EQ(set.total(), 4);
    EXPECT_EQ(set.longestBucket(), 3);
    // The mean is taken over buckets in use: four colours in two buckets make 2.0. An empty set
    // has no such bucket and reports 0 instead of dividing by zero.
    EXPECT_DOUBLE_EQ(set.meanBucketLength(), 2.0);
    EXPECT_TRUE(set.bucket(n).empty());
    EXPECT_DOUBLE_EQ(FeColorHashSet().meanBucketLength(), 0.0);
}

TEST(FePixSel, RunsOfAnswersAgreeWithSingleAnswersAcrossTheEdges) {
    const FeInit library;
    const std::uint8_t levels[] = {3, 17};
    const CsColor colours[] = {CsColor(0, 0, 255), CsColor(128, 128, 128)};
    for (const std::int32_t code : {1, 2, 3}) {
        const FePixelType type(code);
        const Pixels pixels = RandomPixels(77, 6, type, 7 + code);
        // Small tiles, so that runs cross chunks.
        const FeImg image = fetest::ImageOf(pixels, code == 1 ? FePoint(32, 2) : FePoint(8, 2));
        std::vector<std::unique_ptr<FePixSel>> selectors;
        if (code == 1) {
            selectors.push_back(newFePixSelBitonal(image, 0));
            selectors.push_back(newFePixSelBitonal(image, 1));
        } else if (code == 2) {
            selectors.push_back(newFePixSelGray(image, levels, 2, 0.01, true));
            selectors.push_back(newFePixSelGray(image, levels, 2, 0.01, false));
        } else {
            // The random pixels hold no blue, so this selector finds its pixels through the gray
            // reference, which picks both 0x808080 and 0x0A0A0A. The next one leaves out 0x808080
            // alone.
            selectors.push_back(newFePixSelHue(image, colours, 2, 0.1, true));
            selectors.push_back(newFePixSelRgb(image, colours, 2, 0.0, false));
        }
        for (const std::unique_ptr<FePixSel>& selector : selectors) {
            ASSERT_NE(selector, nullptr);
            // The runs cover a whole row, one that starts left of the image and ends right of it,
            // one of exactly 64 pixels ending at the last column, one that needs a single bit of a
            // second word, and rows just above and below the image.
            for (const auto& [x, y, count] :
                 {std::array{0, 0, 77}, std::array{-9, 2, 100}, std::array{13, 5, 64}, std::array{70, 1, 65},
                  std::array{5, -1, 20}, std::array{5, 6, 3}}) {
                // The words start with all bits set, so a bit that selectRun fails to clear, for a
                // pixel outside the image or past the count, shows up as a wrong answer.
                std::vector<std::uint64_t> words(FePixSel::wordsFor(count), ~std::uint64_t{0});
                selector->selectRun(x, y, count, words.data());
                for (std::int32_t i = 0; i < 64 * static_cast<std::int32_t>(words.size()); ++i) {
                    // Pixel 0 of a run is the highest bit of the first word, pixel 63 the lowest,
                    // and pixel 64 the highest bit of the second word.
                    const std::uint64_t bit = words[std::size_t(i / 64)] >> (63 - i % 64) & 1;
                    const std::int32_t expected = i < count ? selector->select(x + i, y) : 0;
                    ASSERT_EQ(bit, std::uint64_t(expected))
                        << code << ": run at " << x << "," << y << " pixel " << i;
                }
            }
        }
    }
}

TEST(FePixSel, FactoriesRefuseThePixelTypesTheyDoNotServe) {
    const FeInit library;
    // These arrays are static so that the lambdas below can use them without a capture; a lambda
    // with a capture would not convert to the plain function pointer in the table.
    static constexpr std::uint8_t level[] = {128};
    static constexpr CsColor colour[] = {csWhite};
    const struct {
        const char* name;
        std::unique_ptr<FePixSel> (*make)(const FeImg&);
        std::vector<std::int32_t> served;
    } factories[] = {
        {"bitonal", [](const FeImg& i) { return newFePixSelBitonal(i, 1); }, {1}},
        {"gray", [](const FeImg& i) { return newFePixSelGray(i, level, 1, 0.1, true); }, {2}},
        {"hue", [](const FeImg& i) { return newFePixSelHue(i, colour, 1, 0.1, true); }, {3, 4}},
        {"rgb", [](const FeImg& i) { return newFePixSelRgb(i, colour, 1, 0.1, true); }, {3, 4}},
    };
    for (const auto& f : factories) {
        for (const std::int32_t code : {1, 2, 3, 4}) {
            const FeImg image(newFeImgBlank(FePoint(9, 3), FePixelType(code),
                                            fetest::SpaceOf(FePixelType(code)), FePoint(-1, -1)));
            const bool served = std::find(f.served.begin(), f.served.end(), code) != f.served.end();
            // A refusal is a null pointer and not an exception, so a caller has to test the result
            // before using it.
            EXPECT_EQ(f.make(image) != nullptr, served) << f.name << " on pixel type " << code;
        }
        EXPECT_EQ(f.make(FeImg()), nullptr) << f.name << " on an image without pixels";
    }
}

TEST(FePixSel, ASelectorKeepsItsImageAlive) {
    const FeInit library;
    std::unique_ptr<FePixSel> selector;
    {
        const FeImg image = RowImage({1, 0, 1}, FePixelType(1));
        // The local image is destroyed at the end of this block. The selector has to hold a share
        // in the pixels itself, or the reads below would touch freed memory.
        selector = newFePixSelBitonal(image, 1);
    }
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(SelectedColumns(*selector, 3), (std::vector<std::int32_t>{0, 2}));
}
