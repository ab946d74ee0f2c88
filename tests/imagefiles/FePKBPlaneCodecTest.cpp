/*
 * Tests a PackBits codec at three levels: single rows, chunks of rows, and strips exchanged with
 * libtiff. Single rows go straight to the encoder or decoder, which are used in a fixed order:
 * init, setBuffer, processRow, and then remaining to see how much of the buffer is left. Chunks
 * are encoded through the plane-codec driver, whose output buffers are collected into one byte
 * string, and decoded through the shared chunk helper. Test pages come from seeded random numbers,
 * so each run sees the same data.
 */
#include "imagefiles/FePKBPlaneCodec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tiffio.h>

#include "imagefiles/FeGenDecPlaneCodec.h"
#include "tests/imagefiles/ChunkDecoding.h"

namespace {

using Bytes = std::vector<BYTE>;

// Decodes one row into a buffer of exactly the row's size, so that a write past it is caught by the
// sanitizers.
struct DecodedRow {
    // The answer is FALSE for a damaged row, but row still holds what was decoded up to then. The
    // remaining count is the unread input, which shows where the next row would start.
    BOOL answer;
    Bytes row;
    std::int32_t remaining;
};

// The coded bytes are taken by value, which gives the decoder a writable buffer that lives until
// the row is done.
DecodedRow decodeRow(Bytes coded, std::int32_t rowBytes) {
    FePKBDecPlaneCodec decoder;
    decoder.init(rowBytes, 8);
    decoder.setBuffer(coded.data(), static_cast<std::int32_t>(coded.size()));
    // Bytes the decoder never reaches keep the 0xCC fill, and the tables below expect it where
    // input runs out.
    DecodedRow result{FALSE, Bytes(static_cast<std::size_t>(rowBytes), 0xCC), 0};
    result.answer = decoder.processRow(result.row.data());
    result.remaining = decoder.remaining();
    return result;
}

Bytes encodeRow(Bytes row, std::int32_t space = 4096) {
    FePKBEncPlaneCodec encoder;
    encoder.init(static_cast<std::int32_t>(row.size()), 8);
    Bytes output(static_cast<std::size_t>(space));
    encoder.setBuffer(output.data(), space);
    EXPECT_TRUE(encoder.processRow(row.data()));
    // The encoder reports the space it has left, so the coded length is the difference from the
    // space given.
    output.resize(static_cast<std::size_t>(space - encoder.remaining()));
    return output;
}

Bytes repeated(std::size_t count, BYTE value) {
    return Bytes(count, value);
}

// No two neighbours are equal, so an encoder finds no run and has to write literals.
Bytes alternating(std::size_t count) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<BYTE>(i % 2 == 0 ? 'A' : 'B');
    }
    return bytes;
}

Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Rows like a scanned gray page: flat paper with noise, a few dark strokes, a gradient.
std::vector<Bytes> pageRows(std::int32_t rows, std::int32_t width, unsigned seed) {
    // The standard fixes the output of mt19937 for a given seed, so a page is the same on every
    // platform.
    std::mt19937 random(seed);
    std::vector<Bytes> page;
    for (std::int32_t y = 0; y < rows; ++y) {
        Bytes row(static_cast<std::size_t>(width));
        for (std::int32_t x = 0; x < width; ++x) {
            BYTE value = 250;
            // The last quarter is a ramp. At a width of 333 it starts at x = 250 with 250 * 255 /
            // 333 = 191 and climbs by less than one a pixel, which mixes single values with pairs.
            if (x > width * 3 / 4) {
                // Strokes are seven pixels wide and move seven pixels to the left every three
                // rows, so runs start at different places down the page.
                value = static_cast<BYTE>(x * 255 / width);
            } else if ((x / 7 + y / 3) % 11 == 0) {
                value = 20;
            } else if (random() % 9 == 0) {
                value = static_cast<BYTE>(240 + random() % 16);
            }
            row[static_cast<std::size_t>(x)] = value;
        }
        page.push_back(row);
    }
    return page;
}

// Encodes a chunk through the plane-codec driver; a small buffer makes it hand over many buffers.
Bytes encodeChunk(const std::vector<Bytes>& rows, std::int32_t bufferBytes) {
    // The page needs at least one row, and all rows must be as long as the first, because the
    // driver is given one width for the joined pixels.
    const auto width = static_cast<std::int32_t>(rows.front().size());
    Bytes pixels;
    for (const Bytes& row : rows) {
        pixels.insert(pixels.end(), row.begin(), row.end());
    }
    // A first argument of 0 asks for the encoder; decodeChunk passes 1 for the decoder.
    FeGenDecPlaneCodec codec(newFePKBPlaneCodec(0, 0));
    const SampleNormaliser asStored;
    codec.setup(CsSpace(), FePixelType(2), &asStored);
    FePlaneRowBuf caller(pixels.data(), 0, FALSE, width, static_cast<std::int32_t>(rows.size()));
    Bytes buffer(static_cast<std::size_t>(bufferBytes));
    Bytes coded;
    codec.begin(FeCell(static_cast<std::int32_t>(rows.size()), width), static_cast<std::int32_t>(rows.size()),
                bufferBytes);
    // The limit ends the test if the driver never reports the chunk as done. The coded bytes would
    // then be incomplete and fail the later comparison.
    for (int call = 0; call < 10000; ++call) {
        const int status = codec.process(caller, buffer.data());
        // Each call fills the same buffer from its start, so its bytes are saved before the next
        // call. They are appended before the status is tested, because the last call can deliver
        // bytes too.
        coded.insert(coded.end(), buffer.begin(), buffer.begin() + codec.bytesUsed());
        if (status == fePlaneCodecChunkDone) {
            break;
        }
    }
    EXPECT_EQ(codec.failurePoint(), -1);
    return coded;
}

// The width is passed twice, as row length and as the distance between rows, so the decoded rows
// lie without gaps and compare directly with flattened.
DecodedChunk decodeChunk(const Bytes& coded, std::int32_t rows, std::int32_t width) {
    return DecodeChunk(newFePKBPlaneCodec(1, 0), coded, width, width, rows);
}

Bytes flattened(const std::vector<Bytes>& rows) {
    Bytes all;
    for (const Bytes& row : rows) {
        all.insert(all.end(), row.begin(), row.end());
    }
    return all;
}

}  // namespace

TEST(FePKBPlaneCodec, DecodesLiteralsRunsAndTheNoOpHeader) {
    struct Case {
        const char* what;
        Bytes coded;
        std::int32_t rowBytes;
        BOOL answer;
        Bytes row;
        std::int32_t remaining;
    };
    // A header n from 0 to 127 is followed by n + 1 literals, and a negative n by one byte to
    // repeat 1 - n times: 0xFE gives 3 copies and 0xF7 gives 10. Where the ten copies meet a row
    // of 6, the row is filled, the answer is FALSE and the input stands at the next item with 2
    // bytes left. A skipped 0x80 behind a full row stays unread, hence the 1 in the second case.
    const Case cases[] = {
        {"the classic example",
         {0xFE, 0xAA, 0x02, 0x80, 0x00, 0x2A, 0xFD, 0xAA, 0x03, 0x80, 0x00, 0x2A, 0x22, 0xF7, 0xAA},
         24,
         TRUE,
         {0xAA, 0xAA, 0xAA, 0x80, 0x00, 0x2A, 0xAA, 0xAA, 0xAA, 0xAA, 0x80, 0x00,
          0x2A, 0x22, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA},
         0},
        {"-128 is skipped", {0x80, 0x00, 0x41, 0x80}, 1, TRUE, {0x41}, 1},
        {"the row ends on an item boundary", {0xFF, 0x07, 0x00, 0x09}, 2, TRUE, {0x07, 0x07}, 2},
        {"run past the row end: cut and failed", {0xF7, 0x05, 0x00, 0x09}, 6, FALSE, repeated(6, 0x05), 2},
        {"literal past the row end: rest skipped", {0x03, 1, 2, 3, 4, 0x00, 0x09}, 2, FALSE, {1, 2}, 2},
        {"truncated literal", {0x03, 1, 2}, 4, FALSE, {1, 2, 0xCC, 0xCC}, 0},
        {"run header without its byte", {0x00, 7, 0xFE}, 4, FALSE, {7, 0xCC, 0xCC, 0xCC}, 0},
        {"no input", {}, 2, FALSE, {0xCC, 0xCC}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DecodedRow decoded = decodeRow(c.coded, c.rowBytes);
        EXPECT_EQ(decoded.answer, c.answer);
        EXPECT_EQ(decoded.row, c.row);
        EXPECT_EQ(decoded.remaining, c.remaining);
    }
}

TEST(FePKBPlaneCodec, EncodesRowsIntoShortestItems) {
    struct Case {
        const char* what;
        Bytes row;
        Bytes coded;
    };
    // The longest run is 128, written as 0x81, so 300 equal bytes become 128 + 128 + 44, the last
    // with 0xD5. A single byte left over from a run, as with 129, becomes a literal with header 0.
    // In A B B C the pair stays inside the literal: 5 bytes, where a separate run would need 6.
    const Case cases[] = {
        {"300 equal bytes", repeated(300, 9), {0x81, 9, 0x81, 9, 0xD5, 9}},
        {"A B B C is one literal", {'A', 'B', 'B', 'C'}, {3, 'A', 'B', 'B', 'C'}},
        {"A B B B C", {'A', 'B', 'B', 'B', 'C'}, {0, 'A', 0xFE, 'B', 0, 'C'}},
        {"A B B A A B", {'A', 'B', 'B', 'A', 'A', 'B'}, {0, 'A', 0xFF, 'B', 0xFF, 'A', 0, 'B'}},
        {"129 different bytes", alternating(129), joined({{127}, alternating(128), {0, 'A'}})},
        {"129 equal bytes", repeated(129, 3), {0x81, 3, 0, 3}},
        {"one byte", {5}, {0, 5}},
        {"one pair", {5, 5}, {0xFF, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(encodeRow(c.row), c.coded);
    }
}

TEST(FePKBPlaneCodec, RefusedRowLeavesTheBufferAsItWas) {
    FePKBEncPlaneCodec encoder;
    encoder.init(3, 8);
    Bytes output(3, 0);
    // Three different bytes need a header and three literals, one byte more than the space given.
    encoder.setBuffer(output.data(), 3);
    BYTE row[] = {1, 2, 3};
    EXPECT_FALSE(encoder.processRow(row));
    // A refused row must use up no space, so that a caller can go on with the same buffer or offer
    // the row again with a new one. The run that follows takes 2 of the 3 bytes and has to start
    // at output[0].
    EXPECT_EQ(encoder.remaining(), 3);
    BYTE runRow[] = {4, 4, 4};
    EXPECT_TRUE(encoder.processRow(runRow));
    EXPECT_EQ(encoder.remaining(), 1);
    EXPECT_EQ(output[0], 0xFE);
    EXPECT_EQ(output[1], 4);
}

TEST(FePKBPlaneCodec, EveryRowFitsTheBoundAndRoundTrips) {
    const FePKBEncPlaneCodec bound;
    // Checks both directions for one row: the coded size stays within maxEncodedSize, and decoding
    // restores the row and leaves no input. A failing ASSERT leaves only this lambda, so the loops
    // carry on with the next row.
    auto check = [&](const Bytes& row) {
        const Bytes coded = encodeRow(row);
        ASSERT_LE(coded.size(),
                  static_cast<std::size_t>(bound.maxEncodedSize(static_cast<std::int32_t>(row.size()))))
            << "row of " << row.size();
        const DecodedRow decoded = decodeRow(coded, static_cast<std::int32_t>(row.size()));
        ASSERT_TRUE(decoded.answer);
        ASSERT_EQ(decoded.row, row);
        ASSERT_EQ(decoded.remaining, 0);
    };
    // Every row of up to 12 bytes over three values: the short patterns of singles and pairs that cost
    // the most are all among them.
    for (std::size_t length = 1; length <= 12; ++length) {
        Bytes row(length, 0);
        for (;;) {
            check(row);
            std::size_t digit = 0;
            // Counts in base 3 with the first byte as the lowest digit: 2, 0 becomes 0, 1. A digit
            // that reaches 3 is set back to 0 and carries into the next. A carry out of the last
            // digit means that all rows of this length have been seen, 797160 over the twelve
            // lengths.
            while (digit < length && ++row[digit] == 3) {
                row[digit++] = 0;
            }
            if (digit == length) {
                break;
            }
        }
    }
    std::mt19937 random(7);
    for (int i = 0; i < 2000; ++i) {
        Bytes row;
        const std::size_t length = 1 + random() % 700;
        while (row.size() < length) {
            // About one stretch in four can be up to 300 long, enough to go past the 128 limit of
            // a run, and the others are 1 to 3 bytes. The min below trims the last stretch so the
            // row has exactly the chosen length.
            const std::size_t stretch = random() % 4 == 0 ? 1 + random() % 300 : 1 + random() % 3;
            row.insert(row.end(), std::min(stretch, length - row.size()), static_cast<BYTE>(random() % 4));
        }
        check(row);
    }
    // An empty row needs no space, and the decoder answers 0 because it encodes nothing.
    EXPECT_EQ(bound.maxEncodedSize(0), 0);
    EXPECT_EQ(FePKBDecPlaneCodec().maxEncodedSize(100), 0);
}

TEST(FePKBPlaneCodec, ChunksRoundTripThroughTheDriverWithSmallBuffers) {
    const std::vector<Bytes> page = pageRows(40, 333, 11);
    // The ramp alone has more than 60 different values in each of the 40 rows, so 450 and 1000
    // bytes cannot hold the coded page and several buffers are needed. With 100000 the whole page
    // fits into one.
    for (const std::int32_t bufferBytes : {450, 1000, 100000}) {
        SCOPED_TRACE(bufferBytes);
        const Bytes coded = encodeChunk(page, bufferBytes);
        const DecodedChunk decoded = decodeChunk(coded, 40, 333);
        EXPECT_EQ(decoded.failurePoint, -1);
        EXPECT_EQ(decoded.pixels, flattened(page));
    }
}

TEST(FePKBPlaneCodec, DamagedChunksEndInAReportedFailure) {
    const std::vector<Bytes> page = pageRows(6, 50, 3);
    const Bytes good = encodeChunk(page, 4096);
    // Rows are coded independently and follow each other directly, so the length of a row encoded
    // alone gives its place in the chunk.
    const std::size_t firstRowBytes = encodeRow(page[0]).size();
    struct Case {
        const char* what;
        Bytes coded;
        std::int32_t failurePoint;
        std::int32_t intactRows;
    };
    Bytes runPastRow = good;
    // The extra run lands in front of the second row and asks for 128 bytes where only 50 fit, so
    // row 1 fails while row 0 is untouched.
    runPastRow.insert(runPastRow.begin() + static_cast<std::ptrdiff_t>(firstRowBytes), {0x81, 0x00});
    // Failure points count rows from 0. The truncated chunk keeps two whole rows and 3 bytes of
    // the third, too few for its ramp, so the failure is at row 2.
    const Case cases[] = {
        {"truncated in the third row",
         Bytes(good.begin(),
               good.begin() + static_cast<std::ptrdiff_t>(firstRowBytes + encodeRow(page[1]).size() + 3)),
         2, 2},
        {"a run of 128 in a row of 50", runPastRow, 1, 1},
        {"nothing at all", {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DecodedChunk decoded = decodeChunk(c.coded, 6, 50);
        EXPECT_EQ(decoded.failurePoint, c.failurePoint);
        const Bytes all = flattened(page);
        // Only the rows before the failure are compared, 100 bytes for two intact rows. What the
        // damaged rows contain is left open.
        EXPECT_TRUE(std::equal(all.begin(), all.begin() + c.intactRows * 50, decoded.pixels.begin()));
    }
}

namespace {

// Writes the same page in one of two ways: libtiff packs the pixels itself, or it stores the given
// strip bytes unchanged. The header fields are identical, so a reader treats both files alike.
void writeGrayTiff(const std::string& path, const std::vector<Bytes>& rows, bool ourStrip,
                   const Bytes& strip) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    const auto width = static_cast<std::uint32_t>(rows.front().size());
    const auto height = static_cast<std::uint32_t>(rows.size());
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
    // With the full height as rows per strip, the page is a single strip with index 0, which
    // matches the one chunk our codec produces.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    if (ourStrip) {
        // TIFFWriteRawStrip takes a pointer to writable data, so the const strip is copied first.
        Bytes copy = strip;
        EXPECT_GE(TIFFWriteRawStrip(tiff, 0, copy.data(), static_cast<tmsize_t>(copy.size())), 0);
    } else {
        Bytes pixels = flattened(rows);
        EXPECT_GE(TIFFWriteEncodedStrip(tiff, 0, pixels.data(), static_cast<tmsize_t>(pixels.size())), 0);
    }
    // Closing also writes the directory, without which the file could not be opened for reading.
    TIFFClose(tiff);
}

}  // namespace

TEST(FePKBPlaneCodec, AgreesWithLibtiffBothWays) {
    const std::vector<Bytes> page = pageRows(64, 517, 5);
    const Bytes pixels = flattened(page);

    const ScratchFile theirFile("pkb-libtiff.tif");
    // The path belongs to the ScratchFile object, which has to live as long as this reference is
    // used.
    const std::string& theirs = theirFile.path;
    writeGrayTiff(theirs, page, false, {});
    TIFF* tiff = TIFFOpen(theirs.c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    // The buffer is sized by the stored length of the strip, not by its pixels, because the raw
    // read delivers the packed bytes as they are.
    Bytes raw(static_cast<std::size_t>(TIFFGetStrileByteCount(tiff, 0)));
    ASSERT_EQ(TIFFReadRawStrip(tiff, 0, raw.data(), static_cast<tmsize_t>(raw.size())),
              static_cast<tmsize_t>(raw.size()));
    TIFFClose(tiff);
    const DecodedChunk decoded = decodeChunk(raw, 64, 517);
    EXPECT_EQ(decoded.failurePoint, -1);
    EXPECT_EQ(decoded.pixels, pixels);

    const ScratchFile ourFile("pkb-ours.tif");
    const std::string& ours = ourFile.path;
    // A buffer of 1000 bytes is too small for the page, so the strip given to libtiff is joined
    // from several buffers and the joints are tested as well.
    writeGrayTiff(ours, page, true, encodeChunk(page, 1000));
    tiff = TIFFOpen(ours.c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    Bytes read(pixels.size());
    // The call returns the number of decoded bytes or -1, so a full count shows that libtiff could
    // unpack the strip to its end.
    EXPECT_EQ(TIFFReadEncodedStrip(tiff, 0, read.data(), static_cast<tmsize_t>(read.size())),
              static_cast<tmsize_t>(read.size()));
    TIFFClose(tiff);
    EXPECT_EQ(read, pixels);
}
