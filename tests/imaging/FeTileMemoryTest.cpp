/*
 * Checks how tile memory is counted, paged out and swapped by locking and unlocking FeTile
 * buffers, mostly under a small budget. A fake reader supplies forty strips, and a tile reads its
 * strip when it is locked, so the reader's counters show when pixels were dropped and read again.
 * The words in use, their limit and the swap file belong to the current FeContext, which the tests
 * inspect and in one case set directly. The fixture's FeInit has to be up before tiles are made,
 * and a reader must outlive its tiles.
 */
#include "imaging/FeTileMemory.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imagefiles/FeFileAccess.h"
#include "imaging/CsInit.h"
#include "imaging/FeInit.h"
#include "imaging/FeLibrary.h"
#include "imaging/FeSwapBlocks.h"
#include "imaging/FeSwapFile.h"
#include "imaging/FeTile.h"
#include "tests/imaging/FakeFileReader.h"

using fetest::FakeFileReader;

namespace {

const CsInit colourSystem;

// 8-bit tiles of 16 x 16 pixels: 256 bytes, 64 words each.
constexpr FeCell kTile(16, 16);
constexpr std::uint32_t kTileWords = 64;
constexpr int kTiles = 40;

class TileMemoryTest : public testing::Test {
  protected:
    // Runs before library_ is destroyed, so the swap file closes while the library is still up. It
    // also runs after tests that opened no file or closed it themselves.
    void TearDown() override { closeSwapFile(); }

    // One lazily read strip per tile, stored raw or PackBits-coded.
    std::unique_ptr<FakeFileReader> strips(bool compressed) {
        // The image is one tile wide and 40 * 16 = 640 rows high, so strip i and tile i cover the
        // same pixels.
        auto r = std::make_unique<FakeFileReader>(FeCell(kTile.row * kTiles, kTile.column), kTile,
                                                  FePixelType(2), true);
        for (auto& chunk : r->chunks) {
            std::vector<BYTE> rows(256, 0x42);
            chunk.compressed = compressed;
            chunk.bytes = compressed ? fetest::packRows(rows, kTile, 16) : rows;
        }
        r->decoderCodec = fetest::makePackBitsCodec(true);
        return r;
    }

    std::vector<std::unique_ptr<FeTile>> tilesOf(FakeFileReader& r) {
        std::vector<std::unique_ptr<FeTile>> tiles;
        for (int i = 0; i < kTiles; ++i) {
            tiles.push_back(std::make_unique<FeTile>(8, r, i));
        }
        return tiles;
    }

    FeContext& context() { return *feCurrentContext(); }

    const FeInit library_;
};

// A buffer can exist without data, for instance after its pixels went to the swap file, so both
// are tested.
bool hasRaw(const FeTile& tile) {
    return tile.buffer(FeTile::raw) != nullptr && tile.buffer(FeTile::raw)->hasData();
}

bool hasCompressed(const FeTile& tile) {
    return tile.buffer(FeTile::compressed) != nullptr && tile.buffer(FeTile::compressed)->hasData();
}

// A file access whose writes and reads all fall short, standing in for a full disk.
class FailingAccess final : public FeFileAccess {
  public:
    std::int32_t& refCount() override { return count_; }
    void setName(const char*) override {}
    void attach(std::intptr_t) override {}
    void setBase(std::int64_t) override {}
    void setMode(int) override {}
    int open(int) override { return 1; }
    int resume() override { return 1; }
    std::size_t read(void*, std::size_t count) override { return count / 2; }
    std::size_t write(const void*, std::size_t count) override { return count / 2; }
    std::int64_t seek(std::int64_t offset, int) override { return offset; }
    void suspend() override {}
    void close() override {}
    std::int64_t tell() override { return 0; }
    std::int64_t size() override { return 0; }
    int getc() override { return -1; }
    const char* name() const override { return "failing"; }
    int mode() const override { return 1; }

  private:
    std::int32_t count_ = 0;
};

}  // namespace

TEST_F(TileMemoryTest, TrackedAllocationsAreCountedInWholeWords) {
    const std::uint32_t before = context().wordsInUse;
    BYTE* block = allocTracked(10);
    // Ten bytes take three words of four bytes. freeTracked is given the same 10, since it has to
    // subtract the same three words.
    EXPECT_EQ(context().wordsInUse, before + 3);
    freeTracked(block, 10);
    EXPECT_EQ(context().wordsInUse, before);
    EXPECT_EQ(setMemoryBudget(4000), 1500u);
}

// The budget is 40 * 32 + 10 * 256 = 3840 bytes: a packed strip has 16 rows of one two-byte run,
// while forty decoded tiles alone would take 10240. Tile 0 stays locked and tile 1 pinned, so the
// others have to give way.
TEST_F(TileMemoryTest, UnderASmallBudgetIdleDecodedPixelsGoAndCompressedStripsStay) {
    auto r = strips(true);
    auto tiles = tilesOf(*r);
    // Room for the compressed strips and ten decoded tiles.
    setMemoryBudget(kTiles * 8 * 4 + 10 * kTileWords * 4);
    BYTE* held = tiles[0]->lock(FeTile::raw);
    tiles[1]->lock(FeTile::raw);
    tiles[1]->unlock(FeTile::raw);
    tiles[1]->pin(FeTile::raw, 1);
    for (int i = 2; i < kTiles; ++i) {
        tiles[static_cast<std::size_t>(i)]->lock(FeTile::raw);
        tiles[static_cast<std::size_t>(i)]->unlock(FeTile::raw);
    }
    EXPECT_LE(context().wordsInUse, context().limitWords);
    EXPECT_TRUE(hasRaw(*tiles[0]));
    EXPECT_EQ(tiles[0]->buffer(FeTile::raw)->data(), held);
    EXPECT_TRUE(hasRaw(*tiles[1])) << "a pinned tile is only taken when urgent";
    int decoded = 0;
    for (const auto& tile : tiles) {
        EXPECT_TRUE(hasCompressed(*tile)) << "compressed strips without a swap copy stay";
        decoded += hasRaw(*tile) ? 1 : 0;
    }
    EXPECT_LT(decoded, kTiles);
    // More than the held and the pinned tile survive, so paging stops once there is room and does
    // not drop every idle tile.
    EXPECT_GT(decoded, 2);
    tiles[1]->unpin(FeTile::raw);
    tiles[0]->unlock(FeTile::raw);
}

TEST_F(TileMemoryTest, ABackedRawStripIsReadAgainAfterPageOut) {
    auto r = strips(false);
    auto tiles = tilesOf(*r);
    setMemoryBudget(5 * kTileWords * 4);
    for (auto& tile : tiles) {
        tile->lock(FeTile::raw);
        tile->unlock(FeTile::raw);
    }
    EXPECT_EQ(r->reads, kTiles);
    EXPECT_EQ(r->begins, r->ends);
    EXPECT_FALSE(hasRaw(*tiles[0]));
    const BYTE* rows = tiles[0]->lock(FeTile::raw);
    EXPECT_EQ(rows[255], 0x42);
    // No swap file is open, so the dropped pixels have to come from the reader again, which shows
    // as one more read.
    EXPECT_EQ(r->reads, kTiles + 1);
    tiles[0]->unlock(FeTile::raw);
}

TEST_F(TileMemoryTest, APassThatCannotGetUnderTheLimitMarksTheMemoryExhaustedUntilALastUnlock) {
    auto r = strips(false);
    auto tiles = tilesOf(*r);
    setMemoryBudget(5 * kTileWords * 4);
    for (auto& tile : tiles) {
        tile->lock(FeTile::raw);
    }
    EXPECT_TRUE(isMemoryExhausted());
    // Locked tiles cannot be dropped, so 40 * 64 = 2560 words stay in use against a budget of 320.
    EXPECT_EQ(context().wordsInUse, kTiles * kTileWords);
    tiles[7]->unlock(FeTile::raw);
    EXPECT_FALSE(isMemoryExhausted());
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        if (i != 7) {
            tiles[i]->unlock(FeTile::raw);
        }
    }
    EXPECT_EQ(releaseMemory(0, false), kTiles * kTileWords * 4);
    // Nothing idle is left to give up, so this pass frees nothing and marks the memory exhausted
    // again.
    EXPECT_EQ(releaseMemory(0, false), 0);
    EXPECT_TRUE(isMemoryExhausted());
}

TEST_F(TileMemoryTest, SwapBlocksFollowTheBlockSizeAndAreTakenBackInOrder) {
    ASSERT_EQ(openSwapFile(16384, 0), 1);
    EXPECT_EQ(openSwapFile(16384, 0), 0) << "one swap file at a time";
    FeSwapBlocks blocks;
    // 40000 = 2 * 16384 + 7232, so three blocks are taken and furtherBlocks leaves out the first.
    // File blocks are handed out from the last index down, so index 2 gets block 0.
    blocks.allocate(40000);
    EXPECT_EQ(blocks.furtherBlocks(), 2);
    EXPECT_EQ(blocks.lastBlockBytes(), 7232);
    EXPECT_EQ(blocks.block(2), 0);
    EXPECT_EQ(blocks.block(1), 1);
    EXPECT_EQ(blocks.block(0), 2);
    FeSwapBlocks more;
    more.allocate(100);
    EXPECT_EQ(more.block(0), 3);
    blocks.release();
    EXPECT_EQ(context().swapFile->firstFreeHint(), 0);
    EXPECT_EQ(context().swapFile->blocksWanted(), 1);
    FeSwapBlocks again;
    // One byte more than a block needs two, and they reuse blocks 0 and 1 released above.
    again.allocate(16385);
    EXPECT_EQ(again.block(1), 0);
    EXPECT_EQ(again.block(0), 1);
}

TEST_F(TileMemoryTest, PixelsSwappedOutComeBackFromTheTemporaryFile) {
    ASSERT_EQ(openSwapFile(100, 0), 1);
    const std::string name = context().swapFile->name();
    EXPECT_NE(name.find("/fec"), std::string::npos);
    FeTile tile(8, kTile);
    tile.setFill(FeFillColor{4, {0x5A, 0, 0, 0}});
    tile.lock(FeTile::raw);
    tile.unlock(FeTile::raw);
    tile.pageOut(false);
    ASSERT_FALSE(hasRaw(tile));
    EXPECT_TRUE(tile.buffer(FeTile::raw)->hasSwapCopy());
    const BYTE* rows = tile.lock(FeTile::raw);
    EXPECT_EQ(std::vector<BYTE>(rows, rows + 256), std::vector<BYTE>(256, 0x5A));
    tile.unlock(FeTile::raw);
    EXPECT_EQ(swapOutIdleTiles(), 1);
    closeSwapFile();
    EXPECT_FALSE(isSwapEnabled());
    EXPECT_EQ(std::fopen(name.c_str(), "rb"), nullptr) << "the swap file is deleted when it closes";
}

TEST_F(TileMemoryTest, AFailedSwapWriteKeepsThePixelsAndDisablesSwap) {
    // Installed by hand, with swap enabled below, so that pageOut tries to write. Half of the
    // bytes are reported as written, and the tile must then keep its pixels in memory.
    context().swapFile = new FeSwapFile(new FailingAccess, "/nonexistent/fec-failing", 64);
    context().swapEnabled = true;
    FeTile tile(8, kTile);
    tile.setFill(FeFillColor{4, {7, 0, 0, 0}});
    tile.lock(FeTile::raw);
    tile.unlock(FeTile::raw);
    tile.pageOut(false);
    EXPECT_FALSE(isSwapEnabled());
    ASSERT_TRUE(hasRaw(tile));
    EXPECT_FALSE(tile.buffer(FeTile::raw)->hasSwapCopy());
    EXPECT_EQ(tile.buffer(FeTile::raw)->data()[100], 7);
}
