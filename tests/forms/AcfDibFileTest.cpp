// Form bitmaps and field images to and from image files: scans loaded from TIFF files into bitmaps
// stored bottom row first, and field images saved as one-bit G3 TIFF files, both checked against libtiff.
#include "imaging/FeStartup.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "forms/AcfDib.h"
#include "forms/CAcfDataImage.h"
#include "forms/CAcfForm.h"
#include "imaging/FeImg.h"
#include "tests/forms/ScanFileBytes.h"
#include "tests/platform/win/NonRegularFiles.h"
#include "tools/RunProgram.h"

namespace {

using Bytes = std::vector<BYTE>;

// WriteTiff derives the photometric and the compression from bitsPerSample, so a spec cannot
// choose them. Unequal resolutions are allowed.
struct TiffSpec {
    std::uint32_t width;
    std::uint32_t height;
    std::uint16_t bitsPerSample = 1;
    float xResolution = 300.0f;
    float yResolution = 300.0f;
};

// Writes a min-is-white TIFF whose row y is `row(y)` (ceil(width * bits / 8) bytes).
bool WriteTiff(const std::string& path, const TiffSpec& spec,
               const std::function<Bytes(std::uint32_t)>& row) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (tiff == nullptr) {
        return false;
    }
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, spec.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, spec.height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, spec.bitsPerSample);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    // Only one-bit files are min-is-white; 8-bit ones are min-is-black. They also go uncompressed,
    // because the CCITT codecs take one-bit samples only.
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                 spec.bitsPerSample == 1 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION,
                 spec.bitsPerSample == 1 ? COMPRESSION_CCITTFAX4 : COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, spec.xResolution);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, spec.yResolution);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    // As many rows per strip as the image is high gives a single strip.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, spec.height);
    bool ok = true;
    for (std::uint32_t y = 0; y < spec.height && ok; ++y) {
        // TIFFWriteScanline takes a buffer it may change, so each row is handed over as a local
        // copy.
        Bytes bytes = row(y);
        ok = TIFFWriteScanline(tiff, bytes.data(), y, 0) == 1;
    }
    TIFFClose(tiff);
    return ok;
}

// A one-bit min-is-white TIFF of one strip in `compression` (with Group 3 options `t4Options`), row y
// being `row(y)`; then `patch` is written over the strip's bytes from `at` on, to damage them.
bool WriteDamagedTiff(const std::string& path, std::uint32_t width, std::uint32_t height,
                      std::uint16_t compression, std::uint32_t t4Options,
                      const std::function<Bytes(std::uint32_t)>& row, std::uint64_t at, const Bytes& patch) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (tiff == nullptr) {
        return false;
    }
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
    // This tag belongs to the Group 3 codec, and libtiff does not know it under another
    // compression.
    if (compression == COMPRESSION_CCITTFAX3) {
        TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS, t4Options);
    }
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    bool ok = true;
    for (std::uint32_t y = 0; y < height && ok; ++y) {
        Bytes bytes = row(y);
        ok = TIFFWriteScanline(tiff, bytes.data(), y, 0) == 1;
    }
    TIFFClose(tiff);
    // With an empty patch the file stays whole and `at` is ignored; callers use this for undamaged
    // files and for ones refused because of their coding.
    if (!ok || patch.empty()) {
        return ok;
    }
    // The place and coded length of the strip are settled once the file is closed, so it is opened
    // again to ask for them.
    tiff = TIFFOpen(path.c_str(), "r");
    if (tiff == nullptr) {
        return false;
    }
    const std::uint64_t offset = TIFFGetStrileOffset(tiff, 0);
    const std::uint64_t count = TIFFGetStrileByteCount(tiff, 0);
    TIFFClose(tiff);
    // The patch must lie inside the coded strip. Past its end it could hit the TIFF directory or
    // lengthen the file, and the test would meet another failure than the one it means.
    if (at + patch.size() > count) {
        return false;
    }
    // Opening for both reading and writing keeps the contents; writing alone would empty the file.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(offset + at));
    file.write(reinterpret_cast<const char*>(patch.data()), static_cast<std::streamsize>(patch.size()));
    return file.good();
}

// Replaces a file of the same name. Binary mode keeps the bytes as given on platforms that
// translate line ends.
void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class AcfDibFileTest : public ::testing::Test {
  protected:
    // Returns a new string, so the c_str() of a call's result is valid only until the end of that
    // full expression.
    std::string Path(const char* name) const { return folder_.Path(name).string(); }
    TempFolder folder_{"acfdib-file"};
};

}  // namespace

TEST_F(AcfDibFileTest, AOneBitTiffLoadsWithItsTopRowInTheLastMemoryRow) {
    // Ink in the first column of the top row and in the first byte of the bottom row.
    const TiffSpec spec{1701, 2200};
    ASSERT_TRUE(WriteTiff(Path("scan.tif"), spec, [](std::uint32_t y) {
        // 1701 pixels need 212.6 bytes, so a row in the file takes 213.
        Bytes row(213, 0);
        if (y == 0) {
            row[0] = 0x80;
        } else if (y == 2199) {
            row[0] = 0xFF;
        }
        return row;
    }));
    AcfDib dib;
    ASSERT_TRUE(dib.LoadFromFile(Path("scan.tif").c_str()));
    EXPECT_EQ(dib.GetBitCount(), 1);
    EXPECT_EQ(dib.GetSize(), CSize(1701, 2200));
    // Bitmap rows are padded to a multiple of four bytes: 213 becomes 216.
    EXPECT_EQ(dib.GetStride(), 216);
    EXPECT_EQ(dib.GetResolution(), 300);
    EXPECT_EQ(dib.GetBits()[0], 0xFF) << "memory row 0 is the file's last row";
    EXPECT_EQ(dib.GetBits()[static_cast<std::size_t>(2199) * 216], 0x80) << "the top row is the last";
    // Memory row 1 is file row 2198, which has no ink; a wrong stride or row order would show
    // here.
    EXPECT_EQ(dib.GetBits()[216], 0x00);
    RGBQUAD paper{};
    RGBQUAD ink{};
    ASSERT_TRUE(dib.GetMonoPalette(paper, ink));
    // Red is 0 for paper and 255 for ink, the reverse of how the page looks. The pixel bits are
    // unaffected: ink is still a 1 bit above.
    EXPECT_EQ(paper.rgbRed, 0);
    EXPECT_EQ(ink.rgbRed, 255);

    CAcfForm form;
    ASSERT_TRUE(form.LoadImageFile(Path("scan.tif").c_str()));
    EXPECT_EQ(form.GetImageSize(), CSize(1701, 2200));
    EXPECT_EQ(form.GetResolution(), 300);
    EXPECT_TRUE(form.IsBilevel());
    EXPECT_LT(form.GetFitZoom(), 1.0);
    EXPECT_NE(form.GetBitmap(1), nullptr);
}

TEST_F(AcfDibFileTest, ResolutionsThatDifferInXAndYLoadAs72) {
    // 300 by 200 has no single value to report, so 72 is expected, while the pixels load as usual.
    const TiffSpec spec{64, 8, 1, 300.0f, 200.0f};
    ASSERT_TRUE(WriteTiff(Path("uneven.tif"), spec, [](std::uint32_t) { return Bytes(8, 0x0F); }));
    AcfDib dib;
    ASSERT_TRUE(dib.LoadFromFile(Path("uneven.tif").c_str()));
    EXPECT_EQ(dib.GetResolution(), 72);
    EXPECT_EQ(dib.GetBits()[0], 0x0F);
}

TEST_F(AcfDibFileTest, FilesThatAreNoOneBitImageLeaveTheFormAsItWas) {
    CAcfForm form;
    const BYTE rows[] = {0x80, 0x00};
    // Eight pixels take one byte, so two bytes make two rows. This image has to survive each
    // refused load below.
    ASSERT_TRUE(form.LoadImageBits(8, 2, rows, 1));

    const TiffSpec gray{16, 4, 8};
    // The rows hold 0, 60, 120 and 180, so the bottom one, 180, is expected in memory row 0.
    ASSERT_TRUE(WriteTiff(Path("gray.tif"), gray,
                          [](std::uint32_t y) { return Bytes(16, static_cast<BYTE>(y * 60)); }));
    AcfDib dib;
    ASSERT_TRUE(dib.LoadFromFile(Path("gray.tif").c_str()));
    EXPECT_EQ(dib.GetBitCount(), 8);
    EXPECT_EQ(dib.GetBits()[0], 180) << "rows as they come, bottom row first";
    EXPECT_EQ(dib.GetBitmapInfo()->bmiColors[0].rgbRed, 255);
    // The same file gives a valid 8-bit AcfDib, so the refusal is the form's own rule of one bit
    // per pixel.
    EXPECT_FALSE(form.LoadImageFile(Path("gray.tif").c_str()));

    // The text begins with the mark of a little-endian TIFF, so a reader that looks at the mark
    // alone would take it for one.
    std::ofstream(Path("garbage.tif")) << "II*  not an image";
    for (const std::string& path : {Path("garbage.tif"), Path("missing.tif"), std::string()}) {
        AcfDib refused;
        EXPECT_FALSE(refused.LoadFromFile(path.c_str())) << path;
        EXPECT_EQ(refused.GetBits(), nullptr);
        EXPECT_FALSE(form.LoadImageFile(path.c_str())) << path;
    }
    EXPECT_EQ(form.GetImageSize(), CSize(8, 2));
    EXPECT_TRUE(form.IsBilevel());
}

TEST_F(AcfDibFileTest, AnRgbFileLoadsAs24BitRowsOfBlueGreenRed) {
    std::ofstream(Path("colour.ppm"))
        << "P3\n3 2\n255\n255 0 0  0 255 0  0 0 255\n10 20 30  40 50 60  70 80 90\n";
    // The BMP is made by the Netpbm tool ppmtobmp, which must be installed. The 24-bit option
    // matters, because six colours could otherwise be stored with a palette.
    ASSERT_EQ(RunProgram({"ppmtobmp", "-bpp=24", Path("colour.ppm")}, Path("colour.bmp")), 0);
    AcfDib dib;
    ASSERT_TRUE(dib.LoadFromFile(Path("colour.bmp").c_str()));
    ASSERT_EQ(dib.GetBitCount(), 24);
    // Three pixels of three bytes are 9, padded to 12. The copies below take bytes 0 to 8 and 12
    // to 20 and leave the padding out.
    ASSERT_EQ(dib.GetStride(), 12);
    const Bytes bottom(dib.GetBits(), dib.GetBits() + 9);
    const Bytes top(dib.GetBits() + 12, dib.GetBits() + 21);
    // The file's second row comes first, with each pixel turned round: 10 20 30 is stored as 30 20
    // 10.
    EXPECT_EQ(bottom, (Bytes{30, 20, 10, 60, 50, 40, 90, 80, 70}));
    EXPECT_EQ(top, (Bytes{0, 0, 255, 0, 255, 0, 255, 0, 0}));
    CAcfForm form;
    EXPECT_FALSE(form.LoadImageFile(Path("colour.bmp").c_str()));
}

TEST_F(AcfDibFileTest, AFieldImageSavesAsAOneBitG3TiffTopRowFirstWithItsResolution) {
    // 100 x 20: the top row inked in its first 8 pixels, a column of ink at x = 99.
    const LONG rowBytes = CAcfDataImage::RowBytesOf(100);
    // RowBytesOf gives the row step of the image class, so the test does not assume its padding.
    Bytes bits(static_cast<std::size_t>(rowBytes) * 20, 0);
    bits[0] = 0xFF;
    for (int y = 0; y < 20; ++y) {
        // Pixel 99 is in byte 99 / 8 = 12 at bit 99 % 8 = 3 from the left, and 0x80 >> 3 is 0x10.
        bits[static_cast<std::size_t>(y) * rowBytes + 12] |= 0x10;
    }
    CAcfDataImage image(2, 7, 100, 20, bits);
    image.SetResolution(100);
    const std::string path = Path("field.tif");
    // Saving must replace an ordinary file that already has the name, not fail on it or append to
    // it.
    std::ofstream(path) << "an older file of that name";
    ASSERT_TRUE(image.SaveToTiff(path.c_str()));

    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t bitsPerSample = 0;
    std::uint16_t compression = 0;
    std::uint16_t photometric = 0;
    float xResolution = 0;
    float yResolution = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
    TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &xResolution);
    TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &yResolution);
    EXPECT_EQ(width, 100u);
    EXPECT_EQ(height, 20u);
    EXPECT_EQ(bitsPerSample, 1);
    // This is the tag for one-dimensional rows without end-of-line codes, a different value from
    // COMPRESSION_CCITTFAX3.
    EXPECT_EQ(compression, COMPRESSION_CCITTRLE);
    EXPECT_FLOAT_EQ(xResolution, 100.0f);
    EXPECT_FLOAT_EQ(yResolution, 100.0f);
    Bytes row(static_cast<std::size_t>(TIFFScanlineSize(tiff)));
    for (std::uint32_t y = 0; y < height; ++y) {
        // Rows of a compressed strip are decoded in sequence, so they are read from the top
        // without skipping.
        ASSERT_EQ(TIFFReadScanline(tiff, row.data(), y), 1);
        // Ink reads as black whichever way the file records it.
        const BYTE inkMask = photometric == PHOTOMETRIC_MINISWHITE ? 0x00 : 0xFF;
        // In a min-is-black file ink is stored as 0, so the 0xFF mask flips it to 1; in a
        // min-is-white file the mask changes nothing. The first byte is therefore 0xFF for row 0
        // and 0 for the others.
        EXPECT_EQ(row[0] ^ inkMask, y == 0 ? 0xFF : 0x00) << y;
        EXPECT_EQ((row[12] ^ inkMask) & 0x10, 0x10) << y;
    }
    TIFFClose(tiff);
    // Nothing but the file is left in the folder.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path(""))) {
        ++files;
        EXPECT_EQ(entry.path().filename(), "field.tif");
    }
    EXPECT_EQ(files, 1);

    // Saving does not create a missing folder.
    EXPECT_FALSE(image.SaveToTiff(Path("no-such-folder/field.tif").c_str()));
    EXPECT_FALSE(std::filesystem::exists(folder_.Path("no-such-folder")));
    // An image of no pixels cannot be saved, and the refusal must come before a file is created.
    const CAcfDataImage empty(2, 8, 0, 0);
    EXPECT_FALSE(empty.SaveToTiff(Path("empty.tif").c_str()));
    EXPECT_FALSE(std::filesystem::exists(Path("empty.tif")));
}

TEST_F(AcfDibFileTest, APathThatIsNoRegularFileIsNeitherReadNorReplaced) {
    // Opening some special files, such as a pipe nobody writes to, can block for ever, so the
    // guard comes before the first of them is touched.
    const HangGuard guard;
    const NonRegularFiles special(folder_.Path(""));
    ASSERT_TRUE(special.Made());
    CAcfDataImage image(2, 7, 16, 4, Bytes(static_cast<std::size_t>(CAcfDataImage::RowBytesOf(16)) * 4, 0));
    std::vector<std::string> names;
    // The listing is taken after the special files are made and before the first save, so a name
    // added or lost later is the work of a save.
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path(""))) {
        names.push_back(entry.path().filename().string());
    }
    // A directory iterator promises no order, so both listings are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    for (const NonRegularFile& file : special.All()) {
        AcfDib scan;
        EXPECT_FALSE(scan.LoadFromFile(file.path.c_str())) << file.path;
        // The set can hold paths outside the test's folder. Those are tried for reading only, so
        // the test never attempts to overwrite something that is not its own.
        if (std::filesystem::path(file.path).parent_path() != folder_.Path("")) {
            continue;
        }
        // symlink_status looks at the link itself. With status a link replaced by a regular file
        // could go unnoticed, as its target may be of that type too.
        const auto kind = std::filesystem::symlink_status(file.path).type();
        EXPECT_FALSE(image.SaveToTiff(file.path.c_str())) << file.path;
        EXPECT_EQ(std::filesystem::symlink_status(file.path).type(), kind) << file.path;
    }
    // No temporary file is left beside them.
    std::vector<std::string> after;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path(""))) {
        after.push_back(entry.path().filename().string());
    }
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, names);
}

TEST_F(AcfDibFileTest, AFormSavesItsFullBitmapAndLoadsItBack) {
    CAcfForm form;
    // The rows are given top first, and the top one, 0x81, differs from the bottom one, 0x3C, so a
    // save or load that turned the image would fail below.
    const BYTE rows[] = {0x81, 0x00, 0x3C};
    ASSERT_TRUE(form.LoadImageBits(8, 3, rows, 1));
    ASSERT_TRUE(form.SaveImageTiff(Path("form.tif").c_str()));
    AcfDib dib;
    ASSERT_TRUE(dib.LoadFromFile(Path("form.tif").c_str()));
    ASSERT_EQ(dib.GetSize(), CSize(8, 3));
    // The form was given no resolution, so whatever it reports has to come back from the file.
    EXPECT_EQ(dib.GetResolution(), form.GetResolution());
    EXPECT_EQ(dib.GetBits()[0], 0x3C);
    // Two strides on from the start is the third memory row, the top of the image.
    EXPECT_EQ(dib.GetBits()[dib.GetStride() * 2], 0x81);
    const CAcfForm empty;
    EXPECT_FALSE(empty.SaveImageTiff(Path("empty.tif").c_str()));
}

TEST_F(AcfDibFileTest, AScanThatCannotBeReadWholeIsRefusedWithItsReason) {
    const auto white = [](std::uint32_t) { return Bytes(8, 0); };
    // Rows that LZW codes as long strings, so that the damage lands in the middle of the strip.
    const auto stripes = [](std::uint32_t y) { return Bytes(8, static_cast<BYTE>(y * 37)); };
    // `name` is also the file name, and `make` creates the file at the path it gets. `reason` is
    // searched for inside the form's message, so it may be just a part of it.
    struct Case {
        const char* name;
        std::function<bool(const std::string&)> make;
        std::string reason;
        // The file reads, as a bitmap of another depth: only the form refuses it.
        bool fileReads = false;
    };
    // In the cut files, 64 x 10 one-bit pixels need 10 rows of 8 bytes, 80 in all. A TIFF strip
    // with 30 of them ends 50 early, a BMP with 50 ends 30 early, and a PCX with 40 stops at row
    // 5, counted from 0.
    const std::vector<Case> cases = {
        {"missing.tif", [](const std::string&) { return true; },
         "cannot be opened (no such file or directory)"},
        {"text.tif",
         [](const std::string& path) {
             return static_cast<bool>(std::ofstream(path) << "II*  not an image");
         },
         "bad or short TIFF header"},
        {"gray.tif",
         [](const std::string& path) {
             // The one case with fileReads set: AcfDib takes the 8-bit image and the form does
             // not.
             return WriteTiff(path, TiffSpec{16, 4, 8}, [](std::uint32_t) { return Bytes(16, 9); });
         },
         "8 bits per pixel; a scan must be one bit per pixel", true},
        {"g3-2d.tif",
         [&](const std::string& path) {
             // The empty patch leaves the file undamaged, so the 2-D option alone causes the
             // refusal.
             return WriteDamagedTiff(path, 64, 10, COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING, white, 0, {});
         },
         "TIFF Group 3 with 2-D coding is not supported"},
        // All-paper rows are one bit each in Group 4: byte 5 holds rows 40 to 47, and 0x02 is no code.
        {"bad-g4.tif",
         [&](const std::string& path) {
             return WriteDamagedTiff(path, 64, 100, COMPRESSION_CCITTFAX4, 0, white, 5, {0x02});
         },
         "bad Group 4 code at row 40 of strip 0"},
        {"bad-lzw.tif",
         [&](const std::string& path) {
             // The eight 0xFF bytes go over coded bytes 40 to 47. The row they belong to depends
             // on how the encoder packed the strip, so the expected text stops before the row
             // number.
             return WriteDamagedTiff(path, 64, 200, COMPRESSION_LZW, 0, stripes, 40, Bytes(8, 0xFF));
         },
         "bad LZW code at row "},
        {"bad-packbits.tif",
         [&](const std::string& path) {
             // As a PackBits count, 0x81 is -127, which repeats the next byte 128 times; a row
             // here holds 8 bytes.
             return WriteDamagedTiff(path, 64, 4, COMPRESSION_PACKBITS, 0, white, 0, {0x81});
         },
         "PackBits run past the row end at row 0 of strip 0"},
        {"cut.tif",
         [](const std::string& path) { return WriteFile(path, scanbytes::Tiff(64, 10, 80, 30)), true; },
         "strip 0 ends 50 bytes early"},
        {"huge.tif",
         [](const std::string& path) {
             // 1 << 27 pixels are 134217728, and one bit each makes the 1 << 24 bytes claimed,
             // with 16 supplied. The size must be refused before the shortage is noticed.
             // WriteFile returns nothing, so the comma operator supplies the true that `make` has
             // to return.
             return WriteFile(path, scanbytes::Tiff(1u << 27, 1, 1u << 24, 16)), true;
         },
         "TIFF image too large: 134217728 x 1"},
        {"cut.bmp", [](const std::string& path) { return WriteFile(path, scanbytes::Bmp(64, 10, 50)), true; },
         "BMP pixel data ends 30 bytes early"},
        {"short.bmp",
         [](const std::string& path) {
             // The BMP mark is right, but the file ends inside the header, so no field after it
             // can be relied on.
             return WriteFile(path, Bytes{'B', 'M', 1, 2, 3}), true;
         },
         "short BMP header"},
        {"cut.pcx", [](const std::string& path) { return WriteFile(path, scanbytes::Pcx(64, 10, 40)), true; },
         "data ends early at row 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path(c.name);
        ASSERT_TRUE(c.make(path));
        CAcfForm form;
        const BYTE rows[] = {0x80, 0x00};
        // Each case starts with a new form that already holds an image. The reason is empty before
        // the load, so the text found afterwards comes from this file.
        ASSERT_TRUE(form.LoadImageBits(8, 2, rows, 1));
        EXPECT_EQ(form.LoadFailure().reason, "");
        EXPECT_FALSE(form.LoadImageFile(path.c_str()));
        EXPECT_NE(form.LoadFailure().reason.find(c.reason), std::string::npos) << form.LoadFailure().reason;
        EXPECT_EQ(form.GetImageSize(), CSize(8, 2)) << "the form is as it was";
        AcfDib dib;
        // LoadFromFile returns a BOOL, an integer type, so it is compared with FALSE to give a
        // bool.
        EXPECT_EQ(dib.LoadFromFile(path.c_str()) != FALSE, c.fileReads);
        EXPECT_EQ(dib.GetBits() != nullptr, c.fileReads);
    }
    // The same files whole load, and a load that succeeds leaves no reason behind.
    CAcfForm form;
    // A refusal in LoadImageBits sets a reason too. It is left in the form on purpose, so that the
    // first good load below has something to clear.
    EXPECT_FALSE(form.LoadImageBits(0, 10, nullptr, 0));
    EXPECT_EQ(form.LoadFailure().reason, "no rows");
    WriteFile(Path("whole.bmp"), scanbytes::Bmp(64, 10, 80));
    EXPECT_TRUE(form.LoadImageFile(Path("whole.bmp").c_str()));
    EXPECT_EQ(form.LoadFailure().reason, "");
    WriteFile(Path("whole.pcx"), scanbytes::Pcx(64, 10, 80));
    EXPECT_TRUE(form.LoadImageFile(Path("whole.pcx").c_str()));
    WriteFile(Path("whole.tif"), scanbytes::Tiff(64, 10, 80, 80));
    EXPECT_TRUE(form.LoadImageFile(Path("whole.tif").c_str()));
    // The same G4 file as in the damaged case but with no patch, which shows that the patch was
    // what broke it.
    ASSERT_TRUE(WriteDamagedTiff(Path("whole-g4.tif"), 64, 100, COMPRESSION_CCITTFAX4, 0, white, 0, {}));
    EXPECT_TRUE(form.LoadImageFile(Path("whole-g4.tif").c_str()));
    EXPECT_EQ(form.LoadFailure().reason, "");
}

namespace {

// Codes packed least significant bit first, 9 bits each, as the old-style LZW writers packed them.
Bytes OldStyleLzw(const std::vector<std::uint32_t>& codes) {
    // Codes must fit in 9 bits, as the width never grows here. Codes 256 and 0 come out as bytes
    // 0x00 and 0x01: the low eight bits of 256 are zero and its top bit opens the next byte.
    // Current writers pack the highest bit first and would start with 0x80, which is how readers
    // tell the two styles apart.
    Bytes out;
    std::uint32_t bits = 0;
    int count = 0;
    for (const std::uint32_t code : codes) {
        bits |= code << count;
        // Whole bytes are drained after each code, so at most 7 bits wait for the next one and 32
        // bits are ample. Ten codes are 90 bits: 11 bytes in the loop and 2 bits left over.
        for (count += 9; count >= 8; count -= 8) {
            out.push_back(static_cast<BYTE>(bits));
            bits >>= 8;
        }
    }
    // The remaining bits go into a last byte, with zeros above them.
    if (count > 0) {
        out.push_back(static_cast<BYTE>(bits));
    }
    return out;
}

// A one-bit 64 x 1 TIFF whose one strip is `strip` as it stands, in `compression`.
bool WriteRawStripTiff(const std::string& path, std::uint16_t compression, const Bytes& strip) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (tiff == nullptr) {
        return false;
    }
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 64u);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 1u);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 1u);
    Bytes copy = strip;
    // A raw strip bypasses the encoder, so the bytes need not be valid for the compression named
    // in the tag. The call returns the number of bytes written, or -1 on failure.
    const bool ok = TIFFWriteRawStrip(tiff, 0, copy.data(), static_cast<tmsize_t>(copy.size())) ==
                    static_cast<tmsize_t>(copy.size());
    TIFFClose(tiff);
    return ok;
}

// Red, green and blue are stored as three separate planes instead of three bytes side by side, a
// layout the test expects to be refused.
bool WritePlanarRgbTiff(const std::string& path) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (tiff == nullptr) {
        return false;
    }
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 8u);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 2u);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 2u);
    bool ok = true;
    Bytes row(8, 0x40);
    // With separate planes, TIFFWriteScanline needs the plane number as its last argument. Each
    // plane is one strip of two rows and is finished before the next begins.
    for (std::uint16_t plane = 0; plane < 3 && ok; ++plane) {
        for (std::uint32_t y = 0; y < 2 && ok; ++y) {
            ok = TIFFWriteScanline(tiff, row.data(), y, plane) == 1;
        }
    }
    TIFFClose(tiff);
    return ok;
}

// A small BMP whose header then says `bits` bits per pixel, `compression` and a height of `height`.
Bytes PatchedBmp(std::uint16_t bits, std::uint32_t compression, std::int32_t height) {
    // The fields are overwritten at their fixed header offsets: height at 22, bits per pixel at
    // 28, compression at 30 and colours used at 46. The parameter types match the field widths,
    // and the bytes are copied in host order, so a little-endian machine is assumed. A negative
    // height means a top-down image.
    Bytes file = scanbytes::Bmp(8, 2, 8);
    std::memcpy(&file[22], &height, 4);
    std::memcpy(&file[28], &bits, 2);
    std::memcpy(&file[30], &compression, 4);
    // Says the palette has two entries, because a count of 0 in an 8-bit header would mean 256.
    const std::uint32_t coloursUsed = 2;
    std::memcpy(&file[46], &coloursUsed, 4);
    return file;
}

}  // namespace

TEST_F(AcfDibFileTest, AScanNoneOfOurReadersCanServeIsRefusedWhenOpenedWithTheRealCause) {
    struct Case {
        const char* name;
        std::function<bool(const std::string&)> make;
        std::string reason;
    };
    const auto bytes = [](Bytes file) {
        // The inner lambda keeps its own copy of the bytes, because it runs in the loop below,
        // long after this call has returned.
        return [file](const std::string& path) { return WriteFile(path, file), true; };
    };
    // Clear, eight bytes of paper, End Of Information.
    const Bytes oldLzw = OldStyleLzw({256, 0, 0, 0, 0, 0, 0, 0, 0, 257});
    // The sizes in the reasons follow from the headers. 46000 one-bit pixels are 5750 bytes, or
    // 5752 padded in a BMP, and 46000 such rows are 264592000. The strip TIFF holds 80 bytes of
    // its first 5750, so 5670 are missing; the tile claims 264500000 and lacks 264499920. In the
    // BMP headers, compression 1 is RLE, 4 is JPEG and 5 is PNG.
    const std::vector<Case> cases = {
        {"old-lzw.tif",
         [&](const std::string& path) { return WriteRawStripTiff(path, COMPRESSION_LZW, oldLzw); },
         "old-style LZW compression is not supported"},
        {"planar.tif", WritePlanarRgbTiff, "planar configuration 2 (separate planes) is not supported"},
        {"deflate.tif",
         [](const std::string& path) {
             // Eight zero bytes are no deflate stream, but the refusal must name the compression,
             // not bad data.
             return WriteRawStripTiff(path, COMPRESSION_ADOBE_DEFLATE, Bytes(8, 0));
         },
         "TIFF compression 8 is not supported"},
        {"top-down-rle.bmp", bytes(PatchedBmp(8, 1, -2)),
         "top-down BMP with RLE compression is not supported"},
        {"jpeg.bmp", bytes(PatchedBmp(0, 4, 2)), "BMP with an embedded JPEG image is not supported"},
        {"png.bmp", bytes(PatchedBmp(0, 5, 2)), "BMP with an embedded PNG image is not supported"},
        // Headers claiming far more pixels than their data can hold, just under the bitmap limit: 62 bytes
        // for 46000 rows of 5752 bytes, 1078 bytes for 16000 rows of 16000, and 80 coded bytes of Group 4
        // for 46000 rows when a row takes at least one bit. libtiff reads the uncompressed strip as strips of
        // one row.
        {"huge-1-bit.bmp", bytes(scanbytes::Bmp(46000, 46000, 0)),
         "BMP pixel data ends 264592000 bytes early"},
        {"huge-8-bit.bmp", bytes(scanbytes::Bmp8(16000, 16000, 0)),
         "BMP pixel data ends 256000000 bytes early"},
        {"huge-g4.tif", bytes(scanbytes::Tiff(46000, 46000, 80, 80, COMPRESSION_CCITTFAX4)),
         "coded data of strip 0 (80 bytes) cannot hold 46000 rows of 46000 pixels"},
        {"huge.tif", bytes(scanbytes::Tiff(46000, 46000, 264592000, 80)),
         "row 0 cannot be read: strip 0 ends 5670 bytes early"},
        {"huge-tiled.tif", bytes(scanbytes::Tiff(46000, 46000, 264500000, 80, COMPRESSION_NONE, true)),
         "tile 0 ends 264499920 bytes early"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path(c.name);
        ASSERT_TRUE(c.make(path));
        const FeImg image = FeImg::open(path.c_str(), false, FePoint(-1, -1));
        // Refusing at open matters most for the huge files: no memory is set aside for pixels that
        // the data cannot supply.
        EXPECT_FALSE(image.isValid()) << "refused before an image is made";
        // FeImg has to give exactly this text; the form's message below only has to contain it.
        EXPECT_EQ(image.fileFailure().reason, c.reason);
        CAcfForm form;
        EXPECT_FALSE(form.LoadImageFile(path.c_str()));
        EXPECT_NE(form.LoadFailure().reason.find(c.reason), std::string::npos) << form.LoadFailure().reason;
    }
}

namespace {

// `name` labels failures only; `compression` and `bits` decide how WriteOrientedTiff writes the
// file.
struct OrientedCase {
    const char* name;
    std::uint16_t compression;
    std::uint16_t bits;
};

// A min-is-white one-bit or min-is-black 8-bit TIFF of strips of `rowsPerStrip` rows, the last one
// perhaps shorter, whose stored row s is `row(s)`.
bool WriteOrientedTiff(const std::string& path, const OrientedCase& c, std::uint16_t orientation,
                       std::uint32_t width, std::uint32_t height, std::uint32_t rowsPerStrip,
                       const std::function<Bytes(std::uint32_t)>& row) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (tiff == nullptr) {
        return false;
    }
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, c.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, c.bits == 1 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, c.compression);
    // The tag only records how the rows are meant to be shown. libtiff still writes scanline y as
    // stored row y, so the turning is left to the reader under test.
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, orientation);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    bool ok = true;
    for (std::uint32_t y = 0; y < height && ok; ++y) {
        Bytes bytes = row(y);
        ok = TIFFWriteScanline(tiff, bytes.data(), y, 0) == 1;
    }
    TIFFClose(tiff);
    return ok;
}

}  // namespace

TEST_F(AcfDibFileTest, OrientationFourTurnsTheRowsWhateverTheCompression) {
    constexpr std::uint32_t width = 40;
    constexpr std::uint32_t height = 10;
    // Each codec is a separate decoding path, and the 8-bit cases add rows of 40 bytes where the
    // one-bit ones have 5.
    const OrientedCase cases[] = {
        {"uncompressed", COMPRESSION_NONE, 1},
        {"PackBits", COMPRESSION_PACKBITS, 1},
        {"LZW", COMPRESSION_LZW, 1},
        {"Group 3 byte-aligned", COMPRESSION_CCITTRLE, 1},
        {"Group 3 with EOL", COMPRESSION_CCITTFAX3, 1},
        {"Group 4", COMPRESSION_CCITTFAX4, 1},
        {"8-bit uncompressed", COMPRESSION_NONE, 8},
        {"8-bit LZW", COMPRESSION_LZW, 8},
    };
    for (const OrientedCase& c : cases) {
        const std::size_t rowBytes = c.bits == 1 ? width / 8 : width;
        // Each stored row different from every other, and not the same read left to right.
        const auto stored = [&](std::uint32_t s) {
            Bytes row(rowBytes, 0);
            // For 5-byte rows, stored row 0 is 80 00 00 00 01. In row 9 both marks fall in the
            // last byte, 0x40 and 10, giving 0x4A; the |= on the next line keeps the first mark.
            row[s % rowBytes] = static_cast<BYTE>(0x80 >> (s % 8));
            row[rowBytes - 1] |= static_cast<BYTE>(s + 1);
            return row;
        };
        // Orientation 1 is the control, with the stored top row shown at the top; 4 means the
        // first stored row is the bottom one.
        for (const std::uint16_t orientation : {1, 4}) {
            SCOPED_TRACE(std::string(c.name) + ", orientation " + std::to_string(orientation));
            const std::string path = Path("oriented.tif");
            // Ten rows in strips of four give strips of 4, 4 and 2. With orientation 4 the image's
            // top row is stored row 9, in the short last strip, so turning each strip by itself
            // would fail.
            ASSERT_TRUE(WriteOrientedTiff(path, c, orientation, width, height, 4, stored));
            AcfDib dib;
            ASSERT_TRUE(dib.LoadFromFile(path.c_str()));
            ASSERT_EQ(dib.GetSize(), CSize(width, height));
            for (std::uint32_t y = 0; y < height; ++y) {
                // Memory rows are bottom row first.
                const BYTE* got = dib.GetBits() + static_cast<std::size_t>(height - 1 - y) * dib.GetStride();
                // With orientation 4, image row 0 is stored row 9 and lies in memory row 9: the
                // bitmap then holds the rows in the file's own order. With orientation 1 they are
                // reversed.
                const Bytes expected = stored(orientation == 4 ? height - 1 - y : y);
                // Only the rowBytes pixel bytes are compared, not the padding up to the stride: 5
                // bytes of 8 for the one-bit files.
                EXPECT_EQ(Bytes(got, got + rowBytes), expected) << "image row " << y;
            }
            // Decoded whole at load, row by row, the rule is the same.
            const FeImg image = FeImg::open(path.c_str(), true, FePoint(-1, -1));
            ASSERT_TRUE(image.isValid());
            const std::unique_ptr<FeReadContext> node = image.readRect(FePoint(0, 0), FePoint(0, 0), 0, -1);
            ASSERT_NE(node, nullptr);
            for (std::uint32_t y = 0; y < height; ++y) {
                // Each call moves on to the next row, from the top of the image down, so it is
                // made exactly once per image row.
                const BYTE* got = node->nextRowData();
                ASSERT_NE(got, nullptr);
                EXPECT_EQ(Bytes(got, got + rowBytes), stored(orientation == 4 ? height - 1 - y : y))
                    << "image row " << y << " decoded at load";
            }
            EXPECT_EQ(image.fileFailure().reason, "");
        }
    }
}

TEST_F(AcfDibFileTest, ScansAsSmallAsTheirCodecCanMakeThemStillRead) {
    // The counterpart of the huge files above: a check that the coded data can hold the claimed
    // rows must not refuse a truly blank page. 4000 Group 4 rows of one bit are about 500 bytes,
    // and PackBits needs two bytes for a run of 128.
    struct Case {
        OrientedCase file;
        std::uint32_t width;
        std::uint32_t height;
    };
    // Blank pages in one strip: a Group 4 row of paper under a row of paper is one bit, a byte-aligned
    // Group 3 row one byte; LZW and PackBits code long runs of one byte.
    const Case cases[] = {
        {{"Group 4", COMPRESSION_CCITTFAX4, 1}, 8, 4000},
        {{"Group 3 byte-aligned", COMPRESSION_CCITTRLE, 1}, 8, 4000},
        {{"Group 3 with EOL", COMPRESSION_CCITTFAX3, 1}, 8, 4000},
        {{"LZW", COMPRESSION_LZW, 8}, 2000, 2000},
        {{"PackBits", COMPRESSION_PACKBITS, 8}, 2048, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.name);
        const std::string path = Path("blank.tif");
        // One-bit rows are rounded up to whole bytes; 8-bit rows take one byte per pixel.
        const std::size_t rowBytes = c.file.bits == 1 ? (c.width + 7) / 8 : c.width;
        // Passing the height as the rows per strip puts the page in one strip, where the ratio of
        // rows to coded bytes is highest.
        ASSERT_TRUE(WriteOrientedTiff(path, c.file, 1, c.width, c.height, c.height,
                                      [&](std::uint32_t) { return Bytes(rowBytes, 0); }));
        AcfDib dib;
        const FeResult<void> read = dib.ReadImageFile(path.c_str());
        // The failure is asked for only when the read failed, since a successful result holds
        // none.
        EXPECT_TRUE(read) << (read ? "" : read.failure().reason);
        EXPECT_EQ(dib.GetSize(), CSize(static_cast<LONG>(c.width), static_cast<LONG>(c.height)));
    }
}
