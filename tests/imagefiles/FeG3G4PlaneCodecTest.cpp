/*
 * Tests the CCITT fax plane codec in its eight variants: one-dimensional rows, rows with EOLs, G4
 * and word-aligned rows, an even variant and the odd one after it differing in the bit order of
 * the coded bytes. Pixels are packed one-bit rows, first pixel in the top bit, 1 black; they go
 * through encodeChunk to coded bytes and through decodeChunk back to pixels and a failure point.
 * That point is -1 when no row failed, otherwise the index of the first row that did. Streams that
 * an encoder would not write are spelled as code words and packed by codedBits. The later tests
 * hold both directions against libtiff, as strips in a scratch file or as a single strip in
 * memory.
 */
#include "imagefiles/FeG3G4PlaneCodec.h"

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
#include "imagefiles/FePlaneCodecTable.h"
#include "tests/imagefiles/ChunkDecoding.h"
#include "tests/imagefiles/LibtiffFaxStrip.h"

namespace {

using Bytes = std::vector<BYTE>;

enum class Page { text, nearWhite, dithered };

// One-bit pages, 1 black: strokes and words, a few specks, and random bits (the worst case).
Bytes makePage(Page kind, std::int32_t width, std::int32_t rows, unsigned seed) {
    // Rounds up to whole bytes: 333 pixels take 42 bytes, whose last 3 bits are never set. They
    // have to stay 0, because the tests compare whole bytes.
    const std::int32_t rowBytes = (width + 7) / 8;
    Bytes page(static_cast<std::size_t>(rowBytes * rows), 0);
    // The numbers are used raw, by remainder or lowest bit, not through a standard distribution:
    // the sequence of mt19937 is fixed by the standard, so a seed gives the same page with any
    // library.
    std::mt19937 random(seed);
    // Pixel x stands in bit 7 - x % 8 of its byte. In a 16-pixel page, x = 10 and y = 1 give byte
    // 1 * 2 + 1 = 3 and mask 0x20.
    auto set = [&](std::int32_t x, std::int32_t y) {
        page[static_cast<std::size_t>(y * rowBytes + x / 8)] |= static_cast<BYTE>(0x80 >> (x % 8));
    };
    for (std::int32_t y = 0; y < rows; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            bool black = false;
            switch (kind) {
                case Page::text:
                    // Bands of 14 patterned rows and 10 lighter ones, with words 70 pixels wide
                    // every 97, so that a G4 row meets references both like and unlike itself.
                    black = (y % 24 < 14) && (x % 97 < 70) && ((x * 7 + y * 3) % 11 < 4 || x % 9 == 0);
                    // The first three pixels are black in all rows, which makes the
                    // one-dimensional code begin with a white run of 0; the middle row is black
                    // from edge to edge.
                    black = black || x < 3 || y == rows / 2;
                    break;
                case Page::nearWhite:
                    black = random() % 2000 == 0;
                    break;
                case Page::dithered:
                    black = (random() & 1) != 0;
                    break;
            }
            if (black) {
                set(x, y);
            }
        }
    }
    return page;
}

// Runs the encoder through the driver and gathers what each call leaves in the buffer. A small
// bufferBytes splits the code over several calls, a large one takes it in one; the caller gets the
// same joined bytes either way.
Bytes encodeChunk(int variant, const Bytes& pixels, std::int32_t width, std::int32_t rows,
                  std::int32_t bufferBytes) {
    FeGenDecPlaneCodec codec(newFeG3G4PlaneCodec(0, variant));
    const SampleNormaliser asStored;
    codec.setup(CsSpace(), FePixelType(2), &asStored);
    const std::int32_t rowBytes = (width + 7) / 8;
    // The driver is given a writable pointer to the rows, so it works on a copy that is compared
    // with the original at the end.
    Bytes copy = pixels;
    FePlaneRowBuf caller(copy.data(), 0, FALSE, rowBytes, rows);
    Bytes buffer(static_cast<std::size_t>(bufferBytes));
    Bytes coded;
    codec.begin(FeCell(rows, width), rows, bufferBytes);
    int status = 0;
    // The limit on calls turns a driver that makes no progress into a failed expectation on the
    // status below instead of a test that hangs.
    for (int call = 0; call < 100000 && status != fePlaneCodecChunkDone; ++call) {
        status = codec.process(caller, buffer.data());
        // The buffer is used again by the next call, so its bytes must be taken now. The bytes of
        // the call that reports the end are appended too, since the status is tested only
        // afterwards.
        coded.insert(coded.end(), buffer.begin(), buffer.begin() + codec.bytesUsed());
    }
    EXPECT_EQ(status, fePlaneCodecChunkDone);
    EXPECT_EQ(codec.failurePoint(), -1);
    EXPECT_EQ(copy, pixels) << "the encoder changed its rows";
    return coded;
}

// The first argument of the factory picks the direction: 1 makes a decoder, 0 an encoder. The rows
// are asked for at their packed length, without padding.
DecodedChunk decodeChunk(int variant, const Bytes& coded, std::int32_t width, std::int32_t rows) {
    return DecodeChunk(newFeG3G4PlaneCodec(1, variant), coded, width, (width + 7) / 8, rows);
}

// Writes the top bit first, so 0x35 becomes 00110101 and a mismatch can be read as code words.
std::string bitsOf(const Bytes& bytes) {
    std::string bits;
    for (const BYTE byte : bytes) {
        for (int i = 7; i >= 0; --i) {
            bits += ((byte >> i) & 1) != 0 ? '1' : '0';
        }
    }
    return bits;
}

// Coded bytes from code words written first bit first, spaces between them, the last byte filled with
// zeros.
Bytes codedBits(const std::string& words) {
    Bytes bytes;
    // Counts bits, not characters, so spaces do not shift the packing. For example, "001 1011 11"
    // has nine bits and gives 0x37 0x80; an empty string gives no bytes.
    std::size_t at = 0;
    for (const char bit : words) {
        if (bit == ' ') {
            continue;
        }
        if (at % 8 == 0) {
            bytes.push_back(0);
        }
        if (bit == '1') {
            bytes.back() |= static_cast<BYTE>(0x80 >> (at % 8));
        }
        ++at;
    }
    return bytes;
}

// Each pair is a half-open range of black pixels: {4, 6} in a row of 16 blackens pixels 4 and 5
// and gives 0x0C 0x00. Ranges may overlap, and an empty one adds nothing, but no range may reach
// past the row's last byte.
Bytes row(std::int32_t width, std::initializer_list<std::pair<std::int32_t, std::int32_t>> blackRuns) {
    Bytes bytes(static_cast<std::size_t>((width + 7) / 8), 0);
    for (const auto& [from, to] : blackRuns) {
        for (std::int32_t x = from; x < to; ++x) {
            bytes[static_cast<std::size_t>(x / 8)] |= static_cast<BYTE>(0x80 >> (x % 8));
        }
    }
    return bytes;
}

}  // namespace

// Fixes the exact bits for small rows, padding included, and then decodes them. A round trip alone
// would not notice an encoder and a decoder that share the same wrong code table.
TEST(FeG3G4PlaneCodec, CodesRowsWithTheRecommendationsCodes) {
    struct Case {
        const char* what;
        int variant;
        std::int32_t width;
        Bytes rows;
        std::string bits;
    };
    // The zeros at the end of an entry are padding. The 2624 row has 12 + 5 + 8 = 25 bits and 7
    // zeros to fill four bytes. The G4 row with a black run has 001 for horizontal mode, 10011 for
    // white 8, 11 for black 2, 1 for V0 and 24 bits of EOFB, 35 in all, then 5 zeros. Under word
    // alignment a row of 5 bits grows to 16.
    const Case cases[] = {
        {"2624 white: extended 2560, make-up 64, terminating 0", 0, 2624, row(2624, {}),
         "000000011111"
         "11011"
         "00110101"
         "0000000"},
        {"starts black: a white run of 0 first", 0, 8, row(8, {{0, 3}}), "0011010110110000"},
        {"LEAD-EOL: the EOL comes before the row", 2, 8, row(8, {}),
         "000000000001"
         "10011"
         "0000000"},
        {"G4: V0 on a white row, then EOFB", 4, 8, row(8, {}),
         "1"
         "000000000001"
         "000000000001"
         "0000000"},
        {"G4: horizontal mode for a black run far from the reference", 4, 16, row(16, {{8, 10}}),
         "0011001111100000000000100000000000100000"},
        {"word alignment: two rows each to an even offset", 6, 8,
         [] {
             Bytes two = row(8, {});
             two.push_back(0);
             return two;
         }(),
         "10011000"
         "00000000"
         "10011000"
         "00000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The row count follows from the pixels: the aligned case has two bytes at one byte per
        // row, hence two rows.
        const std::int32_t rows = static_cast<std::int32_t>(c.rows.size()) / ((c.width + 7) / 8);
        const Bytes coded = encodeChunk(c.variant, c.rows, c.width, rows, 4096);
        EXPECT_EQ(bitsOf(coded), c.bits);
        const DecodedChunk decoded = decodeChunk(c.variant, coded, c.width, rows);
        EXPECT_EQ(decoded.failurePoint, -1);
        EXPECT_EQ(decoded.pixels, c.rows);
    }
}

// Checks three things for each variant and kind of page: the size of the output buffer does not
// influence the code, the code decodes to the same page, and an odd variant is its even neighbour
// with the bits of each byte reversed.
TEST(FeG3G4PlaneCodec, EveryVariantRoundTripsPagesThroughSmallBuffers) {
    for (const Page kind : {Page::text, Page::nearWhite, Page::dithered}) {
        const Bytes page = makePage(kind, 333, 40, 9);
        for (int variant = 0; variant < feG3G4Variants; ++variant) {
            SCOPED_TRACE(feG3G4VariantTable[variant].name);
            // The dithered page is 42 * 40 = 1680 bytes of random bits, which no code brings down
            // to 1000 bytes, so here the encoder has to stop at a full buffer and go on in the
            // next call.
            const Bytes coded = encodeChunk(variant, page, 333, 40, 1000);
            EXPECT_EQ(coded, encodeChunk(variant, page, 333, 40, 1 << 20)) << "buffer size changed the code";
            const DecodedChunk decoded = decodeChunk(variant, coded, 333, 40);
            EXPECT_EQ(decoded.failurePoint, -1);
            EXPECT_EQ(decoded.pixels, page);
            // The even variant's code serves as the expected value: reversing its bytes must give
            // the odd variant's code exactly, padding included.
            if (variant % 2 == 1) {
                Bytes reversed = encodeChunk(variant - 1, page, 333, 40, 1 << 20);
                for (BYTE& byte : reversed) {
                    // Reverses the eight bits of a byte: the multiplications spread copies of it,
                    // the masks keep each bit once where it is needed, and the last product
                    // gathers them in bits 16 to 23. For 0x01 the masks leave 0x8000, the product
                    // is 0x80808000, and the shift and cast give 0x80. The arithmetic is unsigned,
                    // so bits carried past the top are dropped without harm.
                    byte = static_cast<BYTE>(
                        ((byte * 0x0802u & 0x22110u) | (byte * 0x8020u & 0x88440u)) * 0x10101u >> 16);
                }
                EXPECT_EQ(coded, reversed);
            }
        }
    }
}

// Holds maxEncodedSize to its promise: a row of any variant fits in that many bytes. It calls the
// codec directly, without the driver, so that the room for a row is exactly the bound.
TEST(FeG3G4PlaneCodec, NoRowTakesMoreThanTheBound) {
    // Alternating pixels against a reference shifted by one: vertical codes three off, horizontal
    // modes with white runs of one.
    const std::int32_t width = 101;
    Bytes worst;
    for (std::int32_t y = 0; y < 8; ++y) {
        Bytes line = row(width, {});
        // The start moves from 0 to 1 every two rows and the step runs through 2, 3 and 4, so
        // neighbouring rows rarely have their changes at the same pixels.
        for (std::int32_t x = (y % 4) / 2; x < width; x += 2 + (y % 3)) {
            line[static_cast<std::size_t>(x / 8)] |= static_cast<BYTE>(0x80 >> (x % 8));
        }
        worst.insert(worst.end(), line.begin(), line.end());
    }
    const Bytes dithered = makePage(Page::dithered, width, 64, 3);
    for (int variant = 0; variant < feG3G4Variants; ++variant) {
        SCOPED_TRACE(feG3G4VariantTable[variant].name);
        auto encoder = newFeG3G4PlaneCodec(0, variant);
        const std::int32_t rowBytes = encoder->init(width, 1);
        const std::int32_t bound = encoder->maxEncodedSize(rowBytes);
        Bytes space(static_cast<std::size_t>(bound));
        for (const Bytes* page : std::initializer_list<const Bytes*>{&worst, &dithered}) {
            for (std::size_t at = 0; at < page->size(); at += static_cast<std::size_t>(rowBytes)) {
                // Gives the full bound again before each row; otherwise the room left by earlier
                // rows would decide whether this one fits.
                encoder->setBuffer(space.data(), bound);
                Bytes line(page->begin() + static_cast<std::ptrdiff_t>(at),
                           page->begin() + static_cast<std::ptrdiff_t>(at) + rowBytes);
                ASSERT_TRUE(encoder->processRow(line.data()));
            }
        }
        // Alternating pixels cannot be coded in three bytes. The encoder must refuse the row and
        // leave the room at 3, as the driver relies on a refused row having written nothing that
        // counts.
        encoder->setBuffer(space.data(), 3);
        BYTE line[] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
        EXPECT_FALSE(encoder->processRow(line)) << "a row that does not fit is refused";
        EXPECT_EQ(encoder->remaining(), 3);
    }
}

// A damaged stream must end in a reported row, and the rows before that one must be right. The
// cases cut or overwrite real code, or give a few bytes whose first row already fails.
TEST(FeG3G4PlaneCodec, DamagedStreamsEndInAReportedFailure) {
    const std::int32_t width = 64;
    const std::int32_t rows = 6;
    const Bytes page = makePage(Page::text, width, rows, 1);
    const Bytes g3 = encodeChunk(0, page, width, rows, 4096);
    const Bytes g4 = encodeChunk(4, page, width, rows, 4096);
    const Bytes eol = encodeChunk(2, page, width, rows, 4096);
    // Takes the bytes by value, so the caller's code stays whole for the other cases. It writes at
    // the middle byte and the one after it, which needs a code of at least three bytes.
    auto broken = [](Bytes coded) {
        // Eight zeros and a one: no run code, and too few zeros for an EOL.
        coded[coded.size() / 2] = 0x00;
        coded[coded.size() / 2 + 1] = 0x80;
        return coded;
    };
    auto cut = [](const Bytes& coded) {
        return Bytes(coded.begin(), coded.begin() + static_cast<std::ptrdiff_t>(coded.size() / 2));
    };
    // For cases where the row that fails depends on where the damage lands. It has to differ from
    // -1, which means that no row failed; with it the test asks just for a failure at row 0 or
    // later.
    constexpr std::int32_t anyRow = -2;
    struct Case {
        const char* what;
        int variant;
        Bytes coded;
        std::int32_t failurePoint;
    };
    const Case cases[] = {
        {"truncated 1D", 0, cut(g3), anyRow},
        {"truncated EOL variant", 2, cut(eol), anyRow},
        {"truncated G4", 4, cut(g4), anyRow},
        {"bad code in 1D", 0, broken(g3), anyRow},
        {"bad code in G4", 4, broken(g4), anyRow},
        {"G4 vertical left of a0: VL3 at the row start", 4, {0b00000100, 0}, 0},
        {"G4 VR3 past the row end", 4, {0b00000110, 0b00000110, 0}, 0},
        {"G4 a1 left of a0: white 2 black 4, then VL3", 4, {0x2E, 0xC1, 0x00}, 0},
        {"G4 extension code", 4, {0b00000010, 0}, 0},
        {"all zeros", 4, Bytes(64, 0), 0},
        {"nothing at all", 2, {}, 0},
    };
    const std::int32_t rowBytes = (width + 7) / 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DecodedChunk decoded = decodeChunk(c.variant, c.coded, width, rows);
        if (c.failurePoint == anyRow) {
            EXPECT_GE(decoded.failurePoint, 0);
        } else {
            EXPECT_EQ(decoded.failurePoint, c.failurePoint);
        }
        // The rows before the failing one must equal the page: a failure at row 4 compares 4 * 8 =
        // 32 bytes. A result of -1 would compare nothing, but the checks above have already
        // rejected it.
        const std::int32_t intact = std::max(0, decoded.failurePoint);
        EXPECT_TRUE(std::equal(page.begin(), page.begin() + intact * rowBytes, decoded.pixels.begin()));
    }
}

TEST(FeG3G4PlaneCodec, AMegabyteOfZeroBitsEndsTheStripAtOnce) {
    // Zero bits are never a run code, so every row fails; the search for an EOL among them must count
    // them once, not again from every bit and every row, or a strip like this takes minutes. Rows that
    // were coded before the zeros come back whole, and the row asked for past them fails.
    const std::int32_t width = 64;
    const std::int32_t rows = 3;
    const Bytes zeros(std::size_t{1} << 20, 0);
    const Bytes page = makePage(Page::text, width, rows, 5);
    const std::int32_t rowBytes = (width + 7) / 8;
    for (const int variant : {0, 1, 2, 3, 4, 5, 6, 7}) {
        SCOPED_TRACE(variant);
        const DecodedChunk bare = decodeChunk(variant, zeros, width, rows);
        // There is nothing but zeros from the first bit, so row 0 fails, and the rows come back
        // white instead of holding leftover bytes.
        EXPECT_EQ(bare.failurePoint, 0);
        EXPECT_EQ(bare.pixels, Bytes(page.size(), 0));

        Bytes padded = encodeChunk(variant, page, width, rows, 4096);
        padded.insert(padded.end(), zeros.begin(), zeros.end());
        // Asks for one row more than was coded: rows 0 to 2 decode and row 3 is the first to fail.
        // In the G4 variants that row meets the EOFB of the coded page before it reaches the
        // zeros.
        const DecodedChunk decoded = decodeChunk(variant, padded, width, rows + 1);
        EXPECT_EQ(decoded.failurePoint, rows);
        EXPECT_TRUE(std::equal(page.begin(), page.end(), decoded.pixels.begin()));
        EXPECT_TRUE(std::all_of(decoded.pixels.begin() + rows * rowBytes, decoded.pixels.end(),
                                [](BYTE byte) { return byte == 0; }));
    }
}

// Neither setBuffer nor the driver has run here, so the decoder has no input at all. It has to
// answer with a failure and 0 bytes remaining rather than read from a buffer it was never given.
TEST(FeG3G4PlaneCodec, ARowAskedForBeforeAnyInputFails) {
    for (int variant = 0; variant < feG3G4Variants; ++variant) {
        SCOPED_TRACE(variant);
        auto decoder = newFeG3G4PlaneCodec(1, variant);
        Bytes row(static_cast<std::size_t>(decoder->init(64, 1)), 0xCC);
        EXPECT_FALSE(decoder->processRow(row.data()));
        EXPECT_EQ(decoder->remaining(), 0);
    }
}

// A run longer than what is left of its row is shortened to the row end and is not an error, so
// both rows report no failure.
TEST(FeG3G4PlaneCodec, RunsPastTheRowAreCutThere) {
    // White make-up 1728 four times and a white 0 in a row of 64; then a black run of 2 past the end
    // of a row of 4 after white 3 (G4 horizontal).
    const DecodedChunk oneD = decodeChunk(0, {0x4D, 0xA6, 0xD3, 0x69, 0xB4, 0xDA, 0x6B, 0x50}, 64, 1);
    EXPECT_EQ(oneD.failurePoint, -1);
    EXPECT_EQ(oneD.pixels, Bytes(8, 0));
    // The bits are 001 for horizontal mode, 1000 for white 3 and 11 for black 2. Black begins at
    // pixel 3 and would end at 5; cut at 4 it leaves one black pixel, 0x10.
    const DecodedChunk twoD = decodeChunk(4, {0b00110001, 0b11000000}, 4, 1);
    EXPECT_EQ(twoD.failurePoint, -1);
    EXPECT_EQ(twoD.pixels, Bytes{0x10});
}

TEST(FeG3G4PlaneCodec, DecodesRunsOfEveryShapeAtEveryWidth) {
    // Runs from one pixel to whole rows, so that they start and end on either side of byte and word
    // edges and every mode has its turn; some rows end black at the right edge, some are all black,
    // some black only at their ends.
    for (const std::int32_t width : {1, 5, 8, 63, 64, 65, 127, 129, 200, 517}) {
        const std::int32_t rows = 48;
        const std::int32_t rowBytes = (width + 7) / 8;
        Bytes page(static_cast<std::size_t>(rowBytes * rows), 0);
        // Seeding with the width keeps each page repeatable while the widths get different runs.
        std::mt19937 random(static_cast<unsigned>(width));
        for (std::int32_t y = 0; y < rows; ++y) {
            // Short runs of up to 3 pixels favour the vertical modes, runs of up to 70 cross word
            // edges and can need a make-up code, and in the other rows a run may fill the whole
            // width.
            const std::int32_t longest = y % 4 == 0 ? 3 : (y % 4 == 1 ? 70 : width);
            bool black = y % 5 == 0;
            for (std::int32_t x = 0; x < width;) {
                // The 1 added to x makes a run at least one pixel long, so the loop always moves
                // on; the minimum keeps the last run inside the row.
                const std::int32_t end =
                    std::min(width, x + 1 + static_cast<std::int32_t>(random() % longest));
                for (; black && x < end; ++x) {
                    page[static_cast<std::size_t>(y * rowBytes + x / 8)] |=
                        static_cast<BYTE>(0x80 >> (x % 8));
                }
                // A black run has already brought x to the end, but a white one sets no pixels and
                // leaves x where it was.
                x = end;
                black = !black;
            }
            // Replaces the random row by an all-black one and clears the bits past the width: at
            // width 5 the shift is 3 and the mask 0xF8, at width 8 it is 0 and all bits stay.
            if (y % 7 == 3) {
                std::fill_n(page.begin() + y * rowBytes, rowBytes, 0xFF);
                page[static_cast<std::size_t>((y + 1) * rowBytes - 1)] &=
                    static_cast<BYTE>(0xFF << (rowBytes * 8 - width));
            }
            // The limits keep both runs inside narrow rows, where they overlap: at width 8 they
            // are 0 to 8 and 3 to 8, so the row is simply black. At width 129 they are 0 to 10 and
            // 124 to 129.
            if (y % 7 == 5) {
                // Black only at both ends, white words between.
                const Bytes ends = row(width, {{0, std::min(width, 10)}, {std::max(0, width - 5), width}});
                std::copy(ends.begin(), ends.end(), page.begin() + y * rowBytes);
            }
        }
        // G4 in both bit orders, and the one-dimensional code as a check that does not depend on
        // the row above.
        for (const int variant : {4, 5, 0}) {
            SCOPED_TRACE(std::to_string(width) + " pixels, " + feG3G4VariantTable[variant].name);
            const DecodedChunk decoded =
                decodeChunk(variant, encodeChunk(variant, page, width, rows, 1 << 16), width, rows);
            EXPECT_EQ(decoded.failurePoint, -1);
            EXPECT_EQ(decoded.pixels, page);
        }
    }
}

// Fixes what a failing row looks like: black runs that were finished before the damage stay, and
// what had not been finished comes out white. The row is still reported as the failure point.
TEST(FeG3G4PlaneCodec, ARowThatFailsKeepsWhatWasDecodedBeforeTheDamage) {
    // Rows of 16. A first row black at 4..6 and 10..12: white 4 black 2 twice (horizontal), V0 to the end.
    const std::string blackAt4And10 = "001 1011 11 001 1011 11 1 ";
    auto rows = [](Bytes first, const Bytes& second) {
        first.insert(first.end(), second.begin(), second.end());
        return first;
    };
    const Bytes reference = row(16, {{4, 6}, {10, 12}});
    struct Case {
        const char* what;
        std::string bits;
        Bytes pixels;
        std::int32_t failurePoint;
    };
    // In the third case VL2 puts a change two pixels left of the reference's 4, so black starts at
    // 2. The pass then goes over the reference's changes at 6 and 10 and carries black to 10,
    // which is why 2 to 10 survives. In the fifth case the second run of the horizontal pair is
    // bad, so neither the 3 black pixels nor the start at 2 are drawn.
    const Case cases[] = {
        {"white 3 black 5, then an extension code", "001 1000 0011 0000001", row(16, {{3, 8}}), 0},
        {"VL3 to black at 13, then a bad code: the black run never ended", "0000010 00000001", row(16, {}),
         0},
        {"VL2 to black at 2, a pass to 10, then an extension code", blackAt4And10 + "000010 0001 0000001",
         rows(reference, row(16, {{2, 10}})), 1},
        {"the same, the data ending after the pass", blackAt4And10 + "000010 0001",
         rows(reference, row(16, {{2, 10}})), 1},
        {"VL2 to black at 2, then horizontal black 3 and a bad white code",
         blackAt4And10 + "000010 001 10 00000001", rows(reference, row(16, {})), 1},
        {"white 1 black 15 to the edge, then a bad code in the next row", "001 000111 000011000 00000001",
         rows(row(16, {{1, 16}}), row(16, {})), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A row of 16 pixels is two bytes, so the expected pixels also say how many rows to ask
        // for.
        const auto rowCount = static_cast<std::int32_t>(c.pixels.size() / 2);
        const DecodedChunk decoded = decodeChunk(4, codedBits(c.bits), 16, rowCount);
        EXPECT_EQ(decoded.failurePoint, c.failurePoint);
        EXPECT_EQ(decoded.pixels, c.pixels);
    }
}

TEST(FeG3G4PlaneCodec, TheDriverWritesEveryByteOfRowsLongerThanTheCodedRow) {
    // Rows of 12 pixels in rows of 4 bytes, as a tile pads them: the bytes past the pixels come out 0,
    // so a tile need not clear its rows before the decode.
    const std::int32_t width = 12;
    const std::int32_t rows = 3;
    const Bytes page = makePage(Page::dithered, width, rows, 5);
    const Bytes coded = encodeChunk(4, page, width, rows, 4096);
    // Runs once with the whole code and once with half of it, since rows that fail must have their
    // padding written as well.
    for (const std::size_t kept : {coded.size(), coded.size() / 2}) {
        SCOPED_TRACE(kept);
        FeGenDecPlaneCodec codec(newFeG3G4PlaneCodec(1, 4));
        const SampleNormaliser asStored;
        codec.setup(CsSpace(), FePixelType(2), &asStored);
        EXPECT_TRUE(codec.writesWholeRows());
        Bytes input(coded.begin(), coded.begin() + static_cast<std::ptrdiff_t>(kept));
        // Filled with 0xCC so that a byte the driver leaves alone shows up as nonzero.
        Bytes padded(static_cast<std::size_t>(4 * rows), 0xCC);
        FePlaneRowBuf caller(padded.data(), 0, FALSE, 4, rows);
        // The input is handed over as one buffer of exactly its size, so a single call of process
        // must finish the chunk, even when the data stops early.
        codec.begin(FeCell(rows, width), rows, static_cast<std::int32_t>(input.size()));
        EXPECT_EQ(codec.process(caller, input.data()), fePlaneCodecChunkDone);
        // Failed rows count as delivered: the half-length input also has to give all three.
        EXPECT_EQ(codec.rowsDelivered(), rows);
        for (std::int32_t y = 0; y < rows; ++y) {
            EXPECT_EQ(padded[static_cast<std::size_t>(4 * y + 2)], 0);
            EXPECT_EQ(padded[static_cast<std::size_t>(4 * y + 3)], 0);
        }
        // The pixels can be compared just for the complete code. A coded row has 2 bytes and a
        // caller's row 4, hence the two strides.
        if (kept == coded.size()) {
            for (std::int32_t y = 0; y < rows; ++y) {
                EXPECT_EQ(padded[static_cast<std::size_t>(4 * y)], page[static_cast<std::size_t>(2 * y)]);
                EXPECT_EQ(padded[static_cast<std::size_t>(4 * y + 1)],
                          page[static_cast<std::size_t>(2 * y + 1)]);
            }
        }
    }
}

TEST(FeG3G4PlaneCodec, EolsAfterFillBitsAndRowsWithoutALeadingEol) {
    // A row of 8 white pixels: fill zeros before the EOL; then one without an EOL before it.
    const Bytes coded = {0x00, 0x01, 0x98, 0x00, 0x00, 0x01, 0x98, 0x00, 0x00, 0x01, 0x98};
    const DecodedChunk decoded = decodeChunk(2, coded, 8, 3);
    EXPECT_EQ(decoded.failurePoint, -1);
    EXPECT_EQ(decoded.pixels, Bytes(3, 0));
    // A bad code fails its row; the next EOL brings the decoder back: EOL, eight zeros and a one, EOL,
    // white 0, black 8.
    const DecodedChunk resynchronised = decodeChunk(2, {0x00, 0x10, 0x08, 0x00, 0x9A, 0x8A}, 8, 2);
    // The failure point keeps the first row that failed, although row 1 decodes correctly after
    // the EOL. Row 0 is left white and row 1 is all black.
    EXPECT_EQ(resynchronised.failurePoint, 0);
    EXPECT_EQ(resynchronised.pixels, (Bytes{0x00, 0xFF}));
    // EOL in the middle of a row ends it white: EOL, white 3, EOL.
    const DecodedChunk early = decodeChunk(2, {0x00, 0x18, 0x00, 0x10}, 8, 1);
    EXPECT_EQ(early.failurePoint, -1);
    EXPECT_EQ(early.pixels, Bytes{0x00});
}

// Covers how a variant is chosen and found: from the TIFF compression, options and fill order, by
// number from the factory, and by name from the table. What the codec cannot handle gets -1 from
// the first and a null pointer from the second.
TEST(FeG3G4PlaneCodec, PicksTheVariantOfATiffStripAndRefusesTwoDimensionalGroup3) {
    EXPECT_EQ(feG3G4VariantForTiff(COMPRESSION_CCITTRLE, 0, FILLORDER_MSB2LSB), 0);
    EXPECT_EQ(feG3G4VariantForTiff(COMPRESSION_CCITTRLE, 0, FILLORDER_LSB2MSB), 1);
    EXPECT_EQ(feG3G4VariantForTiff(COMPRESSION_CCITTFAX3, GROUP3OPT_FILLBITS, FILLORDER_MSB2LSB), 2);
    EXPECT_EQ(feG3G4VariantForTiff(COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING, FILLORDER_MSB2LSB), -1);
    EXPECT_EQ(feG3G4VariantForTiff(COMPRESSION_CCITTFAX4, 0, FILLORDER_LSB2MSB), 5);
    EXPECT_EQ(feG3G4VariantForTiff(COMPRESSION_CCITTRLEW, 0, FILLORDER_MSB2LSB), 6);
    EXPECT_EQ(feG3G4VariantForTiff(COMPRESSION_LZW, 0, FILLORDER_MSB2LSB), -1);
    EXPECT_EQ(newFeG3G4PlaneCodec(1, feG3G4Variants), nullptr);
    // The identifiers depend on the order of registration, so placing another codec ahead of this
    // family would change the expected numbers below.
    FePlaneCodecTable table;
    registerAllPlaneCodecs(table);
    for (int variant = 0; variant < feG3G4Variants; ++variant) {
        // The family follows PackBits (1), so variant v has identifier v + 2 in every context.
        EXPECT_EQ(table.findPlaneCodec(feG3G4VariantTable[variant].name), variant + 2);
        EXPECT_NE(table.encoderFor(static_cast<FePlaneCodecId>(variant + 2)), nullptr);
    }
    for (int variant = 0; variant < feG3G4Variants; ++variant) {
        EXPECT_STREQ(newFeG3G4PlaneCodec(1, variant)->name(), feG3G4VariantTable[variant].name);
        // A clone must answer the name of its own variant, which shows that it keeps the variant
        // and not just the codec family.
        EXPECT_STREQ(newFeG3G4PlaneCodec(0, variant)->clone()->name(), feG3G4VariantTable[variant].name);
    }
}

namespace {

// The options go into the file for Group 3 compression alone; in the other settings they are 0.
struct TiffSetting {
    int compression;
    std::uint32_t options;
    int fillOrder;
};

void describe(TIFF* tiff, const TiffSetting& setting, std::int32_t width, std::int32_t rows,
              std::int32_t rowsPerStrip) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(rows));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    // With this photometric value 0 is white, which matches the pages here, so neither side has to
    // invert pixels.
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_FILLORDER, setting.fillOrder);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, setting.compression);
    // libtiff knows this tag once the Group 3 compression has been set, so it must come after the
    // compression field and be left out for the other schemes.
    if (setting.compression == COMPRESSION_CCITTFAX3) {
        TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS, setting.options);
    }
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(rowsPerStrip));
}

// libtiff codes the page; answers its raw strips.
std::vector<Bytes> theirStrips(const std::string& path, const TiffSetting& setting, const Bytes& page,
                               std::int32_t width, std::int32_t rows, std::int32_t rowsPerStrip) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(tiff, nullptr);
    describe(tiff, setting, width, rows, rowsPerStrip);
    const std::int32_t rowBytes = (width + 7) / 8;
    // libtiff takes the strip data through a writable pointer, so it gets a copy and the caller's
    // page stays as it was.
    Bytes copy = page;
    for (std::int32_t first = 0, strip = 0; first < rows; first += rowsPerStrip, ++strip) {
        // The last strip may be shorter: 150 rows at 64 to a strip give 64, 64 and 22.
        const std::int32_t count = std::min(rowsPerStrip, rows - first);
        EXPECT_GE(TIFFWriteEncodedStrip(tiff, static_cast<std::uint32_t>(strip),
                                        copy.data() + first * rowBytes, count * rowBytes),
                  0);
    }
    // Closing writes the directory with the strip sizes; the file has to be closed before it can
    // be opened again to read them.
    TIFFClose(tiff);
    tiff = TIFFOpen(path.c_str(), "r");
    std::vector<Bytes> strips;
    for (std::uint32_t strip = 0; strip < TIFFNumberOfStrips(tiff); ++strip) {
        Bytes raw(static_cast<std::size_t>(TIFFGetStrileByteCount(tiff, strip)));
        // A raw read returns the strip's bytes as they stand in the file, neither decoded nor
        // turned to another bit order, which is what the codec's own variants are compared with.
        EXPECT_EQ(TIFFReadRawStrip(tiff, strip, raw.data(), static_cast<tmsize_t>(raw.size())),
                  static_cast<tmsize_t>(raw.size()));
        strips.push_back(raw);
    }
    TIFFClose(tiff);
    return strips;
}

// libtiff reads our strips; answers the page it decoded.
Bytes theirReading(const std::string& path, const TiffSetting& setting, std::vector<Bytes> strips,
                   std::int32_t width, std::int32_t rows, std::int32_t rowsPerStrip) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(tiff, nullptr);
    describe(tiff, setting, width, rows, rowsPerStrip);
    for (std::size_t strip = 0; strip < strips.size(); ++strip) {
        // Stores the bytes unchanged, so the fill order and compression set by describe must match
        // the variant that made them, or libtiff will decode them wrongly.
        EXPECT_GE(TIFFWriteRawStrip(tiff, static_cast<std::uint32_t>(strip), strips[strip].data(),
                                    static_cast<tmsize_t>(strips[strip].size())),
                  0);
    }
    TIFFClose(tiff);
    tiff = TIFFOpen(path.c_str(), "r");
    const std::int32_t rowBytes = (width + 7) / 8;
    // The filling makes pixels that libtiff did not write visible in the comparison.
    Bytes page(static_cast<std::size_t>(rowBytes * rows), 0xCC);
    for (std::int32_t first = 0, strip = 0; first < rows; first += rowsPerStrip, ++strip) {
        const std::int32_t count = std::min(rowsPerStrip, rows - first);
        EXPECT_EQ(TIFFReadEncodedStrip(tiff, static_cast<std::uint32_t>(strip),
                                       page.data() + first * rowBytes, count * rowBytes),
                  count * rowBytes);
    }
    TIFFClose(tiff);
    return page;
}

}  // namespace

// Three checks for each page, setting and strip height: the codec decodes libtiff's strips, codes
// the same bytes where the format leaves no choice, and writes strips that libtiff reads back to
// the same page.
TEST(FeG3G4PlaneCodec, AgreesWithLibtiffBothWays) {
    const std::int32_t width = 517;
    const std::int32_t rows = 150;
    const TiffSetting settings[] = {
        {COMPRESSION_CCITTRLE, 0, FILLORDER_MSB2LSB},
        {COMPRESSION_CCITTRLE, 0, FILLORDER_LSB2MSB},
        {COMPRESSION_CCITTFAX3, 0, FILLORDER_MSB2LSB},
        {COMPRESSION_CCITTFAX3, 0, FILLORDER_LSB2MSB},
        {COMPRESSION_CCITTFAX3, GROUP3OPT_FILLBITS, FILLORDER_MSB2LSB},
        {COMPRESSION_CCITTFAX3, GROUP3OPT_FILLBITS, FILLORDER_LSB2MSB},
        {COMPRESSION_CCITTFAX4, 0, FILLORDER_MSB2LSB},
        {COMPRESSION_CCITTFAX4, 0, FILLORDER_LSB2MSB},
        {COMPRESSION_CCITTRLEW, 0, FILLORDER_MSB2LSB},
        {COMPRESSION_CCITTRLEW, 0, FILLORDER_LSB2MSB},
    };
    const ScratchFile file("g3g4.tif");
    const std::string& path = file.path;
    const std::int32_t rowBytes = (width + 7) / 8;
    for (const Page kind : {Page::text, Page::nearWhite, Page::dithered}) {
        const Bytes page = makePage(kind, width, rows, 21);
        for (const TiffSetting& setting : settings) {
            const int variant = feG3G4VariantForTiff(setting.compression, setting.options, setting.fillOrder);
            // Has to stop the test here, because the number is used as an index into the variant
            // table below.
            ASSERT_GE(variant, 0);
            // The G3 EOL and fill-bit layouts are free to differ; the others are fixed by the data.
            const bool sameBytes = setting.compression != COMPRESSION_CCITTFAX3;
            // Gives 150 strips of one row, three strips, or a single one. With one row to a strip
            // no G4 row has a coded row above it; in one large strip an error in a row would carry
            // into those after it.
            for (const std::int32_t rowsPerStrip : {1, 64, rows}) {
                if (setting.compression == COMPRESSION_CCITTRLEW && rowsPerStrip == rows) {
                    // libtiff's writer word-aligns from the start of its output buffer, not of the
                    // strip, so past its first flush (8 KB) its own strips lose the alignment.
                    continue;
                }
                SCOPED_TRACE(std::string(feG3G4VariantTable[variant].name) + " options " +
                             std::to_string(setting.options) + " rows per strip " +
                             std::to_string(rowsPerStrip) + " page " +
                             std::to_string(static_cast<int>(kind)));
                const std::vector<Bytes> theirs = theirStrips(path, setting, page, width, rows, rowsPerStrip);
                std::vector<Bytes> ours;
                for (std::int32_t first = 0, strip = 0; first < rows; first += rowsPerStrip, ++strip) {
                    const std::int32_t count = std::min(rowsPerStrip, rows - first);
                    const Bytes stripPixels(page.begin() + first * rowBytes,
                                            page.begin() + (first + count) * rowBytes);
                    // A strip is decoded by itself with its own row count, since its code does not
                    // refer to the strip before it.
                    const DecodedChunk decoded =
                        decodeChunk(variant, theirs[static_cast<std::size_t>(strip)], width, count);
                    ASSERT_EQ(decoded.failurePoint, -1);
                    ASSERT_EQ(decoded.pixels, stripPixels);
                    ours.push_back(encodeChunk(variant, stripPixels, width, count, 4096));
                    if (sameBytes) {
                        ASSERT_EQ(ours.back(), theirs[static_cast<std::size_t>(strip)]);
                    }
                }
                if (setting.compression == COMPRESSION_CCITTRLEW) {
                    // libtiff's reader word-aligns these rows by the memory address of its buffer, so
                    // it misreads even what it wrote itself; the bytes are already the same as its own.
                    continue;
                }
                // libtiff may set the bits past the width in a row's last byte.
                Bytes read = theirReading(path, setting, ours, width, rows, rowsPerStrip);
                // Clears the spare bits in the last byte of each row before comparing. A row of
                // 517 pixels has 65 bytes or 520 bits, so the shift is 3 and the mask 0xF8.
                for (std::size_t end = static_cast<std::size_t>(rowBytes); end <= read.size();
                     end += static_cast<std::size_t>(rowBytes)) {
                    read[end - 1] &= static_cast<BYTE>(0xFF << (rowBytes * 8 - width));
                }
                ASSERT_EQ(read, page);
            }
        }
    }
}

namespace {

std::string repeated(const std::string& words, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) {
        all += words;
    }
    return all;
}

}  // namespace

TEST(FeG3G4PlaneCodec, ReadsRunsOfZeroAndCoincidentChangesAsLibtiffDoes) {
    // A run of 0 leaves a pair of changes at one pixel, which the next row's b1 and b2 count.
    // Code words: H 001, P 0001, V0 1, VL3 0000010;
    // white 0 00110101, 1 000111, 2 0111, 3 1000, 4 1011, 6 1110, 7 1111, 15 110101, 16 101010,
    //   42 00101011, make-up 64 11011;
    // black 0 0000110111, 1 010, 2 11, 3 10, 4 011, 6 0010.
    const std::string black4To8 = "001 1011 011 ";
    // Horizontal mode with white 0 and black 0: it adds two changes at the current pixel and moves
    // nothing forward.
    const std::string zeroPair = "001 00110101 0000110111 ";
    struct Case {
        const char* what;
        int compression;
        std::int32_t width;
        std::int32_t rows;
        std::string bits;
    };
    // The table holds no pixels, as libtiff's reading supplies them. In the first case the upper
    // row has changes at 0, 0, 4 and 8. The pass in the second row uses up the pair at 0, and the
    // three V0 codes then land on 4, 8 and the row end at 16. A decoder that dropped the empty
    // pair would pass over 4 and 8 instead.
    const Case cases[] = {
        {"G4: white 0 and black 0 at the row start, then a pass over them", COMPRESSION_CCITTFAX4, 16, 2,
         zeroPair + black4To8 + "1 " + "0001 1 1 1"},
        {"G4: black 0 in the middle, then a pass onto it", COMPRESSION_CCITTFAX4, 16, 2,
         black4To8 + "001 0111 0000110111 1 " + "1 1 0001 001 0111 11 1"},
        {"G4: black 0 near the row end, then a pass onto it", COMPRESSION_CCITTFAX4, 16, 2,
         black4To8 + "001 1110 0000110111 1 " + "1 1 0001 001 000111 010"},
        {"G4: three changes at one pixel; V0 lands on a0 after a pass", COMPRESSION_CCITTFAX4, 16, 2,
         "001 0111 0000110111 001 00110101 0010 1 " + std::string("0001 1 1 1")},
        {"G4: VL3 lands on a0", COMPRESSION_CCITTFAX4, 16, 2,
         black4To8 + "001 0111 11 1 " + "001 1011 10 0000010 1 1 1 1"},
        {"G4: as many pairs of runs of 0 as a row may hold", COMPRESSION_CCITTFAX4, 16, 2,
         repeated(zeroPair, 30) + "1 " + "0001 1 1"},
        {"G4: pairs of runs of 0 in a wide row", COMPRESSION_CCITTFAX4, 200, 2,
         repeated("001 0111 0000110111 ", 90) + "1 " + repeated("0001 ", 45) +
             "1 1 001 11011 00101011 0000110111"},
        {"G3: white 0 first, black 0 in the middle and after a make-up code", COMPRESSION_CCITTRLE, 80, 2,
         "00110101 010 00110101 0000110111 11011 00110101 0000110111 110101 000000 "
         "1000 0000110111 0111 011 11011 1111 0000"},
        {"G3 with EOLs: a row begins after an EOL, what stands before it skipped", COMPRESSION_CCITTFAX3, 16,
         2, "0001 000000000001 1111 11 1111 " + std::string("1000 000000000001 101010")},
        {"G3 with EOLs: an EOL after a make-up code ends the run and the row, the next row right after it",
         COMPRESSION_CCITTFAX3, 80, 2,
         "000000000001 101010 0000110111 11011 000000000001 " + std::string("11011 101010")},
        {"G3 with EOLs: twelve zeros after a make-up code, the data ending, end the row",
         COMPRESSION_CCITTFAX3, 64, 1, "000000000001 11011 000000000000"},
        {"G3 with EOLs: the rows of runs of 0 above", COMPRESSION_CCITTFAX3, 80, 2,
         "000000000001 00110101 010 00110101 0000110111 11011 00110101 0000110111 110101 "
         "000000000001 1000 0000110111 0111 011 11011 1111"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes coded = codedBits(c.bits);
        const LibtiffFaxStrip::Reading theirs =
            LibtiffFaxStrip::read({c.compression, 0, FILLORDER_MSB2LSB, static_cast<std::uint32_t>(c.width),
                                   static_cast<std::uint32_t>(c.rows), coded});
        // libtiff's pixels serve as the expected result, which holds only if it accepted the strip
        // without complaint, so the test stops here otherwise.
        ASSERT_EQ(theirs.complaints, 0) << "libtiff reads the strip without a word";
        const int variant = feG3G4VariantForTiff(c.compression, 0, FILLORDER_MSB2LSB);
        const DecodedChunk ours = decodeChunk(variant, coded, c.width, c.rows);
        EXPECT_EQ(ours.failurePoint, -1);
        EXPECT_EQ(ours.pixels, theirs.pixels);
    }
}

// The counterpart to the 30 pairs accepted above at the same width: 40 pairs take no pixels, yet
// they are more changes than a row may hold. The first row must therefore fail instead of storing
// changes without limit.
TEST(FeG3G4PlaneCodec, ARowOfMoreRunsOfZeroThanARowMayHoldFails) {
    // libtiff refuses such a row too.
    const std::string zeroPair = "001 00110101 0000110111 ";
    const Bytes coded = codedBits(repeated(zeroPair, 40) + "1 " + "001 1011 011 1");
    const LibtiffFaxStrip::Reading theirs =
        LibtiffFaxStrip::read({COMPRESSION_CCITTFAX4, 0, FILLORDER_MSB2LSB, 16, 2, coded});
    EXPECT_GT(theirs.complaints, 0);
    const DecodedChunk ours = decodeChunk(4, coded, 16, 2);
    EXPECT_EQ(ours.failurePoint, 0);
}
