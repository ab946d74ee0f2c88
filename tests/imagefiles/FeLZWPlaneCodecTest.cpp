/*
 * Checks LZW coding and decoding of image rows against streams that don't come from the codec
 * itself: codes put together by hand, a separate map-based coder, and libtiff. One path drives the
 * row codecs directly, in the order init, setBuffer, one processRow a row and, when coding,
 * finish. The other goes through the plane-codec driver with setup, begin and repeated process
 * calls, so that a strip is handed over in pieces. Generators with fixed seeds supply the rows,
 * which makes a failure repeatable. The later tests feed in damaged streams and exchange whole
 * TIFF files with libtiff in both directions.
 */
#include "imagefiles/FeLZWPlaneCodec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tiffio.h>

#include "imagefiles/FeGenDecPlaneCodec.h"
#include "tests/imagefiles/ChunkDecoding.h"

namespace {

using Bytes = std::vector<BYTE>;
using Rows = std::vector<Bytes>;

// The variant numbers the codecs are made with. The first two widen their codes one entry later
// than the TIFF ones; the second puts the lowest bit first and has a decoder only; the last takes
// differences between pixels before coding.
constexpr int plainLzw = 0;
constexpr int lsbLzw = 1;
constexpr int tiffLzw = 2;
constexpr int tiffPredictor = 3;

Bytes flattened(const Rows& rows) {
    Bytes all;
    for (const Bytes& row : rows) {
        all.insert(all.end(), row.begin(), row.end());
    }
    return all;
}

// A length that is not a multiple of rowBytes leaves a short last row, and a codec set up for the
// full width would read past it, so callers pass whole rows. A rowBytes of 0 would never end the
// loop.
Rows split(const Bytes& all, std::size_t rowBytes) {
    Rows rows;
    for (std::size_t at = 0; at < all.size(); at += rowBytes) {
        rows.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(at),
                          all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), at + rowBytes)));
    }
    return rows;
}

// Rows like a scanned page: flat paper with noise, dark strokes, a gradient; `channels` bytes a pixel.
Rows scanRows(std::int32_t rows, std::int32_t width, std::int32_t channels, unsigned seed) {
    // The standard fixes the output of mt19937 for a seed, and the draws are reduced with %
    // instead of a library distribution, whose results may differ between implementations.
    std::mt19937 random(seed);
    Rows page;
    for (std::int32_t y = 0; y < rows; ++y) {
        Bytes row;
        for (std::int32_t x = 0; x < width; ++x) {
            BYTE value = 250;
            // The last quarter is the gradient: in a row of 300, x = 226 gives 226 x 255 / 300 =
            // 192. It varies along the row but is the same in each row, so its strings come back
            // from row to row.
            if (x > width * 3 / 4) {
                value = static_cast<BYTE>(x * 255 / width);
            } else if ((x / 7 + y / 3) % 11 == 0) {
                value = 20;
            } else if (random() % 9 == 0) {
                value = static_cast<BYTE>(240 + random() % 16);
            }
            for (std::int32_t c = 0; c < channels; ++c) {
                // Channels are related but not equal: a value of 250 becomes 250, 219 and 188, as
                // 250 / 8 is 31. A predictor that mixed up the channels would not go unnoticed.
                row.push_back(static_cast<BYTE>(value - c * (value / 8)));
            }
        }
        page.push_back(row);
    }
    return page;
}

// One-bit rows with text-like strokes, 1 = black.
Rows bilevelRows(std::int32_t rows, std::int32_t width, unsigned seed) {
    std::mt19937 random(seed);
    Rows page;
    for (std::int32_t y = 0; y < rows; ++y) {
        Bytes row(static_cast<std::size_t>((width + 7) / 8), 0);
        for (std::int32_t x = 0; x < width; ++x) {
            // Strokes fill the first 16 of every 24 rows, leaving 8 rows that are blank but for
            // the occasional random dot.
            if ((y % 24 < 16 && (x / 3 + y / 2) % 9 == 0) || random() % 97 == 0) {
                // The leftmost pixel is the top bit: x = 10 sets 0x20 in byte 1. Spare bits at the
                // end of the row stay 0, so whole bytes can be compared later.
                row[static_cast<std::size_t>(x / 8)] |= static_cast<BYTE>(0x80 >> (x % 8));
            }
        }
        page.push_back(row);
    }
    return page;
}

Bytes noise(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes(count);
    for (BYTE& byte : bytes) {
        byte = static_cast<BYTE>(random());
    }
    return bytes;
}

// Codes in either bit order, for streams written by hand and by the reference coder.
class CodeWriter {
  public:
    explicit CodeWriter(bool lsbFirst) : lsbFirst_(lsbFirst) {}

    void put(std::uint32_t code, int width) {
        for (int bit = 0; bit < width; ++bit) {
            // Both the order in which a code's bits are taken and the end of the byte they fill
            // depend on the flag. Most significant first, code 256 in nine bits gives 0x80 and a 0
            // at the top of the next byte; lowest first, it gives 0x00 and a 1 at the bottom of
            // the next byte.
            const int value = lsbFirst_ ? (code >> bit) & 1 : (code >> (width - 1 - bit)) & 1;
            if (bitCount_ % 8 == 0) {
                // Bytes start as 0, so the unused bits of the last one are the zero padding that
                // ends a stream.
                bytes_.push_back(0);
            }
            const int shift = lsbFirst_ ? bitCount_ % 8 : 7 - bitCount_ % 8;
            bytes_.back() = static_cast<BYTE>(bytes_.back() | value << shift);
            ++bitCount_;
        }
    }
    const Bytes& bytes() const { return bytes_; }

  private:
    bool lsbFirst_;
    Bytes bytes_;
    int bitCount_ = 0;
};

// A plain LZW coder kept apart from ours: strings in a map, the width schedule from the entry count.
// The encoder widens once the next entry needs the wider code (early), or one entry after that (late).
Bytes referenceEncode(const Bytes& data, bool early, bool lsbFirst) {
    CodeWriter out(lsbFirst);
    // Strings of one byte are not kept here, since codes 0 to 255 stand for them. Code 256 is
    // Clear and 257 is End Of Information, which makes 258 the first free code.
    std::map<Bytes, std::uint32_t> table;
    std::uint32_t next = 258;
    int width = 9;
    auto codeOf = [&](const Bytes& s) { return s.size() == 1 ? s[0] : table.at(s); };
    // Runs after each data code, so the width follows the number of codes sent. Once entry 4093
    // has been given out, Clear goes out at the old width, and then the table and the width start
    // again. The early schedule moves to 10 bits when next reaches 512, the late one at 513.
    auto countEntry = [&] {
        ++next;
        if (next == 4094) {
            out.put(256, width);
            table.clear();
            next = 258;
            width = 9;
        } else if (width < 12 && next == (1u << width) + (early ? 0 : 1)) {
            ++width;
        }
    };
    out.put(256, width);
    // Takes the first byte without a check, so the data must not be empty.
    Bytes open{data.front()};
    for (std::size_t i = 1; i < data.size(); ++i) {
        Bytes longer = open;
        longer.push_back(data[i]);
        // The longest known string wins: a code goes out only when one more byte makes a string
        // the table lacks. That byte then opens the next string, so a Clear sent by countEntry
        // loses nothing.
        if (table.count(longer) != 0) {
            open = longer;
            continue;
        }
        out.put(codeOf(open), width);
        table[longer] = next;
        countEntry();
        open = {data[i]};
    }
    out.put(codeOf(open), width);
    // No entry is made for the last string, but it is counted like the others. End Of Information
    // may therefore need the wider code, or come after a Clear, just as if more data had followed.
    countEntry();
    out.put(257, width);
    return out.bytes();
}

Bytes differenced(const Bytes& row, std::size_t stride) {
    Bytes out = row;
    // Subtracts from the original row, not from the output, or later bytes would be taken against
    // differences. Results wrap at 8 bits, 9 - 11 being 254, and the first pixel of the row stays
    // as it is.
    for (std::size_t i = stride; i < row.size(); ++i) {
        out[i] = static_cast<BYTE>(row[i] - row[i - stride]);
    }
    return out;
}

// Codes rows one by one into one buffer, checking each row against the encoder's own bound and that
// the caller's row is left as it was.
Bytes encodeRows(int variant, const Rows& rows, std::int32_t width, std::int32_t bitsPerPixel) {
    FeLZWEncPlaneCodec encoder(variant);
    const std::int32_t rowBytes = encoder.init(width, bitsPerPixel);
    const std::int32_t bound = encoder.maxEncodedSize(rowBytes);
    // Room for every row at its worst, so a row is not refused for lack of space, plus a few bytes
    // for the codes that finish adds.
    Bytes out(rows.size() * static_cast<std::size_t>(bound) + 8);
    encoder.setBuffer(out.data(), static_cast<std::int32_t>(out.size()));
    for (const Bytes& row : rows) {
        Bytes callers = row;
        const std::int32_t before = encoder.remaining();
        EXPECT_TRUE(encoder.processRow(callers.data()));
        EXPECT_LE(before - encoder.remaining(), bound);
        EXPECT_EQ(callers, row);
    }
    // The last string is still open after the last row, because strings may run on. finish writes
    // it and the end code, so the length can be taken only after this call.
    encoder.finish();
    out.resize(out.size() - static_cast<std::size_t>(encoder.remaining()));
    return out;
}

// Decoded rows with the index of the first one that failed, or -1 when none did.
struct DecodedRows {
    Rows rows;
    std::int32_t failedAt = -1;
};

// Decodes into rows of exactly the row's size, so that a write past one is caught by the sanitizers.
DecodedRows decodeRows(int variant, Bytes coded, std::size_t count, std::int32_t width,
                       std::int32_t bitsPerPixel) {
    FeLZWDecPlaneCodec decoder(variant);
    const std::int32_t rowBytes = decoder.init(width, bitsPerPixel);
    // The decoder is given a pointer, not a copy, so the parameter is taken by value and has to
    // live until the last row is decoded.
    decoder.setBuffer(coded.data(), static_cast<std::int32_t>(coded.size()));
    DecodedRows result;
    for (std::size_t i = 0; i < count; ++i) {
        // The 0xCC filling keeps a row the decoder left unwritten from passing for zero pixels.
        Bytes row(static_cast<std::size_t>(rowBytes), 0xCC);
        // processRow stands first in the condition so that it runs for every row; the other way
        // round, decoding would stop after the first failure.
        if (!decoder.processRow(row.data()) && result.failedAt < 0) {
            result.failedAt = static_cast<std::int32_t>(i);
        }
        result.rows.push_back(row);
    }
    return result;
}

// Through the plane-codec driver, 8-bit samples as stored; a small buffer makes it hand over many.
Bytes encodeChunk(int variant, const Rows& rows, std::int32_t bufferBytes) {
    const auto width = static_cast<std::int32_t>(rows.front().size());
    const auto count = static_cast<std::int32_t>(rows.size());
    Bytes pixels = flattened(rows);
    FeGenDecPlaneCodec codec(newFeLZWPlaneCodec(0, variant));
    const SampleNormaliser asStored;
    codec.setup(CsSpace(), FePixelType(2), &asStored);
    FePlaneRowBuf caller(pixels.data(), 0, FALSE, width, count);
    Bytes buffer(static_cast<std::size_t>(bufferBytes));
    Bytes coded;
    codec.begin(FeCell(count, width), count, bufferBytes);
    // The limit turns a codec that never reports the end into a failed comparison instead of a
    // test that hangs.
    for (int call = 0; call < 100000; ++call) {
        const int status = codec.process(caller, buffer.data());
        // Bytes are collected before the status is looked at, since the call that finishes the
        // chunk may still have filled part of the buffer.
        coded.insert(coded.end(), buffer.begin(), buffer.begin() + codec.bytesUsed());
        if (status == fePlaneCodecChunkDone) {
            break;
        }
    }
    EXPECT_EQ(codec.failurePoint(), -1);
    EXPECT_EQ(pixels, flattened(rows)) << "the caller's rows were changed";
    return coded;
}

DecodedChunk decodeChunk(int variant, const Bytes& coded, std::int32_t rows, std::int32_t width) {
    return DecodeChunk(newFeLZWPlaneCodec(1, variant), coded, width, width, rows);
}

}  // namespace

TEST(FeLZWPlaneCodec, MakesEveryVariantButTheLsbEncoder) {
    struct Case {
        int direction;
        int variant;
        const char* name;
    };
    // A case without a name expects the factory to return null: the encoder with the lowest bit
    // first, and variants outside 0 to 3.
    const Case cases[] = {
        {1, 0, "LZW"},      {0, 0, "LZW"},      {1, 1, "LZW LSB-TO-MSB"},     {0, 1, nullptr},
        {1, 2, "TIFF LZW"}, {0, 2, "TIFF LZW"}, {1, 3, "TIFF LZW PREDICTOR"}, {0, 3, "TIFF LZW PREDICTOR"},
        {1, 4, nullptr},    {0, -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.direction << "/" << c.variant);
        const auto codec = newFeLZWPlaneCodec(c.direction, c.variant);
        if (c.name == nullptr) {
            EXPECT_EQ(codec, nullptr);
            continue;
        }
        ASSERT_NE(codec, nullptr);
        EXPECT_STREQ(codec->name(), c.name);
        EXPECT_EQ(codec->isDecoder(), c.direction == 1 ? TRUE : FALSE);
        EXPECT_STREQ(codec->clone()->name(), c.name);
        // A decoder reports a worst coded size of 0, while an encoder must report something else,
        // as encodeRows sizes its buffer from it.
        EXPECT_EQ(codec->maxEncodedSize(100) == 0, c.direction == 1);
    }
}

// Four codes of nine bits make 36 bits, so five bytes with four bits of padding. The second byte,
// 0x10, is the last bit of 256 followed by the first seven of 'A', 0010000.
TEST(FeLZWPlaneCodec, StripStartsWithClearAndEndsWithEndOfInformation) {
    // 256, 'A', 'B', 257 in 9 bits each, most significant bit first, padded with 0.
    EXPECT_EQ(encodeRows(tiffLzw, {{'A', 'B'}}, 2, 8), (Bytes{0x80, 0x10, 0x48, 0x50, 0x10}));
    const DecodedRows decoded = decodeRows(tiffLzw, {0x80, 0x10, 0x48, 0x50, 0x10}, 1, 2, 8);
    EXPECT_EQ(decoded.failedAt, -1);
    EXPECT_EQ(decoded.rows.front(), (Bytes{'A', 'B'}));
}

// The reference stream fixes every code and every width change; strings run on across rows, so rows
// of any width give the stream of their concatenation.
TEST(FeLZWPlaneCodec, CodesTheReferenceStreamAndDecodesItRowByRow) {
    struct Case {
        const char* what;
        Bytes data;
        std::int32_t width;
    };
    // ABABABA is coded as A, B, 258 (AB) and 260 (ABA). The decoder meets 260 before it has made
    // that entry and has to build it from the previous string and its own first byte.
    const Case cases[] = {
        {"one byte", {7}, 1},
        {"a string made of its own entry", {'A', 'B', 'A', 'B', 'A', 'B', 'A'}, 7},
        {"constant bytes, strings crossing rows of 3", Bytes(12000, 0x55), 3},
        {"constant bytes to a table-full Clear", Bytes(200000, 0), 1000},
        {"noise through two table-full Clears", noise(517 * 18, 1), 517},
        {"a scanned page", flattened(scanRows(40, 300, 1, 2)), 300},
    };
    for (const Case& c : cases) {
        for (const int variant : {plainLzw, tiffLzw, tiffPredictor}) {
            SCOPED_TRACE(testing::Message() << c.what << ", variant " << variant);
            const Rows rows = split(c.data, static_cast<std::size_t>(c.width));
            Bytes input = c.data;
            // The reference coder knows nothing of the predictor, so its input is differenced
            // beforehand. This is done row by row, because the first pixel of a row is never taken
            // against the row above.
            if (variant == tiffPredictor) {
                input = flattened([&] {
                    Rows out;
                    for (const Bytes& row : rows) {
                        out.push_back(differenced(row, 1));
                    }
                    return out;
                }());
            }
            const Bytes coded = encodeRows(variant, rows, c.width, 8);
            // Both TIFF variants widen early and the plain one late. Equal bytes prove more than a
            // round trip, which would also pass if encoder and decoder shared a mistake.
            EXPECT_EQ(coded, referenceEncode(input, variant != plainLzw, false));
            const DecodedRows decoded = decodeRows(variant, coded, rows.size(), c.width, 8);
            EXPECT_EQ(decoded.failedAt, -1);
            EXPECT_EQ(decoded.rows, rows);
        }
    }
}

TEST(FeLZWPlaneCodec, DecodesTheLsbFirstFlavour) {
    for (const Bytes& data : {noise(20000, 3), Bytes(30000, 9), flattened(scanRows(30, 200, 1, 4))}) {
        const Rows rows = split(data, 100);
        // Having no encoder for this bit order, the test decodes reference streams with late
        // widening. The data lengths are multiples of the 100-byte row.
        const DecodedRows decoded =
            decodeRows(lsbLzw, referenceEncode(data, false, true), rows.size(), 100, 8);
        EXPECT_EQ(decoded.failedAt, -1);
        EXPECT_EQ(decoded.rows, rows);
    }
}

TEST(FeLZWPlaneCodec, PredictorDifferencesWholePixelsInItsOwnCopy) {
    const Rows rows = {{10, 20, 30, 11, 22, 33, 9, 18, 27}, {200, 100, 50, 199, 101, 52, 0, 0, 0}};
    const Bytes coded = encodeRows(tiffPredictor, rows, 3, 24);
    // Reading the stream without undoing the predictor lays the coded differences bare. The second
    // pixel of the first row shows 11 - 10, 22 - 20 and 33 - 30; the third shows 9 - 11, 18 - 22
    // and 27 - 33, wrapped to 254, 252 and 250.
    const DecodedRows asDifferences = decodeRows(tiffLzw, coded, 2, 3, 24);
    EXPECT_EQ(asDifferences.rows[0], (Bytes{10, 20, 30, 1, 2, 3, 254, 252, 250}));
    EXPECT_EQ(asDifferences.rows[1], differenced(rows[1], 3));
    EXPECT_EQ(decodeRows(tiffPredictor, coded, 2, 3, 24).rows, rows);
}

TEST(FeLZWPlaneCodec, EncoderRefusesARowItsSpaceMightNotHold) {
    FeLZWEncPlaneCodec encoder(tiffLzw);
    const std::int32_t rowBytes = encoder.init(64, 8);
    Bytes row = noise(64, 5);
    // One byte less than the worst case. The encoder has to refuse by this bound before it writes
    // anything, whatever the row would really take: the remaining count and the 0xEE filling must
    // both be untouched.
    Bytes out(static_cast<std::size_t>(encoder.maxEncodedSize(rowBytes)) - 1, 0xEE);
    encoder.setBuffer(out.data(), static_cast<std::int32_t>(out.size()));
    EXPECT_FALSE(encoder.processRow(row.data()));
    EXPECT_EQ(encoder.remaining(), static_cast<std::int32_t>(out.size()));
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](BYTE b) { return b == 0xEE; }));
}

TEST(FeLZWPlaneCodec, ChunksRoundTripThroughTheDriverWithSmallBuffers) {
    const Rows page = scanRows(60, 333, 1, 11);
    const Rows incompressible = split(noise(40 * 250, 12), 250);
    for (const int variant : {plainLzw, tiffLzw, tiffPredictor}) {
        // At 12 bits a code, a 333-byte row without repeats takes about 500 bytes. A buffer of 600
        // holds one such row but not two, so the strip comes out over many calls, while the
        // largest buffer takes all of it in one piece.
        for (const std::int32_t bufferBytes : {600, 1000, 1 << 20}) {
            SCOPED_TRACE(testing::Message() << "variant " << variant << ", buffer " << bufferBytes);
            DecodedChunk decoded = decodeChunk(variant, encodeChunk(variant, page, bufferBytes), 60, 333);
            EXPECT_EQ(decoded.failurePoint, -1);
            EXPECT_EQ(decoded.pixels, flattened(page));
            decoded = decodeChunk(variant, encodeChunk(variant, incompressible, bufferBytes), 40, 250);
            EXPECT_EQ(decoded.failurePoint, -1);
            EXPECT_EQ(decoded.pixels, flattened(incompressible));
        }
    }
}

TEST(FeLZWPlaneCodec, DamagedStreamsEndInAReportedFailure) {
    constexpr std::int32_t width = 8;
    constexpr std::int32_t rows = 4;
    const Bytes all = flattened(scanRows(rows, width, 1, 6));
    // Literal codes of the page's own bytes, so that the rows before the damage can be compared.
    auto codes = [&](std::vector<std::uint32_t> list, std::size_t literals,
                     std::vector<std::uint32_t> after) {
        list.insert(list.end(), all.begin(), all.begin() + static_cast<std::ptrdiff_t>(literals));
        list.insert(list.end(), after.begin(), after.end());
        CodeWriter out(false);
        // Nine bits will do for every code, as these streams are far too short to reach the first
        // change of width.
        for (const std::uint32_t code : list) {
            out.put(code, 9);
        }
        return out.bytes();
    };
    Bytes truncated = codes({256}, 20, {});
    // Clear and 20 literals take 189 bits, or 24 bytes. Without the last byte 184 bits remain: 20
    // whole codes and 4 bits of the next. Clear and 19 literals survive, enough for two rows of 8
    // and 3 pixels of the third, so row 2 is the one that fails.
    truncated.pop_back();
    struct Case {
        const char* what;
        Bytes coded;
        std::int32_t failurePoint;
    };
    const Case cases[] = {
        {"a code above the next free code", codes({256}, 2, {300, 'c'}), 0},
        {"a string code right after Clear", codes({256}, 1, {256, 258, 'a'}), 0},
        {"a string code with no Clear before it", codes({259}, 2, {}), 0},
        {"the next free code with no string before it", codes({256, 258}, 0, {}), 0},
        {"End Of Information in the second row", codes({256}, 8, {257, 'x'}), 1},
        {"truncated inside a code of the third row", truncated, 2},
        {"nothing at all", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DecodedChunk decoded = decodeChunk(tiffLzw, c.coded, rows, width);
        EXPECT_EQ(decoded.failurePoint, c.failurePoint);
        // Rows before the failure must be right. The failing row itself may hold some decoded
        // pixels, so it is compared neither here nor in the check that follows.
        if (c.failurePoint > 0) {
            EXPECT_TRUE(
                std::equal(all.begin(), all.begin() + c.failurePoint * width, decoded.pixels.begin()));
        }
        // No stale memory passes for pixels: after the failing row everything is 0.
        EXPECT_TRUE(std::all_of(decoded.pixels.begin() + (c.failurePoint + 1) * width, decoded.pixels.end(),
                                [](BYTE b) { return b == 0; }));
    }
}

namespace {

// A page as libtiff takes it, with samples interleaved and one-bit rows packed eight pixels to a
// byte. The bits are per sample, so an RGB pixel here has 3 x 8.
struct TiffPage {
    std::int32_t width;
    std::int32_t height;
    std::int32_t samples;
    std::int32_t bits;
    Rows rows;
};

// Writes the page with libtiff, strip by strip: coded by libtiff, or our coded strips as they stand.
void writeTiff(const std::string& path, const TiffPage& page, int predictor, std::int32_t rowsPerStrip,
               const std::vector<Bytes>* ourStrips) {
    // A fatal assertion leaves this function but not the calling test, which goes on to the files
    // and strips that follow.
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    // TIFFSetField takes variable arguments and reads them by the type the tag expects. No
    // conversion takes place, so the casts to 32-bit unsigned are needed.
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(page.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(page.height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, page.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, page.samples);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                 page.bits == 1 ? PHOTOMETRIC_MINISWHITE
                                : (page.samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK));
    // The compression is set before the predictor because libtiff knows the predictor tag only
    // once a codec that uses it has been chosen.
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tiff, TIFFTAG_PREDICTOR, predictor);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(rowsPerStrip));
    std::uint32_t strip = 0;
    for (std::int32_t first = 0; first < page.height; first += rowsPerStrip, ++strip) {
        if (ourStrips != nullptr) {
            Bytes copy = (*ourStrips)[strip];
            // The raw call stores the bytes without coding them, so what libtiff later decodes is
            // exactly our encoder's output.
            ASSERT_GE(TIFFWriteRawStrip(tiff, strip, copy.data(), static_cast<tmsize_t>(copy.size())), 0);
            continue;
        }
        // The last strip may be shorter: 150 rows at 64 a strip make 64, 64 and 22.
        const auto end = page.rows.begin() + std::min(page.height, first + rowsPerStrip);
        Bytes pixels = flattened(Rows(page.rows.begin() + first, end));
        ASSERT_GE(TIFFWriteEncodedStrip(tiff, strip, pixels.data(), static_cast<tmsize_t>(pixels.size())), 0);
    }
    TIFFClose(tiff);
}

std::vector<Bytes> rawStrips(const std::string& path) {
    std::vector<Bytes> strips;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    EXPECT_NE(tiff, nullptr);
    // A failed open is recorded but does not end the function, so the null test in the loop
    // condition keeps libtiff from being called without a file.
    for (std::uint32_t strip = 0; tiff != nullptr && strip < TIFFNumberOfStrips(tiff); ++strip) {
        Bytes raw(static_cast<std::size_t>(TIFFGetStrileByteCount(tiff, strip)));
        EXPECT_EQ(TIFFReadRawStrip(tiff, strip, raw.data(), static_cast<tmsize_t>(raw.size())),
                  static_cast<tmsize_t>(raw.size()));
        strips.push_back(raw);
    }
    if (tiff != nullptr) {
        TIFFClose(tiff);
    }
    return strips;
}

Bytes libtiffPixels(const std::string& path, std::size_t bytes) {
    Bytes pixels(bytes);
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    EXPECT_NE(tiff, nullptr);
    std::size_t at = 0;
    for (std::uint32_t strip = 0; tiff != nullptr && strip < TIFFNumberOfStrips(tiff); ++strip) {
        const tmsize_t read =
            TIFFReadEncodedStrip(tiff, strip, pixels.data() + at, static_cast<tmsize_t>(bytes - at));
        EXPECT_GT(read, 0);
        // libtiff reports an error as -1. Clamping to 0 keeps the unsigned position from wrapping,
        // and the final check on the total then shows the shortfall.
        at += static_cast<std::size_t>(std::max<tmsize_t>(read, 0));
    }
    if (tiff != nullptr) {
        TIFFClose(tiff);
    }
    EXPECT_EQ(at, bytes);
    return pixels;
}

}  // namespace

TEST(FeLZWPlaneCodec, AgreesWithLibtiffBothWays) {
    const TiffPage pages[] = {
        {517, 150, 1, 8, scanRows(150, 517, 1, 21)},
        {301, 90, 3, 8, scanRows(90, 301, 3, 22)},
        {1203, 200, 1, 1, bilevelRows(200, 1203, 23)},
        {400, 70, 1, 8, split(noise(400 * 70, 24), 400)},
    };
    for (const TiffPage& page : pages) {
        const Bytes pixels = flattened(page.rows);
        const std::int32_t bitsPerPixel = page.samples * page.bits;
        for (const int predictor : {PREDICTOR_NONE, PREDICTOR_HORIZONTAL}) {
            if (page.bits == 1 && predictor == PREDICTOR_HORIZONTAL) {
                continue;  // libtiff differences whole samples only
            }
            const int variant = predictor == PREDICTOR_HORIZONTAL ? tiffPredictor : tiffLzw;
            // One row a strip starts a new table on each row, 64 leaves a shorter last strip, and
            // the full height lets strings run through the whole page.
            for (const std::int32_t rowsPerStrip : {1, 64, page.height}) {
                SCOPED_TRACE(testing::Message()
                             << page.width << "x" << page.height << "x" << bitsPerPixel << " predictor "
                             << predictor << ", rows a strip " << rowsPerStrip);
                const ScratchFile theirFile("lzw-libtiff.tif");
                const std::string& theirs = theirFile.path;
                writeTiff(theirs, page, predictor, rowsPerStrip, nullptr);
                const std::vector<Bytes> theirStrips = rawStrips(theirs);

                std::vector<Bytes> ourStrips;
                Bytes decoded;
                for (std::int32_t first = 0, strip = 0; first < page.height; first += rowsPerStrip, ++strip) {
                    const Rows rows(page.rows.begin() + first,
                                    page.rows.begin() + std::min(page.height, first + rowsPerStrip));
                    // Here our decoder reads libtiff's strips, while the same rows go through our
                    // encoder; the file written further down has libtiff read ours.
                    const DecodedRows ours = decodeRows(variant, theirStrips[static_cast<std::size_t>(strip)],
                                                        rows.size(), page.width, bitsPerPixel);
                    EXPECT_EQ(ours.failedAt, -1);
                    const Bytes flat = flattened(ours.rows);
                    decoded.insert(decoded.end(), flat.begin(), flat.end());
                    ourStrips.push_back(encodeRows(variant, rows, page.width, bitsPerPixel));
                }
                EXPECT_EQ(decoded, pixels);
                // Both coders take the same strings and start a new table at the same code, so on
                // these pages the strips are the same bytes, width changes and the last EOI included.
                EXPECT_EQ(ourStrips, theirStrips);
                const ScratchFile ourFile("lzw-ours.tif");
                const std::string& ours = ourFile.path;
                writeTiff(ours, page, predictor, rowsPerStrip, &ourStrips);
                EXPECT_EQ(libtiffPixels(ours, pixels.size()), pixels);
            }
        }
    }
}
