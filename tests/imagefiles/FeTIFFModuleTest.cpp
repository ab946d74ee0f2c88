// The TIFF module through its file interface, on files that libtiff's tools and netpbm write: every
// compression's strips or tiles decoded by our codecs must give tifftopnm's pixels, and what our
// writer writes must read back with libtiff's tools.
#include <tiffio.h>

#include <cstring>

#include "FormatFixtures.h"
#include "imagefiles/FeAttributes.h"
#include "imagefiles/FeBuiltinAnalyzers.h"

namespace {

// 97 is a multiple of neither 8 nor 64, so one-bit rows end in a byte with a single used bit and
// 64-pixel tiles reach past the right edge.
constexpr std::int32_t width = 97;
// With 70 rows, strips of 16 leave a last strip of 6 rows, and tiles of 32 rows reach past the
// bottom edge.
constexpr std::int32_t height = 70;

// The rows of one strip or tile, and the index of the first row that failed to decode, or -1 if
// none did.
struct DecodedRows {
    std::vector<BYTE> pixels;
    std::int32_t failurePoint;
};

class TiffModule : public ::testing::Test {
  protected:
    // Each tool reads what an earlier step wrote, so the order matters. The picture has just black
    // and white, and the threshold keeps `pgmtopbm` from dithering, so the one-bit and gray files
    // show the same image.
    void SetUp() override {
        picture_ = TestPicture(width, height, 2);
        WritePpm(folder_.Path("source.ppm"), picture_);
        RunTool({"ppmtopgm", folder_.Path("source.ppm")}, folder_.Path("source.pgm"));
        RunTool({"pgmtopbm", "-threshold", folder_.Path("source.pgm")}, folder_.Path("source.pbm"));
        RunTool({"pamtotiff", folder_.Path("source.pbm")}, folder_.Path("bitonal.tif"));
        RunTool({"pamtotiff", folder_.Path("source.pgm")}, folder_.Path("gray.tif"));
    }

    // Recodes a source file with `tiffcp` under the given options. The result has the same path
    // each time, so a file from an earlier call is gone after the next one.
    std::filesystem::path Make(const std::string& source, const std::vector<std::string>& options) {
        const auto path = folder_.Path("made.tif");
        std::vector<std::string> arguments{"tiffcp"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back(folder_.Path(source.c_str()));
        arguments.push_back(path);
        // Removing the old result first means that a failed tool run cannot leave the previous
        // case's file to be tested in its place.
        std::filesystem::remove(path);
        RunTool(arguments);
        return path;
    }

    // Every pixel of the file as its reader gives it: through readRow for uncompressed files, else
    // through readRaw and our decoder of the reported name. Gray levels 0..255, one-bit pixels 0 black.
    std::vector<BYTE> ReadAll(OpenModule& tiff) {
        const std::uint32_t bits = tiff.integer(ATTR_BITS_PER_SAMPLE);
        const std::uint32_t photometric = tiff.integer(ATTR_PHOTOMETRIC);
        // Rows are padded to whole bytes: 97 one-bit pixels take (97 + 7) / 8 = 13 bytes, 97 gray
        // pixels take 97.
        const std::int32_t rowBytes = (width * static_cast<std::int32_t>(bits) + 7) / 8;
        std::vector<BYTE> stored(std::size_t(rowBytes) * height);
        // No reported name selects the `readRow` path; with a name, the file's chunks are fetched
        // raw and decoded here.
        const char* name = tiff.pointer<const char*>(ATTR_COMPRESSION);
        if (name == nullptr) {
            for (std::int32_t y = 0; y < height; ++y) {
                EXPECT_EQ(tiff.file->readRow(y, &stored[std::size_t(y) * rowBytes]), 1);
            }
        } else {
            // This code also serves tiled files, where it gives the same array as the tile byte
            // counts.
            const std::uint32_t* counts = tiff.pointer<const std::uint32_t*>(ATTR_STRIP_BYTE_COUNTS);
            const bool stripped = tiff.integer(ATTR_STRIPPED) == 1;
            // A stripped file does not answer the tile width, so the preset image width stands and
            // a strip counts as one chunk across.
            std::uint32_t chunkWidth = width;
            tiff.file->getAttribute(ATTR_TILE_WIDTH, &chunkWidth);
            const std::uint32_t chunkRows = tiff.integer(ATTR_TILE_LENGTH);
            const std::int32_t chunkRowBytes = (static_cast<std::int32_t>(chunkWidth * bits) + 7) / 8;
            // Both divisions round up. Tiles of 64 by 32 give 2 across and 3 down, six chunks;
            // strips of 16 rows give 1 across and 5 down.
            const std::int32_t across = (width + chunkWidth - 1) / chunkWidth;
            const std::int32_t down = (height + chunkRows - 1) / chunkRows;
            for (std::int32_t chunk = 0; chunk < across * down; ++chunk) {
                std::vector<BYTE> raw(counts[chunk]);
                EXPECT_EQ(tiff.file->readRaw(chunk, raw.data()), 1);
                // Chunks are numbered row by row from the top left. With two tiles across, chunk 3
                // starts at row 3 / 2 * 32 = 32 and, further down, at column 3 % 2 * 64 = 64.
                const std::int32_t top = chunk / across * static_cast<std::int32_t>(chunkRows);
                // The last strip holds just the rows that remain, 70 - 64 = 6 for strips of 16,
                // whereas a tile is stored at full height with padding.
                const std::int32_t rows = stripped ? std::min<std::int32_t>(chunkRows, height - top)
                                                   : static_cast<std::int32_t>(chunkRows);
                // Each chunk is coded on its own, so each gets a new decoder with no state from
                // the one before.
                auto decoder = RowDecoderNamed(name);
                EXPECT_NE(decoder, nullptr) << name;
                // GoogleTest's `ASSERT_` macros cannot be used in a function that returns a value,
                // hence the check and the early return. The empty result then also fails the
                // caller's comparison.
                if (decoder == nullptr) {
                    return {};
                }
                // Row by row at the file's own depth, each row exactly its size, so that the sanitizers see
                // any write past it.
                decoder->init(static_cast<std::int32_t>(chunkWidth), static_cast<std::int32_t>(bits));
                decoder->setBuffer(raw.data(), static_cast<std::int32_t>(raw.size()));
                DecodedRows decoded{std::vector<BYTE>(std::size_t(chunkRowBytes) * rows), -1};
                for (std::int32_t r = 0; r < rows; ++r) {
                    std::vector<BYTE> row(static_cast<std::size_t>(chunkRowBytes));
                    // Decoding goes on after a failed row, but the index of the first failure is
                    // kept.
                    if (!decoder->processRow(row.data()) && decoded.failurePoint < 0) {
                        decoded.failurePoint = r;
                    }
                    std::copy(row.begin(), row.end(),
                              decoded.pixels.begin() + std::ptrdiff_t(r) * chunkRowBytes);
                }
                EXPECT_EQ(decoded.failurePoint, -1) << name << " chunk " << chunk;
                const std::int32_t left = chunk % across * static_cast<std::int32_t>(chunkWidth);
                // Both loops stop at the image's edge as well as the chunk's, which drops the
                // padding of tiles at the right and bottom.
                for (std::int32_t r = 0; r < rows && top + r < height; ++r) {
                    for (std::int32_t x = 0; x < static_cast<std::int32_t>(chunkWidth) && left + x < width;
                         ++x) {
                        const BYTE* row = &decoded.pixels[std::size_t(r) * chunkRowBytes];
                        BYTE* out = &stored[std::size_t(top + r) * rowBytes];
                        if (bits == 1) {
                            // The decoded rows have the leftmost pixel in the highest bit, also
                            // for files with reversed fill order, since the decoder of that name
                            // undoes the reversal.
                            const int bit = row[x / 8] >> (7 - x % 8) & 1;
                            // The bit is OR-ed in, which relies on `stored` starting as zeros.
                            // Pixel 5 of a tile at column 64 is image pixel 69 and goes to byte 8,
                            // shifted left by 7 - 5 = 2.
                            out[(left + x) / 8] =
                                static_cast<BYTE>(out[(left + x) / 8] | bit << (7 - (left + x) % 8));
                        } else {
                            // This branch takes one byte per pixel, so it holds for 8-bit gray.
                            out[left + x] = row[x];
                        }
                    }
                }
            }
        }
        std::vector<BYTE> levels(std::size_t(width) * height);
        for (std::int32_t y = 0; y < height; ++y) {
            for (std::int32_t x = 0; x < width; ++x) {
                const BYTE* row = &stored[std::size_t(y) * rowBytes];
                BYTE level = bits == 1 ? ((row[x / 8] >> (7 - x % 8) & 1) != 0 ? 255 : 0) : row[x];
                // Photometric 0 means that zero is white, so the level is turned round: a set bit
                // first gives 255 and ends as 0, black.
                if (photometric == 0) {
                    level = static_cast<BYTE>(255 - level);
                }
                levels[std::size_t(y) * width + x] = level;
            }
        }
        return levels;
    }

    // Decodes the file with `tifftopnm` and keeps the first of each pixel's three values, which is
    // enough because the three are equal in a gray or bitonal image. The order, top row first,
    // matches that of `ReadAll`.
    std::vector<BYTE> Reference(const std::filesystem::path& tiff) {
        RunTool({"tifftopnm", tiff}, folder_.Path("reference.pnm"));
        const RgbImage image = ReadPnm(folder_.Path("reference.pnm"));
        std::vector<BYTE> levels;
        for (std::size_t i = 0; i < image.rgb.size(); i += 3) {
            levels.push_back(image.rgb[i]);
        }
        return levels;
    }

    TempFolder folder_{"vorlatix-tiff"};
    RgbImage picture_;
    FeTIFFAnalyzer analyzer_;
};

// One run of `tiffcp`: the source file in the test folder, the options placed before it, and the
// codec name that the reader must report.
struct CompressionCase {
    const char* source;
    std::vector<std::string> options;
    const char* name;  // null: 259 not answered
};

TEST_F(TiffModule, DecodesEveryCompressionLikeTifftopnm) {
    // The options vary the coding, the fill order and the chunk shape. `-r 1` gives 70 strips of
    // one row, `-r 64` a strip of 64 rows and one of 6, and the tiled case six tiles with padding.
    const CompressionCase cases[] = {
        {"bitonal.tif", {"-c", "none"}, nullptr},
        {"bitonal.tif", {"-c", "g3"}, "CCITT G3 1D EOL LEAD-EOL"},
        {"bitonal.tif", {"-c", "g3:fill"}, "CCITT G3 1D EOL LEAD-EOL"},
        {"bitonal.tif", {"-c", "g3", "-f", "lsb2msb"}, "CCITT G3 1D EOL LEAD-EOL LSB-TO-MSB"},
        {"bitonal.tif", {"-c", "g4"}, "CCITT G4 2D"},
        {"bitonal.tif", {"-c", "g4", "-f", "lsb2msb"}, "CCITT G4 2D LSB-TO-MSB"},
        {"bitonal.tif", {"-c", "g4", "-r", "16"}, "CCITT G4 2D"},
        {"bitonal.tif", {"-c", "g4", "-r", "1"}, "CCITT G4 2D"},
        {"bitonal.tif", {"-c", "g4", "-t", "-w", "64", "-l", "32"}, "CCITT G4 2D"},
        {"bitonal.tif", {"-c", "lzw"}, "TIFF LZW"},
        {"bitonal.tif", {"-c", "packbits"}, "MACPAINT PACKBITS"},
        {"gray.tif", {"-c", "none"}, nullptr},
        {"gray.tif", {"-c", "lzw"}, "TIFF LZW"},
        {"gray.tif", {"-c", "lzw:2"}, "TIFF LZW PREDICTOR"},
        {"gray.tif", {"-c", "packbits", "-r", "64"}, "MACPAINT PACKBITS"},
    };
    for (const CompressionCase& c : cases) {
        std::string label = c.source;
        for (const auto& option : c.options) {
            label += " " + option;
        }
        SCOPED_TRACE(label);
        const auto path = Make(c.source, c.options);
        // The reader lives for one pass of the loop, so it is closed before `Make` replaces the
        // file for the next case.
        OpenModule tiff(analyzer_, path, 0);
        ASSERT_EQ(tiff.opened, 1);
        EXPECT_EQ(tiff.integer(ATTR_IMAGE_WIDTH), std::uint32_t(width));
        EXPECT_EQ(tiff.integer(ATTR_IMAGE_LENGTH), std::uint32_t(height));
        const char* name = tiff.pointer<const char*>(ATTR_COMPRESSION);
        // `EXPECT_STREQ` takes two null pointers as equal, so this also checks the uncompressed
        // cases.
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(ReadAll(tiff), Reference(path));
    }
}

TEST_F(TiffModule, AnswersTheVocabularyOfStripsAndTiles) {
    {
        OpenModule tiff(analyzer_, Make("bitonal.tif", {"-c", "g4", "-r", "16"}), 0);
        ASSERT_EQ(tiff.opened, 1);
        EXPECT_EQ(tiff.integer(ATTR_STRIPPED), 1u);
        EXPECT_EQ(tiff.integer(ATTR_TILE_LENGTH), 16u);
        EXPECT_EQ(tiff.integer(ATTR_PALETTE_BITS), 16u);
        EXPECT_EQ(tiff.integer(ATTR_PALETTE_ORDER), 1u);
        EXPECT_EQ(tiff.integer(ATTR_PALETTE_LAYOUT), 2u);
        std::uint32_t unused = 0;
        // Tile width and tile byte counts are refused for a stripped file; `ReadAll` relies on
        // this for its preset chunk width.
        EXPECT_EQ(tiff.file->getAttribute(ATTR_TILE_WIDTH, &unused), 0);
        EXPECT_EQ(tiff.file->getAttribute(ATTR_TILE_BYTE_COUNTS, &unused), 0);
        EXPECT_EQ(tiff.file->getAttribute(ATTR_DECODE_AT_LOAD, &unused), 0);
        EXPECT_EQ(tiff.file->getAttribute(0x4999, &unused), 0);
        // A tag of several values is not squeezed into one slot.
        EXPECT_EQ(tiff.file->getAttribute(ATTR_EXTRA_SAMPLES, &unused), 0);
        // 70 rows in strips of 16 make strips 0 to 4, so 5 is the first index past the end and -1
        // lies below the range.
        EXPECT_EQ(tiff.file->readRaw(5, nullptr), 0);
        EXPECT_EQ(tiff.file->readRaw(-1, &reinterpret_cast<BYTE&>(unused)), 0);
        // Compressed rows are never handed to libtiff's decoders.
        std::vector<BYTE> row(16);
        EXPECT_EQ(tiff.file->readRow(0, row.data()), 0);
    }
    {
        OpenModule tiff(analyzer_, Make("bitonal.tif", {"-c", "g4", "-t", "-w", "64", "-l", "32"}), 0);
        ASSERT_EQ(tiff.opened, 1);
        EXPECT_EQ(tiff.integer(ATTR_STRIPPED), 0u);
        EXPECT_EQ(tiff.integer(ATTR_TILE_WIDTH), 64u);
        EXPECT_EQ(tiff.integer(ATTR_TILE_LENGTH), 32u);
        // Comparing the pointers shows that both codes give one and the same array, not two equal
        // ones.
        EXPECT_EQ(tiff.pointer<const std::uint32_t*>(ATTR_TILE_BYTE_COUNTS),
                  tiff.pointer<const std::uint32_t*>(ATTR_STRIP_BYTE_COUNTS));
    }
    {
        // Without RowsPerStrip the image is one strip.
        const auto path = Make("bitonal.tif", {"-c", "none"});
        // Tag 278 is RowsPerStrip. Its value of 4000 exceeds the image's 70 rows, and the reader
        // must answer with the 70 rows that are there.
        RunTool({"tiffset", "-s", "278", "4000", path});
        OpenModule tiff(analyzer_, path, 0);
        ASSERT_EQ(tiff.opened, 1);
        EXPECT_EQ(tiff.integer(ATTR_TILE_LENGTH), std::uint32_t(height));
    }
}

TEST_F(TiffModule, NamesFillOrderAndPredictorSuffixesAndLeavesOthersUnnamed) {
    // The fill order comes before the predictor in a name. Two-dimensional Group 3 and zip have no
    // name here, yet the files still open and their tags can be asked for.
    const CompressionCase cases[] = {
        {"gray.tif", {"-c", "lzw:2", "-f", "lsb2msb"}, "TIFF LZW LSB-TO-MSB PREDICTOR"},
        {"bitonal.tif", {"-c", "g3:2d"}, nullptr},
        {"bitonal.tif", {"-c", "zip"}, nullptr},
    };
    for (const CompressionCase& c : cases) {
        // The second option is the compression, which tells the cases apart.
        SCOPED_TRACE(c.options[1]);
        OpenModule tiff(analyzer_, Make(c.source, c.options), 0);
        ASSERT_EQ(tiff.opened, 1);
        EXPECT_STREQ(tiff.pointer<const char*>(ATTR_COMPRESSION), c.name);
    }
}

TEST_F(TiffModule, ReadsAPaletteMapAsThreeArrays) {
    // Sixteen colours fill a 4-bit palette, so every index from 0 to 15 is valid.
    const RgbImage picture = TestPicture(width, height, 16);
    WritePpm(folder_.Path("colour.ppm"), picture);
    RunTool({"pamtotiff", "-indexbits=4", folder_.Path("colour.ppm")}, folder_.Path("palette.tif"));
    OpenModule tiff(analyzer_, folder_.Path("palette.tif"), 0);
    ASSERT_EQ(tiff.opened, 1);
    ASSERT_EQ(tiff.integer(ATTR_BITS_PER_SAMPLE), 4u);
    EXPECT_EQ(tiff.integer(ATTR_PHOTOMETRIC), 3u);
    const std::uint16_t* map = tiff.pointer<const std::uint16_t*>(ATTR_COLOR_MAP);
    ASSERT_NE(map, nullptr);
    // Two pixels share a byte, so a row takes (97 * 4 + 7) / 8 = 49 bytes.
    std::vector<BYTE> row((width * 4 + 7) / 8);
    for (std::int32_t y = 0; y < height; ++y) {
        ASSERT_EQ(tiff.file->readRow(y, row.data()), 1);
        for (std::int32_t x = 0; x < width; ++x) {
            // The even pixel is in the high half of the byte: pixel 4 is the upper four bits of
            // byte 2 and pixel 5 the lower four.
            const int index = row[x / 2] >> (x % 2 == 0 ? 4 : 0) & 0x0F;
            const BYTE* expected = picture.at(x, y);
            // The map holds 16 reds, then 16 greens, then 16 blues, each a 16-bit value. The
            // picture has 8 bits per colour, so the high byte is compared.
            ASSERT_EQ(map[index] >> 8, expected[0]) << x << "," << y;
            ASSERT_EQ(map[16 + index] >> 8, expected[1]);
            ASSERT_EQ(map[32 + index] >> 8, expected[2]);
        }
    }
}

TEST_F(TiffModule, RefusesLayoutsWhoseRowsItCannotSize) {
    // The two files differ from the readable ones in one respect each: this one has 16 bits per
    // sample, the other keeps its colours in separate planes.
    RunTool({"convert", folder_.Path("source.pgm"), "-depth", "16", folder_.Path("deep.tif")});
    WritePpm(folder_.Path("colour.ppm"), TestPicture(width, height, 16));
    RunTool({"pamtotiff", "-truecolor", folder_.Path("colour.ppm")}, folder_.Path("rgb.tif"));
    RunTool({"tiffcp", "-p", "separate", folder_.Path("rgb.tif"), folder_.Path("planar.tif")});
    for (const auto& path : {folder_.Path("deep.tif"), folder_.Path("planar.tif")}) {
        SCOPED_TRACE(path.filename().string());
        OpenModule tiff(analyzer_, path, 0);
        EXPECT_EQ(tiff.opened, 0);
        std::uint32_t value = 0;
        // After a refused open the object can still be called, but it answers no attributes, not
        // even the width.
        EXPECT_EQ(tiff.file->getAttribute(ATTR_IMAGE_WIDTH, &value), 0);
    }
    // A little-endian TIFF header whose first directory is said to start at offset 8, which is
    // where the file ends.
    WriteBytes(folder_.Path("header-only.tif"), {'I', 'I', 42, 0, 8, 0, 0, 0});
    OpenModule empty(analyzer_, folder_.Path("header-only.tif"), 0);
    EXPECT_EQ(empty.opened, 0);
}

TEST_F(TiffModule, FailsChunkReadsWhileSuspended) {
    OpenModule tiff(analyzer_, Make("bitonal.tif", {"-c", "g4"}), 0);
    ASSERT_EQ(tiff.opened, 1);
    // The buffer is sized from the strip's byte count before the suspension, so the reads below
    // differ in nothing but the state of the file.
    std::vector<BYTE> raw(tiff.pointer<const std::uint32_t*>(ATTR_STRIP_BYTE_COUNTS)[0]);
    tiff.file->suspend();
    EXPECT_EQ(tiff.file->readRaw(0, raw.data()), 0);
    // After `resume` the same read works again without a new `open`.
    EXPECT_EQ(tiff.file->resume(), 1);
    EXPECT_EQ(tiff.file->readRaw(0, raw.data()), 1);
}

// The application's field-image save: one-bit rows coded "CCITT G3 1D BYTE-ALIGN" by our encoder and
// appended strip by strip, as the generic writer does.
TEST_F(TiffModule, WritesFieldImagesThatLibtiffReads) {
    FeTIFFWrAnalyzer writerAnalyzer;
    const auto path = folder_.Path("field.tif");
    const std::int32_t stripRows = 16;
    {
        // The writer is confined to this block so that it is destroyed, and the file closed,
        // before the file is read back below.
        OpenModule tiff(writerAnalyzer, path, 1);
        ASSERT_EQ(tiff.opened, 1);
        const char* const* names = nullptr;
        // The writer answers the query with its list of compression names; the position of a name
        // in that list is the value to set.
        ASSERT_EQ(tiff.file->queryAttribute(ATTR_COMPRESSION, &names), 1);
        std::uint32_t index = 0;
        while (std::strcmp(names[index], "CCITT G3 1D BYTE-ALIGN") != 0) {
            ++index;
        }
        EXPECT_EQ(index, 1u);
        // The strip length is set again below to 16, and `tiffinfo` must then report the later
        // value.
        EXPECT_EQ(tiff.set(ATTR_TILE_LENGTH, 1), 1);
        EXPECT_EQ(tiff.setFloat(ATTR_X_RESOLUTION, 200), 1);
        EXPECT_EQ(tiff.setFloat(ATTR_Y_RESOLUTION, 200), 1);
        EXPECT_EQ(tiff.set(ATTR_COMPRESSION, index), 1);
        EXPECT_EQ(tiff.set(ATTR_IMAGE_WIDTH, width), 1);
        EXPECT_EQ(tiff.set(ATTR_IMAGE_LENGTH, height), 1);
        EXPECT_EQ(tiff.set(ATTR_BITS_PER_SAMPLE, 1), 1);
        EXPECT_EQ(tiff.set(ATTR_SAMPLES_PER_PIXEL, 1), 1);
        // Photometric 0 makes a set bit black, which is how the rows are packed below.
        EXPECT_EQ(tiff.set(ATTR_PHOTOMETRIC, 0), 1);
        EXPECT_EQ(tiff.set(ATTR_TILE_LENGTH, stripRows), 1);
        EXPECT_EQ(tiff.set(ATTR_PLANAR_CONFIG, 1), 1);
        // The writer makes strips, so it refuses a tile width, and the settings around it remain
        // in force.
        EXPECT_EQ(tiff.set(ATTR_TILE_WIDTH, 64), 0);
        EXPECT_EQ(tiff.set(ATTR_ORIENTATION, 1), 1);
        // The compression was set as an index but is answered as a name.
        EXPECT_STREQ(tiff.pointer<const char*>(ATTR_COMPRESSION), "CCITT G3 1D BYTE-ALIGN");
        const RgbImage pbm = ReadPnm(folder_.Path("source.pbm"));
        const std::int32_t rowBytes = (width + 7) / 8;
        // The strips start at rows 0, 16, 32, 48 and 64; the last one has 6 rows.
        for (std::int32_t top = 0, strip = 0; top < height; top += stripRows, ++strip) {
            // A new encoder for each strip lets the strip be decoded without the ones before it.
            auto encoder = newFeG3G4PlaneCodec(0, 0);
            encoder->init(width, 1);
            // Short runs can make a coded row longer than the packed one, so the buffer has four
            // times the packed size and 64 bytes more: 13 * 16 * 4 + 64 = 896.
            std::vector<BYTE> coded(std::size_t(rowBytes) * stripRows * 4 + 64);
            encoder->setBuffer(coded.data(), static_cast<std::int32_t>(coded.size()));
            for (std::int32_t y = top; y < std::min(height, top + stripRows); ++y) {
                std::vector<BYTE> row(rowBytes);
                for (std::int32_t x = 0; x < width; ++x) {
                    if (pbm.at(x, y)[0] == 0) {
                        // The row starts as zeros, white, and black pixels set their bit from the
                        // left: pixel 9 sets 0x40 in byte 1.
                        row[x / 8] = static_cast<BYTE>(row[x / 8] | 0x80 >> (x % 8));
                    }
                }
                ASSERT_EQ(encoder->processRow(row.data()), TRUE);
            }
            // `finish` has to come before `remaining` is read, so that the length covers what the
            // encoder still had to write.
            encoder->finish();
            const std::int32_t used = static_cast<std::int32_t>(coded.size()) - encoder->remaining();
            // Two appends to one strip add up.
            ASSERT_EQ(tiff.file->writeRaw(strip, coded.data(), used / 2), 1);
            // The second part takes the remainder, so an odd length loses no byte: 101 splits into
            // 50 and 51.
            ASSERT_EQ(tiff.file->writeRaw(strip, coded.data() + used / 2, used - used / 2), 1);
        }
    }
    const std::vector<BYTE> bytes = ReadBytes(path);
    ASSERT_GE(bytes.size(), 4u);
    // The file must be little-endian: `II`, then 42 with its low byte first.
    EXPECT_EQ(std::vector<BYTE>(bytes.begin(), bytes.begin() + 4), (std::vector<BYTE>{'I', 'I', 42, 0}));
    RunTool({"tiffinfo", path}, folder_.Path("info.txt"));
    const std::vector<BYTE> info = ReadBytes(folder_.Path("info.txt"));
    const std::string text(info.begin(), info.end());
    // libtiff calls one-dimensional coding without end-of-line codes, with rows starting on byte
    // boundaries, CCITT RLE.
    EXPECT_NE(text.find("Compression Scheme: CCITT RLE"), std::string::npos) << text;
    EXPECT_NE(text.find("min-is-white"), std::string::npos) << text;
    EXPECT_NE(text.find("Resolution: 200, 200"), std::string::npos) << text;
    EXPECT_NE(text.find("Rows/Strip: 16"), std::string::npos) << text;
    // `tifftopnm` must see the same pixels as in the file made from the same bitmap by
    // `pamtotiff`; after that our own reader and decoder must agree with it.
    EXPECT_EQ(Reference(path), Reference(folder_.Path("bitonal.tif")));
    OpenModule back(analyzer_, path, 0);
    ASSERT_EQ(back.opened, 1);
    EXPECT_STREQ(back.pointer<const char*>(ATTR_COMPRESSION), "CCITT G3 1D BYTE-ALIGN");
    EXPECT_EQ(ReadAll(back), Reference(path));
}

TEST_F(TiffModule, WriterNamesItsCompressionByListIndex) {
    FeTIFFWrAnalyzer writerAnalyzer;
    OpenModule tiff(writerAnalyzer, folder_.Path("lzw.tif"), 1);
    ASSERT_EQ(tiff.opened, 1);
    // A writer refuses to be opened with mode 0, the mode for reading.
    EXPECT_EQ(tiff.file->open(0), 0);
    // One index stands for coding and predictor together: entry 4 also sets the predictor tag to
    // 2, as the next check shows.
    EXPECT_EQ(tiff.set(ATTR_COMPRESSION, 4), 1);
    EXPECT_EQ(tiff.integer(ATTR_PREDICTOR), 2u);
    EXPECT_STREQ(tiff.pointer<const char*>(ATTR_COMPRESSION), "TIFF LZW PREDICTOR");
    // 8 is not an accepted index of the list, so the call is refused.
    EXPECT_EQ(tiff.set(ATTR_COMPRESSION, 8), 0);
    // The extra-samples value is checked for its meaning, not just its size: 2 is accepted and 3
    // refused, though both fit the tag.
    EXPECT_EQ(tiff.set(ATTR_EXTRA_SAMPLES, 2), 1);
    EXPECT_EQ(tiff.set(ATTR_EXTRA_SAMPLES, 3), 0);
    // A 16-bit tag refuses what does not fit it rather than cutting it.
    EXPECT_EQ(tiff.set(ATTR_BITS_PER_SAMPLE, 70000), 0);
    std::uint32_t stripped = 0;
    EXPECT_EQ(tiff.file->queryAttribute(ATTR_STRIPPED, &stripped), 1);
    EXPECT_EQ(stripped, 1u);
}

}  // namespace
