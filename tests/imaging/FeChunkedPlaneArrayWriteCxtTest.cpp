/*
 * Writes model pixels into a rectangle of a chunked plane through a write context and compares the
 * plane afterwards with a prediction. A context is created for a rectangle, mode and direction, is
 * given its source, and is then either pumped to the end or opened and moved row by row until it
 * is closed. It holds tiles pinned meanwhile, so the tests also check that the pin counts return
 * to zero. Writing to a copy must give it tiles of its own where the written ones were shared.
 */
#include "imaging/FeChunkedPlaneArrayWriteCxt.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/CsInit.h"
#include "imaging/FeInit.h"
#include "imaging/FePixArray.h"
#include "imaging/FePixArrayWriteCxt.h"
#include "imaging/FePolygon.h"
#include "tests/imaging/PlaneModel.h"

using fetest::PlaneModel;

namespace {

const CsInit colourSystem;

// Neither side is a multiple of the chunk: at 8 bits a chunk is 4 x 8, so the last grid row holds
// one plane row and the last grid column five plane columns.
constexpr FeCell kSize(13, 29);

class ChunkedWriteTest : public testing::Test {
  protected:
    // Five requested columns grow to 32 at 1 bit and to 8 at 8 bits and stay 5 at 32 bits, so one
    // default gives grids of 4 x 1, 4 x 4 and 4 x 6.
    std::unique_ptr<FePixArray> array(std::int32_t bits, FeCell chunk = FeCell(4, 5)) {
        type_ = fetest::pixelTypeOfBits(bits);
        return std::make_unique<FePixArray>(kSize, type_, space_, 3, chunk, 1, false);
    }
    static FeChunkedPlaneArray& plane0(FePixArray& a) {
        return *static_cast<FeChunkedPlaneArray*>(a.plane(0));
    }

    // Writes the source into the rectangle through a write context; false when it was refused.
    static bool write(FePixArray& pixels, const FeRect& rect, std::int32_t mode, std::int32_t key,
                      bool rowsForward, const PlaneModel& source, const FePolygon* polygon = nullptr) {
        // The context lives in this function, so it is destroyed before the caller looks at pixels
        // or pin counts.
        auto context = pixels.createWriteContext(rect, mode, 0, key, rowsForward, polygon);
        if (context == nullptr) {
            return false;
        }
        context->setSource(std::make_unique<fetest::ModelNode>(source));
        return context->pump() != FALSE;
    }

    const FeInit library_;
    FePixelType type_;
    CsSpace space_ = csGraySpace();
};

// What the plane pixel becomes when the source pixel lands on it in the mode.
std::uint32_t landed(std::int32_t mode, std::int32_t key, std::uint32_t plane, std::uint32_t source) {
    switch (mode) {
        case 3:
            return source == static_cast<std::uint32_t>(key) ? plane : source;
        case 4:
            // The key names a byte, 0 being the lowest: plane 0x11223344 with source 0xAB becomes
            // 0xAB223344 for key 3. Keys must stay below 4, since key 4 would shift a 32-bit value
            // by 32.
            return (plane & ~(0xFFu << (8 * key))) | ((source & 0xFF) << (8 * key));
        case 6:
            // The plane keeps its top byte: 0x11223344 under source 0xAABBCCDD becomes 0x11BBCCDD.
            return (plane & 0xFF000000u) | (source & 0x00FFFFFFu);
        default:
            return source;
    }
}

}  // namespace

TEST_F(ChunkedWriteTest, EveryModeLandsTheSourceAsTheModelSays) {
    struct Case {
        std::int32_t mode;
        std::int32_t planeBits;
        std::int32_t sourceBits;
        std::int32_t key;
        bool rowsForward;
    };
    const Case cases[] = {
        {1, 1, 1, 0, true},    {1, 1, 1, 0, false}, {1, 8, 8, 0, true},
        {1, 32, 32, 0, false}, {3, 8, 8, 0, true},  {3, 8, 8, 0x5A, false},
        {4, 32, 8, 3, true},   {4, 32, 8, 0, true}, {6, 32, 32, 0, true},
    };
    // Nine rows of 24 pixels that start and end inside chunks; at 1 bit, column 3 also starts in
    // the middle of a byte.
    const FeRect rect = cellRect(FeCell(2, 3), FeCell(10, 26));
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " plane " + std::to_string(c.planeBits) + " key " +
                     std::to_string(c.key) + (c.rowsForward ? " forward" : " backward"));
        auto pixels = array(c.planeBits);
        const PlaneModel before(kSize.row, kSize.column, c.planeBits, 11);
        fetest::storeModel(plane0(*pixels), before);
        PlaneModel source(rowCountOf(rect), columnCountOf(rect), c.sourceBits, 5);
        // Every third source pixel is made equal to the key, so the case that leaves the plane
        // pixel alone is sure to occur.
        if (c.mode == 3) {
            for (std::size_t i = 0; i < source.values.size(); i += 3) {
                source.values[i] = static_cast<std::uint32_t>(c.key);
            }
        }
        ASSERT_TRUE(write(*pixels, rect, c.mode, c.key, c.rowsForward, source));
        const PlaneModel after = fetest::loadModel(plane0(*pixels), kSize.row, kSize.column);
        for (std::int32_t r = 0; r < kSize.row; ++r) {
            for (std::int32_t col = 0; col < kSize.column; ++col) {
                std::uint32_t expected = before.at(r, col);
                if (r >= 2 && r <= 10 && col >= 3 && col <= 26) {
                    // Source row 0 is the first row written: the bottom row of a backward write.
                    const std::int32_t sr = c.rowsForward ? r - 2 : 10 - r;
                    expected = landed(c.mode, c.key, expected, source.at(sr, col - 3));
                }
                ASSERT_EQ(after.at(r, col), expected) << "pixel (" << r << "," << col << ")";
            }
        }
        // The grid differs with the pixel width, so the expected list takes its length from the
        // plane: 4, 16 or 24 zeros.
        EXPECT_EQ(fetest::pinCounts(plane0(*pixels)),
                  std::vector<std::int32_t>(fetest::pinCounts(plane0(*pixels)).size(), 0));
    }
}

TEST_F(ChunkedWriteTest, ATriangleClipWritesOnlyItsInside) {
    auto pixels = array(8);
    const PlaneModel before(kSize.row, kSize.column, 8, 2);
    fetest::storeModel(plane0(*pixels), before);
    const FeRect rect = cellRect(FeCell(1, 2), FeCell(11, 27));
    // Corners are x and y counted from the rectangle's top left pixel, so (2, 1) is plane row 2,
    // column 4.
    const std::vector<FePolygon::Vertex> corners = {{2, 1}, {23, 3}, {6, 9}};
    const FePolygon triangle(corners);
    const PlaneModel source(rowCountOf(rect), columnCountOf(rect), 8, 9);
    ASSERT_TRUE(write(*pixels, rect, 1, 0, true, source, &triangle));
    const PlaneModel after = fetest::loadModel(plane0(*pixels), kSize.row, kSize.column);

    // The expected pixels come from a second walk with the clip class itself, so the loop checks
    // how the write applies the spans, not the polygon arithmetic. The fixed checks after it do
    // not depend on this walk alone.
    FePolygonClip spans(triangle, rowCountOf(rect));
    std::int32_t inside = 0;
    for (std::int32_t r = 0; r < kSize.row; ++r) {
        const std::int32_t clipRow = r - 1;
        std::vector<bool> in(static_cast<std::size_t>(kSize.column), false);
        if (clipRow >= 0 && clipRow < rowCountOf(rect)) {
            spans.beginRow(clipRow);
            for (std::int32_t x = 0; x < columnCountOf(rect);) {
                const std::int32_t before0 = spans.pixelsUntilInside();
                if (before0 < 0) {
                    break;
                }
                spans.advance(before0);
                x += before0;
                const std::int32_t run = spans.pixelsUntilOutside();
                // A run may pass the right edge of the rectangle, so it is cut there; clip x 0 is
                // plane column 2.
                for (std::int32_t k = 0; k < run && x + k < columnCountOf(rect); ++k) {
                    in[static_cast<std::size_t>(x + k + 2)] = true;
                }
                // Without a positive run, x could stand still and the loop would not end.
                if (run <= 0) {
                    break;
                }
                spans.advance(run);
                x += run;
            }
            spans.stepRow();
        }
        for (std::int32_t col = 0; col < kSize.column; ++col) {
            const bool written = in[static_cast<std::size_t>(col)];
            inside += written ? 1 : 0;
            ASSERT_EQ(after.at(r, col), written ? source.at(r - 1, col - 2) : before.at(r, col))
                << "pixel (" << r << "," << col << ")";
        }
    }
    // The triangle has an area of 80 pixels, so more than 40 written shows that the clip did not
    // come out nearly empty.
    EXPECT_GT(inside, 40);
    EXPECT_EQ(after.at(0, 5), before.at(0, 5));
    EXPECT_EQ(after.at(5, 10), source.at(4, 8)) << "a pixel well inside the triangle";
}

TEST_F(ChunkedWriteTest, ModesAPlaneOfAnotherWidthCannotTakeAreRefused) {
    const FeRect rect = cellRect(FeCell(0, 0), FeCell(3, 3));
    const std::vector<FePolygon::Vertex> corners = {{0, 0}, {3, 0}, {0, 3}};
    const FePolygon triangle(corners);
    struct Case {
        std::int32_t planeBits;
        std::int32_t mode;
        std::int32_t key;
        bool clipped;
    };
    // Mode 3 is refused for planes of 1 and 32 bits, and mode 4 for an 8-bit plane, for key 4 and
    // together with a polygon. The other two are mode 6 on a 1-bit plane and mode 2 on an 8-bit
    // one.
    const Case refused[] = {{1, 3, 0, false}, {32, 3, 0, false}, {8, 4, 0, false}, {1, 6, 0, false},
                            {8, 2, 0, false}, {32, 4, 4, false}, {32, 4, 1, true}};
    for (const Case& c : refused) {
        SCOPED_TRACE("plane " + std::to_string(c.planeBits) + " mode " + std::to_string(c.mode));
        auto pixels = array(c.planeBits);
        EXPECT_EQ(pixels->createWriteContext(rect, c.mode, 0, c.key, true, c.clipped ? &triangle : nullptr),
                  nullptr);
        // A refusal must not leave tiles pinned, because there is no context left to unpin them.
        EXPECT_EQ(fetest::pinCounts(plane0(*pixels)),
                  std::vector<std::int32_t>(fetest::pinCounts(plane0(*pixels)).size(), 0));
    }
    auto pixels = array(8);
    EXPECT_EQ(pixels->createWriteContext(cellRect(FeCell(10, 20), FeCell(13, 28)), 1, 0, 0, true, nullptr),
              nullptr)
        << "a rectangle past the valid rectangle";
}

TEST_F(ChunkedWriteTest, ASourceOfAnotherWidthStoresNothing) {
    auto pixels = array(1);
    const PlaneModel before(kSize.row, kSize.column, 1, 4);
    fetest::storeModel(plane0(*pixels), before);
    // The source has the size of the whole plane, so the fault is its 8 bits per pixel against the
    // plane's 1. Creation is not told about the source, so the mismatch can show only after
    // setSource().
    EXPECT_FALSE(
        write(*pixels, cellRect(FeCell(0, 0), FeCell(12, 28)), 1, 0, true, PlaneModel(13, 29, 8, 1)));
    EXPECT_EQ(fetest::loadModel(plane0(*pixels), kSize.row, kSize.column).values, before.values);
}

TEST_F(ChunkedWriteTest, WritingACopyClonesOnlyTheWrittenChunksAndLeavesTheOriginalAsItWas) {
    auto original = array(8);
    const PlaneModel before(kSize.row, kSize.column, 8, 6);
    fetest::storeModel(plane0(*original), before);
    FePixelType copyType = type_;
    CsSpace copySpace = space_;
    FePixArray copy(*original, copyType, copySpace);
    FeChunkedPlaneArray& source = plane0(*original);
    FeChunkedPlaneArray& shared = *static_cast<FeChunkedPlaneArray*>(copy.plane(0));
    ASSERT_EQ(source.cell(FeCell(0, 0))->tile, shared.cell(FeCell(0, 0))->tile);
    EXPECT_EQ(source.cell(FeCell(0, 0))->tile->shareCount(), 2);

    // Chunks of 4 x 8 (five columns grow to whole words): rows 4 to 7 and columns 5 to 14 lie in grid
    // row 1, grid columns 0 and 1.
    const FeRect rect = cellRect(FeCell(4, 5), FeCell(7, 14));
    const PlaneModel written(4, 10, 8, 8);
    ASSERT_TRUE(write(copy, rect, 1, 0, true, written));
    for (std::int32_t i = 0; i < source.gridSize().row; ++i) {
        for (std::int32_t j = 0; j < source.gridSize().column; ++j) {
            const bool cloned = i == 1 && (j == 0 || j == 1);
            SCOPED_TRACE(std::to_string(i) + "," + std::to_string(j));
            EXPECT_EQ(source.cell(FeCell(i, j))->tile != shared.cell(FeCell(i, j))->tile, cloned);
            // Cloning takes the original's tile from two owners down to one; chunks outside the
            // rectangle stay shared.
            EXPECT_EQ(source.cell(FeCell(i, j))->tile->shareCount(), cloned ? 1 : 2);
        }
    }
    EXPECT_EQ(fetest::loadModel(source, kSize.row, kSize.column).values, before.values);
    const PlaneModel after = fetest::loadModel(shared, kSize.row, kSize.column);
    EXPECT_EQ(after.at(4, 5), written.at(0, 0));
    EXPECT_EQ(after.at(7, 14), written.at(3, 9));
    EXPECT_EQ(after.at(3, 5), before.at(3, 5));
}

TEST_F(ChunkedWriteTest, ClosingHalfWayLeavesTheRowsWrittenAndNoPins) {
    for (const bool rowsForward : {true, false}) {
        auto pixels = array(8);
        const FeRect whole = cellRect(FeCell(0, 0), FeCell(12, 28));
        auto context = pixels->createWriteContext(whole, 1, 0, 0, rowsForward, nullptr);
        ASSERT_NE(context, nullptr);
        // The rectangle is the whole plane, so each of the 16 tiles is pinned once, even before a
        // source is set.
        EXPECT_EQ(fetest::pinCounts(plane0(*pixels)),
                  std::vector<std::int32_t>(fetest::pinCounts(plane0(*pixels)).size(), 1));
        const PlaneModel source(13, 29, 8, 3);
        context->setSource(std::make_unique<fetest::ModelNode>(source));
        ASSERT_TRUE(context->open(FeWriteContext::modeRowByRow));
        for (int i = 0; i < 6; ++i) {
            ASSERT_TRUE(context->transferRow());
        }
        // The context still exists when the pins are counted, so close() has to drop them and not
        // the destructor.
        context->close();
        EXPECT_EQ(fetest::pinCounts(plane0(*pixels)),
                  std::vector<std::int32_t>(fetest::pinCounts(plane0(*pixels)).size(), 0));
        const PlaneModel after = fetest::loadModel(plane0(*pixels), kSize.row, kSize.column);
        // Six rows forward are 0 to 5; backward they are 12 down to 7. Either way source row 5 is
        // the last one stored.
        const std::int32_t lastWritten = rowsForward ? 5 : 7;
        EXPECT_EQ(after.at(lastWritten, 28), source.at(5, 28));
    }
}
