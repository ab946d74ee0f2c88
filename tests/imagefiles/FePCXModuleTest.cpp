// The PCX module through its file interface: ppmtopcx's files of every plane layout read like pcxtoppm
// reads them, by rows and, where offered, as one chunk through the module's own decoder; damaged headers
// and coded rows give defined answers; the writer's files read back with pcxtoppm.
#include <cstring>

#include "ChunkDecoding.h"
#include "FormatFixtures.h"
#include "imagefiles/FeAttributes.h"
#include "imagefiles/FeBuiltinAnalyzers.h"
#include "imagefiles/apiPCXDecoder.h"

namespace {

// One pixel value of a delivered row as RGB.
void Colour(OpenModule& pcx, const BYTE* row, std::int32_t x, BYTE* out) {
    const std::uint32_t bits = pcx.integer(ATTR_BITS_PER_SAMPLE);
    const std::uint32_t photometric = pcx.integer(ATTR_PHOTOMETRIC);
    // Photometric 2 means the row already holds three bytes per pixel in output order, so no
    // colour map is read.
    if (photometric == 2) {
        std::copy_n(row + 3 * x, 3, out);
        return;
    }
    // One-bit rows are packed with the leftmost pixel in the highest bit: x = 10 reads byte 1
    // shifted right by 5. A set bit comes out white.
    if (bits == 1) {
        std::fill_n(out, 3, (row[x / 8] >> (7 - x % 8) & 1) != 0 ? 255 : 0);
        return;
    }
    // Otherwise the byte is an index into a map of three-byte entries. The palette order attribute
    // says whether an entry starts with red (1) or with blue, and the two ends are swapped to
    // match.
    const BYTE* entry = pcx.pointer<const BYTE*>(ATTR_COLOR_MAP) + 3 * row[x];
    const bool rgb = pcx.integer(ATTR_PALETTE_ORDER) == 1;
    out[0] = rgb ? entry[0] : entry[2];
    out[1] = entry[1];
    out[2] = rgb ? entry[2] : entry[0];
}

// Builds the whole picture through readRow, top to bottom, with Colour turning each pixel into
// RGB. The result can be compared byte for byte with a PPM that pcxtoppm wrote.
RgbImage ReadRows(OpenModule& pcx) {
    const auto w = static_cast<std::int32_t>(pcx.integer(ATTR_IMAGE_WIDTH));
    const auto h = static_cast<std::int32_t>(pcx.integer(ATTR_IMAGE_LENGTH));
    RgbImage image{w, h, std::vector<BYTE>(std::size_t(w) * h * 3)};
    // RGB rows take three bytes a pixel, 111 for a width of 37. Other rows get one byte a pixel,
    // which is exact at 8 bits and more than enough at 1 bit, where 37 pixels need only 5 bytes.
    const std::size_t rowBytes = pcx.integer(ATTR_PHOTOMETRIC) == 2 ? 3 * w : w;
    for (std::int32_t y = 0; y < h; ++y) {
        // A fresh zeroed row for each y keeps a failed read from showing the pixels of the row
        // before it.
        std::vector<BYTE> row(rowBytes);
        EXPECT_EQ(pcx.file->readRow(y, row.data()), 1) << y;
        for (std::int32_t x = 0; x < w; ++x) {
            Colour(pcx, row.data(), x, &image.rgb[3 * (std::size_t(y) * w + x)]);
        }
    }
    return image;
}

// The one chunk through the decoder the module offers, rows as long as the library lays them out.
RgbImage ReadChunk(OpenModule& pcx) {
    const auto w = static_cast<std::int32_t>(pcx.integer(ATTR_IMAGE_WIDTH));
    const auto h = static_cast<std::int32_t>(pcx.integer(ATTR_IMAGE_LENGTH));
    const auto bits = static_cast<std::int32_t>(pcx.integer(ATTR_BITS_PER_SAMPLE));
    const std::uint32_t* size = pcx.pointer<const std::uint32_t*>(ATTR_STRIP_BYTE_COUNTS);
    // The caller owns the decoder that createRawDecoder hands out, so it goes straight into a
    // unique_ptr.
    std::unique_ptr<FeCodecInterface> decoder(pcx.file->createRawDecoder());
    RgbImage image{w, h, std::vector<BYTE>(std::size_t(w) * h * 3)};
    EXPECT_NE(size, nullptr);
    EXPECT_NE(decoder, nullptr);
    // The ASSERT macros cannot be used in a function that returns a value, so the checks above
    // only record the failure and this return prevents the null dereferences below.
    if (size == nullptr || decoder == nullptr) {
        return image;
    }
    EXPECT_STREQ(decoder->name(), pcx.pointer<const char*>(ATTR_COMPRESSION));
    std::vector<BYTE> raw(*size);
    EXPECT_EQ(pcx.file->readRaw(0, raw.data()), 1);
    // Rows are rounded up to whole 32-bit words: 37 pixels give 8 bytes at 1 bit and 40 at 8 bits,
    // while 36 pixels at 8 bits stay at 36.
    const std::int32_t stride = (w * bits + 31) / 32 * 4;
    // The row layout is set first, then the input, and the rows are taken strictly in order,
    // because a coded run may continue into the next row. The raw buffer stays alive until the
    // last row is decoded.
    decoder->init(w, bits);
    decoder->setBuffer(raw.data(), static_cast<std::int32_t>(raw.size()));
    for (std::int32_t y = 0; y < h; ++y) {
        std::vector<BYTE> row(static_cast<std::size_t>(stride));
        EXPECT_EQ(decoder->processRow(row.data()), TRUE) << y;
        for (std::int32_t x = 0; x < w; ++x) {
            Colour(pcx, row.data(), x, &image.rgb[3 * (std::size_t(y) * w + x)]);
        }
    }
    return image;
}

// Gives each test its own folder and an analyzer to open files with. Reference writes to the same
// file name each time, so a picture has to be parsed before the next call replaces it, which
// Reference does itself.
class PcxModule : public ::testing::Test {
  protected:
    RgbImage Reference(const std::filesystem::path& pcx) {
        RunTool({"pcxtoppm", pcx}, folder_.Path("reference.ppm"));
        return ReadPnm(folder_.Path("reference.ppm"));
    }

    TempFolder folder_{"vorlatix-pcx"};
    FePCXAnalyzer analyzer_;
};

// One ppmtopcx call and what the module should report for its result. A null chunkDecoder means
// that no compression name, no decoder and no raw chunk may be offered.
struct PcxCase {
    std::int32_t width;
    int colours;
    std::vector<std::string> options;
    std::uint32_t bits;
    const char* chunkDecoder;  // null: rows only
};

TEST_F(PcxModule, ReadsLikePcxtoppm) {
    // The expected bits are those of the delivered rows, not of the file: the 4, 8 and 16 colour
    // files with packed or separate planes are to arrive as one byte per pixel. Width 37 leaves a
    // partly used last byte at 1 bit, while 32 fills its bytes exactly.
    const PcxCase cases[] = {
        {37, 2, {}, 1, "ZSOFT PACKBITS"},
        {32, 2, {}, 1, "ZSOFT PACKBITS"},
        {37, 16, {}, 8, nullptr},
        {37, 16, {"-packed"}, 8, nullptr},
        {37, 4, {"-packed"}, 8, nullptr},
        {37, 4, {"-planes=2"}, 8, nullptr},
        {37, 8, {"-planes=3"}, 8, nullptr},
        {37, 16, {"-8bit"}, 8, "ZSOFT PACKBITS"},
        {36, 16, {"-8bit"}, 8, "ZSOFT PACKBITS"},
        {37, 16, {"-24bit"}, 8, nullptr},
    };
    for (const PcxCase& c : cases) {
        std::string label = std::to_string(c.width) + " wide, " + std::to_string(c.colours) + " colours";
        for (const auto& option : c.options) {
            label += " " + option;
        }
        SCOPED_TRACE(label);
        WritePpm(folder_.Path("source.ppm"), TestPicture(c.width, 23, c.colours));
        std::vector<std::string> arguments{"ppmtopcx"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back(folder_.Path("source.ppm"));
        const auto path = folder_.Path("made.pcx");
        RunTool(arguments, path);
        OpenModule pcx(analyzer_, path, 0);
        // A fatal check, since none of the attributes below mean anything if the file did not
        // open.
        ASSERT_EQ(pcx.opened, 1);
        EXPECT_EQ(pcx.integer(ATTR_BITS_PER_SAMPLE), c.bits);
        const RgbImage reference = Reference(path);
        EXPECT_EQ(ReadRows(pcx).rgb, reference.rgb);
        const char* name = pcx.pointer<const char*>(ATTR_COMPRESSION);
        // EXPECT_STREQ takes two null pointers as equal, so this line also covers the rows-only
        // cases.
        EXPECT_STREQ(name, c.chunkDecoder);
        if (c.chunkDecoder != nullptr) {
            EXPECT_EQ(ReadChunk(pcx).rgb, reference.rgb);
            // The chunk is what lies between the 128-byte header and the palette trailer. The
            // trailer is one mark byte and 256 entries of three bytes, 769 in all, and is expected
            // only with 8-bit rows.
            const std::uint32_t trailer = c.bits == 8 ? 769 : 0;
            EXPECT_EQ(*pcx.pointer<const std::uint32_t*>(ATTR_STRIP_BYTE_COUNTS),
                      std::filesystem::file_size(path) - 128 - trailer);
        } else {
            EXPECT_EQ(pcx.file->createRawDecoder(), nullptr);
            // No byte count is offered here to size a buffer from. The 16 bytes only provide a
            // valid pointer for a call that must answer 0.
            std::vector<BYTE> unsized(16);
            EXPECT_EQ(pcx.file->readRaw(0, unsized.data()), 0);
        }
    }
}

// The number of rows is also the number of processRow calls, and answers runs parallel to rows.
struct DecoderCase {
    const char* what;
    std::int32_t width;
    std::vector<BYTE> coded;
    std::vector<std::vector<BYTE>> rows;
    std::vector<BOOL> answers;
};

TEST(PcxRowDecoder, DecodesRunsAcrossRowsAndStopsAtTheInputsEnd) {
    // A byte with both top bits set is a count in its low six bits: 0xC3, 0x55 gives three times
    // 0x55. A literal 0xC0 therefore needs the count 0xC1 before it. In the crossing case, two of
    // the three 0x11 fill the first row and the third opens the second. When input runs out, the
    // rest of the row is expected as zeros, with FALSE as the answer.
    const DecoderCase cases[] = {
        {"a run code", 3, {0xC3, 0x55}, {{0x55, 0x55, 0x55}}, {TRUE}},
        {"a literal 0xC0", 2, {0xC1, 0xC0, 0x07}, {{0xC0, 0x07}}, {TRUE}},
        {"a run crossing the row end", 2, {0xC3, 0x11, 0x22}, {{0x11, 0x11}, {0x11, 0x22}}, {TRUE, TRUE}},
        {"input ending inside a row", 3, {0x01}, {{0x01, 0, 0}}, {FALSE}},
        {"a count as the last byte", 2, {0x09, 0xC2}, {{0x09, 0}}, {FALSE}},
    };
    for (const DecoderCase& c : cases) {
        SCOPED_TRACE(c.what);
        apiPCXDecoder decoder;
        // With 8 bits per pixel, init answers a row length equal to the width.
        EXPECT_EQ(decoder.init(c.width, 8), c.width);
        std::vector<BYTE> input = c.coded;
        decoder.setBuffer(input.data(), static_cast<std::int32_t>(input.size()));
        for (std::size_t r = 0; r < c.rows.size(); ++r) {
            // The 0xEE fill tells zeros written by the decoder from bytes it never touched.
            std::vector<BYTE> row(static_cast<std::size_t>(c.width), 0xEE);
            EXPECT_EQ(decoder.processRow(row.data()), c.answers[r]);
            EXPECT_EQ(row, c.rows[r]);
        }
    }
}

// Rows rounded up to an even byte count consume their pad byte but never write it past a row that
// the library lays out shorter.
TEST(PcxRowDecoder, SixteenBitRoundingNeverWritesPastTheRow) {
    apiPCXDecoder16 decoder;
    const std::int32_t rowBytes = decoder.init(4, 8);
    EXPECT_EQ(rowBytes, 4);
    // Each coded row is four pixels followed by 0x3F, which is below 0xC0 and so a plain literal.
    // The expected pixels go from 4 straight to 5, so that byte has to be read and dropped.
    std::vector<BYTE> coded{1, 2, 3, 4, 0x3F, 5, 6, 7, 8, 0x3F};
    const DecodedChunk decoded = DecodeChunk(decoder.clone(), coded, 4, 4, 2);
    EXPECT_EQ(decoded.failurePoint, -1);
    EXPECT_EQ(decoded.pixels, (std::vector<BYTE>{1, 2, 3, 4, 5, 6, 7, 8}));
}

// A PCX header of 8-bit single-plane rows over `data`, with a trailer of `trailer` bytes.
std::vector<BYTE> HandMade(std::uint32_t xMax, std::uint32_t bytesPerLine, const std::vector<BYTE>& data,
                           std::size_t trailer) {
    // The fields left at zero matter too: x and y minimum are 0, so the width is xMax + 1, and y
    // maximum 0 makes a single row. Only the low bytes of xMax and bytesPerLine are stored, which
    // limits both to 255.
    std::vector<BYTE> file(128, 0);
    file[0] = 10;
    file[1] = 5;
    file[2] = 1;
    file[3] = 8;
    file[8] = static_cast<BYTE>(xMax);
    file[10] = 0;
    file[65] = 1;
    file[66] = static_cast<BYTE>(bytesPerLine);
    for (const BYTE byte : data) {
        file.push_back(byte);
    }
    if (trailer > 0) {
        // The mark byte 12 counts as part of the trailer, so 769 gives the mark and 768 palette
        // bytes.
        file.push_back(12);
        file.resize(file.size() + trailer - 1, 0x40);
    }
    return file;
}

TEST_F(PcxModule, RefusesHeadersItCannotRead) {
    struct Case {
        const char* what;
        std::vector<BYTE> file;
    };
    // Changes one byte of a header that otherwise opens, so a refusal can only come from that
    // byte. The data 0xC4, 1 is a run of four and fills the single row.
    auto with = [](std::size_t at, BYTE value) {
        auto f = HandMade(3, 4, {0xC4, 1}, 769);
        f[at] = value;
        return f;
    };
    // The two trailer cases fail differently: 800 bytes of 1 have no 12 at the place 769 bytes
    // from the end, and a file of 128 + 100 bytes is too short to have that place at all.
    const Case cases[] = {
        {"manufacturer", with(0, 11)},
        {"encoding", with(2, 0)},
        {"bits", with(3, 3)},
        {"8 bits in 2 planes", with(65, 2)},
        {"x max below x min", with(4, 9)},
        {"y max below y min", with(6, 1)},
        {"no bytes per line", HandMade(3, 0, {0xC4, 1}, 769)},
        {"bytes per line short of the pixels", HandMade(3, 3, {0xC4, 1}, 769)},
        {"no trailer mark", HandMade(3, 4, std::vector<BYTE>(800, 1), 0)},
        {"shorter than a trailer", HandMade(3, 4, {}, 100)},
        {"short header",
         [] {
             auto f = HandMade(3, 4, {}, 0);
             f.resize(100);
             return f;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(folder_.Path("bad.pcx"), c.file);
        OpenModule pcx(analyzer_, folder_.Path("bad.pcx"), 0);
        EXPECT_EQ(pcx.opened, 0);
        // A refused module must still answer calls, with 0. The four-byte integer doubles as the
        // row buffer, which is just enough for the four pixels these headers mostly describe.
        std::uint32_t value = 0;
        EXPECT_EQ(pcx.file->getAttribute(ATTR_IMAGE_WIDTH, &value), 0);
        EXPECT_EQ(pcx.file->readRow(0, reinterpret_cast<BYTE*>(&value)), 0);
    }
    // The unchanged base file has to open, otherwise the refusals above would prove nothing.
    WriteBytes(folder_.Path("good.pcx"), HandMade(3, 4, {0xC4, 1}, 769));
    OpenModule pcx(analyzer_, folder_.Path("good.pcx"), 0);
    EXPECT_EQ(pcx.opened, 1);
}

TEST_F(PcxModule, RowsSkipTheirExtraBytes) {
    // Four pixels a row, eight bytes per line: the four extra bytes of each row are not pixels.
    WriteBytes(folder_.Path("wide.pcx"),
               HandMade(3, 8, {1, 2, 3, 4, 0xC4, 0x99, 5, 6, 7, 8, 0xC4, 0x99}, 769));
    auto file = ReadBytes(folder_.Path("wide.pcx"));
    // HandMade describes one row. Setting the last row number to 1 makes it two, matching the two
    // coded rows of eight bytes.
    file[10] = 1;
    WriteBytes(folder_.Path("wide.pcx"), file);
    OpenModule pcx(analyzer_, folder_.Path("wide.pcx"), 0);
    ASSERT_EQ(pcx.opened, 1);
    // Rows with this many extra bytes are offered through readRow only, without a compression
    // name.
    EXPECT_EQ(pcx.pointer<const char*>(ATTR_COMPRESSION), nullptr);
    std::vector<BYTE> row(4);
    ASSERT_EQ(pcx.file->readRow(0, row.data()), 1);
    EXPECT_EQ(row, (std::vector<BYTE>{1, 2, 3, 4}));
    ASSERT_EQ(pcx.file->readRow(1, row.data()), 1);
    EXPECT_EQ(row, (std::vector<BYTE>{5, 6, 7, 8}));
}

TEST_F(PcxModule, EvenPaddedRowsOfOddWidthUseTheSixteenBitDecoder) {
    // Three pixels in four bytes per line: the first coded row is 7, 8, 9 and a pad of 0, the
    // second a run of four 3s.
    WriteBytes(folder_.Path("odd.pcx"), HandMade(2, 4, {7, 8, 9, 0, 0xC4, 3}, 769));
    OpenModule pcx(analyzer_, folder_.Path("odd.pcx"), 0);
    ASSERT_EQ(pcx.opened, 1);
    EXPECT_STREQ(pcx.pointer<const char*>(ATTR_COMPRESSION), "ZSOFT PACKBITS 16");
    // The count covers everything between header and trailer, 903 - 128 - 769 = 6. It is not
    // limited to the one row the header declares, which is why two rows can be decoded below.
    EXPECT_EQ(*pcx.pointer<const std::uint32_t*>(ATTR_STRIP_BYTE_COUNTS), 6u);
    std::unique_ptr<FeCodecInterface> decoder(pcx.file->createRawDecoder());
    ASSERT_NE(decoder, nullptr);
    std::vector<BYTE> raw(6);
    ASSERT_EQ(pcx.file->readRaw(0, raw.data()), 1);
    const DecodedChunk decoded = DecodeChunk(std::move(decoder), raw, 3, 4, 2);
    EXPECT_EQ(decoded.failurePoint, -1);
    // The fourth byte of each row keeps the 0xCC fill: the pad is consumed from the input, even
    // when it is part of a run, but is not stored.
    EXPECT_EQ(decoded.pixels, (std::vector<BYTE>{7, 8, 9, 0xCC, 3, 3, 3, 0xCC}));
}

TEST_F(PcxModule, WrittenFilesReadBackWithPcxtoppm) {
    FePCXWrAnalyzer writerAnalyzer;
    const std::int32_t width = 37;
    const std::int32_t height = 5;
    for (const std::uint32_t bits : {1u, 8u}) {
        SCOPED_TRACE(bits);
        const auto path = folder_.Path("written.pcx");
        // Kept outside the inner block, because the rows are compared after the writing module is
        // gone.
        std::vector<std::vector<BYTE>> rows;
        {
            OpenModule pcx(writerAnalyzer, path, 1);
            ASSERT_EQ(pcx.opened, 1);
            // Unsupported values are answered with 0 and must not spoil the module: the accepted
            // settings and the rows that follow still have to work.
            EXPECT_EQ(pcx.set(ATTR_SAMPLES_PER_PIXEL, 3), 0);
            EXPECT_EQ(pcx.set(ATTR_BITS_PER_SAMPLE, 9), 0);
            EXPECT_EQ(pcx.set(ATTR_COMPRESSION, 0), 1);
            EXPECT_EQ(pcx.set(ATTR_IMAGE_WIDTH, width), 1);
            EXPECT_EQ(pcx.set(ATTR_IMAGE_LENGTH, height), 1);
            EXPECT_EQ(pcx.set(ATTR_BITS_PER_SAMPLE, bits), 1);
            // Photometric 0 makes a set bit black in the 1-bit file, and 1 makes the 8-bit file
            // gray with 0 as black. The comparisons below rely on both.
            EXPECT_EQ(pcx.set(ATTR_PHOTOMETRIC, bits == 1 ? 0 : 1), 1);
            EXPECT_STREQ(pcx.pointer<const char*>(ATTR_COMPRESSION), "ZSOFT PACKBITS VERSION 5");
            for (std::int32_t y = 0; y < height; ++y) {
                // Rounded up to whole bytes: 37 pixels take 5 bytes at 1 bit and 37 at 8 bits.
                std::vector<BYTE> row((width * bits + 7) / 8);
                for (std::size_t i = 0; i < row.size(); ++i) {
                    // Long runs, bytes of 192 and more, and single bytes.
                    row[i] = i < 20 ? 0xC0 : static_cast<BYTE>(i * 37 + y);
                }
                rows.push_back(row);
                ASSERT_EQ(pcx.file->writeRow(y, row.data()), 1);
            }
        }
        const std::vector<BYTE> bytes = ReadBytes(path);
        EXPECT_EQ(bytes[1], bits == 1 ? 3 : 5);
        // The size is tested first so that the index cannot wrap below zero on a short file. The
        // palette mark must be there for 8 bits and absent for 1 bit.
        EXPECT_EQ(bytes.size() >= 769 && bytes[bytes.size() - 769] == 12, bits == 8);
        const RgbImage reference = Reference(path);
        for (std::int32_t y = 0; y < height; ++y) {
            for (std::int32_t x = 0; x < width; ++x) {
                const BYTE* pixel = reference.at(x, y);
                if (bits == 1) {
                    // Bits are taken from the left as in Colour, but here a set bit is black: x =
                    // 36 reads byte 4 shifted right by 3.
                    const bool black = (rows[y][x / 8] >> (7 - x % 8) & 1) != 0;
                    ASSERT_EQ(pixel[0], black ? 0 : 255) << x << "," << y;
                } else {
                    ASSERT_EQ(pixel[0], rows[y][x]) << x << "," << y;
                }
            }
        }
    }
}

TEST_F(PcxModule, WriterCodesLongRunsInPiecesOf63) {
    FePCXWrAnalyzer writerAnalyzer;
    const auto path = folder_.Path("runs.pcx");
    {
        OpenModule pcx(writerAnalyzer, path, 1);
        pcx.set(ATTR_IMAGE_WIDTH, 71);
        pcx.set(ATTR_IMAGE_LENGTH, 1);
        pcx.set(ATTR_BITS_PER_SAMPLE, 8);
        pcx.set(ATTR_PHOTOMETRIC, 1);
        // Seventy equal bytes exceed the largest count of 63, so they split into 63 (0xFF) and 7
        // (0xC7). The last byte, 0xC5, would read as a count by itself and needs 0xC1 before it.
        std::vector<BYTE> row(71, 0x21);
        row[70] = 0xC5;
        ASSERT_EQ(pcx.file->writeRow(0, row.data()), 1);
    }
    const std::vector<BYTE> bytes = ReadBytes(path);
    // Only the six bytes after the header are compared, so anything written behind the row's codes
    // does not matter here.
    EXPECT_EQ(std::vector<BYTE>(bytes.begin() + 128, bytes.begin() + 134),
              (std::vector<BYTE>{0xFF, 0x21, 0xC7, 0x21, 0xC1, 0xC5}));
}

}  // namespace
