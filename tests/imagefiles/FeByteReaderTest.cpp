// The bounded reader of file headers: items little-endian whatever the host, and none read past the
// bytes it was given.
#include "imagefiles/FeByteReader.h"

#include <array>

#include <gtest/gtest.h>

TEST(FeByteReader, ReadsLittleEndianItemsAndRefusesThoseTheBytesLeftCannotHold) {
    // Thirteen bytes: a tag of 2, a U16 of 2, a U32 of 4 and an Int of 4 use up twelve, which
    // leaves the single 0x07 for the refusals.
    const BYTE bytes[] = {'B', 'M', 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0x07};
    FeByteReader reader{std::span<const BYTE>(bytes)};
    // The B matches and the A does not; the failed tag must consume nothing, or the next line
    // would not find BM.
    EXPECT_FALSE(reader.Tag("BA"));
    EXPECT_TRUE(reader.Tag("BM"));
    std::uint16_t u16 = 0;
    std::uint32_t u32 = 0;
    std::int32_t i32 = 0;
    BYTE byte = 0;
    ASSERT_TRUE(reader.U16(u16));
    EXPECT_EQ(u16, 0x1234);
    ASSERT_TRUE(reader.U32(u32));
    EXPECT_EQ(u32, 0x12345678u);
    ASSERT_TRUE(reader.Int(i32));
    // FE FF FF FF is 0xFFFFFFFE, which is -2 as a signed 32-bit number.
    EXPECT_EQ(i32, -2);
    EXPECT_EQ(reader.Left(), 1u);
    // Each item that does not fit is refused whole and leaves the position where it was.
    EXPECT_FALSE(reader.U16(u16));
    EXPECT_FALSE(reader.U32(u32));
    EXPECT_FALSE(reader.Int(i32));
    EXPECT_FALSE(reader.Skip(2));
    EXPECT_EQ(reader.Left(), 1u);
    ASSERT_TRUE(reader.Byte(byte));
    EXPECT_EQ(byte, 0x07);
    EXPECT_FALSE(reader.Byte(byte));
    EXPECT_FALSE(reader.Tag("B"));
    EXPECT_TRUE(reader.Rest().empty());
}

TEST(FeByteReader, ReadsDoublesLowestByteFirstAndRefusesAShortOne) {
    struct Case {
        std::array<BYTE, 8> bytes;
        double value;
    };
    // The highest byte comes last. The first row read backwards is 0x3FF8000000000000: the
    // exponent field 0x3FF gives a factor of 1 and the top fraction bit adds a half, so 1.5.
    const Case cases[] = {
        {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F}, 1.5},
        {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xD0, 0xBF}, -0.25},
        {{0x18, 0x2D, 0x44, 0x54, 0xFB, 0x21, 0x09, 0x40}, 3.141592653589793},
    };
    for (const Case& c : cases) {
        FeByteReader reader{std::span<const BYTE>(c.bytes)};
        double value = 0.0;
        ASSERT_TRUE(reader.Double(value));
        // Exact comparison is right here, as the bits are taken over without any arithmetic.
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(reader.Left(), 0u);
    }
    // One byte short of a double: the refusal must leave both the caller's value and the position
    // as they were.
    const BYTE seven[] = {0, 0, 0, 0, 0, 0, 0xF8};
    FeByteReader reader{std::span<const BYTE>(seven)};
    double value = 2.0;
    EXPECT_FALSE(reader.Double(value));
    EXPECT_EQ(value, 2.0);
    EXPECT_EQ(reader.Left(), 7u);
}
