/*
 * Drives a SampleNormaliser through setup() and then apply(), checking which operation setup()
 * picks for a sample width, polarity and colour kind and what apply() does to the bytes of a row.
 * The row is changed in place, so each test row already has the size of the widened output. The
 * table-driven test covers the operations; the second test covers the reported bit widths, the
 * chunk flag and a copied normaliser.
 */
#include "imagefiles/SampleNormaliser.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Op = SampleNormaliser::Operation;

struct Case {
    const char* what;
    std::int32_t bits;
    bool whiteIsZero;
    CsKind kind;
    std::vector<BYTE> row;
    std::int32_t pixels;
    Op operation;
    std::vector<BYTE> expected;
};

}  // namespace

// Gray samples are stretched to 0..255, so two-bit 1 becomes 85 and six-bit 21 becomes 85, while
// palette samples keep their number because they are indices. The first case has 12 pixels in two
// bytes: both are inverted whole, padding bits included, and the third byte must stay 0x55.
TEST(SampleNormaliser, NormalisesEachSampleWidthInPlace) {
    const Case cases[] = {
        {"one bit, black as 0, is inverted",
         1,
         false,
         CsKind::bitonal,
         {0x0F, 0xF0, 0x55},
         12,
         Op::invertBits,
         {0xF0, 0x0F, 0x55}},
        {"one bit, white as 0, is kept", 1, true, CsKind::bitonal, {0x0F, 0xF0}, 12, Op::none, {0x0F, 0xF0}},
        {"four-bit gray, white as 0", 4, true, CsKind::gray, {0x0F, 0}, 2, Op::expandSamples, {255, 0}},
        {"four-bit gray, black as 0", 4, false, CsKind::gray, {0x0F, 0}, 2, Op::expandSamples, {0, 255}},
        {"four-bit palette keeps indices, odd count",
         4,
         false,
         CsKind::palette,
         {0x12, 0x34, 0x50, 0, 0},
         5,
         Op::expandSamples,
         {1, 2, 3, 4, 5}},
        {"two-bit gray spreads to full levels",
         2,
         false,
         CsKind::gray,
         {0x1B, 0, 0, 0},
         4,
         Op::expandSamples,
         {0, 85, 170, 255}},
        {"two-bit palette", 2, false, CsKind::palette, {0x1B, 0, 0, 0}, 4, Op::expandSamples, {0, 1, 2, 3}},
        {"three-bit samples cross bytes",
         3,
         false,
         CsKind::palette,
         {0x05, 0x39, 0x77, 0, 0, 0, 0, 0},
         8,
         Op::expandSamples,
         {0, 1, 2, 3, 4, 5, 6, 7}},
        {"six-bit gray", 6, false, CsKind::gray, {0xFC, 0x05, 0x40}, 3, Op::expandSamples, {255, 0, 85}},
        {"seven-bit palette",
         7,
         false,
         CsKind::palette,
         {0xFE, 0x00, 0x00},
         2,
         Op::expandSamples,
         {127, 0, 0}},
        {"eight-bit gray, white as 0, is inverted",
         8,
         true,
         CsKind::gray,
         {0, 200, 255},
         3,
         Op::invertBytes,
         {255, 55, 0}},
        {"eight-bit palette is kept", 8, true, CsKind::palette, {0, 200}, 2, Op::none, {0, 200}},
        {"one RGB pixel widens, fourth byte as it was",
         24,
         false,
         CsKind::rgb,
         {10, 20, 30, 99},
         1,
         Op::expandRgbTo32,
         {10, 20, 30, 99}},
        {"two RGB pixels",
         24,
         false,
         CsKind::rgb,
         {1, 2, 3, 4, 5, 6, 0, 0},
         2,
         Op::expandRgbTo32,
         {1, 2, 3, 4, 4, 5, 6, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SampleNormaliser normaliser;
        normaliser.setup(c.bits, c.whiteIsZero, 1, c.kind);
        EXPECT_EQ(normaliser.operation(), c.operation);
        // apply() overwrites its input, so it gets a copy of the const case.
        std::vector<BYTE> row = c.row;
        normaliser.apply(row.data(), c.pixels);
        // The whole row is compared, so bytes behind the last pixel count too, such as the spare
        // fourth byte of an RGB pixel.
        EXPECT_EQ(row, c.expected);
    }
}

// Before setup() a normaliser passes 8-bit samples through unchanged.
TEST(SampleNormaliser, NarrowSamplesComeOutAsBytes) {
    SampleNormaliser normaliser;
    EXPECT_EQ(normaliser.operation(), Op::none);
    EXPECT_EQ(normaliser.inputBits(), 8);
    EXPECT_EQ(normaliser.outputBits(), 8);
    EXPECT_EQ(normaliser.chunkFlag(), 1);

    normaliser.setup(4, false, 0, CsKind::palette);
    EXPECT_EQ(normaliser.inputBits(), 4);
    EXPECT_EQ(normaliser.outputBits(), 8);
    // Palette indices are only unpacked, never scaled, so no level table is needed.
    EXPECT_FALSE(normaliser.hasLevelTable());
    EXPECT_EQ(normaliser.chunkFlag(), 0);

    normaliser.setup(24, false, 1, CsKind::rgb);
    EXPECT_EQ(normaliser.inputBits(), 24);
    EXPECT_EQ(normaliser.outputBits(), 32) << "rows are handed in at the widened size";

    normaliser.setup(4, false, 1, CsKind::gray);
    const SampleNormaliser copy = normaliser;
    std::vector<BYTE> row = {0x8F};
    copy.apply(row.data(), 1);
    // The high nibble comes first, so the one pixel of 0x8F is 8. The factor 17 takes 15 to 255,
    // and here gives 136.
    EXPECT_EQ(row[0], 8 * 17);
}
