// Seed fills of one-bit images against a plain breadth-first fill written here: random images of
// several densities and sizes, selectors over one-, eight- and 32-bit images, rectangles across every
// edge, seeds on the border and outside, seeds from a mask; corner-touching regions stay apart; images
// and masks of other pixel types are refused.
#include "imaging/FeScanlineFill.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/FeInit.h"
#include "imaging/FePixSel.h"
#include "tests/imaging/ImageFixtures.h"

// The library is brought up by each test: no source file of this program may hold a start-up counter.

namespace {

using fetest::Pixels;

// Which pixels a flood may cover, by the selector's definition.
using Selected = std::function<bool(std::int32_t, std::int32_t)>;

// The edges are inclusive. An area with right below left or bottom below top holds no pixel.
struct Area {
    std::int32_t left, top, right, bottom;
};

// Turns the size and origin given to a fill into edges clipped to the image. On a 7 x 5 image,
// size (6, 5) at (-3, -3) ends at x = -3 + 6 - 1 = 2 and y = 1, so the area is columns 0 to 2 and
// rows 0 to 1.
Area AreaOf(const Pixels& image, FePoint size, FePoint origin) {
    // A zero size means the whole image and the origin is then ignored; the first entry of kAreas
    // passes (5, 5), which has no effect on the area.
    if (size == FePoint(0, 0)) {
        return {0, 0, image.width - 1, image.height - 1};
    }
    return {std::max(origin.x, 0), std::max(origin.y, 0), std::min(origin.x + size.x - 1, image.width - 1),
            std::min(origin.y + size.y - 1, image.height - 1)};
}

// The model: breadth-first over a queue of points, 4-connected, one seed after the other.
struct ModelFill {
    Pixels image;
    Selected selected;
    std::uint32_t value;
    Area area;
    // Bounds of the pixels painted by all floods so far. right below left marks that nothing has
    // been painted yet, and size() reads that state as (0, 0).
    std::int32_t left = 0, top = 0, right = -1, bottom = -1;

    std::uint32_t& at(std::int32_t x, std::int32_t y) {
        return image.values[std::size_t(y) * image.width + x];
    }
    // The order of the tests matters: selected and at index pictures without a range check, so the
    // area has to be tested first. The last test doubles as the visited mark, since a painted
    // pixel equals value and is refused from then on.
    bool fillable(std::int32_t x, std::int32_t y) {
        return x >= area.left && x <= area.right && y >= area.top && y <= area.bottom && selected(x, y) &&
               at(x, y) != value;
    }
    // Pixels are painted as they enter the queue and not as they leave it, so none is queued twice
    // and the loop ends. A seed that is outside, unselected or already painted leaves the queue
    // empty.
    void flood(std::int32_t x, std::int32_t y) {
        std::deque<FePoint> queue;
        const auto visit = [&](std::int32_t px, std::int32_t py) {
            if (fillable(px, py)) {
                at(px, py) = value;
                // The first painted pixel has to set all four bounds: with the starting left and
                // top of 0, the minimum below would keep the box stuck at the image's corner.
                if (right < left) {
                    left = right = px;
                    top = bottom = py;
                }
                left = std::min(left, px);
                right = std::max(right, px);
                top = std::min(top, py);
                bottom = std::max(bottom, py);
                queue.emplace_back(px, py);
            }
        };
        visit(x, y);
        while (!queue.empty()) {
            const FePoint p = queue.front();
            queue.pop_front();
            visit(p.x - 1, p.y);
            visit(p.x + 1, p.y);
            visit(p.x, p.y - 1);
            visit(p.x, p.y + 1);
        }
    }
    // Floods from the edge of the clipped rectangle, which need not be the edge of the image.
    // Corners are tried twice without harm. If the area lies right of the image, the column loop
    // still runs, but fillable refuses its points.
    void border() {
        for (std::int32_t x = area.left; x <= area.right; ++x) {
            flood(x, area.top);
            flood(x, area.bottom);
        }
        for (std::int32_t y = area.top; y <= area.bottom; ++y) {
            flood(area.left, y);
            flood(area.right, y);
        }
    }
    FePoint size() const {
        return right < left ? FePoint(0, 0) : FePoint(right - left + 1, bottom - top + 1);
    }
};

Pixels RandomBits(std::int32_t width, std::int32_t height, double density, unsigned seed) {
    std::mt19937 random(seed);
    std::bernoulli_distribution dark(density);
    Pixels pixels{width, height, FePixelType(1), {}};
    for (std::int32_t i = 0; i < width * height; ++i) {
        pixels.values.push_back(dark(random) ? 1 : 0);
    }
    return pixels;
}

// Pictures drawn from a few values, in blocks of two so that regions are larger than single pixels.
Pixels RandomBlocks(std::int32_t width, std::int32_t height, FePixelType type, unsigned seed) {
    std::mt19937 random(seed);
    const std::vector<std::uint32_t> values = type.code() == 2
                                                  ? std::vector<std::uint32_t>{10, 14, 200}
                                                  : std::vector<std::uint32_t>{0x0000FF, 0x0000F0, 0xFF0000};
    // Halves are rounded up so that odd sizes get a block for their last row and column. A 45 x 31
    // picture has 23 x 16 = 368 blocks, and pixel (44, 30) reads index 15 * 23 + 22 = 367, the
    // last one.
    std::vector<std::uint32_t> blocks(std::size_t((width + 1) / 2) * ((height + 1) / 2));
    for (std::uint32_t& b : blocks) {
        b = values[random() % values.size()];
    }
    Pixels pixels{width, height, type, {}};
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            pixels.values.push_back(blocks[std::size_t(y / 2) * ((width + 1) / 2) + x / 2]);
        }
    }
    return pixels;
}

// Reads pictures as "#" for 1 and "." for 0, one string a row.
Pixels Picture(const std::vector<std::string>& rows) {
    // The first row sets the width, so there has to be at least one row and the others must have
    // the same length; otherwise the values would run out of step with the rows.
    Pixels pixels{static_cast<std::int32_t>(rows[0].size()),
                  static_cast<std::int32_t>(rows.size()),
                  FePixelType(1),
                  {}};
    for (const std::string& row : rows) {
        for (const char c : row) {
            pixels.values.push_back(c == '#' ? 1 : 0);
        }
    }
    return pixels;
}

struct Result {
    Pixels pixels;
    FePoint size;
    FePoint origin;
};

// Runs the library's fill on an image made from start, or on target when one is given; start and
// tiles then go unused. Tests whose selector reads the image being filled pass that image as
// target.
Result FillSeeds(const Pixels& start, FePoint tiles, const std::vector<FePoint>& seeds, FePixSel* selector,
                 std::uint32_t value, FePoint size, FePoint origin, const FeImg* target = nullptr) {
    const FeImg image = target != nullptr ? *target : fetest::ImageOf(start, tiles);
    // size and origin go in as the rectangle and come out as the box around what was filled. Both
    // are by-value parameters of FillSeeds, so the caller's points stay unchanged.
    image.rep()->fillFromSeeds(seeds.data(), static_cast<std::int32_t>(seeds.size()), selector, value, size,
                               origin);
    return {fetest::ImagePixels(image), size, origin};
}

// Gives the expected result for FillSeeds. An empty seed list stands for a fill from the border.
// One model runs all seeds, so its box spans every region they reach; if nothing was painted, the
// origin comes back as it was passed.
Result ModelSeeds(const Pixels& start, const std::vector<FePoint>& seeds, const Selected& selected,
                  std::uint32_t value, FePoint size, FePoint origin) {
    ModelFill model{start, selected, value, AreaOf(start, size, origin)};
    for (const FePoint& p : seeds) {
        model.flood(p.x, p.y);
    }
    if (seeds.empty()) {
        model.border();
    }
    const FePoint filled = model.size();
    return {model.image, filled, filled == FePoint(0, 0) ? origin : FePoint(model.left, model.top)};
}

void ExpectSame(const Result& ours, const Result& model, const std::string& what) {
    EXPECT_EQ(fetest::FirstDifference(ours.pixels, model.pixels), "") << what;
    EXPECT_EQ(ours.size, model.size) << what;
    EXPECT_EQ(ours.origin, model.origin) << what;
}

std::string Named(const Pixels& p, std::uint32_t seed) {
    return std::to_string(p.width) + "x" + std::to_string(p.height) + " seed " + std::to_string(seed);
}

// Rectangles as functions of the image size: the whole image, inside, across the left and top, across
// the right and bottom, and wholly outside.
const struct {
    // The + 1 in the second entry keeps the size above zero on small images: a width of 1 gives 1
    // / 2 + 1 = 1, whereas a size of (0, 0) would ask for the whole image.
    FePoint (*size)(FePoint image);
    FePoint (*origin)(FePoint image);
} kAreas[] = {
    {[](FePoint) { return FePoint(0, 0); }, [](FePoint) { return FePoint(5, 5); }},
    {[](FePoint i) { return FePoint(i.x / 2 + 1, i.y / 2 + 1); },
     [](FePoint i) { return FePoint(i.x / 4, i.y / 4); }},
    {[](FePoint i) { return FePoint(i.x / 2 + 3, i.y / 2 + 3); }, [](FePoint) { return FePoint(-3, -3); }},
    {[](FePoint i) { return FePoint(i.x, i.y); }, [](FePoint i) { return FePoint(i.x / 3, i.y / 3); }},
    {[](FePoint) { return FePoint(4, 4); }, [](FePoint i) { return FePoint(i.x + 2, 0); }},
};

}  // namespace

// Runs 56 combinations of size, density and value. Each raises seed by one, and the seed decides
// the picture, the seed points and the rectangle, so neighbouring combinations use different
// rectangles.
TEST(FeScanlineFill, OneBitFillsMatchABreadthFirstFillOnRandomImages) {
    const FeInit library;
    const FePoint sizes[] = {{1, 1}, {7, 5}, {33, 17}, {70, 40}, {129, 23}, {200, 3}, {3, 90}};
    std::uint32_t seed = 1;
    for (const FePoint size : sizes) {
        for (const double density : {0.2, 0.45, 0.6, 0.8}) {
            for (const std::uint32_t value : {0U, 1U}) {
                ++seed;
                const Pixels start = RandomBits(size.x, size.y, density, seed);
                std::mt19937 random(seed);
                std::vector<FePoint> seeds;
                for (std::int32_t i = 0; i < 4; ++i) {
                    // The range reaches two pixels past each edge: for a width of 7, the remainder
                    // 0 to 10 becomes -2 to 8. The cast comes before the subtraction, because the
                    // generator's numbers are unsigned and 0 - 2 would wrap.
                    seeds.emplace_back(static_cast<std::int32_t>(random() % (size.x + 4)) - 2,
                                       static_cast<std::int32_t>(random() % (size.y + 4)) - 2);
                }
                const auto& area = kAreas[seed % std::size(kAreas)];
                // The selector reads the image being filled: a pixel is selected while it is not the value.
                const Selected notValue = [&](std::int32_t x, std::int32_t y) {
                    return start.at(x, y) != value;
                };
                for (const FePoint tiles : {FePoint(32, 4), FePoint(-1, -1)}) {
                    const FeImg image = fetest::ImageOf(start, tiles);
                    std::unique_ptr<FePixSel> selector = newFePixSelBitonal(image, value ^ 1);
                    for (const bool border : {false, true}) {
                        const std::vector<FePoint> used = border ? std::vector<FePoint>{} : seeds;
                        // Each run gets a fresh copy, as a fill paints into its image and the
                        // border run would otherwise start from what the seed run left.
                        const FeImg copy = fetest::ImageOf(start, tiles);
                        std::unique_ptr<FePixSel> own = newFePixSelBitonal(copy, value ^ 1);
                        ExpectSame(
                            FillSeeds(start, tiles, used, own.get(), value, area.size(size),
                                      area.origin(size), &copy),
                            ModelSeeds(start, used, notValue, value, area.size(size), area.origin(size)),
                            Named(start, seed) + (border ? " border" : " seeds"));
                    }
                    // A selector on another image of the same pixels: the fill's own bits still decide.
                    ExpectSame(
                        FillSeeds(start, tiles, seeds, selector.get(), value, FePoint(0, 0), FePoint(0, 0)),
                        ModelSeeds(start, seeds, notValue, value, FePoint(0, 0), FePoint(0, 0)),
                        Named(start, seed) + " other image");
                }
            }
        }
    }
}

// The selector reads a separate gray or colour picture that the fill does not change, so the
// target's own bits have to keep the fill from returning to painted pixels.
TEST(FeScanlineFill, SelectorsOverGrayAndColourImagesDecideWhatIsFilled) {
    const FeInit library;
    // Level 12 sits midway between 10 and 14, both 2 away. The tolerance is a fraction of 255, and
    // the added 1e-9 keeps a distance of exactly 2 within it despite rounding.
    const std::uint8_t levels[] = {12};
    const CsColor red[] = {CsColor(255, 0, 0)};
    const CsColor blue[] = {CsColor(0, 0, 255)};
    std::uint32_t seed = 50;
    for (const FePoint size : {FePoint(45, 31), FePoint(130, 12)}) {
        for (const std::int32_t code : {2, 3}) {
            ++seed;
            const Pixels picture = RandomBlocks(size.x, size.y, FePixelType(code), seed);
            const FeImg source = fetest::ImageOf(picture, FePoint(8, 4));
            std::vector<std::unique_ptr<FePixSel>> selectors;
            if (code == 2) {
                // Levels 10 and 14, and all others.
                selectors.push_back(newFePixSelGray(source, levels, 1, 2.0 / 255 + 1e-9, true));
                selectors.push_back(newFePixSelGray(source, levels, 1, 2.0 / 255 + 1e-9, false));
            } else {
                selectors.push_back(newFePixSelRgb(source, red, 1, 0.0, true));
                selectors.push_back(newFePixSelHue(source, blue, 1, 0.1, true));
            }
            for (const std::unique_ptr<FePixSel>& selector : selectors) {
                ASSERT_NE(selector, nullptr);
                const Selected selected = [&](std::int32_t x, std::int32_t y) {
                    // The model asks the library's own selector, so this test compares how the
                    // fill spreads and leaves open whether the selector picks the right colours.
                    return selector->select(x, y) != 0;
                };
                const Pixels start = RandomBits(size.x, size.y, 0.1, seed);
                std::mt19937 random(seed);
                std::vector<FePoint> seeds;
                for (std::int32_t i = 0; i < 6; ++i) {
                    seeds.emplace_back(static_cast<std::int32_t>(random() % size.x),
                                       static_cast<std::int32_t>(random() % size.y));
                }
                for (const std::vector<FePoint>& used : {seeds, std::vector<FePoint>{}}) {
                    ExpectSame(FillSeeds(start, FePoint(32, 4), used, selector.get(), 1, FePoint(0, 0),
                                         FePoint(0, 0)),
                               ModelSeeds(start, used, selected, 1, FePoint(0, 0), FePoint(0, 0)),
                               Named(start, seed) + " type " + std::to_string(code));
                }
            }
        }
    }
}

TEST(FeScanlineFill, NothingIsSelectedOutsideTheSelectorsImage) {
    const FeInit library;
    const Pixels small = RandomBlocks(30, 10, FePixelType(2), 8);
    const FeImg source = fetest::ImageOf(small);
    const std::uint8_t levels[] = {10};
    // Built outside in: every level but 10 is selected, yet nothing past the selector's image.
    std::unique_ptr<FePixSel> selector = newFePixSelGray(source, levels, 1, 0.0, false);
    const Pixels start = RandomBits(40, 20, 0.0, 1);
    // Negative coordinates need no test, since fillable has refused them by then. The upper limits
    // are tested before small.at, so that it is not read past its end.
    const Selected selected = [&](std::int32_t x, std::int32_t y) {
        return x < small.width && y < small.height && small.at(x, y) != 10;
    };
    // (35, 15) lies in the 40 x 20 target but past the 30 x 10 selector, and (29, 9) is the
    // selector's last pixel, where a step right or down leaves it.
    const std::vector<FePoint> seeds = {{0, 0}, {35, 15}, {29, 9}, {12, 3}};
    ExpectSame(FillSeeds(start, FePoint(-1, -1), seeds, selector.get(), 1, FePoint(0, 0), FePoint(0, 0)),
               ModelSeeds(start, seeds, selected, 1, FePoint(0, 0), FePoint(0, 0)), "selector smaller");
}

TEST(FeScanlineFill, RegionsMeetingAtACornerAreFilledApart) {
    const FeInit library;
    const Pixels start = Picture({
        "...#####",
        "...#####",
        "...#####",
        "###.....",
        "###.....",
    });
    const FeImg image = fetest::ImageOf(start);
    std::unique_ptr<FePixSel> white = newFePixSelBitonal(image, 0);
    // The two white blocks meet at (2, 2) and (3, 3) by a corner alone, so a fill that took
    // diagonal steps would paint the lower one too. The origin (9, 9) is ignored with a zero size
    // and replaced in the result.
    const Result filled = FillSeeds(start, FePoint(-1, -1), {FePoint(1, 1)}, white.get(), 1, FePoint(0, 0),
                                    FePoint(9, 9), &image);
    EXPECT_EQ(fetest::FirstDifference(filled.pixels, Picture({
                                                         "########",
                                                         "########",
                                                         "########",
                                                         "###.....",
                                                         "###.....",
                                                     })),
              "");
    EXPECT_EQ(filled.size, FePoint(3, 3));
    EXPECT_EQ(filled.origin, FePoint(0, 0));
}

TEST(FeScanlineFill, ABorderFillReachesWhatTouchesTheBorderOnly) {
    const FeInit library;
    const Pixels start = Picture({
        "..........",
        ".########.",
        ".#......#.",
        ".#......#.",
        ".########.",
        "#.........",
    });
    const FeImg image = fetest::ImageOf(start);
    std::unique_ptr<FePixSel> white = newFePixSelBitonal(image, 0);
    const Result filled =
        FillSeeds(start, FePoint(-1, -1), {}, white.get(), 1, FePoint(0, 0), FePoint(0, 0), &image);
    EXPECT_EQ(fetest::FirstDifference(filled.pixels, Picture({
                                                         "##########",
                                                         "##########",
                                                         "##......##",
                                                         "##......##",
                                                         "##########",
                                                         "##########",
                                                     })),
              "");
    // The box spans the painted pixels. (0, 5) was 1 from the start, but other pixels of column 0
    // and row 5 were painted, so it still covers 10 x 6.
    EXPECT_EQ(filled.size, FePoint(10, 6));
    EXPECT_EQ(filled.origin, FePoint(0, 0));
}

TEST(FeScanlineFill, SeedsThatCannotStartAFloodFillNothing) {
    const FeInit library;
    const Pixels start = Picture({
        "....#",
        "....#",
        "#####",
    });
    // The far seed lies near the ends of the 32-bit range, where adding to a coordinate could
    // overflow. The 2 x 2 rectangle at (1, 0) starts one column right of its seed, and the last
    // rectangle starts at x = 5, just past the last column.
    const struct {
        const char* name;
        FePoint seed;
        FePoint size;
        FePoint origin;
    } cases[] = {
        {"already the fill value", {4, 0}, {0, 0}, {2, 1}},
        {"left of the image", {-1, 0}, {0, 0}, {2, 1}},
        {"below the image", {0, 3}, {0, 0}, {2, 1}},
        {"far outside", {-2147483647, 2147483647}, {0, 0}, {0, 0}},
        {"outside the rectangle", {0, 0}, {2, 2}, {1, 0}},
        {"in a rectangle wholly outside", {0, 0}, {3, 3}, {5, 0}},
    };
    for (const auto& c : cases) {
        const FeImg image = fetest::ImageOf(start);
        std::unique_ptr<FePixSel> white = newFePixSelBitonal(image, 0);
        const Result filled =
            FillSeeds(start, FePoint(-1, -1), {c.seed}, white.get(), 1, c.size, c.origin, &image);
        EXPECT_EQ(fetest::FirstDifference(filled.pixels, start), "") << c.name;
        EXPECT_EQ(filled.size, FePoint(0, 0)) << c.name;
        EXPECT_EQ(filled.origin, c.origin) << c.name << ": the origin stays";
    }
}

TEST(FeScanlineFill, MaskSeedsMatchTheModelAtEveryOffset) {
    const FeInit library;
    std::uint32_t seed = 90;
    for (const FePoint offset :
         {FePoint(0, 0), FePoint(-5, -3), FePoint(7, 2), FePoint(60, 0), FePoint(-40, 1)}) {
        for (const std::uint32_t value : {0U, 1U}) {
            ++seed;
            const Pixels start = RandomBits(53, 19, 0.45, seed);
            // Mask pixels equal to value are the seeds, and this keeps them few: 0.97 leaves about
            // 3% zeros for value 0, and 0.97 - 0.94 = 0.03 gives about 3% ones for value 1. Of 21
            // x 13 = 273 mask pixels, some eight are seeds.
            const Pixels mask = RandomBits(21, 13, 0.97 - 0.94 * value, seed + 1000);
            const FeImg image = fetest::ImageOf(start, FePoint(32, 4));
            const FeImg maskImage = fetest::ImageOf(mask);
            std::unique_ptr<FePixSel> selector = newFePixSelBitonal(image, value ^ 1);
            const auto& area = kAreas[seed % std::size(kAreas)];
            FePoint size = area.size(FePoint(53, 19));
            FePoint origin = area.origin(FePoint(53, 19));
            std::vector<FePoint> seeds;
            // Starts at the first mask row that lands in the image: with an offset of -3, row 3
            // falls on image row 0. Points past the far edges are kept, as flood refuses them. An
            // x offset of -40 starts past the mask's 21 columns, so it yields no seeds.
            for (std::int32_t y = std::max(0, -offset.y); y < mask.height; ++y) {
                for (std::int32_t x = std::max(0, -offset.x); x < mask.width; ++x) {
                    if (mask.at(x, y) == value) {
                        seeds.emplace_back(offset.x + x, offset.y + y);
                    }
                }
            }
            const Selected notValue = [&](std::int32_t x, std::int32_t y) { return start.at(x, y) != value; };
            // An empty list would make ModelSeeds fill from the border, whereas a mask without
            // seeds must fill nothing, so a point outside the image takes its place. The model
            // runs first, because fillFromMask then overwrites size and origin.
            const Result model = ModelSeeds(start, seeds.empty() ? std::vector<FePoint>{{-1, -1}} : seeds,
                                            notValue, value, size, origin);
            image.rep()->fillFromMask(maskImage, offset, selector.get(), value, size, origin);
            ExpectSame({fetest::ImagePixels(image), size, origin}, model,
                       "offset " + std::to_string(offset.x) + "," + std::to_string(offset.y));
        }
    }
}

TEST(FeScanlineFill, ImagesAndMasksOfOtherPixelTypesAreRefused) {
    const FeInit library;
    const Pixels bits = RandomBits(20, 6, 0.3, 4);
    const FeImg bitImage = fetest::ImageOf(bits);
    std::unique_ptr<FePixSel> white = newFePixSelBitonal(bitImage, 0);
    const FePoint seed(3, 3);
    for (const std::int32_t code : {2, 3}) {
        const Pixels other = RandomBlocks(20, 6, FePixelType(code), 5);
        const FeImg image = fetest::ImageOf(other);
        FePoint size(0, 0);
        FePoint origin(1, 1);
        image.rep()->fillFromSeeds(&seed, 1, white.get(), 1, size, origin);
        EXPECT_EQ(fetest::ImagePixels(image), other) << "a seed fill of pixel type " << code;
        EXPECT_EQ(size, FePoint(0, 0));
        EXPECT_EQ(origin, FePoint(1, 1));
        // Reset so that the mask fill again gets the whole image as its rectangle, whatever the
        // seed fill left in size.
        size = FePoint(0, 0);
        image.rep()->fillFromMask(bitImage, FePoint(0, 0), white.get(), 1, size, origin);
        EXPECT_EQ(fetest::ImagePixels(image), other) << "a mask fill of pixel type " << code;

        // A mask of another pixel type seeds nothing.
        const FeImg target = fetest::ImageOf(bits);
        std::unique_ptr<FePixSel> own = newFePixSelBitonal(target, 0);
        size = FePoint(0, 0);
        target.rep()->fillFromMask(image, FePoint(0, 0), own.get(), 1, size, origin);
        EXPECT_EQ(fetest::ImagePixels(target), bits) << "a mask of pixel type " << code;
        EXPECT_EQ(size, FePoint(0, 0));
    }
    const FeImg target = fetest::ImageOf(bits);
    FePoint size(0, 0);
    FePoint origin(0, 0);
    // Three bad calls share one target. None of them may paint, so one check after the last covers
    // all three, though it cannot tell which one failed.
    target.rep()->fillFromSeeds(&seed, 1, nullptr, 1, size, origin);
    target.rep()->fillFromSeeds(&seed, -1, white.get(), 1, size, origin);
    target.rep()->fillFromSeeds(nullptr, 2, white.get(), 1, size, origin);
    EXPECT_EQ(fetest::ImagePixels(target), bits) << "no selector, a negative count, no points";
    EXPECT_EQ(size, FePoint(0, 0));
}
