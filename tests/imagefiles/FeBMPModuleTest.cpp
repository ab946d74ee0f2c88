// The BMP module through its file interface: files from ppmtobmp and ImageMagick read like bmptopnm
// reads them, hand-made run-length streams and damaged headers give defined answers, and what the
// writer writes reads back with bmptopnm.
#include <cstring>

#include "FormatFixtures.h"
#include "imagefiles/FeAttributes.h"
#include "imagefiles/FeBuiltinAnalyzers.h"

namespace {

// At 37 pixels, rows end inside a byte at 1 and 4 bits and need padding at every depth used here:
// 37 pixels of 24 bits take 111 bytes and are stored in 112.
constexpr std::int32_t width = 37;
constexpr std::int32_t height = 23;

// Every pixel of a bitmap read whole with readRaw, as RGB through its colour table.
RgbImage ReadBmp(OpenModule& bmp) {
    const std::int32_t w = static_cast<std::int32_t>(bmp.integer(ATTR_IMAGE_WIDTH));
    const std::int32_t h = static_cast<std::int32_t>(bmp.integer(ATTR_IMAGE_LENGTH));
    const std::uint32_t stride = bmp.integer(ATTR_ROW_STRIDE);
    const std::uint32_t bits = bmp.integer(ATTR_BITS_PER_SAMPLE);
    const std::uint32_t samples = bmp.integer(ATTR_SAMPLES_PER_PIXEL);
    const std::uint32_t photometric = bmp.integer(ATTR_PHOTOMETRIC);
    // One readRaw call delivers the whole bitmap as chunk 0, so the buffer needs the module's own
    // stride for each row, padding included.
    std::vector<BYTE> pixels(std::size_t(stride) * h);
    EXPECT_EQ(bmp.file->readRaw(0, pixels.data()), 1);
    const BYTE* table = bmp.pointer<const BYTE*>(ATTR_COLOR_MAP);
    RgbImage image{w, h, std::vector<BYTE>(std::size_t(w) * h * 3)};
    for (std::int32_t y = 0; y < h; ++y) {
        const BYTE* row = &pixels[std::size_t(y) * stride];
        for (std::int32_t x = 0; x < w; ++x) {
            BYTE* out = &image.rgb[3 * (std::size_t(y) * w + x)];
            // Colour pixels lie four bytes apart although the module reports three samples: red,
            // green and blue, then a filler byte that must be 255.
            if (samples == 3) {
                std::copy_n(row + 4 * x, 3, out);
                EXPECT_EQ(row[4 * x + 3], 255);
            } else if (bits == 1) {
                // The leftmost pixel is the highest bit: x = 10 lies in byte 1 and is shifted down
                // by 7 - 2 = 5.
                const int bit = row[x / 8] >> (7 - x % 8) & 1;
                // Photometric 1 makes a set bit white; with another value a clear bit is white.
                // The colour table is not consulted for bitonal images.
                const bool white = photometric == 1 ? bit == 1 : bit == 0;
                std::fill_n(out, 3, white ? 255 : 0);
            } else {
                // Table entries are three bytes with blue first, so they are swapped on the way
                // out. Index 5 starts at byte 15.
                const BYTE* entry = table + 3 * row[x];
                out[0] = entry[2];
                out[1] = entry[1];
                out[2] = entry[0];
            }
        }
    }
    return image;
}

class BmpModule : public ::testing::Test {
  protected:
    // The gray stage is kept as a file of its own because the writer test uses bitonal.pgm as its
    // 8-bit source. The threshold option keeps pgmtopbm from dithering, which would change the
    // pattern.
    void SetUp() override {
        WritePpm(folder_.Path("colour.ppm"), TestPicture(width, height, 16));
        WritePpm(folder_.Path("bitonal.ppm"), TestPicture(width, height, 2));
        RunTool({"ppmtopgm", folder_.Path("bitonal.ppm")}, folder_.Path("bitonal.pgm"));
        RunTool({"pgmtopbm", "-threshold", folder_.Path("bitonal.pgm")}, folder_.Path("bitonal.pbm"));
    }

    // bmptopnm refuses ImageMagick's run-length rows, which end each row with a run that fills it: for
    // those ImageMagick is the reference.
    RgbImage Reference(const std::filesystem::path& bmp, bool runLength = false) {
        if (runLength) {
            RunTool({"convert", bmp.string(), "ppm:" + folder_.Path("reference.pnm").string()});
            return ReadPnm(folder_.Path("reference.pnm"));
        }
        // bmptopnm writes its picture to standard output, which RunTool stores in the named file;
        // convert above names its output itself and needs no such argument.
        RunTool({"bmptopnm", bmp}, folder_.Path("reference.pnm"));
        return ReadPnm(folder_.Path("reference.pnm"));
    }

    TempFolder folder_{"vorlatix-bmp"};
    FeBMPAnalyzer analyzer_;
};

// One way to make a BMP file, and the photometric and compression answers the module must give for
// it. The pixels need no expected value here, since a reference tool supplies them.
struct BmpCase {
    std::vector<std::string> tool;  // the file's name is appended as the output
    const char* source;
    std::uint32_t photometric;
    const char* compression;
};

TEST_F(BmpModule, ReadsLikeBmptopnm) {
    const BmpCase cases[] = {
        {{"ppmtobmp", "-bpp=1", "-windows"}, "bitonal.pbm", 1, "UNCOMPRESSED"},
        {{"ppmtobmp", "-bpp=1", "-os2"}, "bitonal.pbm", 1, "UNCOMPRESSED"},
        {{"ppmtobmp", "-bpp=4", "-windows"}, "colour.ppm", 3, "UNCOMPRESSED"},
        {{"ppmtobmp", "-bpp=4", "-os2"}, "colour.ppm", 3, "UNCOMPRESSED"},
        {{"ppmtobmp", "-bpp=8", "-windows"}, "colour.ppm", 3, "UNCOMPRESSED"},
        {{"ppmtobmp", "-bpp=24", "-windows"}, "colour.ppm", 2, "UNCOMPRESSED"},
        {{"ppmtobmp", "-bpp=24", "-os2"}, "colour.ppm", 2, "UNCOMPRESSED"},
        {{"convert", "-type", "Palette", "-compress", "RLE"}, "colour.ppm", 3, "BI_RLE8"},
        {{"convert", "-type", "Palette"}, "colour.ppm", 3, "UNCOMPRESSED"},
        {{"convert"}, "colour.ppm", 2, "UNCOMPRESSED"},
    };
    for (const BmpCase& c : cases) {
        std::string label = c.source;
        for (const auto& word : c.tool) {
            label += " " + word;
        }
        SCOPED_TRACE(label);
        const auto path = folder_.Path("made.bmp");
        // Every case reuses this name. Without the removal, a tool that wrote nothing would leave
        // the previous case's file to be read in its place.
        std::filesystem::remove(path);
        std::vector<std::string> arguments = c.tool;
        // convert wants the source before its options and the output last; ppmtobmp takes the
        // source last and writes to standard output. The words are added to a copy, so
        // c.tool.size() still counts only the case's own words: 5 for the run-length case, 3 or
        // fewer for the others.
        if (c.tool[0] == "convert") {
            arguments.insert(arguments.begin() + 1, folder_.Path(c.source));
            // ImageMagick's plain BMP: the 124-byte header; BMP3: the 40-byte one.
            arguments.push_back((c.tool.size() > 3 ? "BMP3:" : "BMP:") + path.string());
            RunTool(arguments);
        } else {
            arguments.push_back(folder_.Path(c.source));
            RunTool(arguments, path);
        }
        OpenModule bmp(analyzer_, path, 0);
        ASSERT_EQ(bmp.opened, 1);
        EXPECT_EQ(bmp.integer(ATTR_PHOTOMETRIC), c.photometric);
        EXPECT_STREQ(bmp.pointer<const char*>(ATTR_COMPRESSION), c.compression);
        EXPECT_EQ(bmp.integer(ATTR_ORIENTATION), 4u);
        EXPECT_EQ(ReadBmp(bmp).rgb, Reference(path, std::strcmp(c.compression, "BI_RLE8") == 0).rgb);
    }
}

// A bitmap file around hand-made pixel data: 40-byte header, `entries` gray colour-table entries.
std::vector<BYTE> HandMade(std::int32_t w, std::int32_t h, std::uint16_t bits, std::uint32_t compression,
                           const std::vector<BYTE>& data, std::uint32_t entries,
                           std::uint32_t coloursUsed = 0) {
    std::vector<BYTE> file(54 + 4 * entries, 0);
    // Stores the low `bytes` bytes of v, least significant first, as BMP headers want them: 1078
    // (0x436) in four bytes becomes 36 04 00 00.
    const auto put = [&](std::size_t at, std::uint32_t v, int bytes) {
        for (int k = 0; k < bytes; ++k) {
            file[at + k] = static_cast<BYTE>(v >> (8 * k));
        }
    };
    file[0] = 'B';
    file[1] = 'M';
    // The pixel data offset. It must be taken before the data is appended, while the size is still
    // header plus table: 54 + 4 * 256 = 1078 with 256 entries.
    put(10, static_cast<std::uint32_t>(file.size()), 4);
    put(14, 40, 4);
    put(18, static_cast<std::uint32_t>(w), 4);
    put(22, static_cast<std::uint32_t>(h), 4);
    put(26, 1, 2);
    put(28, bits, 2);
    put(30, compression, 4);
    // 2835 pixels per metre, across and then down, is about 72 per inch: 2835 * 0.0254 = 72.009.
    put(38, 2835, 4);
    put(42, 2835, 4);
    put(46, coloursUsed, 4);
    // Entry k is the gray k, k, k with its fourth byte left 0, so a table index and its gray level
    // are the same number.
    for (std::uint32_t k = 0; k < entries; ++k) {
        std::fill_n(&file[54 + 4 * k], 3, static_cast<BYTE>(k));
    }
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

// A hand-made run-length stream and what readRow must give for each row. The vectors `rows` and
// `answers` are indexed by row, so both need h elements.
struct RunLengthCase {
    const char* what;
    std::uint16_t bits;
    std::int32_t w;
    std::int32_t h;
    std::vector<BYTE> data;
    // One byte per pixel, also for 4-bit files, without the stride's padding.
    std::vector<std::vector<BYTE>> rows;  // stored order, the rows' pixels; read result of each row
    std::vector<int> answers;
};

TEST_F(BmpModule, DecodesRunLengthStreamsAndStopsAtDamage) {
    // Runs are a count and a value; a leading 0 introduces an end of row (0), end of bitmap (1),
    // move (2) or that many literal pixels, padded to an even byte count. In the first case 3, 7
    // gives 7 7 7, and the three literals 1 2 3 are cut to 1 2 at width 5. In "delta down", one
    // pixel 5 leaves the position at column 1; the move 0, 2 goes two rows on in the same column,
    // so the 6 lands in row 2 as 0 6.
    const RunLengthCase cases[] = {
        {"8-bit run and absolute run", 8, 5, 1, {3, 7, 0, 3, 1, 2, 3, 0}, {{7, 7, 7, 1, 2}}, {1}},
        {"4-bit run", 4, 3, 1, {3, 0xAB, 0, 1}, {{0xA, 0xB, 0xA}}, {1}},
        {"4-bit absolute of 3 without pad", 4, 3, 1, {0, 3, 0x12, 0x30, 0, 1}, {{1, 2, 3}}, {1}},
        {"4-bit absolute of 5 with pad",
         4,
         6,
         1,
         {0, 5, 0x12, 0x34, 0x50, 0, 1, 0x90, 0, 1},
         {{1, 2, 3, 4, 5, 9}},
         {1}},
        {"end of row at a row's start is skipped",
         8,
         2,
         2,
         {2, 4, 0, 0, 0, 0, 2, 6, 0, 1},
         {{4, 4}, {6, 6}},
         {1, 1}},
        {"delta right keeps colour 0", 8, 4, 1, {1, 5, 0, 2, 2, 0, 1, 6}, {{5, 0, 0, 6}}, {1}},
        {"delta down leaves blank rows",
         8,
         2,
         3,
         {1, 5, 0, 2, 0, 2, 1, 6, 0, 1},
         {{5, 0}, {0, 0}, {0, 6}},
         {1, 1, 1}},
        {"end of bitmap blanks the rest", 8, 2, 3, {2, 3, 0, 1}, {{3, 3}, {0, 0}, {0, 0}}, {1, 1, 1}},
        {"run past the row is cut", 8, 2, 2, {9, 4, 0, 0, 2, 5, 0, 1}, {{4, 4}, {5, 5}}, {1, 1}},
        {"pixels after a full row are dropped", 8, 2, 2, {2, 4, 2, 9, 0, 0, 2, 5}, {{4, 4}, {5, 5}}, {1, 1}},
        {"input ending inside a row fails it", 8, 4, 2, {2, 8}, {{8, 8, 0, 0}, {0, 0, 0, 0}}, {0, 0}},
        {"count without value fails the row", 8, 3, 1, {3}, {{0, 0, 0}}, {0}},
    };
    for (const RunLengthCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = folder_.Path("rle.bmp");
        // The compression code must match the depth: 1 with 8 bits, 2 with 4. The shift gives a
        // full colour table, 256 or 16 entries.
        WriteBytes(path, HandMade(c.w, c.h, c.bits, c.bits == 8 ? 1 : 2, c.data, 1u << c.bits));
        OpenModule bmp(analyzer_, path, 0);
        ASSERT_EQ(bmp.opened, 1);
        const std::uint32_t stride = bmp.integer(ATTR_ROW_STRIDE);
        for (std::int32_t y = 0; y < c.h; ++y) {
            // No expected pixel is 0xEE, so one the module leaves unwritten is noticed. This holds
            // for failed rows too: the stream 2, 8 at width 4 must answer 0 and still give 8 8 0
            // 0.
            std::vector<BYTE> row(stride, 0xEE);
            EXPECT_EQ(bmp.file->readRow(y, row.data()), c.answers[y]) << y;
            EXPECT_EQ(std::vector<BYTE>(row.begin(), row.begin() + c.w), c.rows[y]) << y;
        }
    }
}

TEST_F(BmpModule, RunLengthRowsLongerThanTheInputBufferDecode) {
    const std::int32_t w = 3000;
    std::vector<BYTE> data;
    for (std::int32_t x = 0; x < w; x += 3) {
        // Each block holds three literal pixels, an odd number of bytes, and so ends with a pad
        // byte. The 1000 blocks fill the row exactly and make 6002 bytes of input with the end
        // marker.
        data.insert(data.end(),
                    {0, 3, static_cast<BYTE>(x), static_cast<BYTE>(x + 1), static_cast<BYTE>(x + 2), 0});
    }
    data.insert(data.end(), {0, 1});
    const auto path = folder_.Path("wide.bmp");
    WriteBytes(path, HandMade(w, 1, 8, 1, data, 256));
    OpenModule bmp(analyzer_, path, 0);
    ASSERT_EQ(bmp.opened, 1);
    std::vector<BYTE> row(bmp.integer(ATTR_ROW_STRIDE));
    ASSERT_EQ(bmp.file->readRow(0, row.data()), 1);
    for (std::int32_t x = 0; x < w; ++x) {
        // The values wrap at 256, so the block at x = 255 holds 255, 0, 1. A byte lost or repeated
        // where the input is refilled would shift the pixels after it. The assertion stops at the
        // first difference instead of reporting thousands.
        ASSERT_EQ(row[x], static_cast<BYTE>(x)) << x;
    }
}

TEST_F(BmpModule, AnswersStoredPixelsAndHeaderFields) {
    // Rows of 5 four-bit pixels, and the resolution in pixels per inch: 72 across, 150 down.
    const auto path = folder_.Path("four.bmp");
    // Five 4-bit pixels take two and a half bytes, so each row has an unused half byte and one
    // byte of padding to reach four.
    std::vector<BYTE> file = HandMade(5, 2, 4, 0, {0x12, 0x34, 0x50, 0, 0x65, 0x43, 0x20, 0}, 16);
    // 0x1712 is 5906, and 5906 * 0.0254 = 150.012 pixels per inch. The two upper bytes of the
    // field are already 0.
    file[42] = 0x12;  // 5906 pixels per metre down, least significant byte first
    file[43] = 0x17;
    WriteBytes(path, file);
    OpenModule bmp(analyzer_, path, 0);
    ASSERT_EQ(bmp.opened, 1);
    std::vector<BYTE> row(bmp.integer(ATTR_ROW_STRIDE));
    // The stride describes the rows handed out, not those in the file: five pixels at one byte
    // each, rounded up to a multiple of four.
    EXPECT_EQ(row.size(), 8u);
    ASSERT_EQ(bmp.file->readRow(0, row.data()), 1);
    EXPECT_EQ(std::vector<BYTE>(row.begin(), row.begin() + 5), (std::vector<BYTE>{1, 2, 3, 4, 5}));
    ASSERT_EQ(bmp.file->readRow(1, row.data()), 1);
    EXPECT_EQ(std::vector<BYTE>(row.begin(), row.begin() + 5), (std::vector<BYTE>{6, 5, 4, 3, 2}));
    float resolution = 0;
    ASSERT_EQ(bmp.file->getAttribute(ATTR_X_RESOLUTION, &resolution), 1);
    EXPECT_NEAR(resolution, 72.009f, 0.001f);
    ASSERT_EQ(bmp.file->getAttribute(ATTR_Y_RESOLUTION, &resolution), 1);
    EXPECT_NEAR(resolution, 150.012f, 0.001f);
    EXPECT_EQ(bmp.integer(ATTR_RESOLUTION_UNIT), 2u);
    EXPECT_EQ(bmp.integer(ATTR_PALETTE_ORDER), 2u);
    // The file has 4 bits per pixel, but the module widens them to one byte and reports that
    // depth.
    EXPECT_EQ(bmp.integer(ATTR_BITS_PER_SAMPLE), 8u);
    std::uint32_t none = 0;
    // An attribute the module does not have is refused with 0, as is a row index equal to the
    // height below.
    EXPECT_EQ(bmp.file->getAttribute(ATTR_STRIP_BYTE_COUNTS, &none), 0);
    EXPECT_EQ(bmp.file->readRow(2, row.data()), 0);
}

TEST_F(BmpModule, TopDownFilesAreReadTopRowFirst) {
    auto file = HandMade(2, 2, 8, 0, {1, 2, 0, 0, 3, 4, 0, 0}, 256);
    // A negative height marks a file stored top row first. The module must report the length as
    // positive 2 and show the direction through orientation 1.
    const std::int32_t minusTwo = -2;
    std::memcpy(&file[22], &minusTwo, 4);
    WriteBytes(folder_.Path("topdown.bmp"), file);
    OpenModule bmp(analyzer_, folder_.Path("topdown.bmp"), 0);
    ASSERT_EQ(bmp.opened, 1);
    EXPECT_EQ(bmp.integer(ATTR_IMAGE_LENGTH), 2u);
    EXPECT_EQ(bmp.integer(ATTR_ORIENTATION), 1u);
    // Two rows at a stride of four; the padding zeros are delivered along with the pixels.
    std::vector<BYTE> pixels(8);
    ASSERT_EQ(bmp.file->readRaw(0, pixels.data()), 1);
    EXPECT_EQ(pixels, (std::vector<BYTE>{1, 2, 0, 0, 3, 4, 0, 0}));
}

TEST_F(BmpModule, ColourCountsBeyondTheDepthReadOnlyTheDepthsEntries) {
    // The header claims 200 colours, but one bit per pixel can address two and the file holds just
    // those. Reading 200 entries would need 800 bytes where only 12 follow the header.
    auto file = HandMade(8, 1, 1, 0, {0x0F, 0, 0, 0}, 2, 200);
    OpenModule* unused = nullptr;
    static_cast<void>(unused);
    WriteBytes(folder_.Path("colours.bmp"), file);
    OpenModule bmp(analyzer_, folder_.Path("colours.bmp"), 0);
    ASSERT_EQ(bmp.opened, 1);
    EXPECT_EQ(bmp.integer(ATTR_PHOTOMETRIC), 1u);
}

TEST_F(BmpModule, RefusesHeadersItCannotRead) {
    struct Case {
        const char* what;
        std::vector<BYTE> file;
    };
    // Patches the height at offset 22 over an otherwise valid file, so that the height alone can
    // be the reason for refusal. withWidth does the same at offset 18.
    auto withHeight = [](std::int32_t h) {
        auto f = HandMade(4, 1, 8, 0, {0, 0, 0, 0}, 256);
        std::memcpy(&f[22], &h, 4);
        return f;
    };
    auto withWidth = [](std::int32_t w) {
        auto f = HandMade(4, 1, 8, 0, {0, 0, 0, 0}, 256);
        std::memcpy(&f[18], &w, 4);
        return f;
    };
    auto shortFile = HandMade(4, 1, 8, 0, {}, 256);
    // Cuts the header just after the bit count, before the compression field at offset 30.
    shortFile.resize(30);
    auto shortTable = HandMade(4, 1, 8, 0, {}, 256);
    // The headers are whole, but of the 1024 bytes of colour table only 246 remain.
    shortTable.resize(300);
    auto smallHeader = HandMade(4, 1, 8, 0, {0, 0, 0, 0}, 256);
    // Changes the header size from 40 to 20; the low byte is enough, as the other three are 0.
    smallHeader[14] = 20;
    // The height -2^31 needs its own case because its positive value does not fit in 32 bits, so
    // it cannot be treated as a top-down height. The run-length cases pair each compression code
    // with the other depth.
    const Case cases[] = {
        {"zero width", withWidth(0)},
        {"negative width", withWidth(-4)},
        {"zero height", withHeight(0)},
        {"height of -2^31", withHeight(std::numeric_limits<std::int32_t>::min())},
        {"16 bits", HandMade(4, 1, 16, 0, {0, 0, 0, 0, 0, 0, 0, 0}, 0)},
        {"32 bits", HandMade(1, 1, 32, 0, {0, 0, 0, 0}, 0)},
        {"bit fields", HandMade(1, 1, 24, 3, {0, 0, 0, 0}, 0)},
        {"8-bit run length at 4 bits", HandMade(4, 1, 4, 1, {0, 1}, 16)},
        {"4-bit run length at 8 bits", HandMade(4, 1, 8, 2, {0, 1}, 256)},
        {"run length stored top-down",
         [] {
             auto f = HandMade(4, 1, 8, 1, {0, 1}, 256);
             const std::int32_t minusOne = -1;
             std::memcpy(&f[22], &minusOne, 4);
             return f;
         }()},
        {"short header", shortFile},
        {"short colour table", shortTable},
        {"header size below 40", smallHeader},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(folder_.Path("bad.bmp"), c.file);
        OpenModule bmp(analyzer_, folder_.Path("bad.bmp"), 0);
        EXPECT_EQ(bmp.opened, 0);
        std::uint32_t value = 0;
        EXPECT_EQ(bmp.file->getAttribute(ATTR_IMAGE_WIDTH, &value), 0);
        // After a failed open the interface still exists and must answer 0. The destination is
        // only four bytes, so this call counts on readRaw writing nothing.
        EXPECT_EQ(bmp.file->readRaw(0, reinterpret_cast<BYTE*>(&value)), 0);
    }
}

TEST_F(BmpModule, WrittenFilesReadBackWithBmptopnm) {
    FeBMPWrAnalyzer writerAnalyzer;
    const RgbImage gray = ReadPnm(folder_.Path("bitonal.pgm"));
    for (const std::uint32_t bits : {8u, 24u}) {
        SCOPED_TRACE(bits);
        const auto path = folder_.Path("written.bmp");
        const RgbImage colour = ReadPnm(folder_.Path("colour.ppm"));
        {
            // The inner block ends the module's life before the file is examined and given to
            // bmptopnm.
            OpenModule bmp(writerAnalyzer, path, 1);
            ASSERT_EQ(bmp.opened, 1);
            // The writer takes only uncompressed output here: code 1 is refused, and the refusal
            // must not prevent the valid setting that follows.
            EXPECT_EQ(bmp.set(ATTR_COMPRESSION, 1), 0);
            EXPECT_EQ(bmp.set(ATTR_COMPRESSION, 0), 1);
            EXPECT_EQ(bmp.set(ATTR_IMAGE_WIDTH, width), 1);
            EXPECT_EQ(bmp.set(ATTR_IMAGE_LENGTH, height), 1);
            EXPECT_EQ(bmp.set(ATTR_BITS_PER_SAMPLE, 8), 1);
            // Colour rows are handed over with four samples per pixel although the file gets
            // three; gray rows have one. Both use 8 bits per sample.
            EXPECT_EQ(bmp.set(ATTR_SAMPLES_PER_PIXEL, bits == 24 ? 4 : 1), 1);
            EXPECT_EQ(bmp.set(ATTR_PHOTOMETRIC, bits == 24 ? 2 : 1), 1);
            EXPECT_EQ(bmp.set(ATTR_RESOLUTION_UNIT, 2), 1);
            EXPECT_EQ(bmp.setFloat(ATTR_X_RESOLUTION, 72), 1);
            EXPECT_EQ(bmp.setFloat(ATTR_Y_RESOLUTION, 72), 1);
            std::uint32_t orientation = 0;
            // The writer tells its caller which row order it wants: 4 means that row 0 is the
            // bottom of the picture.
            EXPECT_EQ(bmp.file->queryAttribute(ATTR_ORIENTATION, &orientation), 1);
            EXPECT_EQ(orientation, 4u);
            // Runs from the bottom of the picture up while the row index counts up from 0: y = 22
            // is written as row 0 and y = 0 as row 22.
            for (std::int32_t y = height - 1; y >= 0; --y) {
                std::vector<BYTE> row;
                for (std::int32_t x = 0; x < width; ++x) {
                    if (bits == 24) {
                        row.insert(row.end(), colour.at(x, y), colour.at(x, y) + 3);
                        // The fourth sample only fills the pixel; the comparison with the
                        // three-channel source shows that it does not reach the picture.
                        row.push_back(0);
                    } else {
                        row.push_back(gray.at(x, y)[0]);
                    }
                }
                ASSERT_EQ(bmp.file->writeRow(height - 1 - y, row.data()), 1);
            }
        }
        const std::vector<BYTE> bytes = ReadBytes(path);
        ASSERT_GE(bytes.size(), 54u);
        // Two of the four offset bytes are enough for the values expected: 54 for the headers
        // alone, 1078 with a table of 256 four-byte entries.
        const std::uint32_t offset = bytes[10] | bytes[11] << 8;
        EXPECT_EQ(offset, bits == 24 ? 54u : 1078u);
        // 72 pixels per inch is 72 / 0.0254 = 2834.6 per metre, which the writer must round up to
        // 2835 rather than cut off.
        EXPECT_EQ(bytes[38] | bytes[39] << 8, 2835);
        EXPECT_EQ(bytes[42] | bytes[43] << 8, 2835);
        EXPECT_EQ(Reference(path).rgb, bits == 24 ? colour.rgb : gray.rgb);
    }
}

}  // namespace
