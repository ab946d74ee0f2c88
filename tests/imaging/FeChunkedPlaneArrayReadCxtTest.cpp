/*
 * Stores a model picture in a chunked plane array, reads rectangles of it back through read
 * contexts and compares each pixel with the model. A test builds the array, fills plane 0, creates
 * a node for a rectangle and a direction, and pulls rows until it gets null. Other tests watch the
 * pins that a node holds on the chunks, whether rows are served straight from tile memory, which
 * requests are refused and who deletes the array. The fixture's array() also sets the pixel type
 * that later read requests pass on, so it has to be called before them.
 */
#include "imaging/FeChunkedPlaneArrayReadCxt.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/CsInit.h"
#include "imaging/FeInit.h"
#include "imaging/FePixArray.h"
#include "imaging/FePixArrayReadCxt.h"
#include "tests/imaging/PlaneModel.h"

using fetest::PlaneModel;

namespace {

// At namespace scope it is constructed before any fixture asks for the gray space and is destroyed
// only after the last test.
const CsInit colourSystem;

class ChunkedReadTest : public testing::Test {
  protected:
    // Sets type_ as a side effect, so the last array made decides the type that a test then reads
    // with.
    std::unique_ptr<FePixArray> array(FeCell size, std::int32_t bits, FeCell chunk) {
        type_ = fetest::pixelTypeOfBits(bits);
        return std::make_unique<FePixArray>(size, type_, space_, 3, chunk, 1, false);
    }
    // The cast isn't checked; it relies on the plane being a chunked one, as it is for the arrays
    // built here.
    static FeChunkedPlaneArray& plane0(FePixArray& a) {
        return *static_cast<FeChunkedPlaneArray*>(a.plane(0));
    }

    // Declared first so that it is constructed before the pixel type and colour space below and
    // destroyed after them.
    const FeInit library_;
    FePixelType type_;
    CsSpace space_ = csGraySpace();
};

// The two forward flags belong to the rows and columns of the array, not of the output. In a
// transposed read rowsForward therefore controls the order of the pixels within an output row.
struct Direction {
    bool notTransposed;
    bool rowsForward;
    bool columnsForward;
};

const Direction kDirections[] = {
    {true, true, true},  {true, false, true},  {true, true, false},  {true, false, false},
    {false, true, true}, {false, false, true}, {false, true, false}, {false, false, false},
};

// The pixel that output row k, pixel j of a read of `rect` shows.
FeCell sourceOf(const Direction& d, const FeRect& rect, std::int32_t k, std::int32_t j) {
    // Both corners are inclusive. For the rectangle (2,3) to (13,60), transposed with rows
    // backward and columns forward, output row 1, pixel 2 comes from row 13 - 2 = 11 and column 3
    // + 1 = 4.
    const FeCell low = topLeftOf(rect);
    const FeCell high = bottomRightOf(rect);
    if (d.notTransposed) {
        return FeCell(d.rowsForward ? low.row + k : high.row - k,
                      d.columnsForward ? low.column + j : high.column - j);
    }
    return FeCell(d.rowsForward ? low.row + j : high.row - j,
                  d.columnsForward ? low.column + k : high.column - k);
}

FePlaneReadCxt* planeContext(FePixArrayReadCxt& node) {
    return node.plane(0);
}

}  // namespace

TEST_F(ChunkedReadTest, ReadsInEveryDirectionShowThePixelsOfTheModel) {
    struct Geometry {
        std::int32_t bits;
        FeCell chunk;
    };
    // The chunks don't divide the 17 by 70 array evenly: 3 by 32 leaves a last chunk row of 2 rows
    // and a last chunk column of 6. The 64 by 128 chunk holds the whole array, so no read crosses
    // a border there.
    const Geometry geometries[] = {
        {1, FeCell(3, 32)}, {1, FeCell(5, 64)}, {1, FeCell(64, 128)}, {8, FeCell(3, 4)},
        {8, FeCell(7, 12)}, {32, FeCell(2, 3)}, {32, FeCell(9, 5)},
    };
    const FeCell size(17, 70);
    // The whole array, a part whose edges fall inside chunks and bytes, and a single pixel, where
    // all directions must give the same result.
    const FeRect rects[] = {cellRect(FeCell(0, 0), FeCell(16, 69)), cellRect(FeCell(2, 3), FeCell(13, 60)),
                            cellRect(FeCell(5, 9), FeCell(5, 9))};
    for (const Geometry& g : geometries) {
        auto pixels = array(size, g.bits, g.chunk);
        const PlaneModel model(size.row, size.column, g.bits,
                               static_cast<std::uint32_t>(g.bits + g.chunk.row));
        fetest::storeModel(plane0(*pixels), model);
        for (const FeRect& rect : rects) {
            for (const Direction& d : kDirections) {
                SCOPED_TRACE(std::to_string(g.bits) + " bits, chunk " + std::to_string(g.chunk.row) + "x" +
                             std::to_string(g.chunk.column) + ", rect " + toString(rect) + ", direction " +
                             std::to_string(d.notTransposed) + std::to_string(d.rowsForward) +
                             std::to_string(d.columnsForward));
                // The final -1 asks for whole pixels; 0 and above would select one byte of each.
                auto node = pixels->createReadContext(rect, type_, space_, d.notTransposed, d.rowsForward,
                                                      d.columnsForward, -1);
                ASSERT_NE(node, nullptr);
                const FeCell out = node->extent();
                EXPECT_EQ(out.row, d.notTransposed ? rowCountOf(rect) : columnCountOf(rect));
                for (std::int32_t k = 0; k < out.row; ++k) {
                    // Checked before each pull, so the count must fall by exactly one per row and
                    // reach zero only after the last.
                    ASSERT_EQ(node->planeRowsRemaining(0), out.row - k);
                    FePlaneRowBuf* row = node->pullPlaneRow(0);
                    ASSERT_NE(row, nullptr);
                    for (std::int32_t j = 0; j < out.column; ++j) {
                        const FeCell from = sourceOf(d, rect, k, j);
                        ASSERT_EQ(fetest::pixelAt(row->bitAddress(0), j, g.bits),
                                  model.at(from.row, from.column))
                            << "row " << k << " pixel " << j;
                    }
                }
                EXPECT_EQ(node->pullPlaneRow(0), nullptr);
                // The pins can only be checked once the node is gone, since its destruction has to
                // give back whatever it still holds.
                node.reset();
                EXPECT_EQ(fetest::pinCounts(plane0(*pixels)),
                          std::vector<std::int32_t>(fetest::pinCounts(plane0(*pixels)).size(), 0));
            }
        }
    }
}

TEST_F(ChunkedReadTest, AByteIndexPicksThatByteOfEveryPixelInEveryDirection) {
    auto pixels = array(FeCell(9, 11), 32, FeCell(4, 3));
    const PlaneModel model(9, 11, 32, 7);
    fetest::storeModel(plane0(*pixels), model);
    const FeRect rect = cellRect(FeCell(1, 1), FeCell(8, 9));
    for (const Direction& d : kDirections) {
        // Byte 2 of a 32-bit pixel is bits 16 to 23 of the model value, so a pixel 0x44332211 must
        // be read as 0x33. The output has one byte per pixel, which is why the check indexes the
        // row by j.
        auto node = pixels->createReadContext(rect, FePixelType(2), space_, d.notTransposed, d.rowsForward,
                                              d.columnsForward, 2);
        ASSERT_NE(node, nullptr);
        for (std::int32_t k = 0; k < node->extent().row; ++k) {
            FePlaneRowBuf* row = node->pullPlaneRow(0);
            for (std::int32_t j = 0; j < node->extent().column; ++j) {
                const FeCell from = sourceOf(d, rect, k, j);
                ASSERT_EQ(row->bitAddress(0).pointer()[j], (model.at(from.row, from.column) >> 16) & 0xFF);
            }
        }
    }
}

TEST_F(ChunkedReadTest, OnlyForwardReadsOfOneChunkColumnFromAByteAreServedInPlace) {
    struct Case {
        FeCell size;
        FeRect rect;
        Direction direction;
        bool inPlace;
    };
    // Only the column direction matters here: rows read backward are still served in place, but
    // columns read backward or a transposed read are not. Starting at column 3 fails because it
    // lies inside a byte, while column 8 starts one.
    const Case cases[] = {
        {FeCell(300, 500), cellRect(FeCell(0, 0), FeCell(299, 499)), {true, true, true}, true},
        {FeCell(300, 600), cellRect(FeCell(0, 0), FeCell(299, 599)), {true, true, true}, false},
        {FeCell(300, 500), cellRect(FeCell(0, 3), FeCell(299, 499)), {true, true, true}, false},
        {FeCell(300, 500), cellRect(FeCell(0, 8), FeCell(299, 499)), {true, true, true}, true},
        {FeCell(300, 500), cellRect(FeCell(0, 0), FeCell(299, 499)), {true, false, true}, true},
        {FeCell(300, 500), cellRect(FeCell(0, 0), FeCell(299, 499)), {true, false, false}, false},
        {FeCell(300, 500), cellRect(FeCell(0, 0), FeCell(299, 499)), {false, true, true}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toString(c.rect));
        // With this chunk argument the pointer check below counts 64 bytes, or 512 one-bit pixels,
        // per chunk row. That is why 500 columns fit in one chunk column and 600 don't.
        auto pixels = array(c.size, 1, FeCell(0, 0));
        const PlaneModel model(c.size.row, c.size.column, 1, 3);
        fetest::storeModel(plane0(*pixels), model);
        auto node = pixels->createReadContext(c.rect, type_, space_, c.direction.notTransposed,
                                              c.direction.rowsForward, c.direction.columnsForward, -1);
        ASSERT_NE(node, nullptr);
        auto* context = static_cast<FeChunkedPlaneArrayReadCxt*>(planeContext(*node));
        EXPECT_EQ(context->isInPlace(), c.inPlace);
        FePlaneRowBuf* first = node->pullPlaneRow(0);
        const FeCell from = sourceOf(c.direction, c.rect, 0, 0);
        EXPECT_EQ(fetest::pixelAt(first->bitAddress(0), 0, 1), model.at(from.row, from.column));
        if (c.inPlace) {
            FeChunkCell* cell = plane0(*pixels).cell(plane0(*pixels).chunkIndexOf(from));
            // A row served in place must point into the raw buffer of the tile itself, not at a
            // copy with equal contents. For a read starting at row 0, column 8 the expected
            // address is 0 * 64 + 8 / 8 = 1 byte into the buffer.
            EXPECT_EQ(first->bitAddress(0).pointer(), cell->tile->buffer(FeTile::raw)->data() +
                                                          (from.row - topLeftOf(cell->rect).row) * 64 +
                                                          from.column / 8);
        }
    }
}

TEST_F(ChunkedReadTest, ATransposedReadHasARowForEveryColumn) {
    auto pixels = array(FeCell(100, 300), 8, FeCell(32, 32));
    auto node = pixels->createReadContext(cellRect(FeCell(0, 0), FeCell(99, 299)), type_, space_, false, true,
                                          true, -1);
    ASSERT_NE(node, nullptr);
    // The extent is given as rows then columns, the size as x then y, so the same shape appears
    // with its numbers swapped. No pixels are stored because only the shape is checked.
    EXPECT_EQ(node->extent(), FeCell(300, 100));
    EXPECT_EQ(node->size(), FePoint(100, 300));
}

TEST_F(ChunkedReadTest, RewindAndCloseLeaveExactlyThePinsOfTheTraversalStillAhead) {
    auto pixels = array(FeCell(12, 16), 8, FeCell(4, 8));
    FeChunkedPlaneArray& plane = plane0(*pixels);
    // Chunks of 4 by 8 divide the 12 by 16 array into three rows of two, hence six counters in
    // chunk row order.
    const std::vector<std::int32_t> none(6, 0);
    const std::vector<std::int32_t> all(6, 1);
    const FeRect whole = cellRect(FeCell(0, 0), FeCell(11, 15));
    // Covers no reading at all, a stop inside the first chunk row, a stop exactly at its end, the
    // first row of the next one, and a complete read.
    for (const std::int32_t rowsRead : {0, 1, 4, 5, 12}) {
        SCOPED_TRACE(rowsRead);
        auto node = pixels->createReadContext(whole, type_, space_, true, true, true, -1);
        EXPECT_EQ(fetest::pinCounts(plane), all);
        for (std::int32_t i = 0; i < rowsRead; ++i) {
            node->pullPlaneRow(0);
        }
        node->rewind();
        // Chunks that the reading had already let go must be pinned again, and those still held
        // must not be pinned twice.
        EXPECT_EQ(fetest::pinCounts(plane), all);
        EXPECT_EQ(node->planeRowsRemaining(0), 12);
        node->pullPlaneRow(0);
        // The node is destroyed after this close, at the end of the pass. The next pass expects
        // exactly one pin per chunk, so a second release would show up there.
        node->plane(0)->close();
        EXPECT_EQ(fetest::pinCounts(plane), none);
    }
    auto node = pixels->createReadContext(whole, type_, space_, true, true, true, -1);
    for (std::int32_t i = 0; i < 5; ++i) {
        node->pullPlaneRow(0);
    }
    // Rows 0 to 3 used up the first chunk row and row 4 lies in the second, so two pins are gone
    // and four remain. Dropping the half-read node must return those four.
    EXPECT_EQ(fetest::pinCounts(plane), (std::vector<std::int32_t>{0, 0, 1, 1, 1, 1}));
    EXPECT_EQ(plane.cell(FeCell(1, 0))->tile->rowMark(FeTile::raw), 2);
    node.reset();
    EXPECT_EQ(fetest::pinCounts(plane), none);
}

TEST_F(ChunkedReadTest, RequestsThePlaneCannotServeAreRefused) {
    auto bytes = array(FeCell(8, 8), 8, FeCell(4, 4));
    const FeRect whole = cellRect(FeCell(0, 0), FeCell(7, 7));
    EXPECT_EQ(bytes->createReadContext(whole, type_, space_, true, true, true, 0), nullptr)
        << "a byte index of an 8-bit plane";
    EXPECT_EQ(bytes->createReadContext(whole, FePixelType(3), space_, true, true, true, -1), nullptr)
        << "32-bit rows out of an 8-bit plane";
    EXPECT_EQ(
        bytes->createReadContext(cellRect(FeCell(0, 0), FeCell(8, 7)), type_, space_, true, true, true, -1),
        nullptr)
        << "a row past the valid rectangle";
    EXPECT_EQ(
        bytes->createReadContext(cellRect(FeCell(-1, 0), FeCell(3, 3)), type_, space_, true, true, true, -1),
        nullptr);
    // An empty rectangle isn't refused like the others: it gives a node with no rows, whose first
    // pull already returns null.
    auto empty = bytes->createReadContext(emptyCellRect(), type_, space_, true, true, true, -1);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->planeRowsRemaining(0), 0);
    EXPECT_EQ(empty->pullPlaneRow(0), nullptr);
}

TEST_F(ChunkedReadTest, APlanarArrayReadsEveryPlaneWithoutTheByteIndex) {
    FePixelType rgb(3);
    FePixArray planar(FeCell(4, 6), rgb, space_, 3, FeCell(2, 4), 1, true);
    ASSERT_EQ(planar.planeCount(), 3);
    EXPECT_EQ(planar.planeBitsPerPixel(), 8);
    // Byte index 1 is accepted here although the chunky 8-bit array in the previous test refuses
    // one: a planar array drops the index and opens all three planes.
    auto node =
        planar.createReadContext(cellRect(FeCell(0, 0), FeCell(3, 5)), rgb, space_, true, true, true, 1);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->planeCount(), 3);
    FePixelType rgbChunky(3);
    // The same type and size without the planar flag must give one plane of 32-bit pixels instead
    // of three planes of 8 bits.
    FePixArray chunky(FeCell(4, 6), rgbChunky, space_, 3, FeCell(2, 4), 1, false);
    EXPECT_EQ(chunky.planeCount(), 1);
    EXPECT_EQ(chunky.planeBitsPerPixel(), 32);
}

TEST_F(ChunkedReadTest, ANodeThatAdoptedItsArrayDeletesIt) {
    struct Counted : FePixArray {
        Counted(FePixelType& t, CsSpace& s, bool& gone)
            : FePixArray(FeCell(4, 4), t, s, 3, FeCell(4, 4), 1, false), gone_(gone) {}
        // Reports the deletion through a reference to a local of the test, because the object
        // itself can't be asked afterwards.
        ~Counted() override { gone_ = true; }
        bool& gone_;
    };
    // No array() call sets the type in this test, so it is done by hand before the constructor
    // uses it.
    type_ = FePixelType(2);
    bool gone = false;
    // A bare pointer, because ownership passes to the node with adoptArray(); deleting it here as
    // well would free it twice.
    auto* counted = new Counted(type_, space_, gone);
    auto node =
        counted->createReadContext(cellRect(FeCell(0, 0), FeCell(3, 3)), type_, space_, true, true, true, -1);
    node->adoptArray();
    // Destroying the node also deletes the adopted array, so counted must not be used after this;
    // only the flag is read.
    node.reset();
    EXPECT_TRUE(gone);
}
