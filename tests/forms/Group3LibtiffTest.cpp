// The form image's rows are TIFF compression 2; libtiff must read what we write and we what it writes,
// byte for byte the same.
#include <tiffio.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "forms/Group3Decoder.h"
#include "forms/Group3Encoder.h"
#include "tests/imagefiles/LibtiffFaxStrip.h"

namespace {

using Bytes = std::vector<BYTE>;

// Builds pages of one-bit rows and passes them through libtiff and the project's Group 3 coder in
// both directions. One test stores the encoder's bytes as a raw strip and reads it back as
// scanlines. Another has libtiff code the same rows, compares its strip with the encoder's output
// and decodes it. The last test feeds hand-assembled code words to both decoders. In the page
// tests each TIFF is closed after writing and reopened for reading, because closing is what
// completes its directory.
struct Page {
    int width;
    int height;
    std::vector<Bytes> rows;
};

// Rows like a form's: paper with rules, text-sized strokes and noise, plus a few rows of random runs.
Page MakePage(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    Page page{width, height, {}};
    const std::size_t rowBytes = (static_cast<std::size_t>(width) + 7) / 8;
    for (int y = 0; y < height; ++y) {
        Bytes row(rowBytes, 0);
        // The leftmost pixel is the high bit: x = 10 sets 0x20 in byte 1.
        auto set = [&](int x) { row[x / 8] |= static_cast<BYTE>(0x80u >> (x % 8)); };
        // On a page 20 pixels wide or less this loop sets nothing, so the row stays blank.
        if (y % 40 == 0) {
            for (int x = 10; x < width - 10; ++x) {
                set(x);
            }
        } else if (y % 7 < 4) {
            std::uniform_int_distribution<int> gap(1, 30);
            std::uniform_int_distribution<int> stroke(1, 4);
            // The inner loop leaves x just past the stroke and a gap is at least 1, so
            // neighbouring strokes never merge.
            for (int x = gap(random); x < width; x += gap(random)) {
                for (int n = stroke(random); n > 0 && x < width; --n, ++x) {
                    set(x);
                }
            }
        } else if (y % 11 == 0) {
            std::uniform_int_distribution<int> bit(0, 1);
            for (int x = 0; x < width; ++x) {
                if (bit(random)) {
                    set(x);
                }
            }
        }
        page.rows.push_back(std::move(row));
    }
    return page;
}

class TempTiff {
  public:
    TempTiff() {
        std::string pattern = ::testing::TempDir() + "g3-XXXXXX";
        // mkstemp fills in the X's in place, so the pattern holds the real name only after this
        // call.
        int fd = mkstemp(pattern.data());
        EXPECT_GE(fd, 0);
        close(fd);
        path_ = pattern;
        // This handler is global to the process and is not restored; libtiff's errors are still
        // reported.
        TIFFSetWarningHandler(nullptr);
    }
    ~TempTiff() { unlink(path_.c_str()); }

    // The caller closes the handle, and must do so before this object goes and unlinks the file.
    TIFF* Open(const char* mode) const { return TIFFOpen(path_.c_str(), mode); }

  private:
    std::string path_;
};

// One strip holds the whole page, which is why the tests can treat strip 0 as the complete coded
// image.
void SetCompression2Tags(TIFF* tiff, const Page& page) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(page.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(page.height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTRLE);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(page.height));
}

std::string EncodeOurs(const Page& page) {
    std::ostringstream out;
    Group3Encoder encoder(out, page.width);
    for (const Bytes& row : page.rows) {
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(encoder.EncodeRow(row.data()), RowCoderOk);
    }
    return out.str();
}

// The widths cover whole bytes (1728), seven padding bits (2481), less than one byte (5) and runs
// beyond 2560, the longest make-up code: a blank row of 3000 needs 2560 + 384 + 56.
const Page kPages[] = {MakePage(1728, 120, 1), MakePage(2481, 90, 2), MakePage(5, 20, 3),
                       MakePage(3000, 40, 4)};

}  // namespace

TEST(Group3Libtiff, LibtiffReadsOurRows) {
    for (const Page& page : kPages) {
        std::string coded = EncodeOurs(page);
        TempTiff file;
        TIFF* out = file.Open("w");
        ASSERT_NE(out, nullptr);
        SetCompression2Tags(out, page);
        ASSERT_EQ(TIFFWriteRawStrip(out, 0, coded.data(), static_cast<tmsize_t>(coded.size())),
                  static_cast<tmsize_t>(coded.size()));
        TIFFClose(out);

        TIFF* in = file.Open("r");
        ASSERT_NE(in, nullptr);
        Bytes row(static_cast<std::size_t>(TIFFScanlineSize(in)));
        ASSERT_EQ(row.size(), page.rows[0].size());
        for (int y = 0; y < page.height; ++y) {
            // Rows are asked for in order, as compressed data within a strip is decoded
            // sequentially.
            ASSERT_EQ(TIFFReadScanline(in, row.data(), static_cast<uint32_t>(y), 0), 1);
            EXPECT_EQ(row, page.rows[y]) << "width " << page.width << " row " << y;
        }
        TIFFClose(in);
    }
}

TEST(Group3Libtiff, WeReadLibtiffsRowsAndWriteTheSameBytes) {
    for (const Page& page : kPages) {
        TempTiff file;
        TIFF* out = file.Open("w");
        ASSERT_NE(out, nullptr);
        SetCompression2Tags(out, page);
        for (int y = 0; y < page.height; ++y) {
            // libtiff takes a non-const buffer, so it gets a copy and the shared page stays
            // intact.
            Bytes row = page.rows[y];
            ASSERT_EQ(TIFFWriteScanline(out, row.data(), static_cast<uint32_t>(y), 0), 1);
        }
        TIFFClose(out);

        TIFF* in = file.Open("r");
        ASSERT_NE(in, nullptr);
        std::string raw(static_cast<std::size_t>(TIFFRawStripSize(in, 0)), '\0');
        ASSERT_EQ(TIFFReadRawStrip(in, 0, raw.data(), static_cast<tmsize_t>(raw.size())),
                  static_cast<tmsize_t>(raw.size()));
        TIFFClose(in);

        EXPECT_EQ(raw, EncodeOurs(page)) << "width " << page.width;
        std::istringstream stream(raw);
        Group3Decoder decoder(stream, page.width);
        for (int y = 0; y < page.height; ++y) {
            // The 0xCC filling exposes bytes the decoder fails to write, even in a blank row.
            Bytes row(page.rows[y].size(), 0xCC);
            EXPECT_EQ(decoder.DecodeRow(row.data()), RowCoderOk);
            EXPECT_EQ(row, page.rows[y]) << "width " << page.width << " row " << y;
        }
    }
}

TEST(Group3Libtiff, RunsOfZeroAndMakeUpCodesReadAsLibtiffReadsThem) {
    // White 0 first, black 0 in the middle and after a make-up code, the row ending on a make-up code
    // and a terminating 0; each row from a byte boundary. Code words: white 0 00110101, 2 0111,
    // 3 1000, 7 1111, 15 110101, 16 101010, make-up 64 11011; black 0 0000110111, 1 010, 4 011, make-up 64
    // 0000001111.
    struct Case {
        const char* what;
        int width;
        std::string bits;
    };
    // Each row's runs add up to its width. The first is white 0, black 1, white 0, black 0, white
    // 64 + 0, black 0, white 15: 80 pixels with only the first one black.
    const Case cases[] = {
        {"runs of 0 at the start and in the middle", 80,
         "00110101 010 00110101 0000110111 11011 00110101 0000110111 110101"},
        {"a black 0 after a white 0 and black runs of 0 up to the end", 16,
         "1000 0000110111 0111 011 1111 0000110111"},
        {"a row ending black on a make-up code and a terminating 0", 80, "101010 0000001111 0000110111"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bits;
        for (const char bit : c.bits) {
            if (bit != ' ') {
                bits += bit;
            }
        }
        // The outer remainder adds nothing when the length is already a multiple of 8; the first
        // case has 58 bits and gets 6 zeros.
        bits.append((8 - bits.size() % 8) % 8, '0');
        LibtiffFaxStrip::Bytes coded;
        for (std::size_t at = 0; at < bits.size(); at += 8) {
            coded.push_back(static_cast<std::uint8_t>(std::stoi(bits.substr(at, 8), nullptr, 2)));
        }
        const LibtiffFaxStrip::Reading theirs = LibtiffFaxStrip::read(
            {COMPRESSION_CCITTRLE, 0, FILLORDER_MSB2LSB, static_cast<std::uint32_t>(c.width), 1, coded});
        // libtiff's pixels serve as the expected result below, so they count only if it accepted
        // the row.
        ASSERT_EQ(theirs.complaints, 0) << "libtiff reads the row without a word";
        std::istringstream stream(std::string(coded.begin(), coded.end()));
        Group3Decoder decoder(stream, c.width);
        Bytes row(theirs.pixels.size(), 0xCC);
        EXPECT_EQ(decoder.DecodeRow(row.data()), RowCoderOk);
        EXPECT_EQ(row, Bytes(theirs.pixels.begin(), theirs.pixels.end()));
    }
}
