/*
 * Checks a chunked plane through the FePixArray that holds it: the array is built with a chunk
 * request or from a fake file reader, and plane(0) is then asked for its grid, cells and tiles.
 * Where contents matter, pixels go in and out as a PlaneModel; share counts, pin counts and row
 * marks are read from the tiles directly. A request or a reader that the array cannot use shows up
 * as an array without planes.
 */
#include "imaging/FeChunkedPlaneArray.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/CsInit.h"
#include "imaging/FeInit.h"
#include "imaging/FePixArray.h"
#include "imaging/FePixArrayReadCxt.h"
#include "imaging/FeTile.h"
#include "tests/imaging/FakeFileReader.h"
#include "tests/imaging/PlaneModel.h"

using fetest::FakeFileReader;

namespace {

const CsInit colourSystem;

class ChunkedPlaneTest : public testing::Test {
  protected:
    std::unique_ptr<FePixArray> array(FeCell size, std::int32_t bits, std::int32_t kind, FeCell chunk) {
        type_ = fetest::pixelTypeOfBits(bits);
        return std::make_unique<FePixArray>(size, type_, space_, kind, chunk, 1, false);
    }
    static FeChunkedPlaneArray* plane0(FePixArray& a) {
        return static_cast<FeChunkedPlaneArray*>(a.plane(0));
    }

    // A 10 x 20 8-bit file in raw strips of 4 rows.
    static std::unique_ptr<FakeFileReader> strips() {
        auto r = std::make_unique<FakeFileReader>(FeCell(10, 20), FeCell(4, 20), FePixelType(2), true);
        for (auto& chunk : r->chunks) {
            chunk.bytes.assign(4 * 20, 0x11);
        }
        return r;
    }

    // Constructed before the two members below and destroyed after them; arrays local to a test
    // body are gone before either.
    const FeInit library_;
    FePixelType type_;
    CsSpace space_ = csGraySpace();
};

}  // namespace

// Columns are rounded up until a chunk row fills whole 32-bit words: 10 columns of 8 bits are 80
// bits, so they grow to 96 bits or 12 columns, while 10 columns of 32 bits stay. Rows are kept as
// asked. Kind 0 drops the request, and a request of (0, 0) also takes a default; 256 x 512 at 1
// bit and 128 x 128 at 8 bits both make 16384 bytes.
TEST_F(ChunkedPlaneTest, ChunkColumnsGrowToWholeWordsAndKindZeroTakesTheDefault) {
    struct Case {
        std::int32_t bits;
        std::int32_t kind;
        FeCell request;
        FeCell chunk;
    };
    const Case cases[] = {
        {8, 3, FeCell(10, 10), FeCell(10, 12)},   {1, 3, FeCell(10, 10), FeCell(10, 32)},
        {32, 3, FeCell(10, 10), FeCell(10, 10)},  {1, 3, FeCell(7, 100), FeCell(7, 128)},
        {1, 0, FeCell(10, 10), FeCell(256, 512)}, {8, 3, FeCell(0, 0), FeCell(128, 128)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, kind " + std::to_string(c.kind));
        auto pixels = array(FeCell(20, 20), c.bits, c.kind, c.request);
        ASSERT_NE(plane0(*pixels), nullptr);
        EXPECT_EQ(plane0(*pixels)->chunkSize(), c.chunk);
        EXPECT_EQ(plane0(*pixels)->layoutKind(), 3);
    }
    // One zero side does not ask for the default and is refused like a negative one.
    for (const FeCell bad : {FeCell(0, 5), FeCell(5, 0), FeCell(-1, 8)}) {
        auto pixels = array(FeCell(20, 20), 8, 3, bad);
        EXPECT_EQ(pixels->plane(0), nullptr);
        EXPECT_FALSE(pixels->hasPlanes());
        EXPECT_EQ(pixels->createReadContext(cellRect(FeCell(0, 0), FeCell(1, 1)), type_, space_, true, true,
                                            true, -1),
                  nullptr);
    }
}

TEST_F(ChunkedPlaneTest, AGridCoversThePlaneWithFullSizedChunks) {
    auto pixels = array(FeCell(1000, 700), 1, 3, FeCell(0, 0));
    FeChunkedPlaneArray& plane = *plane0(*pixels);
    EXPECT_EQ(plane.gridSize(), FeCell(4, 2));
    // Edge chunks are not cut to the plane: grid row 3 starts at 768 and ends at 1023, though the
    // plane's last row is 999.
    EXPECT_EQ(bottomRightOf(plane.cell(FeCell(3, 0))->rect), FeCell(1023, 511));
    EXPECT_EQ(bottomRightOf(plane.cell(FeCell(0, 1))->rect), FeCell(255, 1023));
    EXPECT_EQ(plane.chunkIndexOf(FeCell(999, 600)), FeCell(3, 1));
    EXPECT_EQ(plane.cell(FeCell(4, 0)), nullptr);
    EXPECT_TRUE(plane.cell(FeCell(1, 1))->tile->isFillPending());
}

TEST_F(ChunkedPlaneTest, ACopySharesEveryTileAndEitherCanGoFirst) {
    auto pixels = array(FeCell(9, 9), 8, 3, FeCell(4, 4));
    const fetest::PlaneModel model(9, 9, 8, 1);
    fetest::storeModel(*plane0(*pixels), model);
    FePixelType copyType = type_;
    CsSpace copySpace = space_;
    auto copy = std::make_unique<FePixArray>(*pixels, copyType, copySpace);
    for (std::int32_t i = 0; i < 3; ++i) {
        for (std::int32_t j = 0; j < 3; ++j) {
            EXPECT_EQ(plane0(*pixels)->cell(FeCell(i, j))->tile->shareCount(), 2);
        }
    }
    // The copy must still read its pixels after the original has dropped its share, so a tile
    // lives until its last owner goes.
    pixels.reset();
    EXPECT_EQ(plane0(*copy)->cell(FeCell(2, 2))->tile->shareCount(), 1);
    EXPECT_EQ(fetest::loadModel(*plane0(*copy), 9, 9).values, model.values);
}

TEST_F(ChunkedPlaneTest, BandsArePinnedWithMarksInTheOrderOfTravel) {
    auto pixels = array(FeCell(12, 16), 8, 3, FeCell(4, 8));
    FeChunkedPlaneArray& plane = *plane0(*pixels);
    auto marks = [&plane] {
        std::vector<int> m;
        for (std::int32_t i = 0; i < 3; ++i) {
            for (std::int32_t j = 0; j < 2; ++j) {
                m.push_back(plane.cell(FeCell(i, j))->tile->rowMark(FeTile::raw));
            }
        }
        return m;
    };
    const FeDirection upwards(true, false, true);
    // A band is a grid row here and travel starts at row 2, so its two tiles get mark 1, row 1
    // gets mark 2, and the unpinned row 0 keeps 0xFFFF.
    plane.pinChunks(upwards, FeCell(2, 0), FeCell(1, 1), FeTile::raw);
    EXPECT_EQ(marks(), (std::vector<int>{0xFFFF, 0xFFFF, 2, 2, 1, 1}));
    const FeDirection transposed(false, true, true);
    // Bands are now grid columns, marked 1 and 2. A tile pinned twice keeps the lower mark: the
    // tile at (2, 1) had 1 and does not take 2.
    plane.pinChunks(transposed, FeCell(0, 0), FeCell(2, 1), FeTile::raw);
    EXPECT_EQ(marks(), (std::vector<int>{1, 2, 1, 2, 1, 1}));
    EXPECT_EQ(fetest::pinCounts(plane), (std::vector<std::int32_t>{1, 1, 2, 2, 2, 2}));
    // Each unpin repeats the direction and corners of its pin; once both are undone, the marks
    // read 0xFFFF again.
    plane.unpinChunks(upwards, FeCell(2, 0), FeCell(1, 1), FeTile::raw);
    plane.unpinChunks(transposed, FeCell(0, 0), FeCell(2, 1), FeTile::raw);
    EXPECT_EQ(marks(), std::vector<int>(6, 0xFFFF));
    plane.pinChunks(FeDirection(true, true, true), FeCell(1, 1), FeCell(1, 1), FeTile::raw);
    EXPECT_EQ(fetest::pinCounts(plane), (std::vector<std::int32_t>{0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(plane.cell(FeCell(1, 1))->tile->rowMark(FeTile::raw), 1);
}

TEST_F(ChunkedPlaneTest, AFilePlaneHasOneTileForEveryChunkWithTheExtentTheReaderGives) {
    auto r = strips();
    FePixelType type;
    CsSpace space;
    FePixArray pixels(*r, 0, type, space);
    EXPECT_EQ(type, FePixelType(2));
    ASSERT_TRUE(pixels.hasPlanes());
    FeChunkedPlaneArray& plane = *plane0(pixels);
    EXPECT_EQ(plane.gridSize(), FeCell(3, 1));
    EXPECT_EQ(plane.layoutKind(), 2);
    EXPECT_EQ(plane.cell(FeCell(2, 0))->rect, cellRect(FeCell(8, 0), FeCell(9, 19)));
    EXPECT_EQ(plane.cell(FeCell(2, 0))->tile->size(), FeCell(2, 20));
    EXPECT_EQ(r->reads, 0) << "chunks are read when their tiles are locked";
    auto node =
        pixels.createReadContext(cellRect(FeCell(0, 0), FeCell(9, 19)), type, space, true, true, true, -1);
    // Byte 19 is the last pixel of a 20-column row. The ten rows cross three strips, and a strip
    // is read once, not once per row.
    for (std::int32_t k = 0; k < 10; ++k) {
        ASSERT_EQ(node->pullPlaneRow(0)->bitAddress(0).pointer()[19], 0x11);
    }
    EXPECT_EQ(r->reads, 3);
}

TEST_F(ChunkedPlaneTest, ReaderGeometryThatDoesNotAddUpIsRefused) {
    const std::vector<std::string> faults = {"grid", "extent", "walk", "short raw chunk"};
    for (const std::string& fault : faults) {
        SCOPED_TRACE(fault);
        auto r = strips();
        if (fault == "grid") {
            r->reportedGrid = FeCell(2, 1);
        } else if (fault == "extent") {
            r->reportedExtent = FeCell(5, 20);
        } else if (fault == "walk") {
            r->skipLastChunk = true;
        } else {
            r->shortBy = 1;
        }
        FePixelType type;
        CsSpace space;
        FePixArray pixels(*r, 0, type, space);
        EXPECT_FALSE(pixels.hasPlanes());
        // Counted while the refused array is still in scope: the one reader alive is the test's
        // own r, so the array holds none.
        EXPECT_EQ(FakeFileReader::alive, 1);
    }
}
