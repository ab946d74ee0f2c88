/*
 * Checks the Group 3 row encoder and decoder against codes written out by hand, against each other
 * on random rows, and on damaged or exhausted input; a last test checks the code tables
 * themselves. Bit strings pass through Pack and pixel runs through RowOfRuns to become bytes, and
 * Encode joins the coded rows as a file would hold them. Each row begins on a byte boundary, which
 * the expected bytes and the recovery after a bad row both depend on. A set bit is ink, and each
 * row starts with a paper run, which may have length 0.
 */
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "forms/Group3Decoder.h"
#include "forms/Group3Encoder.h"
#include "forms/Group3Tables.h"

namespace {

using Bytes = std::vector<BYTE>;

// Packs a string of '0' and '1' into bytes, most significant bit first, padding the last byte with 0.
// Spaces only separate codes for the reader.
Bytes Pack(std::string bits) {
    std::erase(bits, ' ');
    // Rounds up to whole bytes: 18 bits give 3 bytes, and an empty string gives none.
    Bytes out((bits.size() + 7) / 8, 0);
    for (std::size_t i = 0; i < bits.size(); ++i) {
        if (bits[i] == '1') {
            out[i / 8] |= static_cast<BYTE>(0x80u >> (i % 8));
        }
    }
    return out;
}

Bytes ToBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

std::string FromBytes(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// A row of `width` pixels made of runs of the given lengths, starting with paper.
Bytes RowOfRuns(int width, const std::vector<int>& runs) {
    std::string bits;
    char pixel = '0';
    // The colour changes after each run, even one of length 0, so {0, 100} is a row that begins
    // with ink.
    for (int run : runs) {
        bits.append(static_cast<std::size_t>(run), pixel);
        pixel = pixel == '0' ? '1' : '0';
    }
    // Cuts runs that pass the width. A row that is too short is filled with the colour that would
    // come next, so {} gives all paper.
    bits.resize(static_cast<std::size_t>(width), pixel);
    return Pack(bits);
}

// The text is taken without a call to Finish, so each row must have reached the stream in full
// when EncodeRow returns.
Bytes Encode(int width, const std::vector<Bytes>& rows) {
    std::ostringstream out;
    Group3Encoder encoder(out, width);
    for (const Bytes& row : rows) {
        EXPECT_EQ(encoder.EncodeRow(row.data()), RowCoderOk);
    }
    return ToBytes(out.str());
}

}  // namespace

// Codes written out from the recommendation's tables, independently of the coder's own tables.
TEST(Group3Coder, EncodesRowsAsTheRecommendationCodesThem) {
    struct Case {
        const char* what;
        int width;
        std::vector<int> runs;
        std::string bits;
    };
    // A run is a series of make-up codes followed by one terminating code below 64, even when that
    // is 0. So 2000 is 1984 + 16, and 5000 is 2560 + 2432 + 8. The ink row starts with the code
    // for paper 0.
    const Case cases[] = {
        {"all paper, 2000", 2000, {2000}, "000000010010 101010"},
        {"all ink, 100", 100, {0, 100}, "00110101 0000001111 000011010100"},
        {"paper 3, ink 2, paper 3", 8, {3, 2, 3}, "1000 11 1000"},
        {"last run 128 ends with terminating 0", 128, {128}, "10010 00110101"},
        {"run of 2600 uses 2560 directly", 2600, {2600}, "000000011111 00101001"},
        {"run of 5000 repeats 2560", 5000, {5000}, "000000011111 000000011101 10011"},
        {"run of 2624 is 2560, make-up 64, terminating 0", 2624, {2624}, "000000011111 11011 00110101"},
        {"width 0 codes nothing", 0, {}, ""},
    };
    for (const Case& c : cases) {
        Bytes row = RowOfRuns(c.width, c.runs);
        // Gives a row of width 0 a byte to point at; for the other widths the added byte lies past
        // the row and must not be coded.
        row.resize(row.size() + 1);
        EXPECT_EQ(Encode(c.width, {row}), Pack(c.bits)) << c.what;
    }
}

TEST(Group3Coder, RandomRowsSurviveARoundTrip) {
    // The fixed seed makes each run of the test use the same rows.
    std::mt19937 random(7);
    // The widths lie around a byte (7, 8, 9), around the first make-up code (63, 64, 65) and
    // beyond the largest make-up run of 2560.
    for (int width : {1, 7, 8, 9, 63, 64, 65, 1728, 2000, 2561, 2624, 5000, 7000}) {
        std::vector<Bytes> rows;
        for (int r = 0; r < 12; ++r) {
            std::vector<int> runs;
            // The first six rows have runs of at most 12 pixels, the other six runs of up to 3000,
            // which need make-up codes.
            std::uniform_int_distribution<int> length(0, r < 6 ? 12 : 3000);
            for (int x = 0; x < width;) {
                runs.push_back(length(random));
                x += runs.back();
            }
            rows.push_back(RowOfRuns(width, runs));
        }
        std::istringstream in(FromBytes(Encode(width, rows)));
        // One decoder reads all twelve rows, so a row that leaves it at the wrong position spoils
        // the next.
        Group3Decoder decoder(in, width);
        for (const Bytes& row : rows) {
            // The filler has bits of both values, so a byte the decoder leaves unwritten shows up.
            Bytes decoded(row.size(), 0xAA);
            EXPECT_EQ(decoder.DecodeRow(decoded.data()), RowCoderOk) << "width " << width;
            EXPECT_EQ(decoded, row) << "width " << width;
        }
    }
}

TEST(Group3Coder, BitsPastTheWidthAreIgnoredAndDecodedAsPaper) {
    // The upper five bits are the row; the lower three are set to show that they do not reach the
    // code.
    Bytes row = {0b10100111};
    Bytes coded = Encode(5, {row});
    EXPECT_EQ(coded, Encode(5, {Bytes{0b10100000}}));
    std::istringstream in(FromBytes(coded));
    Group3Decoder decoder(in, 5);
    // Starts with all bits set, so the decoder has to clear the three bits past the width itself.
    Bytes decoded = {0xFF};
    EXPECT_EQ(decoder.DecodeRow(decoded.data()), RowCoderOk);
    EXPECT_EQ(decoded, Bytes{0b10100000});
}

TEST(Group3Coder, RunPastTheRowIsCutAndTheNextRowStartsOnTheNextByte) {
    // Width 4: white 7 fills the first row, the rest of its byte is skipped; the second row is white 3,
    // then black 2 of which one pixel fits.
    std::istringstream in(FromBytes(Pack("1111 0000 1000 11 00")));
    Group3Decoder decoder(in, 4);
    Bytes row(1, 0xFF);
    EXPECT_EQ(decoder.DecodeRow(row.data()), RowCoderOk);
    EXPECT_EQ(row, Bytes{0x00});
    EXPECT_EQ(decoder.DecodeRow(row.data()), RowCoderOk);
    EXPECT_EQ(row, Bytes{0b00010000});
}

TEST(Group3Coder, MakeUpAtTheRowEndMustBeFollowedByTerminatingZero) {
    // Width 64: white make-up 64, then white 3 instead of white 0. The row is refused and left alone;
    // the next row, make-up 64 and terminating 0, decodes from the next byte boundary.
    std::istringstream in(FromBytes(Pack("11011 1000 0000000 11011 00110101")));
    Group3Decoder decoder(in, 64);
    Bytes row(8, 0x5A);
    EXPECT_EQ(decoder.DecodeRow(row.data()), RowCoderBadCode);
    EXPECT_EQ(row, Bytes(8, 0x5A));
    // This error concerns one row and does not stay in the status, unlike an unknown code, which
    // stops the decoder until Reset.
    EXPECT_EQ(decoder.GetStatus(), RowCoderOk);
    EXPECT_EQ(decoder.DecodeRow(row.data()), RowCoderOk);
    EXPECT_EQ(row, Bytes(8, 0x00));
}

TEST(Group3Coder, BadCodeStaysUntilReset) {
    const Bytes paper(1, 0);
    // Eleven zeros and a one start no run code. The good row behind them begins on a byte
    // boundary, yet the second call must still fail, because the error stays.
    std::string coded = FromBytes(Pack("000000000001")) + FromBytes(Encode(8, {paper}));
    std::istringstream in(coded);
    Group3Decoder decoder(in, 8);
    Bytes row(1, 0x77);
    EXPECT_EQ(decoder.DecodeRow(row.data()), RowCoderBadCode);
    EXPECT_EQ(decoder.DecodeRow(row.data()), RowCoderBadCode);
    EXPECT_EQ(decoder.Reset(), RowCoderOk);
}

TEST(Group3Coder, ZeroFillWhereACodeIsExpectedIsABadCode) {
    std::istringstream in(std::string(4, '\0'));
    Group3Decoder decoder(in, 16);
    Bytes row(2, 0);
    EXPECT_EQ(decoder.DecodeRow(row.data()), RowCoderBadCode);
}

TEST(Group3Coder, ReadingPastTheEndReportsTheEnd) {
    // Sixteen paper pixels take one code of six bits, hence a single byte; the second call finds
    // nothing left.
    std::istringstream in(FromBytes(Encode(16, {Bytes(2, 0)})));
    Group3Decoder decoder(in, 16);
    Bytes row(2, 0);
    EXPECT_EQ(decoder.DecodeRow(row.data()), RowCoderOk);
    EXPECT_EQ(decoder.DecodeRow(row.data()), RowCoderEnd);
    EXPECT_EQ(decoder.GetStatus(), RowCoderEnd);
}

TEST(Group3Coder, FailedOutputStreamReportsFailure) {
    // A stream without a buffer has its bad bit set from the start, so each write to it fails.
    std::ostream broken(nullptr);
    Group3Encoder encoder(broken, 16);
    Bytes row(2, 0xF0);
    EXPECT_EQ(encoder.EncodeRow(row.data()), RowCoderFailed);
    EXPECT_EQ(encoder.Finish(), RowCoderFailed);
}

TEST(Group3Coder, NegativeWidthCodesNothing) {
    std::ostringstream out;
    Group3Encoder encoder(out, -5);
    // The same byte serves as input and later as decoder output; its value at the end shows that a
    // row without pixels leaves the buffer alone.
    BYTE row = 0xFF;
    EXPECT_EQ(encoder.EncodeRow(&row), RowCoderOk);
    EXPECT_TRUE(out.str().empty());
    std::istringstream in("x");
    Group3Decoder decoder(in, -5);
    EXPECT_EQ(decoder.DecodeRow(&row), RowCoderOk);
    EXPECT_EQ(row, 0xFF);
}

TEST(Group3Tables, CodesArePrefixFreeAndLeaveOnlyTheEndOfLinePrefix) {
    for (int colour : {kGroup3White, kGroup3Black}) {
        const Group3CodeTable& codes = Group3Codes(colour);
        double kraft = 0;
        for (std::size_t i = 0; i < codes.size(); ++i) {
            // Entries 0 to 63 are the terminating runs; after them come the make-up runs in steps
            // of 64, so entry 64 is run 64 and entry 65 is run 128.
            EXPECT_EQ(codes[i].run, i < 64 ? static_cast<int>(i) : static_cast<int>(i - 63) * 64);
            kraft += 1.0 / (1 << codes[i].length);
            for (std::size_t j = 0; j < codes.size(); ++j) {
                // A longer code cannot be the prefix of a shorter one. Codes of equal length are
                // still compared, which finds duplicates.
                if (i == j || codes[j].length < codes[i].length) {
                    continue;
                }
                // Codes lie at the upper end of 16 bits. For length 4 the shift gives 0x0FFFF000,
                // of which the low 16 bits, 0xF000, mask the first four bits of the other code.
                const std::uint16_t prefix = static_cast<std::uint16_t>(0xFFFF0000u >> codes[i].length);
                EXPECT_NE(codes[j].code & prefix, codes[i].code)
                    << "colour " << colour << " " << i << "/" << j;
            }
        }
        // Every bit pattern starts a code except those beginning with eight zeros, which T.4 keeps for
        // the end-of-line code and fill; all terms are powers of two, so the sum is exact.
        EXPECT_EQ(kraft, 1.0 - 1.0 / 256);
    }
}
