/*
 * Checks the dither from gray to one bit a pixel: the split of a pixel's error, small images
 * worked by hand, a large ramp, and the agreement of the other input kinds with gray. Rows flow
 * from a RowSource through a ConvertNode, and pullPlane0 collects the packed result. A set bit
 * stands for white, and the first pixel of a byte sits in its high bit. Error passes from row to
 * row, so a node is rewound before its image is pulled again.
 */
#include "imaging/FeColorToBinaryConvert.h"

#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/CsInit.h"
#include "imaging/CsPaletteImp.h"
#include "imaging/CsSystem.h"
#include "imaging/FeBitExpansion.h"
#include "tests/imaging/FeRowSource.h"

using fetest::ConvertNode;
using fetest::factoryOf;
using fetest::PlaneRows;
using fetest::pullPlane0;
using fetest::Row;
using fetest::RowSource;

namespace {

// Constructed before main and kept until exit, so the colour system is up while the tests use the
// shared colour spaces.
const CsInit colourSystem;

// The image needs at least one row, because the width is read from the first.
std::unique_ptr<ConvertNode> dither(const PlaneRows& gray) {
    const auto width = static_cast<std::int32_t>(gray.front().size());
    return std::make_unique<ConvertNode>(
        std::make_unique<RowSource>(width, FePixelType(2), csGraySpace(), std::vector<PlaneRows>{gray}),
        FePixelType(1), csBitonalSpace(), FALSE, factoryOf<FeGrayToBinaryPlaneConvert>());
}

PlaneRows constant(std::int32_t width, std::int32_t height, BYTE value) {
    return PlaneRows(static_cast<std::size_t>(height), Row(static_cast<std::size_t>(width), value));
}

}  // namespace

// Values up to 127 turn black and leave themselves as error; from 128 on they turn white and leave
// value - 255. The first three parts are 7, 5 and 3 sixteenths cut toward zero, and the fourth is
// the remainder, so no error is lost: 100 gives 43, 31 and 18, which leaves 8.
TEST(FeColorToBinaryConvert, ErrorPartsAreTruncatedSixteenths) {
    using Parts = FeColorToBinaryConvert::ErrorParts;
    EXPECT_EQ(FeColorToBinaryConvert::errorPartsOf(100), (Parts{43, 31, 18, 8}));
    EXPECT_EQ(FeColorToBinaryConvert::errorPartsOf(127), (Parts{55, 39, 23, 10}));
    EXPECT_EQ(FeColorToBinaryConvert::errorPartsOf(128), (Parts{-55, -39, -23, -10}));
    EXPECT_EQ(FeColorToBinaryConvert::errorPartsOf(200), (Parts{-24, -17, -10, -4}));
    EXPECT_EQ(FeColorToBinaryConvert::errorPartsOf(255), (Parts{0, 0, 0, 0}));
}

TEST(FeColorToBinaryConvert, WorkedRows) {
    struct Case {
        const char* name;
        PlaneRows gray;
        PlaneRows bits;
    };
    // In the 3 by 2 case row 0 sees 90, then 90 + 39 = 129, then 90 - 55 = 35, which gives the
    // bits 010, or 0x40.
    const std::vector<Case> cases{
        {"127 carries 55 and makes the second pixel 182", constant(8, 1, 127), {{0x55}}},
        {"128 carries -55 and makes the second pixel 73", constant(8, 1, 128), {{0xAA}}},
        {"width 10: the second byte holds two pixels in its high bits", constant(10, 1, 127), {{0x55, 0x40}}},
        // Row 1 runs from the right; from the left it would be 0 0 1.
        {"3 by 2 of 90", constant(3, 2, 90), {{0x40}, {0x80}}},
        {"black and white pass through", {{0, 255, 0, 255}}, {{0x50}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto node = dither(c.gray);
        EXPECT_EQ(pullPlane0(*node, static_cast<std::int32_t>(c.bits.front().size())), c.bits);
    }
}

TEST(FeColorToBinaryConvert, AGrayRampGetsInkInProportionAndTheSameRowsOnEveryPass) {
    // Columns run from black to white; each quarter of the ramp must get its share of set bits.
    constexpr std::int32_t width = 256;
    constexpr std::int32_t height = 64;
    PlaneRows ramp(height, Row(width));
    for (Row& row : ramp) {
        for (std::int32_t x = 0; x < width; ++x) {
            row[static_cast<std::size_t>(x)] = static_cast<BYTE>(x);
        }
    }
    auto node = dither(ramp);
    const PlaneRows first = pullPlane0(*node, width / 8);
    ASSERT_EQ(first.size(), static_cast<std::size_t>(height));
    for (std::int32_t quarter = 0; quarter < 4; ++quarter) {
        std::int32_t set = 0;
        for (const Row& row : first) {
            for (std::int32_t byte = quarter * 8; byte < quarter * 8 + 8; ++byte) {
                set += std::popcount(row[static_cast<std::size_t>(byte)]);
            }
        }
        // A quarter is 64 columns, or 8 bytes, and 31.5 is the mean offset within it. Quarter 0
        // should have 31.5 / 255, about 12%, of its bits set.
        const double expected = (quarter * 64 + 31.5) / 255.0;
        EXPECT_NEAR(set / (64.0 * height), expected, 0.02) << "quarter " << quarter;
    }
    // Error left over from the last row would change the second pass, so equal rows show that
    // rewinding clears it.
    node->rewind();
    EXPECT_EQ(pullPlane0(*node, width / 8), first);
    EXPECT_EQ(pullPlane0(*dither(ramp), width / 8), first);
}

// The palette, RGB and interleaved RGB versions only find the values; the dither is the gray one.
TEST(FeColorToBinaryConvert, EveryInputDithersItsGray) {
    constexpr std::int32_t width = 40;
    constexpr std::int32_t height = 6;
    std::mt19937 random(1146);
    PlaneRows gray(height, Row(width));
    for (Row& row : gray) {
        for (BYTE& v : row) {
            v = static_cast<BYTE>(random());
        }
    }
    const PlaneRows expected = pullPlane0(*dither(gray), bytesForBits(width));

    // Entry i of this ramp is gray i, so the gray bytes serve unchanged as palette indexes.
    const CsSpace grays =
        newCsPaletteRamp(csGraySpace(), std::array<std::int32_t, 1>{256}, 0, csBlack, csWhite, "grays");
    ConvertNode indexed(
        std::make_unique<RowSource>(width, FePixelType(2), grays, std::vector<PlaneRows>{gray}),
        FePixelType(1), csBitonalSpace(), FALSE, factoryOf<FeIndexedToBinaryPlaneConvert>());
    ConvertNode planar(std::make_unique<RowSource>(width, FePixelType(3), csRgbSpace(),
                                                   std::vector<PlaneRows>{gray, gray, gray}),
                       FePixelType(1), csBitonalSpace(), FALSE, factoryOf<FeRGBAToBinaryPlaneConvert>());
    // Three equal channels have their common value as gray, so these pixels must dither like the
    // gray plane.
    PlaneRows pixels;
    for (const Row& row : gray) {
        Row line;
        for (BYTE v : row) {
            line.insert(line.end(), {v, v, v, 255});
        }
        pixels.push_back(line);
    }
    ConvertNode inter(
        std::make_unique<RowSource>(width, FePixelType(3), csRgbSpace(), std::vector<PlaneRows>{pixels}),
        FePixelType(1), csBitonalSpace(), FALSE, factoryOf<FeInterRGBAToBinaryPlaneConvert>());
    EXPECT_EQ(pullPlane0(indexed, bytesForBits(width)), expected);
    EXPECT_EQ(pullPlane0(planar, bytesForBits(width)), expected);
    EXPECT_EQ(pullPlane0(inter, bytesForBits(width)), expected);
}
