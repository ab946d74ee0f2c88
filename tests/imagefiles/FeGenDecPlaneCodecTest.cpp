/*
 * Drives a FeGenDecPlaneCodec over a fake row codec, with small hand-countable rows, and checks
 * the whole sequence of statuses it returns. Two drivers stand in for its callers: one feeds coded
 * bytes and collects rows, the other feeds rows and collects coded bytes. Both set the codec up,
 * begin a chunk, then call process until it reports the chunk done, moving the row buffer on only
 * after a "rows done" status. Each run comes back as one result, so the tests compare statuses,
 * bytes, failure point and number of finish calls. The remaining tests cover setup, normalising,
 * buffer sizes and cloning.
 */
#include "imagefiles/FeGenDecPlaneCodec.h"

#include <cstdint>
#include <memory>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/CsInit.h"
#include "imaging/CsSystem.h"
#include "tests/imagefiles/FakeRowCodec.h"

namespace {

// Held at namespace scope so that it exists before a test body asks for a colour space.
const CsInit colourSystem;

// Rows of the fake codec are this many bytes, all of them coded.
constexpr std::int32_t kWidth = 4;
// More calls than any chunk here needs: a driver that loops is stopped and the test fails.
constexpr int kCallLimit = 40;

// What one driven chunk left behind. The decoder run fills rows and leaves output empty; the
// encoder run uses rows as its source and gathers the coded bytes in output. A failurePoint of -1
// means that no row failed.
struct DriveResult {
    std::vector<int> statuses;
    std::vector<BYTE> rows;
    std::vector<BYTE> output;
    std::int32_t failurePoint = -1;
    int finishCalls = 0;
};

std::unique_ptr<FeGenDecPlaneCodec> fakeCodec(FakeRowCodecSettings settings, int* finishCalls) {
    auto codec = std::make_unique<FeGenDecPlaneCodec>(std::make_unique<FakeRowCodec>(settings, finishCalls));
    // A default normaliser is passed on purpose. With a null pointer setup would derive one from
    // the space and pixel type, whereas this one leaves the sample bytes as they are, so rows and
    // coded bytes can be compared directly.
    const SampleNormaliser asStored;
    codec->setup(csGraySpace(), FePixelType(2), &asStored);
    return codec;
}

// Drives a decoder as tiles and the reader do: the whole chunk's data in one buffer, given again after
// every 2, the next rows after every 3.
DriveResult decode(std::int32_t rows, std::int32_t rowsPerCall, std::vector<BYTE> input) {
    DriveResult run;
    FakeRowCodecSettings settings;
    auto codec = fakeCodec(settings, &run.finishCalls);
    // Prefilled with a value that is neither white (0) nor found in the counting input, so a row
    // that nobody wrote fails the comparison.
    run.rows.assign(static_cast<std::size_t>(rows * kWidth), 0xAA);
    FePlaneRowBuf caller(run.rows.data(), 0, FALSE, kWidth, rows);
    codec->begin(FeCell(rows, kWidth), rowsPerCall, static_cast<std::int32_t>(input.size()));
    for (int call = 0; call < kCallLimit; ++call) {
        const int status = codec->process(caller, input.data());
        run.statuses.push_back(status);
        if (status == fePlaneCodecChunkDone) {
            break;
        }
        if (status == fePlaneCodecRowsDone) {
            // The codec leaves the caller's row position alone, so the driver must step over the
            // rows just served or the next call would overwrite them.
            for (std::int32_t i = 0; i < rowsPerCall; ++i) {
                caller.nextRow();
            }
        }
    }
    run.failurePoint = codec->failurePoint();
    return run;
}

// Drives an encoder as the writer does, keeping bytesUsed bytes after every 2 and 4.
DriveResult encode(FakeRowCodecSettings settings, std::int32_t rows, std::int32_t rowsPerCall,
                   std::int32_t bufferBytes) {
    DriveResult run;
    // The driver fixes these two settings whatever the caller passed: four coded bytes for each
    // four-byte row make the output a plain copy of the rows, followed by any finish bytes.
    settings.decoder = false;
    settings.codedBytes = kWidth;
    auto codec = fakeCodec(settings, &run.finishCalls);
    run.rows.resize(static_cast<std::size_t>(rows * kWidth));
    std::iota(run.rows.begin(), run.rows.end(), BYTE{1});
    FePlaneRowBuf caller(run.rows.data(), 0, FALSE, kWidth, rows);
    std::vector<BYTE> buffer(static_cast<std::size_t>(bufferBytes));
    codec->begin(FeCell(rows, kWidth), rowsPerCall, bufferBytes);
    for (int call = 0; call < kCallLimit; ++call) {
        const int status = codec->process(caller, buffer.data());
        run.statuses.push_back(status);
        // After a 3 the coded bytes stay in the buffer and the next call adds to them. Taking them
        // here as well would put the same bytes into output twice.
        if (status != fePlaneCodecRowsDone) {
            run.output.insert(run.output.end(), buffer.begin(), buffer.begin() + codec->bytesUsed());
        }
        if (status == fePlaneCodecChunkDone) {
            break;
        }
        if (status == fePlaneCodecRowsDone) {
            for (std::int32_t i = 0; i < rowsPerCall; ++i) {
                caller.nextRow();
            }
        }
    }
    run.failurePoint = codec->failurePoint();
    return run;
}

std::vector<BYTE> countingBytes(std::size_t count) {
    std::vector<BYTE> bytes(count);
    std::iota(bytes.begin(), bytes.end(), BYTE{1});
    return bytes;
}

}  // namespace

TEST(FeGenDecPlaneCodec, DecoderEndsEveryChunkAndFillsRowsItCouldNotDecode) {
    struct Case {
        const char* what;
        std::int32_t rows;
        std::int32_t rowsPerCall;
        std::size_t inputBytes;
        std::vector<int> statuses;
        std::int32_t failurePoint;
    };
    // Each row eats 4 bytes. With 12 bytes for 3 rows the input runs out exactly at the end, so a
    // 2 comes before the 4; with 13 one byte is left and the 4 comes at once. With 6 bytes row 0
    // takes 4 and row 1 finds only 2, so the failure point is 1. After a failure the statuses keep
    // their rhythm, as in 3, 3, 4 for an empty buffer, because the remaining rows are still filled
    // call by call.
    const Case cases[] = {
        {"input used up with the last row: 2, then 4", 3, 3, 12, {2, 4}, -1},
        {"input to spare", 3, 3, 13, {4}, -1},
        {"a row a call", 3, 1, 13, {3, 3, 4}, -1},
        {"input ends after two rows", 5, 5, 8, {4}, 2},
        {"input ends inside a row", 3, 3, 6, {4}, 1},
        {"input ends between calls", 4, 2, 8, {3, 4}, 2},
        {"empty buffer", 3, 3, 0, {4}, 0},
        {"empty buffer, a row a call", 3, 1, 0, {3, 3, 4}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<BYTE> input = countingBytes(c.inputBytes);
        const DriveResult run = decode(c.rows, c.rowsPerCall, input);
        EXPECT_EQ(run.statuses, c.statuses);
        EXPECT_EQ(run.failurePoint, c.failurePoint);
        // The row codec is finished only when all rows were decoded; a chunk that failed ends
        // without it.
        EXPECT_EQ(run.finishCalls, c.failurePoint < 0 ? 1 : 0);
        const std::int32_t decodedRows = c.failurePoint < 0 ? c.rows : c.failurePoint;
        for (std::int32_t row = 0; row < c.rows; ++row) {
            for (std::int32_t i = 0; i < kWidth; ++i) {
                const auto at = static_cast<std::size_t>(row * kWidth + i);
                if (row < decodedRows) {
                    EXPECT_EQ(run.rows[at], input[at]) << "row " << row;
                } else if (row > c.failurePoint) {
                    EXPECT_EQ(run.rows[at], 0) << "row " << row << " should be white";
                }
            }
        }
    }
}

TEST(FeGenDecPlaneCodec, EncoderNeverLosesARowAndFinishesOnce) {
    struct Case {
        const char* what;
        std::int32_t bound;
        std::int32_t finishBytes;
        std::int32_t rowsPerCall;
        std::int32_t bufferBytes;
        std::vector<int> statuses;
    };
    // Rows take 4 bytes, and 4 rows make 16. A buffer of 8 fills twice, and the 2 finish bytes
    // need a third: 2, 2, 4. With bound 1 and 10 bytes, 2 bytes remain after two rows, the third
    // row is tried and refused, and it must reappear in the next buffer. With 20 bytes, rows and
    // finish use 18; the 2 left are below the bound of 4, so a 2 is returned and the closing 4
    // adds no bytes.
    const Case cases[] = {
        {"buffer fills in the middle of a call", 4, 2, 4, 8, {2, 2, 4}},
        {"bound too small: the refused row goes into the next buffer", 1, 0, 4, 10, {2, 4}},
        {"no bound known: every refusal retried", 0, 0, 4, 6, {2, 2, 2, 4}},
        {"rows given two at a time", 4, 0, 2, 100, {3, 4}},
        {"finish leaves the buffer full: 2, then 4 without finishing again", 4, 2, 4, 20, {2, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeRowCodecSettings settings;
        settings.bound = c.bound;
        settings.finishBytes = c.finishBytes;
        const DriveResult run = encode(settings, 4, c.rowsPerCall, c.bufferBytes);
        EXPECT_EQ(run.statuses, c.statuses);
        EXPECT_EQ(run.failurePoint, -1);
        EXPECT_EQ(run.finishCalls, 1);
        // The expected stream is each row once, in order, then the finish bytes, wherever the
        // buffer breaks fell. A lost, repeated or doubly finished row shows up here.
        std::vector<BYTE> expected = run.rows;
        expected.insert(expected.end(), static_cast<std::size_t>(c.finishBytes), 0xEE);
        EXPECT_EQ(run.output, expected);
    }
}

TEST(FeGenDecPlaneCodec, EncoderRowThatFitsNoBufferEndsTheChunkAsFailed) {
    FakeRowCodecSettings settings;
    settings.bound = kWidth;
    // The buffer is one byte smaller than a coded row even when empty, so asking for another
    // buffer would never help. The chunk must end with row 0 as the failure point instead of
    // returning 2 for ever.
    const DriveResult run = encode(settings, 4, 4, kWidth - 1);
    EXPECT_EQ(run.statuses, std::vector<int>{fePlaneCodecChunkDone});
    EXPECT_EQ(run.failurePoint, 0);
    EXPECT_TRUE(run.output.empty());
}

TEST(FeGenDecPlaneCodec, CallerRowsShorterThanTheCodecsRowAreNotWritten) {
    int finishCalls = 0;
    FakeRowCodecSettings settings;
    auto codec = fakeCodec(settings, &finishCalls);
    // Three caller rows of 2 bytes against codec rows of 4. The 12 input bytes would be enough for
    // every row, so the failure comes from the row length alone. The vector is exactly 6 bytes
    // long, and white filling must keep to the caller's length.
    std::vector<BYTE> rows(6, 0xAA);
    FePlaneRowBuf caller(rows.data(), 0, FALSE, 2, 3);
    std::vector<BYTE> input = countingBytes(12);
    codec->begin(FeCell(3, kWidth), 3, 12);
    EXPECT_EQ(codec->process(caller, input.data()), fePlaneCodecChunkDone);
    EXPECT_EQ(codec->failurePoint(), 0);
    EXPECT_EQ(rows, std::vector<BYTE>(6, 0));
}

TEST(FeGenDecPlaneCodec, DecodedRowsAreNormalisedEncodedRowsAreNot) {
    SampleNormaliser invert;
    invert.setup(8, true, 1, CsKind::gray);
    for (const bool decoder : {true, false}) {
        SCOPED_TRACE(decoder ? "decoder" : "encoder");
        FakeRowCodecSettings settings;
        settings.decoder = decoder;
        FeGenDecPlaneCodec codec(std::make_unique<FakeRowCodec>(settings));
        ASSERT_TRUE(codec.setup(csGraySpace(), FePixelType(2), &invert));
        std::vector<BYTE> row = {1, 2, 3, 4};
        std::vector<BYTE> data = {10, 20, 30, 40};
        FePlaneRowBuf caller(row.data(), 0, FALSE, kWidth, 1);
        codec.begin(FeCell(1, kWidth), 1, 4);
        codec.process(caller, data.data());
        // Inverting 8-bit gray gives 255 minus the sample, so 10 becomes 245 and 40 becomes 215.
        // The encoder is given the same normaliser, yet its coded bytes must equal the untouched
        // row.
        if (decoder) {
            EXPECT_EQ(row, (std::vector<BYTE>{245, 235, 225, 215}));
        } else {
            EXPECT_EQ(row, (std::vector<BYTE>{1, 2, 3, 4}));
            EXPECT_EQ(data, row);
        }
    }
}

TEST(FeGenDecPlaneCodec, SetupDerivesTheNormaliserFromSpaceAndPixelType) {
    struct Case {
        const char* what;
        const CsSpace& space;
        std::int32_t pixelType;
        SampleNormaliser::Operation operation;
        std::int32_t inputBits;
    };
    const Case cases[] = {
        {"bi-tonal: white is 0 already", csBitonalSpace(), 1, SampleNormaliser::Operation::none, 1},
        {"gray bytes", csGraySpace(), 2, SampleNormaliser::Operation::none, 8},
        {"RGB: three bytes widened", csRgbSpace(), 3, SampleNormaliser::Operation::expandRgbTo32, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FeGenDecPlaneCodec codec(std::make_unique<FakeRowCodec>(FakeRowCodecSettings{}));
        EXPECT_EQ(codec.normaliser(), nullptr);
        ASSERT_TRUE(codec.setup(c.space, FePixelType(c.pixelType), nullptr));
        ASSERT_NE(codec.normaliser(), nullptr);
        EXPECT_EQ(codec.normaliser()->operation(), c.operation);
        EXPECT_EQ(codec.normaliser()->inputBits(), c.inputBits);
    }
    // Pixel type 0 has no layout to derive from, so setup reports failure.
    FeGenDecPlaneCodec codec(std::make_unique<FakeRowCodec>(FakeRowCodecSettings{}));
    EXPECT_FALSE(codec.setup(csGraySpace(), FePixelType(0), nullptr));
}

TEST(FeGenDecPlaneCodec, BufferSizeUsesTheRowCodecsBoundOrTheRowBytes) {
    FakeRowCodecSettings settings;
    settings.decoder = false;
    // The bound counts bytes per row: 125 x 8 rows gives 1000. A bound of 0 means unknown, and the
    // size falls back to the 100 row bytes: 100 x 8 = 800.
    settings.bound = 125;
    EXPECT_EQ(FeGenDecPlaneCodec(std::make_unique<FakeRowCodec>(settings)).bufferSizeFor(100, 8), 1000);
    settings.bound = 0;
    EXPECT_EQ(FeGenDecPlaneCodec(std::make_unique<FakeRowCodec>(settings)).bufferSizeFor(100, 8), 800);
}

TEST(FeGenDecPlaneCodec, CloneIsAFreshCodecOverAFreshRowCodec) {
    FakeRowCodecSettings settings;
    settings.name = "FAKE ENCODER";
    settings.decoder = false;
    const int aliveBefore = FakeRowCodec::alive;
    {
        FeGenDecPlaneCodec codec(std::make_unique<FakeRowCodec>(settings));
        const SampleNormaliser asStored;
        codec.setup(csGraySpace(), FePixelType(2), &asStored);
        // Raised so that a clone which copied the count would show 1 instead of 0.
        ++*codec.useCount();
        const std::unique_ptr<FePlaneCodec> copy = codec.clone();
        EXPECT_EQ(FakeRowCodec::alive, aliveBefore + 2);
        EXPECT_STREQ(copy->name(), "FAKE ENCODER");
        EXPECT_TRUE(copy->isEncoder());
        EXPECT_FALSE(copy->isDecoder());
        // The clone does not inherit the setup and needs its own call before use.
        EXPECT_EQ(copy->normaliser(), nullptr);
        EXPECT_EQ(*copy->useCount(), 0);
    }
    EXPECT_EQ(FakeRowCodec::alive, aliveBefore);
}
