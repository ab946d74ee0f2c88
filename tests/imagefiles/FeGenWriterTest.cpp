// The generic writer against a fake writer module: the layout it agrees (strips, samples, colour map,
// row order), the strips it encodes and the rows it writes, and every way a write can fail.
#include "imagefiles/FeGenWriter.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imagefiles/FeAttributes.h"
#include "imagefiles/FeFileDesc.h"
#include "imagefiles/FeFileModules.h"
#include "imaging/CsPaletteImp.h"
#include "imaging/FeInit.h"
#include "imaging/FeLibrary.h"
#include "tests/imagefiles/FakeFileInterface.h"
#include "tests/imaging/ImageFixtures.h"

// The library is brought up by each test: no source file of this program may hold a start-up counter.

namespace {

using fetest::Pixels;

// A code that was never set reads back as 0xDEAD, a value no test here expects, so a missing set
// call fails the comparison. A code set with a type other than a 32-bit unsigned integer makes
// std::get throw.
std::uint32_t integerSet(const FakeFile& file, std::int32_t code) {
    const auto found = file.setValues.find(code);
    return found != file.setValues.end() ? std::get<std::uint32_t>(found->second) : 0xDEADu;
}

// A fake writer module registered alone, and a write descriptor over it.
class GenWriter : public ::testing::Test {
  protected:
    void SetUp() override {
        // Clearing comes first so that FAKEW is the one module in the registry. The module is
        // given the address of file_, which lets a test change the fake's answers after this point
        // and before it writes.
        clearFileModules();
        registerFakeModule({.format = "FAKEW", .writer = true, .file = &file_});
    }
    void TearDown() override {
        // GoogleTest runs TearDown after a fatal assertion too, so a callback can't stay installed
        // from a test that ended early. Members are destroyed later than this, so library_ is
        // still up.
        if (FeContext* context = feCurrentContext()) {
            context->progressCallback = nullptr;
        }
    }

    FeFileDesc Descriptor() { return FeFileDesc(newFeFileDesc(nullptr, "FAKEW", 1)); }

    // Writes the pixels through a fresh descriptor; the fake takes rows of rowBytes.
    int Write(const Pixels& pixels, std::int32_t rowBytes, const CsSpace* space = nullptr) {
        // The fake must know the row length before the write begins. Without a space the pixel
        // type picks one; the colour map tests pass a palette instead. The result is that of
        // writeTo: 1 for a file written whole, 0 for a failure.
        file_.writtenRowBytes = rowBytes;
        const FeImg image(std::make_unique<fetest::PixelsFilter>(
                              pixels, space != nullptr ? *space : fetest::SpaceOf(pixels.type)),
                          FePoint(-1, -1));
        return image.writeTo(Descriptor());
    }

    // The rows of every strip, decoded by our row decoder of the compression name.
    std::vector<std::vector<BYTE>> DecodedStrips(const char* compression, std::int32_t width,
                                                 std::int32_t bits, std::int32_t height,
                                                 std::int32_t rowsPerStrip) {
        std::vector<std::vector<BYTE>> rows;
        for (auto& [strip, bytes] : file_.rawWritten) {
            // A new decoder for each strip carries nothing over from the one before, so a strip
            // that leaned on its predecessor's codes would not decode here.
            auto decoder = RowDecoderNamed(compression);
            const std::int32_t rowLength = decoder->init(width, bits);
            decoder->setBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
            // The last strip holds what is left: of 400 rows in strips of 151, strip 2 has 400 -
            // 302 = 98. Asking the decoder for a full 151 would run past its data.
            const std::int32_t count = std::min(rowsPerStrip, height - strip * rowsPerStrip);
            for (std::int32_t r = 0; r < count; ++r) {
                std::vector<BYTE> row(static_cast<std::size_t>(rowLength));
                EXPECT_TRUE(decoder->processRow(row.data())) << "strip " << strip << " row " << r;
                rows.push_back(row);
            }
        }
        return rows;
    }

    // Declared before file_, so the library is up before the fake is made and goes down after it
    // is destroyed.
    const FeInit library_;
    FakeFile file_;
};

// The row as the module should receive it. A bytesPerPixel of 0 stands for one-bit pixels, 3 for
// RGB without its fourth byte, and any other value leaves the pixels as PackRow laid them out.
std::vector<BYTE> PackedRow(const Pixels& pixels, std::int32_t y, std::int32_t bytesPerPixel) {
    std::vector<BYTE> row(static_cast<std::size_t>(fetest::RowBytesOf(pixels)));
    fetest::PackRow(pixels, y, row.data());
    if (bytesPerPixel == 3) {
        // PackRow leaves four bytes to an RGB pixel, and the fourth is squeezed out in place.
        // Going upwards is what makes this work: pixel x lands at 3x, never above its source at
        // 4x, so no pixel is overwritten before it is read. Source and target overlap for the
        // first pixels, hence memmove.
        for (std::int32_t x = 0; x < pixels.width; ++x) {
            std::memmove(&row[3 * std::size_t(x)], &row[4 * std::size_t(x)], 3);
        }
    }
    // Padding at the end of the row is cut off: 13 one-bit pixels keep (13 + 7) / 8 = 2 bytes, and
    // 13 RGB pixels keep 39.
    const std::size_t meaningful =
        bytesPerPixel == 0 ? (pixels.width + 7) / 8 : std::size_t(pixels.width) * bytesPerPixel;
    row.resize(meaningful);
    return row;
}

// Every row alike: alternate pixels for one bit (the costliest rows for run-length codes), bytes of a
// generator that no string table compresses for more.
Pixels WorstCase(std::int32_t width, std::int32_t height, FePixelType type) {
    Pixels pixels{width, height, type, {}};
    std::uint32_t seed = 7;
    for (std::int32_t i = 0; i < width * height; ++i) {
        seed = seed * 1664525 + 1013904223;
        // The column i % width is taken before the parity, so a one-bit row starts with 0 even
        // when the width is odd. The other types take bits 8 to 31 of the seed, which wraps at 32
        // bits and yields the same pixels on every run.
        pixels.values.push_back(type.code() == 1 ? std::uint32_t(i % width % 2) : (seed >> 8) & 0xFFFFFF);
    }
    if (type.code() == 2) {
        for (auto& v : pixels.values) {
            v &= 0xFF;
        }
    }
    return pixels;
}

}  // namespace

// One image and the strips expected of it. The compression name serves twice, as the attribute the
// module answers and as the name of the decoder that reads the strips back.
struct StripCase {
    std::int32_t width;
    std::int32_t height;
    std::int32_t type;
    bool severalStrips;
    const char* compression;
    std::int32_t rowsPerStrip;
    std::int32_t strips;
    bool worstCase;
};

class GenWriterStrips : public GenWriter, public ::testing::WithParamInterface<StripCase> {};

TEST_P(GenWriterStrips, CutsStripsOfBatchBytesAndEncodesEachWhole) {
    const StripCase c = GetParam();
    // The presence of the attribute is what allows several strips. Its value 1 is not taken as the
    // height, since 151 rows are expected with it. Without it the whole image becomes one strip,
    // as in the case that expects 100.
    if (c.severalStrips) {
        file_.attributes[ATTR_TILE_LENGTH] = 1u;
    }
    file_.attributes[ATTR_COMPRESSION] = static_cast<const void*>(c.compression);
    const FePixelType type(c.type);
    const Pixels pixels =
        c.worstCase ? WorstCase(c.width, c.height, type) : fetest::TestPixels(c.width, c.height, type);
    // A row length of 0 will do because coded data goes out as raw strips; the check on
    // rowsWritten below holds the writer to that.
    ASSERT_EQ(Write(pixels, 0), 1);
    EXPECT_EQ(integerSet(file_, ATTR_TILE_LENGTH), static_cast<std::uint32_t>(c.rowsPerStrip));
    EXPECT_EQ(integerSet(file_, ATTR_IMAGE_WIDTH), static_cast<std::uint32_t>(c.width));
    EXPECT_EQ(integerSet(file_, ATTR_IMAGE_LENGTH), static_cast<std::uint32_t>(c.height));
    EXPECT_EQ(file_.rawWritten.size(), static_cast<std::size_t>(c.strips));
    EXPECT_TRUE(file_.rowsWritten.empty());

    // An RGB pixel goes to a module that does not want four bytes as three.
    const std::int32_t bytesPerPixel = c.type == 1 ? 0 : c.type == 2 ? 1 : 3;
    // Width and bits must be those the strip was coded with, or the decoder would split the codes
    // into rows of the wrong length. RGB counts as 24 bits because the fourth byte was dropped
    // before coding.
    const std::int32_t bits = c.type == 1 ? 1 : c.type == 2 ? 8 : 24;
    const auto rows = DecodedStrips(c.compression, c.width, bits, c.height, c.rowsPerStrip);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(c.height));
    for (std::int32_t y = 0; y < c.height; ++y) {
        std::vector<BYTE> decoded = rows[static_cast<std::size_t>(y)];
        const std::vector<BYTE> expected = PackedRow(pixels, y, bytesPerPixel);
        decoded.resize(expected.size());
        // Spare bits in the last byte carry no pixels and may differ, so they are cleared. A width
        // of 13 would shift 0xFF by 3 and keep 0xF8, the five used bits.
        if (c.type == 1 && c.width % 8 != 0) {
            decoded.back() &= static_cast<BYTE>(0xFF << (8 - c.width % 8));
        }
        ASSERT_EQ(decoded, expected) << "row " << y;
    }
}

// Row lengths are rounded up to four bytes before the division: 101 bytes count as 104, and 32768
// / 104 gives 315, where 101 would give 324. With 4000 bytes a row, 8 rows fit, so 20 rows fall
// into strips of 8, 8 and 4. The agreed height is not cut to a shorter image: 100 rows still set
// 151. Two full strips make 302 rows, and 160 rows leave a second strip of 9.
INSTANTIATE_TEST_SUITE_P(Cases, GenWriterStrips,
                         ::testing::Values(
                             // 1728 one-bit pixels are 216-byte rows: 32768 / 216 = 151 rows a strip.
                             StripCase{1728, 400, 1, true, "CCITT G3 1D BYTE-ALIGN", 151, 3, false},
                             StripCase{1728, 100, 1, true, "CCITT G3 1D BYTE-ALIGN", 151, 1, false},
                             StripCase{1728, 100, 1, false, "CCITT G3 1D BYTE-ALIGN", 100, 1, false},
                             StripCase{101, 50, 2, true, "TIFF LZW", 315, 1, false},
                             // Strips whose code fills the data buffer many times over, mid-row included.
                             StripCase{1728, 302, 1, true, "CCITT G3 1D BYTE-ALIGN", 151, 2, true},
                             StripCase{1728, 160, 1, true, "CCITT G4 2D", 151, 2, true},
                             StripCase{4000, 20, 2, true, "TIFF LZW", 8, 3, true},
                             // Rows longer than a batch: one row a strip and a call, a buffer of at least a
                             // row coded at its worst.
                             StripCase{9000, 3, 3, true, "TIFF LZW", 1, 3, true}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// What the module answers, and the pixel size that must follow from it. As in PackedRow, 0 bytes a
// pixel means one-bit rows.
struct RowCase {
    std::int32_t type;
    bool wantsRgbx;
    bool bottomUp;
    std::int32_t bytesPerPixel;
};

class GenWriterRows : public GenWriter, public ::testing::WithParamInterface<RowCase> {};

TEST_P(GenWriterRows, WritesUncompressedRowsInTheModulesLayoutAndOrder) {
    const RowCase c = GetParam();
    if (c.wantsRgbx) {
        file_.queries[ATTR_WANTS_RGBX] = 1u;
    }
    // With the answer 4 the image's last row is written first. The index given to the module still
    // counts up from 0, so index 0 must carry image row 4 and index 4 image row 0.
    if (c.bottomUp) {
        file_.queries[ATTR_ORIENTATION] = 4u;
    }
    const Pixels pixels = fetest::TestPixels(13, 5, FePixelType(c.type));
    const std::int32_t rowLength = c.bytesPerPixel == 0 ? 2 : 13 * c.bytesPerPixel;
    ASSERT_EQ(Write(pixels, rowLength), 1);
    ASSERT_EQ(file_.rowsWritten.size(), 5u);
    for (std::int32_t i = 0; i < 5; ++i) {
        const auto& [index, row] = file_.rowsWritten[static_cast<std::size_t>(i)];
        EXPECT_EQ(index, i);
        std::vector<BYTE> expected = PackedRow(pixels, c.bottomUp ? 4 - i : i, c.bytesPerPixel);
        if (c.bytesPerPixel == 0) {
            std::vector<BYTE> got = row;
            // Thirteen pixels use five bits of the second byte, and 0xF8 drops the other three.
            // The expected row is compared unmasked, so the fixture's packing has to leave those
            // bits 0.
            got.back() &= 0xF8;
            EXPECT_EQ(got, expected) << "row " << i;
        } else {
            EXPECT_EQ(row, expected) << "row " << i;
        }
    }
    EXPECT_EQ(integerSet(file_, ATTR_PLANAR_CONFIG), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, GenWriterRows,
                         ::testing::Values(RowCase{1, false, false, 0}, RowCase{2, false, true, 1},
                                           RowCase{3, false, false, 3}, RowCase{3, true, true, 4}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

namespace {

// The number of progress calls that are let through before one cancels. Both counters are globals
// because the callback is a plain function without a user pointer, so each test that installs it
// has to reset them.
int cancelAfter = 0;
int progressCalls = 0;

// The count is raised before the comparison: with cancelAfter 0 the first call cancels, with 1 the
// first returns 0 and the second cancels.
int CancelWhenDue(std::int32_t) {
    return ++progressCalls > cancelAfter ? 1 : 0;
}

}  // namespace

// One way to fail at a time. Fields that are not under test hold -1 for the progress calls and the
// accepted writes, and 1 for the close.
struct FailureCase {
    const char* what;
    bool encoded;
    int cancelAfterCalls;  // -1: no progress callback
    int writesAccepted;
    int closedCleanly;
};

class GenWriterFailures : public GenWriter, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(GenWriterFailures, AnIncompleteFileIsNeverReportedWritten) {
    const FailureCase c = GetParam();
    if (c.encoded) {
        file_.attributes[ATTR_COMPRESSION] = static_cast<const void*>("CCITT G3 1D BYTE-ALIGN");
    }
    // Set in the uncoded cases as well, where the data still goes out row by row.
    file_.attributes[ATTR_TILE_LENGTH] = 1u;
    file_.writesAccepted = c.writesAccepted;
    file_.closedCleanly = c.closedCleanly;
    progressCalls = 0;
    cancelAfter = c.cancelAfterCalls;
    if (c.cancelAfterCalls >= 0) {
        feCurrentContext()->progressCallback = CancelWhenDue;
    }
    // 1728 x 400 one-bit pixels: three strips, or 400 rows.
    EXPECT_EQ(Write(fetest::TestPixels(1728, 400, FePixelType(1)), 216), 0) << c.what;
    // The writer has to ask for progress before its first write; asking afterwards would leave a
    // strip or a row in the file here.
    if (c.cancelAfterCalls == 0) {
        EXPECT_TRUE(file_.rawWritten.empty());
        EXPECT_TRUE(file_.rowsWritten.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, GenWriterFailures,
                         ::testing::Values(FailureCase{"cancel at once, strips", true, 0, -1, 1},
                                           FailureCase{"cancel at once, rows", false, 0, -1, 1},
                                           FailureCase{"cancel after a strip", true, 1, -1, 1},
                                           FailureCase{"cancel after a row", false, 1, -1, 1},
                                           FailureCase{"refused stored bytes", true, -1, 1, 1},
                                           FailureCase{"refused row", false, -1, 10, 1},
                                           FailureCase{"refused first row (the header)", false, -1, 0, 1},
                                           FailureCase{"unfinished at close", true, -1, -1, 0}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// A limit of 1000 is far above the seven rows, so the callback never cancels. Seven calls for
// seven rows fix the rate at one call a row.
TEST_F(GenWriter, AProgressCallbackThatGoesOnIsToldTheRowsToCome) {
    file_.writtenRowBytes = 4;
    const FeImg image = fetest::ImageOf(fetest::TestPixels(20, 7, FePixelType(1)));
    progressCalls = 0;
    cancelAfter = 1000;
    feCurrentContext()->progressCallback = CancelWhenDue;
    EXPECT_EQ(image.writeTo(Descriptor()), 1);
    EXPECT_EQ(progressCalls, 7);
    EXPECT_EQ(file_.rowsWritten.size(), 7u);
}

// The module's answers and the map they must lead to. A componentBytes of 0 marks the case where
// the module answers nothing and no map is built.
struct MapCase {
    std::map<std::int32_t, FakeValue> queries;
    std::size_t componentBytes;
    bool separate;
    bool blueFirst;
};

class GenWriterColorMap : public GenWriter, public ::testing::WithParamInterface<MapCase> {};

TEST_P(GenWriterColorMap, BuildsTheColourMapInTheLayoutTheModuleAsksFor) {
    const MapCase c = GetParam();
    file_.queries = c.queries;
    std::vector<CsColor> colours;
    // The three components run differently, so a swapped order or a shifted entry shows up. The
    // last one wraps at 8 bits: entry 100 is 100, 155 and 700 - 512 = 188.
    for (int i = 0; i < 256; ++i) {
        colours.emplace_back(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                             static_cast<std::uint8_t>(i * 7));
    }
    const CsSpace palette = newCsPalette(csRgbSpace(), 256, 0, colours, "test palette");
    std::vector<BYTE> map;
    const void* mapPointer = nullptr;
    // The value handed over is the address of a pointer to the map, so the pointer is read out
    // first. The map is copied during the call, because the test can't count on it still being
    // there once the write has returned.
    file_.onSet = [&](std::int32_t code, const void* value) {
        if (code != ATTR_COLOR_MAP) {
            return;
        }
        std::memcpy(&mapPointer, value, sizeof mapPointer);
        if (c.componentBytes != 0) {
            const auto* bytes = static_cast<const BYTE*>(mapPointer);
            map.assign(bytes, bytes + 256 * 3 * c.componentBytes);
        }
    };
    ASSERT_EQ(Write(fetest::TestPixels(9, 4, FePixelType(2)), 9, &palette), 1);
    if (c.componentBytes == 0) {
        // Nothing answered: the space's own packed colours.
        EXPECT_EQ(mapPointer, static_cast<const void*>(palette.entries().data()));
        return;
    }
    for (std::size_t i = 0; i < 256; ++i) {
        const CsColor colour = colours[i];
        const std::uint8_t wanted[3] = {c.blueFirst ? colour.blue() : colour.red(), colour.green(),
                                        c.blueFirst ? colour.red() : colour.blue()};
        for (std::size_t k = 0; k < 3; ++k) {
            // Separate arrays put component 2 of entry 5 at 2 x 256 + 5 = 517; interleaved it sits
            // at 5 x 3 + 2 = 17.
            const std::size_t slot = c.separate ? k * 256 + i : i * 3 + k;
            std::uint32_t stored = 0;
            // Only componentBytes bytes are filled, and the rest stay 0. This reads the number
            // correctly on a little-endian host, where the low bytes come first.
            std::memcpy(&stored, &map[slot * c.componentBytes], c.componentBytes);
            // A byte of 0xAB is expected as 0xAB in 8 bits, 0xABAB in 16 and 0xABAB0000 in 32: the
            // wide form is the 16-bit value in the upper half.
            const std::uint32_t expected = c.componentBytes == 1   ? wanted[k]
                                           : c.componentBytes == 2 ? wanted[k] * 257u
                                                                   : (wanted[k] * 257u) << 16;
            ASSERT_EQ(stored, expected) << "entry " << i << " component " << k;
        }
    }
}

// A question left unanswered has a default once another is answered: 8-bit components, red first,
// interleaved. The 32-bit case answers the size alone and relies on the other two defaults.
INSTANTIATE_TEST_SUITE_P(
    Cases, GenWriterColorMap,
    ::testing::Values(
        // TIFF: three arrays of 16-bit components, each byte c stored as c x 257.
        MapCase{
            {{ATTR_PALETTE_BITS, 16u}, {ATTR_PALETTE_ORDER, 1u}, {ATTR_PALETTE_LAYOUT, 2u}}, 2, true, false},
        // BMP: blue first, interleaved, components of the pixel's 8 bits.
        MapCase{{{ATTR_PALETTE_ORDER, 2u}}, 1, false, true},
        MapCase{{{ATTR_PALETTE_BITS, 32u}}, 4, false, false}, MapCase{{}, 0, false, false}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// The refusal has to stop the write before the first row, since a palette image without its
// colours would be wrong. Exactly one close shows that the failed writer does not close the file a
// second time.
TEST_F(GenWriter, ARefusedColourMapGivesNoWriter) {
    file_.refusedCodes.insert(ATTR_COLOR_MAP);
    std::vector<CsColor> colours(4, csWhite);
    const CsSpace palette = newCsPalette(csRgbSpace(), 4, 0, colours, nullptr);
    EXPECT_EQ(Write(fetest::TestPixels(9, 4, FePixelType(2)), 9, &palette), 0);
    EXPECT_TRUE(file_.rowsWritten.empty());
    EXPECT_EQ(file_.closes, 1);  // the descriptor's, when it went
}
