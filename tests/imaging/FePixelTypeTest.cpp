/*
 * Checks the figures that image storage is laid out by: the sizes of a pixel type by its code, the
 * bytes of a padded row, the default tile size, and the colour spaces a pixel type goes with. A
 * code outside the table becomes type 0, the invalid one, whose sizes are zero. The default tile
 * sizes are shared by the whole program and can be changed, so the test that sets one puts it
 * back.
 */
#include "imaging/FePixelType.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/CsInit.h"
#include "imaging/CsPaletteImp.h"
#include "imaging/CsSystem.h"
#include "imaging/FeDefaultTileSize.h"

namespace {

const CsInit colourSystem;

// The byte counts are signed because the packed one-bit type reports -8 for them. A row size
// therefore can't be had by multiplying a width by bytesPerPixel; rowBytes works from bits.
struct LayoutCase {
    std::int32_t code;
    std::int32_t bands;
    std::int32_t bitsPerSample;
    std::int32_t bitsPerPixel;
    std::int32_t bytesPerSample;
    std::int32_t bytesPerPixel;
    std::string name;
};

// Type 3 has three bands of 8 bits but 32 bits a pixel: an interleaved pixel takes four bytes with
// or without alpha.
const std::vector<LayoutCase> kLayouts = {
    {0, 0, 0, 0, 0, 0, "not a valid pixel type"}, {1, 1, 1, 1, -8, -8, "boolean 1 bit packed"},
    {2, 1, 8, 8, 1, 1, "unsigned 8 bit 1 band"},  {3, 3, 8, 32, 1, 4, "unsigned 8 bit 3 band"},
    {4, 4, 8, 32, 1, 4, "unsigned 8 bit 4 band"},
};

}  // namespace

TEST(FePixelType, TableByCode) {
    for (const auto& c : kLayouts) {
        SCOPED_TRACE(c.code);
        const FePixelType type(c.code);
        EXPECT_EQ(type.code(), c.code);
        EXPECT_EQ(type.bands(), c.bands);
        EXPECT_EQ(type.bitsPerSample(), c.bitsPerSample);
        EXPECT_EQ(type.bitsPerPixel(), c.bitsPerPixel);
        EXPECT_EQ(type.bytesPerSample(), c.bytesPerSample);
        EXPECT_EQ(type.bytesPerPixel(), c.bytesPerPixel);
        EXPECT_EQ(type.name(), c.name);
    }
}

// The code is replaced when the type is built, so code() gives 0 and not the number passed in.
TEST(FePixelType, CodesOutsideTheTableReadAsInvalid) {
    for (std::int32_t code : {-1, 5, 255, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(code);
        const FePixelType type(code);
        EXPECT_EQ(type.code(), 0);
        EXPECT_FALSE(type.isValid());
        EXPECT_EQ(type.bitsPerPixel(), 0);
    }
}

TEST(FePixelType, PlaneBitsArePixelBitsForOnePlaneAndSampleBitsForSeveral) {
    EXPECT_EQ(FePixelType(3).bitsPerPixelOfPlane(1), 32);
    EXPECT_EQ(FePixelType(3).bitsPerPixelOfPlane(3), 8);
    EXPECT_EQ(FePixelType(4).bitsPerPixelOfPlane(4), 8);
    EXPECT_EQ(FePixelType(1).bitsPerPixelOfPlane(1), 1);
}

// The bits are rounded up to whole 32-bit words: 1729 one-bit pixels need 55 words, 220 bytes,
// where 1728 fill 54 words exactly.
TEST(FePixelType, RowBytesArePaddedToWholeWords) {
    struct Case {
        std::uint32_t width;
        std::uint32_t bitsPerPixel;
        std::uint64_t bytes;
    };
    const std::vector<Case> cases = {
        {0, 1, 0},
        {1, 1, 4},
        {32, 1, 4},
        {33, 1, 8},
        {1728, 1, 216},
        {1729, 1, 220},
        {5, 8, 8},
        {7, static_cast<std::uint32_t>(FePixelType(3).bitsPerPixel()), 28},
        // Widths from a file: a 32-bit product would wrap to a small row here.
        {0x80000000u, 8, 0x80000000u},
        {0xFFFFFFFFu, 32, 17179869180u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.bitsPerPixel);
        EXPECT_EQ(rowBytes(c.width, c.bitsPerPixel), c.bytes);
    }
}

TEST(FeDefaultTileSize, TableByCode) {
    EXPECT_EQ(defaultTileSize(FePixelType(0)), FePoint(0, 0));
    EXPECT_EQ(defaultTileSize(FePixelType(1)), FePoint(512, 256));
    for (std::int32_t code : {2, 3, 4}) {
        EXPECT_EQ(defaultTileSize(FePixelType(code)), FePoint(128, 128));
    }
}

// Success returns the type passed in and a refusal the invalid type. A side of zero or less is
// refused, and so is 65536 by 65536, which has 2^32 pixels although both sides are positive.
TEST(FeDefaultTileSize, SetReplacesTheEntryOrRefusesAndKeepsIt) {
    const FePixelType gray(2);
    EXPECT_EQ(setDefaultTileSize(gray, FePoint(64, 32)), gray);
    EXPECT_EQ(defaultTileSize(gray), FePoint(64, 32));
    EXPECT_EQ(defaultTileSize(FePixelType(3)), FePoint(128, 128));

    const std::vector<FePoint> refused = {{0, 16}, {16, 0}, {-1, -1}, {65536, 65536}};
    for (const auto& size : refused) {
        SCOPED_TRACE(testing::Message() << size.x << " x " << size.y);
        EXPECT_EQ(setDefaultTileSize(gray, size), FePixelType());
        EXPECT_EQ(defaultTileSize(gray), FePoint(64, 32));
    }
    EXPECT_EQ(setDefaultTileSize(FePixelType(0), FePoint(8, 8)), FePixelType());
    EXPECT_EQ(defaultTileSize(FePixelType(0)), FePoint(0, 0));

    // Puts the starting size back, since TableByCode expects 128 by 128 and may run after this
    // test in the same process.
    EXPECT_EQ(setDefaultTileSize(gray, FePoint(128, 128)), gray);
}

TEST(FePixelType, PixelTypeOfSpaceFollowsTheKind) {
    const CsSpace palette = newCsPalette(csRgbSpace(), 16, 0, {}, "palette");
    EXPECT_EQ(pixelTypeOfSpace(csNonVisualSpace(), false).code(), 0);
    EXPECT_EQ(pixelTypeOfSpace(csBitonalSpace(), true).code(), 1);
    EXPECT_EQ(pixelTypeOfSpace(palette, false).code(), 2);
    EXPECT_EQ(pixelTypeOfSpace(csGraySpace(), true).code(), 2);
    // For RGB the second argument decides between three bands and four.
    EXPECT_EQ(pixelTypeOfSpace(csRgbSpace(), false).code(), 3);
    EXPECT_EQ(pixelTypeOfSpace(csRgbSpace(), true).code(), 4);
}

TEST(FePixelType, CompatibilityOfEveryTypeWithEveryKindOfSpace) {
    const CsSpace palette = newCsPalette(csRgbSpace(), 16, 0, {}, "palette");
    const std::vector<const CsSpace*> spaces = {&csNonVisualSpace(), &csBitonalSpace(), &palette,
                                                &csGraySpace(), &csRgbSpace()};
    // Rows: pixel types 0 to 4; columns: non-visual, bi-tonal, palette, gray, RGB.
    const bool compatible[5][5] = {
        {true, false, false, false, false}, {true, true, false, false, false},
        {true, true, true, true, false},    {true, false, false, false, true},
        {true, false, false, false, true},
    };
    for (std::int32_t code = 0; code < 5; ++code) {
        for (std::size_t kind = 0; kind < spaces.size(); ++kind) {
            SCOPED_TRACE(testing::Message() << "type " << code << ", space " << kind);
            EXPECT_EQ(isPixelTypeCompatible(FePixelType(code), *spaces[kind]), compatible[code][kind]);
        }
    }
}
