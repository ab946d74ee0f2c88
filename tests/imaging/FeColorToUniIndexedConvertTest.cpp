/*
 * Checks the dither to a palette whose colours form evenly spaced levels in each channel. The
 * level tables are tested first, since they hold both the index share and the split error for a
 * channel value; single pixels, matching input kinds and a long ramp then run through whole
 * ConvertNodes. The palette is given twice, as the node's output space and to the converter's
 * factory, and the two must be the same one. Expected indexes include the palette's first index,
 * which several tests set above zero to show that it is added.
 */
#include "imaging/FeColorToUniIndexedConvert.h"

#include <array>
#include <cstdint>
#include <memory>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/CsInit.h"
#include "imaging/CsPaletteImp.h"
#include "imaging/CsSystem.h"
#include "tests/imaging/FeRowSource.h"

using fetest::ConvertNode;
using fetest::factoryOf;
using fetest::PlaneRows;
using fetest::pullPlane0;
using fetest::Row;
using fetest::RowSource;
using Entry = FeColorToUniIndexedConvert::LevelEntry;

namespace {

const CsInit colourSystem;

// Level k of the ramp has index first + k; with four levels from 20, gray 170 is index 22.
CsSpace grayRamp(std::int32_t levels, std::int32_t first, CsColor from = csBlack, CsColor to = csWhite) {
    return newCsPaletteRamp(csGraySpace(), std::array<std::int32_t, 1>{levels}, first, from, to, "ramp");
}

// Six levels a channel: 0, 51, 102, 153, 204, 255.
CsSpace sixLevelCube(std::int32_t first) {
    return newCsPaletteRamp(csRgbSpace(), std::array<std::int32_t, 3>{6, 6, 6}, first, csBlack, csWhite,
                            "cube");
}

std::unique_ptr<RowSource> grayRows(PlaneRows rows) {
    const auto width = static_cast<std::int32_t>(rows.front().size());
    return std::make_unique<RowSource>(width, FePixelType(2), csGraySpace(), std::vector<PlaneRows>{rows});
}

// Builds a single row of four bytes a pixel, the fourth fixed at 255.
std::unique_ptr<RowSource> interleavedRow(const std::vector<CsColor>& colours) {
    Row row;
    for (CsColor c : colours) {
        row.insert(row.end(), {c.red(), c.green(), c.blue(), 255});
    }
    return std::make_unique<RowSource>(static_cast<std::int32_t>(colours.size()), FePixelType(3),
                                       csRgbSpace(), std::vector<PlaneRows>{{row}});
}

}  // namespace

// An entry holds the channel's share of the index, the error for the next pixel plus 128, and the
// three other parts. Value 89 takes level 51 and leaves 38, split into 16, 11, 7 and the remainder
// 4. The shares of the three channels add up to the palette index: red brings the first index and
// counts in ones, green in sixes and blue in thirty-sixes.
TEST(FeColorToUniIndexedConvert, LevelTablesChooseTheLevelAndSplitTheError) {
    const CsSpace cube = sixLevelCube(10);
    const auto red = FeColorToUniIndexedConvert::levelTableOf(cube, 0);
    const auto green = FeColorToUniIndexedConvert::levelTableOf(cube, 1);
    const auto blue = FeColorToUniIndexedConvert::levelTableOf(cube, 2);
    // Position p stands for the value p - 128, so 512 entries cover -128 to 383. That leaves room
    // for a channel value with carried error on either side, and the 128 already in the stored
    // error makes value plus error a table position.
    ASSERT_EQ(red.size(), 512u);
    // 89 lies more than a quarter of a step under 102 and takes 51; 90 takes 102.
    EXPECT_EQ(red[89 + 128], (Entry{10 + 1, 16 + 128, 11, 7, 4}));
    EXPECT_EQ(red[90 + 128], (Entry{10 + 2, -5 + 128, -3, -2, -2}));
    EXPECT_EQ(green[90 + 128], (Entry{2 * 6, -5 + 128, -3, -2, -2}));
    EXPECT_EQ(blue[90 + 128], (Entry{2 * 36, -5 + 128, -3, -2, -2}));
    // Positions outside the channel's range are held to it.
    EXPECT_EQ(red[0], (Entry{10, 128, 0, 0, 0}));
    EXPECT_EQ(red[511], (Entry{10 + 5, 128, 0, 0, 0}));
}

// With one level there is no step to divide the range by, and the distance to that level must not
// be passed on: 255 lies 155 above 100, yet its entry holds 128, which is a carry of zero.
TEST(FeColorToUniIndexedConvert, ASingleLevelTakesEveryValueAndPassesNoError) {
    const CsSpace single = grayRamp(1, 7, CsColor(100, 100, 100), CsColor(100, 100, 100));
    const auto table = FeColorToUniIndexedConvert::levelTableOf(single, 0);
    for (const Entry& entry : table) {
        EXPECT_EQ(entry, (Entry{7, 128, 0, 0, 0}));
    }
    ConvertNode node(grayRows({{0, 100, 255}}), FePixelType(2), single, FALSE,
                     factoryOf<FeGrayToUniIndexedPlaneConvert>(single));
    EXPECT_EQ(pullPlane0(node, 3), (PlaneRows{Row{7, 7, 7}}));
}

TEST(FeColorToUniIndexedConvert, WorkedPixels) {
    struct Case {
        const char* name;
        std::unique_ptr<FeReadContext> input;
        CsSpace palette;
        fetest::ConverterFactory make;
        Row expected;
    };
    const CsSpace twoGrays = grayRamp(2, 0);
    const CsSpace cube = sixLevelCube(10);
    const CsSpace allGrays = grayRamp(256, 0);
    // Case owns its input through a unique_ptr and cannot be copied, so the cases are moved in one
    // at a time instead of coming from an initializer list.
    std::vector<Case> cases;
    cases.push_back({"a two-level gray palette maps white to 1",
                     grayRows({{255, 255, 255}}),
                     twoGrays,
                     factoryOf<FeGrayToUniIndexedPlaneConvert>(twoGrays),
                     {1, 1, 1}});
    cases.push_back({"and black to 0",
                     grayRows({{0, 0, 0}}),
                     twoGrays,
                     factoryOf<FeGrayToUniIndexedPlaneConvert>(twoGrays),
                     {0, 0, 0}});
    cases.push_back({"(90, 0, 0) first in its row takes the third red level",
                     interleavedRow({CsColor(90, 0, 0)}),
                     cube,
                     factoryOf<FeInterRGBAToUniIndexedPlaneConvert>(cube),
                     {12}});
    // Corner colours lie exactly on levels and leave no error, so neighbours do not disturb each
    // other. White is 10 + 5 + 5 * 6 + 5 * 36 = 225.
    cases.push_back({"cube corners",
                     interleavedRow({csWhite, csBlack, CsColor(0, 255, 0)}),
                     cube,
                     factoryOf<FeInterRGBAToUniIndexedPlaneConvert>(cube),
                     {10 + 215, 10, 10 + 5 * 6}});
    // A gray palette has one channel: colours are taken by their luma, so every level is exact.
    cases.push_back({"colour to a gray palette takes the luma",
                     interleavedRow({CsColor(100, 150, 200), CsColor(255, 0, 0), csWhite}),
                     allGrays,
                     factoryOf<FeInterRGBAToUniIndexedPlaneConvert>(allGrays),
                     {141, 76, 255}});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The node takes over the input, so a case can be run once.
        ConvertNode node(std::move(c.input), FePixelType(2), c.palette, FALSE, c.make);
        EXPECT_EQ(pullPlane0(node, static_cast<std::int32_t>(c.expected.size())), PlaneRows{c.expected});
    }
}

// Planar RGB, interleaved RGB and palette colours of the same image give the same indexes.
TEST(FeColorToUniIndexedConvert, EveryColourInputGivesTheSameIndexes) {
    const CsSpace cube = sixLevelCube(0);
    const CsSpace colours = newCsPalette(csRgbSpace(), 4, 0, {}, "colours");
    const std::array<CsColor, 4> table{CsColor(90, 10, 200), CsColor(30, 240, 77), CsColor(128, 128, 128),
                                       CsColor(250, 5, 60)};
    // The palette is created with four entries and gets its colours here, before a converter is
    // built from it.
    colours.rep()->setEntries(0, table);
    const PlaneRows indexes{{0, 1, 2, 3, 3, 2}, {1, 1, 0, 0, 2, 3}, {3, 0, 2, 1, 0, 1}};
    std::array<PlaneRows, 3> bands;
    PlaneRows pixels;
    // Expands each index into an interleaved pixel and into one byte in each of three planes, so
    // the three sources describe the same image.
    for (const Row& row : indexes) {
        Row line;
        for (std::size_t b = 0; b < 3; ++b) {
            bands[b].emplace_back();
        }
        for (BYTE i : row) {
            const CsColor c = table[i];
            line.insert(line.end(), {c.red(), c.green(), c.blue(), 255});
            for (std::size_t b = 0; b < 3; ++b) {
                bands[b].back().push_back(c.channel(static_cast<std::int32_t>(b)));
            }
        }
        pixels.push_back(line);
    }
    ConvertNode inter(
        std::make_unique<RowSource>(6, FePixelType(3), csRgbSpace(), std::vector<PlaneRows>{pixels}),
        FePixelType(2), cube, FALSE, factoryOf<FeInterRGBAToUniIndexedPlaneConvert>(cube));
    ConvertNode planar(std::make_unique<RowSource>(6, FePixelType(3), csRgbSpace(),
                                                   std::vector<PlaneRows>(bands.begin(), bands.end())),
                       FePixelType(2), cube, FALSE, factoryOf<FeRGBAToUniIndexedPlaneConvert>(cube));
    ConvertNode indexed(
        std::make_unique<RowSource>(6, FePixelType(2), colours, std::vector<PlaneRows>{indexes}),
        FePixelType(2), cube, FALSE, factoryOf<FeIndexedToUniIndexedPlaneConvert>(cube));
    const PlaneRows expected = pullPlane0(inter, 6);
    // The interleaved result is the reference for the other two; without this check, three empty
    // results would also agree.
    ASSERT_EQ(expected.size(), 3u);
    EXPECT_EQ(pullPlane0(planar, 6), expected);
    EXPECT_EQ(pullPlane0(indexed, 6), expected);
}

// The columns 0 to 255 have the mean 127.5. Single pixels are off by up to a good part of a step
// of 85, but the carried error must balance that over the image.
TEST(FeColorToUniIndexedConvert, AGrayRampKeepsItsMeanAndGivesTheSameRowsOnEveryPass) {
    constexpr std::int32_t width = 256;
    constexpr std::int32_t height = 32;
    PlaneRows ramp(height, Row(width));
    for (Row& row : ramp) {
        std::iota(row.begin(), row.end(), BYTE{0});
    }
    // Four levels, 0, 85, 170 and 255, at indexes 20 to 23.
    const CsSpace four = grayRamp(4, 20);
    ConvertNode node(grayRows(ramp), FePixelType(2), four, FALSE,
                     factoryOf<FeGrayToUniIndexedPlaneConvert>(four));
    const PlaneRows first = pullPlane0(node, width);
    ASSERT_EQ(first.size(), static_cast<std::size_t>(height));
    double sum = 0;
    for (const Row& row : first) {
        for (BYTE index : row) {
            // An index outside the palette's four entries would make the level computed below
            // meaningless, so the test stops here.
            ASSERT_GE(index, 20);
            ASSERT_LE(index, 23);
            sum += (index - 20) * 85;
        }
    }
    EXPECT_NEAR(sum / (width * height), 127.5, 1.0);
    node.rewind();
    EXPECT_EQ(pullPlane0(node, width), first);
}
