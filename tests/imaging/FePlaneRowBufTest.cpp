/*
 * Exercises a window of equal-length rows over bytes that are either the caller's or the buffer's
 * own. The tests build a buffer, move it with nextRow and compare what readRow, writeRow and
 * bitAddress give with offsets from a known base. A null row pointer is the common answer for
 * standing past the last row, having no memory and having been given negative geometry. Ownership
 * is tested largely through lifetimes: a buffer that freed borrowed memory would break a later
 * read or free it twice.
 */
#include "imaging/FePlaneRowBuf.h"

#include <array>
#include <cstdint>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct WalkCase {
    const char* name;
    std::int32_t bytesPerRow;
    std::int32_t rowCount;
    // Goes to the constructor and again into the argument of bitAddress, so it counts twice in the
    // expected bit position.
    std::int32_t bitOffset;
    // Steps of nextRow before the buffer is looked at.
    std::int32_t steps;
    // Where readRow should point, in bytes from the base; -1 for no row.
    std::int64_t expectedOffset;
    // Stops at rowCount however many steps follow: 300 steps over 256 rows still give 256.
    std::int32_t expectedIndex;
};

}  // namespace

TEST(FePlaneRowBuf, WalksItsRowsAndAnswersNullPastTheLast) {
    const std::array<WalkCase, 9> cases{{
        {"tile of 256 rows, 10 steps", 64, 256, 0, 10, 640, 10},
        {"first row", 64, 256, 0, 0, 0, 0},
        {"last row", 64, 256, 0, 255, 255 * 64, 255},
        {"one past the last row", 64, 256, 0, 256, -1, 256},
        {"stepping on stays past the end", 64, 256, 0, 300, -1, 256},
        {"odd stride", 7, 5, 3, 4, 28, 4},
        {"one-row buffer after its row", 12, 1, 0, 1, -1, 1},
        {"no rows at all", 16, 0, 0, 0, -1, 0},
        {"rows of no bytes", 0, 3, 0, 2, 0, 2},
    }};
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The extra byte keeps the base non-null when the product is 0, so the null rows expected
        // of the case without rows come from its row count and not from missing memory.
        std::vector<BYTE> memory(static_cast<std::size_t>(c.bytesPerRow) * c.rowCount + 1);
        FePlaneRowBuf buffer(memory.data(), c.bitOffset, FALSE, c.bytesPerRow, c.rowCount);
        std::int32_t index = 0;
        for (std::int32_t i = 0; i < c.steps; ++i) {
            index = buffer.nextRow();
        }
        EXPECT_EQ(index, c.expectedIndex);
        EXPECT_EQ(buffer.rowIndex(), c.expectedIndex);
        EXPECT_EQ(buffer.rowLength(), c.bytesPerRow);
        if (c.expectedOffset < 0) {
            EXPECT_EQ(buffer.readRow(), nullptr);
            EXPECT_EQ(buffer.writeRow(), nullptr);
            EXPECT_EQ(buffer.bitAddress(5).pointer(), nullptr);
        } else {
            EXPECT_EQ(buffer.readRow(), memory.data() + c.expectedOffset);
            EXPECT_EQ(buffer.writeRow(), memory.data() + c.expectedOffset);
            // The bit offset is the address's, never the byte pointer's.
            const BitAddress address = buffer.bitAddress(c.bitOffset + 10);
            // For the odd stride this is 2 * 3 + 10 = 16 bits, so the address is byte 28 + 2 = 30,
            // bit 0. With no offset, 10 bits lead to byte 1, bit 2 of the row.
            const std::int64_t bits = 2 * c.bitOffset + 10;
            EXPECT_EQ(address.pointer(), memory.data() + c.expectedOffset + bits / 8);
            EXPECT_EQ(address.bit(), bits % 8);
        }
    }
}

TEST(FePlaneRowBuf, RefusesNegativeGeometryFromDamagedHeaders) {
    std::array<BYTE, 64> memory{};
    struct Case {
        std::int32_t bytesPerRow;
        std::int32_t rowCount;
        std::int32_t bitOffset;
    };
    // Just one value is negative in each case, yet row length and row count must both read 0, even
    // where the other one was valid.
    for (const Case& c : {Case{-4, 4, 0}, Case{4, -1, 0}, Case{4, 4, -1}}) {
        FePlaneRowBuf over(memory.data(), c.bitOffset, FALSE, c.bytesPerRow, c.rowCount);
        EXPECT_EQ(over.readRow(), nullptr);
        EXPECT_EQ(over.rowLength(), 0);
        EXPECT_EQ(over.rowCount(), 0);
    }
    const FePlaneRowBuf own(-1, 8);
    EXPECT_EQ(own.readRow(), nullptr);
    // The factory answers null for a negative length, where the constructor above leaves an object
    // without rows.
    EXPECT_EQ(newFePlaneRowBuf(-1, nullptr), nullptr);
}

TEST(FePlaneRowBuf, OverNullMemoryHasNoRows) {
    FePlaneRowBuf buffer(nullptr, 0, FALSE, 8, 4);
    EXPECT_EQ(buffer.writeRow(), nullptr);
    FePlaneRowBuf other(8, 1);
    // One side without a row is enough to refuse the copy, whether it is the target or the source.
    EXPECT_FALSE(buffer.copyRow(other));
    EXPECT_FALSE(other.copyRow(buffer));
}

TEST(FePlaneRowBuf, OwnMemoryStartsClearedAtRowZero) {
    FePlaneRowBuf buffer(5, 3);
    EXPECT_TRUE(buffer.ownsMemory());
    EXPECT_EQ(buffer.rowIndex(), 0);
    EXPECT_EQ(buffer.bitOffset(), 0);
    for (std::int32_t row = 0; row < 3; ++row) {
        ASSERT_NE(buffer.readRow(), nullptr);
        EXPECT_EQ(std::accumulate(buffer.readRow(), buffer.readRow() + 5, 0), 0);
        buffer.nextRow();
    }
    EXPECT_EQ(buffer.readRow(), nullptr);
}

TEST(FePlaneRowBuf, CopyRowCopiesTheShorterLength) {
    std::vector<BYTE> wide(80);
    // Byte i holds i + 1, so the last byte of a 64-byte copy is 64.
    std::iota(wide.begin(), wide.end(), BYTE{1});
    // Six bytes longer than the row laid over it, so a copy running past 64 bytes would change
    // narrow[64].
    std::vector<BYTE> narrow(70, 0xEE);
    FePlaneRowBuf from(wide.data(), 0, FALSE, 80, 1);
    FePlaneRowBuf to(narrow.data(), 0, FALSE, 64, 1);
    EXPECT_TRUE(to.copyRow(from));
    EXPECT_TRUE(std::equal(wide.begin(), wide.begin() + 64, narrow.begin()));
    EXPECT_EQ(narrow[64], 0xEE);

    // The other way round only the 64 bytes of the short row leave it.
    std::fill(wide.begin(), wide.end(), 0);
    EXPECT_TRUE(from.copyRow(to));
    EXPECT_EQ(wide[63], 64);
    EXPECT_EQ(wide[64], 0);

    EXPECT_TRUE(to.copyRow(to));
    // Steps past the only row, which leaves the copy no target.
    to.nextRow();
    EXPECT_FALSE(to.copyRow(from));
}

TEST(FePlaneRowBuf, CopyFromTakesTheWindowButNeverTheMemory) {
    // TRUE hands the array over to the buffer; 8 * 5 covers its 40 bytes exactly.
    auto owner = std::make_unique<FePlaneRowBuf>(new BYTE[40](), 3, TRUE, 8, 5);
    owner->nextRow();
    owner->nextRow();
    FePlaneRowBuf view(1, 1);
    view.copyFrom(*owner);
    EXPECT_EQ(view.readRow(), owner->readRow());
    EXPECT_EQ(view.rowCount(), 5);
    EXPECT_EQ(view.bitOffset(), 3);
    EXPECT_EQ(view.bitAddress(0).bit(), 3);
    const BYTE* row = view.readRow();
    {
        // Destroyed while the owner still lives. Had copyFrom taken the memory, the block would be
        // freed here and the read of row[7] would touch freed bytes.
        FePlaneRowBuf second(1, 1);
        second.copyFrom(*owner);
    }
    // The owner's memory outlived the copy that was deleted; reading it is checked by the sanitizers.
    EXPECT_EQ(row[7], 0);
    // The view is destroyed after its owner and now points at freed memory, so it must not be read
    // from here on.
    owner.reset();
}

TEST(FePlaneRowBuf, SetBaseMovesTheWindowWithoutTakingTheMemory) {
    std::array<BYTE, 16> other{};
    other[4] = 9;
    FePlaneRowBuf buffer(4, 2);
    buffer.setBase(other.data());
    buffer.nextRow();
    EXPECT_EQ(buffer.readRow(), other.data() + 4);
    EXPECT_EQ(buffer.readRow()[0], 9);
}

TEST(FePlaneRowBuf, FactoryMakesOneRowOverGivenOrOwnMemory) {
    std::array<BYTE, 12> memory{};
    const auto over = newFePlaneRowBuf(12, memory.data());
    ASSERT_NE(over, nullptr);
    EXPECT_FALSE(over->ownsMemory());
    EXPECT_EQ(over->rowCount(), 1);
    EXPECT_EQ(over->readRow(), memory.data());

    // Null asks the factory for own memory, while the constructor given a null base makes a buffer
    // without rows.
    const auto own = newFePlaneRowBuf(12, nullptr);
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own->ownsMemory());
    EXPECT_EQ(own->rowCount(), 1);
    EXPECT_EQ(own->rowLength(), 12);
}
