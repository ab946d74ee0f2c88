/*
 * Opens a FeGenReader over a fake file whose attributes, rows and chunks are set by each test, and
 * checks what the reader makes of them. Opening turns the attributes into pixel type, colour space
 * and chunk grid, or refuses them. After that, pixels are taken either straight from readChunk or
 * row by row through a file context, which decodes compressed chunks. The fake file records opens,
 * suspends, resumes and reads, so the tests also check how often and in what order the reader
 * touches it. The plane codec table is shared through the library's current context.
 */
#include "imagefiles/FeGenReader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imagefiles/FeAttributes.h"
#include "imagefiles/FePKBPlaneCodec.h"
#include "imagefiles/FePlaneCodecTable.h"
#include "imaging/FeInit.h"
#include "imaging/FeLibrary.h"
#include "imaging/Fef.h"
#include "tests/imagefiles/FakeFileInterface.h"
#include "tests/imagefiles/FakeRowCodec.h"

// The library is brought up by each test: no source file of this program may hold a start-up counter.

namespace {

using Bytes = std::vector<BYTE>;
using Attributes = std::map<std::int32_t, FakeValue>;

// The interface works on the caller's FakeFile, so a test can change it and read its counters
// after the reader is made. The file must therefore outlive the reader, which is why tests declare
// it first.
std::unique_ptr<FeGenReader> readerOver(FakeFile& file) {
    return std::make_unique<FeGenReader>("scan.tif", "FAKE", std::make_unique<FakeFileInterface>(file));
}

// Packs one row as a unit of its own, so that several results can be joined into a strip. The
// encoder counts free space, not used space: the packed length is 256 minus what remains. The 256
// bytes are ample for the 8-byte rows used here.
Bytes packBitsRow(Bytes row) {
    FePKBEncPlaneCodec encoder;
    encoder.init(static_cast<std::int32_t>(row.size()), 8);
    Bytes output(256);
    encoder.setBuffer(output.data(), 256);
    EXPECT_TRUE(encoder.processRow(row.data()));
    output.resize(static_cast<std::size_t>(256 - encoder.remaining()));
    return output;
}

Bytes rowOf(const BYTE* row, std::int32_t bytes) {
    return Bytes(row, row + bytes);
}

}  // namespace

TEST(FeGenReader, OpenWorksOutPixelTypeColourSpaceAndChunkGridFromTheAttributes) {
    // Declared first in the test so that it is destroyed last, after the readers and contexts that
    // rely on the library.
    const FeInit library;
    struct Case {
        const char* name;
        Attributes attributes;
        std::int32_t pixelType;
        CsKind kind;
        FeCell size;
        FeCell grid;
        std::int32_t layout;
        std::int32_t lastChunk;
        FeCell lastExtent;
    };
    // Cells are row first, then column, so {2200, 1728} is 2200 rows of 1728 pixels, the size used
    // when no attribute gives one. Strips of 64 over 1000 rows make 16, the last holding 1000 - 15
    // x 64 = 40 rows. Tiles of 256 over 1000 make 4 each way; the last is cut to 1000 - 768 = 232
    // unless ATTR_STRIPPED is 0, which keeps it at 256. The layout answer is 1 for a single chunk,
    // 2 for strips and 3 for tiles.
    const Case cases[] = {
        {"no attributes at all", {}, 1, CsKind::bitonal, {2200, 1728}, {1, 1}, 1, 0, {2200, 1728}},
        {"three-sample RGB",
         {{ATTR_BITS_PER_SAMPLE, 8u},
          {ATTR_SAMPLES_PER_PIXEL, 3u},
          {ATTR_IMAGE_WIDTH, 10u},
          {ATTR_IMAGE_LENGTH, 4u}},
         3,
         CsKind::rgb,
         {4, 10},
         {1, 1},
         1,
         0,
         {4, 10}},
        {"four-sample RGB",
         {{ATTR_BITS_PER_SAMPLE, 8u},
          {ATTR_SAMPLES_PER_PIXEL, 4u},
          {ATTR_IMAGE_WIDTH, 10u},
          {ATTR_IMAGE_LENGTH, 4u}},
         4,
         CsKind::rgb,
         {4, 10},
         {1, 1},
         1,
         0,
         {4, 10}},
        {"two-bit gray",
         {{ATTR_BITS_PER_SAMPLE, 2u}, {ATTR_PHOTOMETRIC, 1u}, {ATTR_IMAGE_WIDTH, 10u}},
         2,
         CsKind::gray,
         {2200, 10},
         {1, 1},
         1,
         0,
         {2200, 10}},
        {"strips of 64 rows over 1000",
         {{ATTR_IMAGE_WIDTH, 100u}, {ATTR_IMAGE_LENGTH, 1000u}, {ATTR_TILE_LENGTH, 64u}},
         1,
         CsKind::bitonal,
         {1000, 100},
         {16, 1},
         2,
         15,
         {40, 100}},
        {"full-size tiles of 256 over 1000 by 1000",
         {{ATTR_IMAGE_WIDTH, 1000u},
          {ATTR_IMAGE_LENGTH, 1000u},
          {ATTR_TILE_WIDTH, 256u},
          {ATTR_TILE_LENGTH, 256u},
          {ATTR_STRIPPED, 0u}},
         1,
         CsKind::bitonal,
         {1000, 1000},
         {4, 4},
         3,
         15,
         {256, 256}},
        {"cut tiles of 256 over 1000 by 1000",
         {{ATTR_IMAGE_WIDTH, 1000u},
          {ATTR_IMAGE_LENGTH, 1000u},
          {ATTR_TILE_WIDTH, 256u},
          {ATTR_TILE_LENGTH, 256u}},
         1,
         CsKind::bitonal,
         {1000, 1000},
         {4, 4},
         3,
         15,
         {232, 232}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFile file;
        file.attributes = c.attributes;
        const auto reader = readerOver(file);
        ASSERT_EQ(reader->open(), 1);
        EXPECT_EQ(reader->opened(), 1);
        // The two-bit gray case answers code 2, the same code as one-byte gray: the pixel type
        // describes the rows handed out, not the stored sample width.
        EXPECT_EQ(reader->pixelType().code(), c.pixelType);
        EXPECT_EQ(reader->colorSpace().kind(), c.kind);
        EXPECT_EQ(reader->imageSize(0), c.size);
        EXPECT_EQ(reader->chunkGridSize(0, 0), c.grid);
        EXPECT_EQ(reader->chunkLayout(0, 0), c.layout);
        EXPECT_EQ(reader->chunkExtent(c.lastChunk), c.lastExtent);
        // One past the last chunk must answer an impossible extent, not wrap round or read beyond
        // the grid.
        EXPECT_EQ(reader->chunkExtent(c.lastChunk + 1), FeCell(-1, -1));
        EXPECT_EQ(reader->xResolution(0), 0.0);
        EXPECT_EQ(reader->rowBytes(),
                  static_cast<std::int32_t>(rowBytes(c.size.column, reader->pixelType().bitsPerPixel())));
        // The file waits suspended until a chunk is wanted.
        EXPECT_EQ(file.suspends, 1);
        // One entry means that the file was opened once.
        EXPECT_EQ(file.openModes, std::vector<int>{0});
    }
}

TEST(FeGenReader, ResolutionInDotsPerCentimetreIsAnsweredPerInch) {
    const FeInit library;
    FakeFile file;
    file.attributes = {{ATTR_X_RESOLUTION, 300.0F}, {ATTR_Y_RESOLUTION, 200.0F}, {ATTR_RESOLUTION_UNIT, 3u}};
    const auto reader = readerOver(file);
    ASSERT_EQ(reader->open(), 1);
    // One inch is 2.54 centimetres: 300 x 2.54 = 762 and 200 x 2.54 = 508.
    EXPECT_DOUBLE_EQ(reader->xResolution(0), 762.0);
    EXPECT_DOUBLE_EQ(reader->yResolution(0), 508.0);
}

TEST(FeGenReader, NextChunkWalksTheGridInRowOrderAndEndsAfterTheLast) {
    const FeInit library;
    FakeFile file;
    // 30 by 20 pixels in tiles of 16 gives two columns and two rows of chunks, both directions
    // ending in a cut tile.
    file.attributes = {
        {ATTR_IMAGE_WIDTH, 30u}, {ATTR_IMAGE_LENGTH, 20u}, {ATTR_TILE_WIDTH, 16u}, {ATTR_TILE_LENGTH, 16u}};
    const auto reader = readerOver(file);
    ASSERT_EQ(reader->open(), 1);
    std::vector<std::int32_t> walk;
    // The walk ends on a negative row, the value nextChunk answers after the last cell.
    for (FeCell at(0, 0); at.row >= 0; at = reader->nextChunk(at)) {
        walk.push_back(reader->chunkIndex(at));
    }
    EXPECT_EQ(walk, (std::vector<std::int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(reader->nextChunk(FeCell(1, 1)), FeCell(-1, -1));
    EXPECT_EQ(reader->chunkIndex(FeCell(2, 0)), -1);
}

TEST(FeGenReader, GeometryThatCannotBeServedIsRefusedByOpen) {
    const FeInit library;
    // The byte count attribute carries only the address of an array, so these must stay alive for
    // as long as a reader may look at them.
    static const std::uint32_t zeroCount[] = {0};
    static const std::uint32_t hugeCount[] = {0xFFFFFFFFu};
    struct Case {
        const char* name;
        Attributes attributes;
    };
    // The overflow cases sit at or beyond the int32 limit. 0x7FFFFFFF one-byte pixels round up to
    // 0x80000000 bytes once rows are padded to four. 0x40000 one-bit pixels are 0x8000 bytes a
    // row, and 0x10000 such rows again reach 0x80000000. Chunks of one pixel over 0x10000 by
    // 0x10000 would number 2^32. The tall tile matters only because ATTR_STRIPPED is 0: a cut tile
    // would shrink to the image height. Most of the other cases break a rule on sample count,
    // sample width or photometric value.
    const Case cases[] = {
        {"width 0", {{ATTR_IMAGE_WIDTH, 0u}}},
        {"height 0", {{ATTR_IMAGE_LENGTH, 0u}}},
        {"chunk columns 0", {{ATTR_TILE_WIDTH, 0u}}},
        {"chunk rows 0", {{ATTR_TILE_LENGTH, 0u}}},
        {"width beyond int32", {{ATTR_IMAGE_WIDTH, 0x80000000u}}},
        {"rows that overflow", {{ATTR_IMAGE_WIDTH, 0x7FFFFFFFu}, {ATTR_BITS_PER_SAMPLE, 8u}}},
        {"chunk bytes that overflow", {{ATTR_IMAGE_WIDTH, 0x40000u}, {ATTR_IMAGE_LENGTH, 0x10000u}}},
        {"full-size tiles far beyond the image", {{ATTR_STRIPPED, 0u}, {ATTR_TILE_LENGTH, 0x7FFFFFFFu}}},
        {"too many chunks",
         {{ATTR_IMAGE_WIDTH, 0x10000u},
          {ATTR_IMAGE_LENGTH, 0x10000u},
          {ATTR_TILE_WIDTH, 1u},
          {ATTR_TILE_LENGTH, 1u}}},
        {"an unknown chunks-cut flag", {{ATTR_STRIPPED, 2u}}},
        {"photometric above 3", {{ATTR_BITS_PER_SAMPLE, 8u}, {ATTR_PHOTOMETRIC, 4u}}},
        {"two samples", {{ATTR_BITS_PER_SAMPLE, 8u}, {ATTR_SAMPLES_PER_PIXEL, 2u}}},
        {"sixteen-bit samples", {{ATTR_BITS_PER_SAMPLE, 16u}}},
        {"gray with three samples",
         {{ATTR_BITS_PER_SAMPLE, 8u}, {ATTR_SAMPLES_PER_PIXEL, 3u}, {ATTR_PHOTOMETRIC, 1u}}},
        {"RGB with one sample", {{ATTR_BITS_PER_SAMPLE, 8u}, {ATTR_PHOTOMETRIC, 2u}}},
        {"palette without a colour map", {{ATTR_BITS_PER_SAMPLE, 8u}, {ATTR_PHOTOMETRIC, 3u}}},
        {"a stored chunk of no bytes",
         {{ATTR_COMPRESSION, static_cast<const void*>("MACPAINT PACKBITS")},
          {ATTR_STRIP_BYTE_COUNTS, static_cast<const void*>(zeroCount)}}},
        {"a stored chunk larger than any buffer",
         {{ATTR_COMPRESSION, static_cast<const void*>("MACPAINT PACKBITS")},
          {ATTR_STRIP_BYTE_COUNTS, static_cast<const void*>(hugeCount)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFile file;
        file.attributes = c.attributes;
        const auto reader = readerOver(file);
        EXPECT_EQ(reader->open(), 0);
        // A refusal must also leave a failure point, so that a caller can tell it from a reader on
        // which nothing has gone wrong.
        EXPECT_EQ(reader->failurePoint(), fakeOrigin);
    }
    // Here the attributes are not at fault: the file itself does not open, and the reader must
    // report this in the same way.
    FakeFile unopenable;
    unopenable.openResult = 0;
    const auto reader = readerOver(unopenable);
    EXPECT_EQ(reader->open(), 0);
    EXPECT_EQ(reader->opened(), 0);
    EXPECT_EQ(reader->failurePoint(), fakeOrigin);
}

TEST(FeGenReader, OneBitRowsAreInvertedUnlessWhiteIsZero) {
    const FeInit library;
    for (const std::uint32_t photometric : {0u, 1u}) {
        SCOPED_TRACE(photometric);
        FakeFile file;
        file.attributes = {{ATTR_IMAGE_WIDTH, 16u}, {ATTR_IMAGE_LENGTH, 2u}, {ATTR_PHOTOMETRIC, photometric}};
        file.rows = {{0xF0, 0x0F}, {0x81, 0x7E}};
        const auto reader = readerOver(file);
        ASSERT_EQ(reader->open(), 1);
        EXPECT_FALSE(reader->isChunkCompressed(0));
        // Filled with 0xCC so that padding the reader forgot to write would show.
        Bytes chunk(static_cast<std::size_t>(reader->chunkByteSize(0)), 0xCC);
        reader->readChunk(0, chunk.data());
        // Photometric 0 already has white as 0, so bytes pass through; with 1 each is inverted,
        // 0xF0 becoming 0x0F. Rows of 2 bytes are padded to 4, and the padding is 0 in both cases:
        // inverting the whole padded row would wrongly give 0xFF there.
        const Bytes expected = photometric == 0 ? Bytes{0xF0, 0x0F, 0, 0, 0x81, 0x7E, 0, 0}
                                                : Bytes{0x0F, 0xF0, 0, 0, 0x7E, 0x81, 0, 0};
        EXPECT_EQ(chunk, expected);
        EXPECT_EQ(reader->failurePoint(), FePoint(0, 0));
    }
}

TEST(FeGenReader, ABottomUpChunkIsReadInStoredOrderAndFilledFromItsLastRow) {
    const FeInit library;
    FakeFile file;
    file.attributes = {
        {ATTR_IMAGE_WIDTH, 8u}, {ATTR_IMAGE_LENGTH, 3u}, {ATTR_PHOTOMETRIC, 0u}, {ATTR_ORIENTATION, 4u}};
    file.rows = {{0x01}, {0x02}, {0x03}};
    const auto reader = readerOver(file);
    ASSERT_EQ(reader->open(), 1);
    EXPECT_TRUE(reader->isBottomUp());
    // The attribute says 4, but the answer is 1, because the chunk is delivered with its rows
    // already turned over.
    EXPECT_EQ(reader->orientation(0), 1);
    Bytes chunk(static_cast<std::size_t>(reader->chunkByteSize(0)), 0xCC);
    reader->readChunk(0, chunk.data());
    // Turning over is done by where each row is placed, not by the order of reading. Stored row 0
    // is read first and lands in the last chunk row, at byte 8; stored row 2 lands at byte 0.
    EXPECT_EQ(file.rowsRead, (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_EQ(chunk, (Bytes{0x03, 0, 0, 0, 0x02, 0, 0, 0, 0x01, 0, 0, 0}));
}

TEST(FeGenReader, AFailingRowRecordsTheFailurePointAndEndsTheChunk) {
    const FeInit library;
    FakeFile file;
    file.attributes = {{ATTR_IMAGE_WIDTH, 8u}, {ATTR_IMAGE_LENGTH, 3u}, {ATTR_PHOTOMETRIC, 0u}};
    // Only one of the three rows exists, so reading row 1 fails.
    file.rows = {{0x01}};
    const auto reader = readerOver(file);
    ASSERT_EQ(reader->open(), 1);
    Bytes chunk(static_cast<std::size_t>(reader->chunkByteSize(0)), 0xCC);
    reader->readChunk(0, chunk.data());
    // Row 1 was tried and row 2 was not: the first failure ends the chunk.
    EXPECT_EQ(file.rowsRead, (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(reader->failurePoint(), fakeOrigin);
}

TEST(FeGenReader, AHeldFileStaysOpenFromChunkToChunkUntilTheLastHoldEnds) {
    const FeInit library;
    FakeFile file;
    file.attributes = {{ATTR_IMAGE_WIDTH, 8u}, {ATTR_IMAGE_LENGTH, 3u}, {ATTR_TILE_LENGTH, 1u}};
    file.rows = {{0x01}, {0x02}, {0x03}};
    const auto reader = readerOver(file);
    ASSERT_EQ(reader->open(), 1);
    // Read as a tile reads it: resumed for the chunk and suspended after.
    const auto readChunks = [&] {
        for (std::int32_t chunk = 0; chunk < 3; ++chunk) {
            Bytes bytes(static_cast<std::size_t>(reader->chunkByteSize(chunk)), 0xCC);
            reader->beginChunks();
            reader->readChunk(chunk, bytes.data());
            reader->endChunks();
        }
    };
    // Opening has already suspended the file, so the counts are taken as a base and only the
    // differences are checked.
    const int resumes = file.resumes;
    const int suspends = file.suspends;
    {
        // Holds nest: the outer one resumes the file and the inner one adds nothing. When the
        // inner one ends the file must stay open, so the second round of three chunks costs no
        // resume either. Six chunks in all are read on a single resume.
        const FeReaderHold outer(reader.get());
        {
            const FeReaderHold inner(reader.get());
            readChunks();
        }
        readChunks();
        EXPECT_EQ(file.resumes, resumes + 1);
        EXPECT_EQ(file.suspends, suspends);
    }
    EXPECT_EQ(file.suspends, suspends + 1);
    EXPECT_EQ(file.rowsRead, (std::vector<std::int32_t>{0, 1, 2, 0, 1, 2}));

    // Without a hold, or with one the file refused, each chunk opens the file again.
    file.resumeResult = 0;
    {
        const FeReaderHold refused(reader.get());
        // A refused hold has tried to resume once and been suspended again at once, which brings
        // both counts to 2 above the base.
        EXPECT_EQ(file.suspends, suspends + 2);
        // The file works again from here, but the refused hold must not count as one. The three
        // chunks each resume and suspend for themselves, so both counts go from 2 to 5, and the
        // end of the refused hold adds nothing.
        file.resumeResult = 1;
        readChunks();
    }
    EXPECT_EQ(file.resumes, resumes + 5);
    EXPECT_EQ(file.suspends, suspends + 5);
}

TEST(FeGenReader, PaletteEntriesAreAddressedByOrderLayoutAndComponentWidth) {
    const FeInit library;
    // Two-bit indexes: four entries, stored as three separate arrays of 16-bit components, blue first.
    std::vector<std::uint16_t> map(12);
    for (std::uint16_t e = 0; e < 12; ++e) {
        // The high byte tells which element was read and the low byte is a marker that must be
        // dropped. Element 11, for example, is 0x1BEE and yields 0x1B, the red of entry 3. Using
        // the wrong byte of a 16-bit component would give 0xEE.
        map[e] = static_cast<std::uint16_t>((0x10 + e) << 8 | 0xEE);
    }
    FakeFile file;
    file.attributes = {{ATTR_BITS_PER_SAMPLE, 2u},
                       {ATTR_PHOTOMETRIC, 3u},
                       {ATTR_COLOR_MAP, static_cast<const void*>(map.data())},
                       {ATTR_PALETTE_ORDER, 2u},
                       {ATTR_PALETTE_LAYOUT, 2u},
                       {ATTR_PALETTE_BITS, 16u}};
    const auto reader = readerOver(file);
    ASSERT_EQ(reader->open(), 1);
    EXPECT_EQ(reader->pixelType().code(), 2);
    ASSERT_EQ(reader->colorSpace().kind(), CsKind::palette);
    EXPECT_EQ(reader->paletteEntries(), 4);
    for (std::int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // Red sits at element 2 x entries + i, green at entries + i, blue at i.
        EXPECT_EQ(
            reader->colorSpace().entry(i),
            CsColor(static_cast<BYTE>(0x18 + i), static_cast<BYTE>(0x14 + i), static_cast<BYTE>(0x10 + i)));
    }

    // Interleaved one-byte triplets in red, green, blue order when only the order is given.
    const Bytes triplets = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    FakeFile interleaved;
    interleaved.attributes = {{ATTR_BITS_PER_SAMPLE, 2u},
                              {ATTR_PHOTOMETRIC, 3u},
                              {ATTR_COLOR_MAP, static_cast<const void*>(triplets.data())},
                              {ATTR_PALETTE_ORDER, 1u}};
    const auto second = readerOver(interleaved);
    ASSERT_EQ(second->open(), 1);
    // Entry 1 begins at byte 3 x 1, so it takes the values 4, 5 and 6.
    EXPECT_EQ(second->colorSpace().entry(1), CsColor(4, 5, 6));

    // Without any description the map is the table of packed colours itself.
    const std::vector<CsColor> packed = {CsColor(9, 8, 7), CsColor(1, 2, 3), CsColor(4, 4, 4),
                                         CsColor(0, 0, 0)};
    FakeFile plain;
    plain.attributes = {{ATTR_BITS_PER_SAMPLE, 2u},
                        {ATTR_PHOTOMETRIC, 3u},
                        {ATTR_COLOR_MAP, static_cast<const void*>(packed.data())}};
    const auto third = readerOver(plain);
    ASSERT_EQ(third->open(), 1);
    EXPECT_EQ(third->colorSpace().entry(0), CsColor(9, 8, 7));
    EXPECT_EQ(third->colorSpace().entry(1), CsColor(1, 2, 3));
}

TEST(FeGenReader, CompressedChunksAreHandedOverAsStoredAndDecodedRowByRow) {
    const FeInit library;
    // The rows differ in what they ask of the packing: a run followed by single bytes, no repeats
    // at all, and one long run.
    const std::vector<Bytes> rows = {
        {1, 1, 1, 1, 1, 1, 2, 3}, {9, 8, 7, 6, 5, 4, 3, 2}, {0, 0, 0, 0, 0, 0, 0, 0}};
    Bytes strip0 = packBitsRow(rows[0]);
    const Bytes row1 = packBitsRow(rows[1]);
    // Strips are two rows high, so the first holds two packed rows end to end and the second holds
    // the one row left over.
    strip0.insert(strip0.end(), row1.begin(), row1.end());
    const Bytes strip1 = packBitsRow(rows[2]);
    const std::uint32_t byteCounts[] = {static_cast<std::uint32_t>(strip0.size()),
                                        static_cast<std::uint32_t>(strip1.size())};
    FakeFile file;
    file.attributes = {{ATTR_IMAGE_WIDTH, 8u},
                       {ATTR_IMAGE_LENGTH, 3u},
                       {ATTR_BITS_PER_SAMPLE, 8u},
                       {ATTR_TILE_LENGTH, 2u},
                       {ATTR_COMPRESSION, static_cast<const void*>(fePackBitsName)},
                       {ATTR_STRIP_BYTE_COUNTS, static_cast<const void*>(byteCounts)}};
    file.chunks = {strip0, strip1};
    const auto reader = readerOver(file);
    ASSERT_EQ(reader->open(), 1);
    EXPECT_TRUE(reader->isChunkCompressed(0));
    EXPECT_EQ(reader->chunkByteSize(1), static_cast<std::int32_t>(strip1.size()));
    ASSERT_NE(reader->decoder(), nullptr);
    EXPECT_STREQ(reader->decoder()->name(), fePackBitsName);
    EXPECT_STREQ(reader->compressionName(), fePackBitsName);

    // For a compressed chunk, readChunk hands over the stored bytes undecoded, so the buffer has
    // the stored size rather than the size of the rows.
    Bytes stored(strip0.size());
    reader->readChunk(0, stored.data());
    EXPECT_EQ(stored, strip0);

    // createFileContext returns a plain pointer that the caller owns. The context is declared
    // after the reader it reads through, and so is destroyed before it.
    const std::unique_ptr<Fef> context(reader->createFileContext());
    for (const Bytes& expected : rows) {
        ASSERT_GT(context->rowsRemaining(), 0);
        const BYTE* row = context->nextRowData();
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(rowOf(row, 8), expected);
    }
    EXPECT_EQ(context->rowsRemaining(), 0);
    // The first 0 is the direct readChunk above; the context then reads each strip once, although
    // strip 0 serves two rows.
    EXPECT_EQ(file.chunksRead, (std::vector<std::int32_t>{0, 0, 1}));
    EXPECT_EQ(reader->failurePoint(), FePoint(0, 0));
}

TEST(FeGenReader, StoredRowsThatNeedNoNormalisingAreCopiedFromTheirChunks) {
    const FeInit library;
    FakeFile file;
    // 32 one-bit pixels fill exactly 4 bytes, the stored stride is also 4 and photometric 0 needs
    // no inversion. Stored and delivered rows are thus identical, which lets the reader take whole
    // chunks.
    file.attributes = {
        {ATTR_IMAGE_WIDTH, 32u}, {ATTR_IMAGE_LENGTH, 2u}, {ATTR_PHOTOMETRIC, 0u}, {ATTR_ROW_STRIDE, 4u}};
    file.chunks = {{1, 2, 3, 4, 5, 6, 7, 8}};
    const auto reader = readerOver(file);
    ASSERT_EQ(reader->open(), 1);
    EXPECT_TRUE(reader->readsRawRows());
    EXPECT_FALSE(reader->isChunkCompressed(0));
    // A compression name is answered even without a compression attribute, so the name alone does
    // not tell whether a chunk is compressed.
    EXPECT_STREQ(reader->compressionName(), "CCITT G3 1D BYTE-ALIGN");
    const std::unique_ptr<Fef> context(reader->createFileContext());
    EXPECT_EQ(rowOf(context->nextRowData(), 4), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(rowOf(context->nextRowData(), 4), (Bytes{5, 6, 7, 8}));
    // No single row was asked of the file: both rows came out of the one stored chunk.
    EXPECT_EQ(file.rowsRead, std::vector<std::int32_t>{});
}

TEST(FeGenReader, AModuleDecoderIsRegisteredOnceAndWhatTheTableRefusesIsFreed) {
    const FeInit library;
    FePlaneCodecTable& table = *feCurrentContext()->planeCodecs;
    // The table may already hold codecs, so the test compares with this count and not with a fixed
    // number.
    const std::int32_t before = table.count();
    static const std::uint32_t byteCounts[] = {4};
    FakeFile file;
    file.attributes = {{ATTR_IMAGE_WIDTH, 4u},
                       {ATTR_IMAGE_LENGTH, 1u},
                       {ATTR_BITS_PER_SAMPLE, 8u},
                       {ATTR_COMPRESSION, static_cast<const void*>("MODULE OWN")},
                       {ATTR_STRIP_BYTE_COUNTS, static_cast<const void*>(byteCounts)}};
    int offered = 0;
    // Called when the reader wants a decoder from the file's own module. Counting the calls shows
    // whether the table was consulted first.
    file.rawDecoder = [&offered] {
        ++offered;
        FakeRowCodecSettings settings;
        settings.name = "MODULE OWN";
        return std::make_unique<FakeRowCodec>(settings);
    };
    file.chunks = {{4, 3, 2, 1}};
    {
        const auto reader = readerOver(file);
        ASSERT_EQ(reader->open(), 1);
        EXPECT_EQ(table.count(), before + 1);
        EXPECT_EQ(reader->codecId(), table.findPlaneCodec("MODULE OWN"));
        EXPECT_TRUE(reader->isChunkCompressed(0));
        const std::unique_ptr<Fef> context(reader->createFileContext());
        EXPECT_EQ(rowOf(context->nextRowData(), 4), (Bytes{4, 3, 2, 1}));
    }
    // The first reader is gone, but its decoder stays registered. This one finds it by name, so
    // the module is not asked again and the count does not grow.
    const auto again = readerOver(file);
    ASSERT_EQ(again->open(), 1);
    EXPECT_EQ(offered, 1);
    EXPECT_EQ(table.count(), before + 1);

    // A full table keeps nothing of what it is offered.
    while (table.registerPlaneCodec("FILLER", nullptr, nullptr, nullptr, 0) != 0) {
    }
    const int alive = FakeRowCodec::alive;
    file.attributes[ATTR_COMPRESSION] = static_cast<const void*>("ANOTHER OWN");
    const auto refused = readerOver(file);
    // Opening still succeeds without a decoder. The module was asked a second time, the table
    // refused the result and it was destroyed, so the number of live row codecs is unchanged. The
    // chunk then counts as not compressed, since there is nothing to decode it with.
    ASSERT_EQ(refused->open(), 1);
    EXPECT_EQ(offered, 2);
    EXPECT_EQ(FakeRowCodec::alive, alive);
    EXPECT_FALSE(refused->isChunkCompressed(0));
}
