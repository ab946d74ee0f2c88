/*
 * Checks how an image tile holds its pixels as raw rows, as compressed bytes or as both, and what
 * it gives up when asked to free memory. A fake one-chunk reader with replaceable codecs feeds the
 * tile; locking a representation loads, decodes or encodes it on demand, and pageOut then drops or
 * keeps it. Results are read through describe and stateCode, or by comparing bytes with
 * patternRows. The swap file is state shared between cases, so whatever opens it has to close it
 * before the next case sets its own mode and size.
 */
#include "imaging/FeTile.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/CsInit.h"
#include "imaging/FeInit.h"
#include "imaging/FeLibrary.h"
#include "imaging/FeTileMemory.h"
#include "tests/imaging/FakeFileReader.h"
#include "tests/imaging/StubPlaneCodec.h"

using fetest::FakeFileReader;

namespace {

const CsInit colourSystem;

// 8-bit tiles of 4 rows x 8 columns: 8 bytes a row, 32 a tile.
constexpr FeCell kSize(4, 8);
constexpr std::int32_t kRowBytes = 8;

// Gives bytes in runs of three: row 0 is 1 1 1 2 2 2 3 3, row 1 starts with the remaining 3, and
// the last byte is 31 / 3 + 1 = 11. No byte is 0, so pattern rows cannot be mistaken for the zero
// rows that an incomplete decode leaves.
std::vector<BYTE> patternRows() {
    std::vector<BYTE> rows(kSize.row * kRowBytes);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i] = static_cast<BYTE>(i / 3 + 1);
    }
    return rows;
}

class TileTest : public testing::Test {
  protected:
    // Runs even when a fatal assertion ends a test early, so an open swap file does not reach the
    // next test. The library_ member is still alive at this point.
    void TearDown() override { closeSwapFile(); }

    // A one-chunk reader holding the pattern raw or PackBits-coded.
    std::unique_ptr<FakeFileReader> reader(bool compressed, bool lazy) {
        auto r = std::make_unique<FakeFileReader>(kSize, kSize, FePixelType(2), lazy);
        r->chunks[0].compressed = compressed;
        r->chunks[0].bytes = compressed ? fetest::packRows(patternRows(), kSize, kRowBytes) : patternRows();
        // The flag is true for the decoder here, whereas the tests that install a StubPlaneCodec
        // as decoder pass it false.
        r->decoderCodec = fetest::makePackBitsCodec(true);
        r->encoderCodec = fetest::makePackBitsCodec(false);
        return r;
    }

    const FeInit library_;
};

// Tells a missing buffer (none) from one that exists but has lost its data (freed), a difference
// that stateCode does not show when there is no backing.
std::string describe(const FeTile& tile) {
    auto rep = [&](int i) -> std::string {
        const FeTileBuffer* b = tile.buffer(i);
        return b == nullptr ? "none" : b->hasData() ? "kept" : "freed";
    };
    return "R=" + rep(FeTile::raw) + " C=" + rep(FeTile::compressed);
}

// Adds up bits: 1 raw data, 2 compressed data, 4 raw backing, 8 compressed backing. State 9 is
// thus raw rows in memory beside compressed bytes that exist only in their backing, and 11 is the
// same with the compressed bytes in memory too.
int stateCode(const FeTile& tile) {
    const FeTileBuffer* r = tile.buffer(FeTile::raw);
    const FeTileBuffer* c = tile.buffer(FeTile::compressed);
    return (r != nullptr && r->hasData() ? 1 : 0) + (c != nullptr && c->hasData() ? 2 : 0) +
           (r != nullptr && r->hasBacking() ? 4 : 0) + (c != nullptr && c->hasBacking() ? 8 : 0);
}

enum class Hold { idle, pinned, locked };

struct PageOutCase {
    int state;
    Hold hold;
    // Passed to openSwapFile as mode 0 when true and 1 when false; the trace prints it as "K" or
    // "not K".
    bool swapModeZero;
    bool swapFile;
    bool urgent;
    const char* expected;
};

// Each row: a tile in the state, both present representations held alike, the context's swap mode and
// swap file, and what pageOut leaves (kept: data in memory, freed: buffer without data, none: deleted).
const PageOutCase kPageOutCases[] = {
    {1, Hold::idle, true, true, false, "R=freed C=none"},
    {1, Hold::pinned, true, true, false, "R=kept C=none"},
    {1, Hold::pinned, true, true, true, "R=freed C=none"},
    {1, Hold::locked, true, true, true, "R=kept C=none"},
    {1, Hold::idle, true, false, true, "R=kept C=none"},
    {1, Hold::idle, false, true, false, "R=kept C=none"},
    {2, Hold::idle, true, true, false, "R=none C=freed"},
    {2, Hold::idle, true, false, true, "R=none C=kept"},
    {3, Hold::idle, true, true, false, "R=freed C=none"},
    {3, Hold::idle, false, true, false, "R=none C=freed"},
    {3, Hold::idle, false, false, false, "R=none C=kept"},
    {3, Hold::idle, true, false, true, "R=kept C=kept"},
    {3, Hold::pinned, true, true, false, "R=kept C=kept"},
    {3, Hold::locked, true, true, true, "R=kept C=kept"},
    {5, Hold::idle, true, false, false, "R=freed C=none"},
    {5, Hold::pinned, true, false, false, "R=kept C=none"},
    {5, Hold::pinned, true, false, true, "R=freed C=none"},
    {5, Hold::locked, true, false, true, "R=kept C=none"},
    {5, Hold::idle, false, false, false, "R=kept C=none"},
    {9, Hold::idle, true, false, false, "R=kept C=freed"},
    {9, Hold::idle, true, false, true, "R=none C=freed"},
    {10, Hold::idle, true, true, false, "R=none C=freed"},
    {10, Hold::idle, true, false, true, "R=none C=kept"},
    {11, Hold::idle, true, false, false, "R=none C=kept"},
    {11, Hold::pinned, true, false, false, "R=kept C=kept"},
    {11, Hold::idle, true, true, false, "R=none C=freed"},
    {11, Hold::locked, true, false, true, "R=kept C=kept"},
};

}  // namespace

TEST_F(TileTest, PageOutChoosesItsActionsByStateHoldSwapModeAndUrgency) {
    for (const PageOutCase& c : kPageOutCases) {
        SCOPED_TRACE("state " + std::to_string(c.state) + " hold " +
                     std::to_string(static_cast<int>(c.hold)) + (c.swapModeZero ? " K" : " not K") +
                     (c.swapFile ? " swap" : "") + (c.urgent ? " urgent" : ""));
        // States 1 and 5 are the ones without compressed data or backing, so they start from raw
        // pixels; the others need a coded chunk.
        const bool compressedChunk = c.state != 1 && c.state != 5;
        // The states from 5 up contain a backing bit (4 or 8), which a tile gets from a lazy
        // reader.
        const bool lazy = c.state >= 5;
        // Declared before the tile so that it is destroyed after it; a tile over a lazy reader
        // still fetches its chunk during the locks below.
        auto r = reader(compressedChunk, lazy);
        std::unique_ptr<FeTile> tile;
        if (c.state == 1) {
            tile = std::make_unique<FeTile>(8, kSize);
        } else {
            tile = std::make_unique<FeTile>(8, *r, 0);
        }
        // State 2 is what construction over a non-lazy compressed chunk leaves, and a raw lock
        // would decode it into state 3.
        if (c.state != 2) {
            // Locking the compressed side alone gives state 10 without decoding. A raw lock
            // allocates rows for state 1, loads them for 5 and decodes them for 3, 9 and 11.
            const int present = c.state == 10 ? FeTile::compressed : FeTile::raw;
            tile->lock(present);
            if (c.state == 9) {
                // The compressed bytes leave memory while the raw rows are held.
                ASSERT_EQ(openSwapFile(4096, 0), 1);
                tile->pageOut(false);
                // Closed at once so that the case can open the swap file below with its own size
                // and mode.
                closeSwapFile();
            }
            tile->unlock(present);
        }
        // Proves the setup before the action; otherwise a row of the table could pass while
        // testing another state.
        ASSERT_EQ(stateCode(*tile), c.state);

        // Called for the cases without a swap file as well, with size 0, because the same call
        // carries the mode.
        ASSERT_EQ(openSwapFile(c.swapFile ? 4096 : 0, c.swapModeZero ? 0 : 1), 1);
        for (int i : {FeTile::raw, FeTile::compressed}) {
            // An absent representation is skipped because locking it would create it and change
            // the state under test.
            if (tile->buffer(i) == nullptr) {
                continue;
            }
            if (c.hold == Hold::pinned) {
                tile->pin(i, 1);
            } else if (c.hold == Hold::locked) {
                tile->lock(i);
            }
        }
        tile->pageOut(c.urgent);
        EXPECT_EQ(describe(*tile), c.expected);
        closeSwapFile();
    }
}

TEST_F(TileTest, WhatPageOutFreedComesBackAsItWas) {
    auto r = reader(true, true);
    FeTile tile(8, *r, 0);
    const std::vector<BYTE> expected = patternRows();
    BYTE* rows = tile.lock(FeTile::raw);
    ASSERT_EQ(std::vector<BYTE>(rows, rows + expected.size()), expected);
    tile.unlock(FeTile::raw);
    // The tile is in state 11 and this test opens no swap file. The raw rows can go because the
    // compressed bytes can produce them again.
    tile.pageOut(true);
    ASSERT_EQ(describe(tile), "R=none C=kept");
    // The earlier pointer went with the dropped buffer, so the rows have to be fetched by a new
    // lock, which decodes a second time.
    rows = tile.lock(FeTile::raw);
    EXPECT_EQ(std::vector<BYTE>(rows, rows + expected.size()), expected);
    tile.unlock(FeTile::raw);
}

TEST_F(TileTest, UnlockingWhatIsNotLockedChangesNothing) {
    FeTile tile(8, kSize);
    tile.lock(FeTile::raw);
    tile.unlock(FeTile::raw);
    // One unlock more than there were locks: the count has to stay at 0 rather than reach -1.
    tile.unlock(FeTile::raw);
    EXPECT_EQ(tile.lockCount(FeTile::raw), 0);
    EXPECT_EQ(describe(tile), "R=kept C=none");
}

TEST_F(TileTest, AFillWaitsForTheNextLockAndOneBitInkFillsEveryBit) {
    FeTile tile(1, FeCell(3, 40));
    tile.lock(FeTile::raw);
    tile.unlock(FeTile::raw);
    // With no lock held, the old rows are discarded and the colour is merely remembered until the
    // next lock writes it.
    tile.setFill(FeFillColor{4, {1, 0, 0, 0}});
    EXPECT_EQ(describe(tile), "R=none C=none");
    EXPECT_TRUE(tile.isFillPending());
    const BYTE* rows = tile.lock(FeTile::raw);
    EXPECT_FALSE(tile.isFillPending());
    // 40 one-bit columns need 5 bytes, but a row takes 8, so the 24 bytes compared include the
    // padding, which is filled too.
    EXPECT_EQ(std::vector<BYTE>(rows, rows + 3 * 8), std::vector<BYTE>(3 * 8, 0xFF));
    tile.unlock(FeTile::raw);
}

TEST_F(TileTest, AFillOfALockedTileIsWrittenAtOnce) {
    FeTile tile(32, FeCell(2, 2));
    BYTE* rows = tile.lockForWrite(FeTile::raw, true);
    tile.setFill(FeFillColor{3, {1, 2, 3, 9}});
    // The pointer taken before the fill sees the new pixels, so the fill went into the same
    // buffer. The fourth value, 9, is not used: that byte becomes 255.
    EXPECT_EQ(std::vector<BYTE>(rows, rows + 8), (std::vector<BYTE>{1, 2, 3, 255, 1, 2, 3, 255}));
    tile.unlock(FeTile::raw);
}

TEST_F(TileTest, WritingTheRawRowsOfACompressedChunkLeavesThemUnbackedAndNeverPagedOut) {
    auto r = reader(true, true);
    FeTile tile(8, *r, 0);
    tile.lockForWrite(FeTile::raw, true);
    tile.unlock(FeTile::raw);
    // Bit 8 is gone: once the rows are written, the chunk no longer matches them and cannot stand
    // in for them. With no swap file open, even an urgent pageOut has to keep them.
    EXPECT_EQ(stateCode(tile), 1);
    EXPECT_EQ(describe(tile), "R=kept C=none");
    tile.pageOut(true);
    EXPECT_EQ(describe(tile), "R=kept C=none");
}

TEST_F(TileTest, TruncatedChunksDecodeToTheirFirstRowsAndWhiteForTheRest) {
    auto r = reader(true, true);
    // PackBits codes each 8-byte row of the pattern in 6 bytes or fewer; cutting the chunk in the
    // second row leaves the first row whole.
    r->shortBy = static_cast<std::int32_t>(r->chunks[0].bytes.size()) - 7;
    FeTile tile(8, *r, 0);
    // Row 0 is three runs at two bytes each, so the 7 bytes that remain are that row and the first
    // byte of row 1. The lock still succeeds.
    const BYTE* rows = tile.lock(FeTile::raw);
    const std::vector<BYTE> expected = patternRows();
    EXPECT_EQ(std::vector<BYTE>(rows, rows + kRowBytes),
              std::vector<BYTE>(expected.begin(), expected.begin() + kRowBytes));
    // Row 1, where the data breaks off, is deliberately not compared; bytes 16 to 31 must be 0.
    EXPECT_EQ(std::vector<BYTE>(rows + 2 * kRowBytes, rows + 4 * kRowBytes),
              std::vector<BYTE>(2 * kRowBytes, 0));
    tile.unlock(FeTile::raw);
}

TEST_F(TileTest, ADecoderThatNeverFinishesStillEndsTheDecodeWithWhiteRows) {
    for (int answer : {fePlaneCodecBufferUsed, fePlaneCodecRowsDone}) {
        auto r = reader(true, true);
        auto stuck = std::make_unique<fetest::StubPlaneCodec>(false, answer);
        // Kept because ownership moves to the reader on the next line, while the call count is
        // read after the decode.
        fetest::StubPlaneCodec* decoder = stuck.get();
        r->decoderCodec = std::move(stuck);
        FeTile tile(8, *r, 0);
        const BYTE* rows = tile.lock(FeTile::raw);
        EXPECT_EQ(std::vector<BYTE>(rows, rows + 32), std::vector<BYTE>(32, 0));
        // For 4 rows at most 5 calls are allowed, which bounds the decode loop even though the
        // codec makes no progress.
        EXPECT_LE(decoder->calls, kSize.row + 1);
        tile.unlock(FeTile::raw);
    }
}

TEST_F(TileTest, ADecoderOfWholeRowsHasOnlyTheRowsItDidNotDeliverCleared) {
    for (const std::int32_t delivered : {0, 1, kSize.row}) {
        SCOPED_TRACE(delivered);
        auto r = reader(true, true);
        auto whole = std::make_unique<fetest::StubPlaneCodec>(false, fePlaneCodecChunkDone);
        whole->wholeRowsDelivered = delivered;
        r->decoderCodec = std::move(whole);
        FeTile tile(8, *r, 0);
        const BYTE* rows = tile.lock(FeTile::raw);
        std::vector<BYTE> expected(kSize.row * kRowBytes, 0);
        // The stub's rows are 0xFF. With 1 row delivered, bytes 0 to 7 stay 0xFF and 8 to 31 are
        // cleared; with 4 nothing may be cleared, although the codec gives the same answer each
        // time.
        std::fill_n(expected.begin(), delivered * kRowBytes, 0xFF);
        EXPECT_EQ(std::vector<BYTE>(rows, rows + expected.size()), expected);
        tile.unlock(FeTile::raw);
    }
}

TEST_F(TileTest, EncodingKeepsTheRowsAndCodesThemOnce) {
    auto r = reader(false, true);
    FeTile tile(8, *r, 0);
    const BYTE* coded = tile.lock(FeTile::compressed);
    ASSERT_NE(coded, nullptr);
    const std::vector<BYTE> expected = fetest::packRows(patternRows(), kSize, kRowBytes);
    // The buffer's size has to be the coded length, not the space reserved for encoding.
    ASSERT_EQ(tile.buffer(FeTile::compressed)->size(), static_cast<std::int32_t>(expected.size()));
    EXPECT_EQ(std::vector<BYTE>(coded, coded + expected.size()), expected);
    tile.unlock(FeTile::compressed);
    EXPECT_EQ(describe(tile), "R=kept C=kept");
}

TEST_F(TileTest, AnEncoderThatDoesNotFinishInFivePiecesLeavesOnlyTheRawRows) {
    auto r = reader(false, true);
    auto full = std::make_unique<fetest::StubPlaneCodec>(true, fePlaneCodecBufferUsed);
    fetest::StubPlaneCodec* encoder = full.get();
    r->encoderCodec = std::move(full);
    FeTile tile(8, *r, 0);
    const std::uint32_t wordsBefore = feCurrentContext()->wordsInUse;
    EXPECT_EQ(tile.lock(FeTile::compressed), nullptr);
    EXPECT_EQ(encoder->calls, 5);
    // A lock that returns null is not counted, so the caller owes no unlock.
    EXPECT_EQ(tile.lockCount(FeTile::compressed), 0);
    EXPECT_NE(tile.flags() & FeTile::flagIncompressible, 0);
    EXPECT_EQ(describe(tile), "R=kept C=none");
    // Just the raw rows, 4 * 8 / 4 = 8 words, may remain in use; what the five pieces took has
    // been given back.
    EXPECT_EQ(feCurrentContext()->wordsInUse, wordsBefore + kSize.row * kRowBytes / 4);
}

TEST_F(TileTest, ACloneTakesTheCurrentPixelsAndNoneOfTheDropMarks) {
    auto r = reader(true, false);
    FeTile tile(8, *r, 0);
    BYTE* rows = tile.lock(FeTile::raw);
    // The compressed bytes are written while the rows are held, so the rows are stale from here.
    tile.lockForWrite(FeTile::compressed, true);
    // The pattern starts with 1, so a clone that copied the stale raw rows instead of using the
    // compressed bytes would show 0x77.
    rows[0] = 0x77;
    ASSERT_NE(tile.flags() & FeTile::flagDropRaw, 0);
    std::unique_ptr<FeTile> copy(tile.clone(false));
    EXPECT_EQ(copy->flags() & (FeTile::flagDropRaw | FeTile::flagDropCompressed), 0);
    const BYTE* copied = copy->lock(FeTile::raw);
    const std::vector<BYTE> expected = patternRows();
    EXPECT_EQ(std::vector<BYTE>(copied, copied + expected.size()), expected);
    copy->unlock(FeTile::raw);
    EXPECT_EQ(copy->shareCount(), 1);
    EXPECT_EQ(copy->decoder(), nullptr);
    tile.unlock(FeTile::compressed);
    // Dropping the stale rows was put off while they were locked; this last raw unlock carries it
    // out and deletes the buffer.
    tile.unlock(FeTile::raw);
    EXPECT_EQ(tile.buffer(FeTile::raw), nullptr);
}

TEST_F(TileTest, AnExternalTileIsSharedRatherThanCloned) {
    std::vector<BYTE> memory(kSize.row * kRowBytes, 3);
    FeTile tile(8, kSize);
    tile.attachBuffer(memory.data());
    // The result is the same stack object with a higher share count, so it must not go into a
    // unique_ptr as the copy in the test above does.
    FeTile* same = tile.clone(false);
    EXPECT_EQ(same, &tile);
    EXPECT_EQ(tile.shareCount(), 2);
    tile.pageOut(true);
    EXPECT_EQ(tile.buffer(FeTile::raw)->data(), memory.data());
}

TEST_F(TileTest, PinsKeepTheEarliestMarkUntilTheLastUnpin) {
    FeTile tile(8, kSize);
    tile.pin(FeTile::raw, 3);
    tile.pin(FeTile::raw, 2);
    EXPECT_EQ(tile.rowMark(FeTile::raw), 2);
    EXPECT_EQ(tile.pinCount(FeTile::raw), 2);
    // The mark does not return to 3 when one pin goes: the lowest value holds until the count
    // reaches 0, and a surplus unpin leaves the count there.
    tile.unpin(FeTile::raw);
    EXPECT_EQ(tile.rowMark(FeTile::raw), 2);
    tile.unpin(FeTile::raw);
    EXPECT_EQ(tile.rowMark(FeTile::raw), FeTile::noRowMark);
    tile.unpin(FeTile::raw);
    EXPECT_EQ(tile.pinCount(FeTile::raw), 0);
}
