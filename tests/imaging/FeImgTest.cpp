// Images: how they are made (blank, from a source, over memory, from a file), read back through readRect
// in every orientation, filled, shared with copy-on-write, and written to and read from real files of
// the built-in modules.
#include "imaging/FeImg.h"

#include <tiffio.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imagefiles/FeFileDesc.h"
#include "imaging/FeInit.h"
#include "imaging/FeLibrary.h"
#include "tests/imaging/ImageFixtures.h"

// The library is brought up by each test: no source file of this program may hold a start-up counter.

namespace {

using fetest::Pixels;

// The pixels of the rectangle read as the flags say, by the definition of the flags: 4 makes columns
// the output rows, 2 walks the rows from the bottom, 1 the columns from the right.
Pixels Expected(const Pixels& image, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                std::int32_t flags) {
    const bool transposed = (flags & 4) != 0;
    const bool rowsBack = (flags & 2) != 0;
    const bool columnsBack = (flags & 1) != 0;
    // Both corners belong to the rectangle, so columns 2 to 4 count as 4 - 2 + 1 = 3. Transposing
    // swaps the two counts, which makes a 7 by 4 image 4 wide and 7 high.
    const std::int32_t columns = x1 - x0 + 1;
    const std::int32_t rows = y1 - y0 + 1;
    Pixels out{transposed ? rows : columns, transposed ? columns : rows, image.type, {}};
    for (std::int32_t i = 0; i < out.height; ++i) {
        for (std::int32_t j = 0; j < out.width; ++j) {
            // When transposed, i steps through source columns and j through source rows, while the
            // two backward flags stay tied to the source axes. With flags 5 over columns 0 to 6,
            // output row 0 is therefore source column 6, read from the top down.
            const std::int32_t rowStep = transposed ? j : i;
            const std::int32_t columnStep = transposed ? i : j;
            const std::int32_t y = rowsBack ? y1 - rowStep : y0 + rowStep;
            const std::int32_t x = columnsBack ? x1 - columnStep : x0 + columnStep;
            out.values.push_back(image.at(x, y));
        }
    }
    return out;
}

// Reads through the node that readRect hands back, with -1 for whole pixels instead of one byte of
// each. A null node is recorded as a failure and gives empty Pixels, so the caller's comparison
// goes on without following a null pointer.
Pixels Read(const FeImg& image, FePoint size, FePoint origin, std::int32_t request) {
    std::unique_ptr<FeReadContext> node = image.readRect(size, origin, request, -1);
    EXPECT_NE(node, nullptr);
    return node != nullptr ? fetest::ReadPixels(*node) : Pixels{};
}

}  // namespace

// One readRect call, and the inclusive source rectangle it has to cover once size and origin are
// fitted to the 7 by 4 image.
struct RectCase {
    FePoint size;
    FePoint origin;
    std::int32_t x0, y0, x1, y1;
};

class ImgReadRect : public ::testing::TestWithParam<RectCase> {};

TEST_P(ImgReadRect, ClampsTheRectangleToTheImageInEveryRequest) {
    // Declared first so that it is destroyed last: the library must still be up when the images
    // below let go of their bodies.
    const FeInit library;
    const RectCase c = GetParam();
    // Asymmetric, 8-bit and one-bit, so that a swapped axis or a wrong bit shows.
    for (const std::int32_t type : {2, 1}) {
        const Pixels pixels = fetest::TestPixels(7, 4, FePixelType(type));
        const FeImg image = fetest::ImageOf(pixels);
        // The three flag bits give eight requests. They change the order of the pixels but not the
        // clamped rectangle, so one set of corners serves them all.
        for (std::int32_t request = 0; request < 8; ++request) {
            EXPECT_EQ(Read(image, c.size, c.origin, request),
                      Expected(pixels, c.x0, c.y0, c.x1, c.y1, request))
                << "type " << type << " request " << request;
        }
    }
}

// A size of zero or less reaches to the edge of the image, on each axis by itself: {3, 0} at {2,
// 1} gives columns 2 to 4 and rows 1 to 3. The origin is clamped before the size is applied, so
// {2, 2} at {-5, -5} still covers two columns and two rows, and an origin of {9, 9} lands on the
// last pixel, {6, 3}.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImgReadRect,
    ::testing::Values(RectCase{{0, 0}, {0, 0}, 0, 0, 6, 3}, RectCase{{-3, -1}, {0, 0}, 0, 0, 6, 3},
                      RectCase{{2, 2}, {-5, -5}, 0, 0, 1, 1}, RectCase{{10, 10}, {3, 1}, 3, 1, 6, 3},
                      RectCase{{3, 0}, {2, 1}, 2, 1, 4, 3}, RectCase{{0, 0}, {9, 9}, 6, 3, 6, 3}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(FeImg, RequestsOneTwoAndFourMirrorFlipAndTransposeAsPamflipDoes) {
    const FeInit library;
    const TempFolder folder("feimg");
    const Pixels pixels = fetest::TestPixels(13, 6, FePixelType(1));
    const FeImg image = fetest::ImageOf(pixels);
    {
        // The stream lives in its own scope so that the file is flushed and closed before pamflip
        // reads it.
        std::ofstream out(folder.Path("in.pbm"), std::ios::binary);
        out << "P4\n13 6\n";
        for (std::int32_t y = 0; y < 6; ++y) {
            std::vector<BYTE> row(fetest::RowBytesOf(pixels));
            fetest::PackRow(pixels, y, row.data());
            // A raw PBM row of 13 pixels takes two bytes, so just those are written, however long
            // the packed row buffer is.
            out.write(reinterpret_cast<const char*>(row.data()), 2);
        }
    }
    // The test above trusts the flag definitions written down in Expected; here an outside tool
    // confirms what 1, 2 and 4 mean.
    for (const auto& [request, option] :
         {std::pair{1, "-lr"}, std::pair{2, "-tb"}, std::pair{4, "-transpose"}}) {
        RunTool({"pamflip", option, folder.Path("in.pbm")}, folder.Path("out.pbm"));
        const RgbImage flipped = ReadPnm(folder.Path("out.pbm"));
        EXPECT_EQ(Read(image, FePoint(0, 0), FePoint(0, 0), request),
                  fetest::PixelsOf(flipped, FePixelType(1)))
            << option;
    }
}

TEST(FeImg, AnImageWithoutPixelsGivesNoNode) {
    const FeInit library;
    const FeImg empty;
    EXPECT_FALSE(empty.isValid());
    EXPECT_EQ(empty.size(), FePoint(0, 0));
    EXPECT_EQ(empty.readRect(FePoint(0, 0), FePoint(0, 0), 0, -1), nullptr);
    // An image without pixels still has a body, so rep() can be followed and the calls answer with
    // null or (-1,-1).
    EXPECT_EQ(empty.rep()->lockTile(FePoint(0, 0)), nullptr);
    EXPECT_EQ(empty.rep()->locate(FePoint(0, 0), nullptr), FePoint(-1, -1));
}

TEST(FeImg, AByteIndexReadsOneByteOfEachPixel) {
    const FeInit library;
    const Pixels pixels = fetest::TestPixels(5, 3, FePixelType(3));
    const FeImg image = fetest::ImageOf(pixels);
    // Byte index 1 picks the middle byte of each three-byte pixel, and the node then presents
    // itself as 8-bit gray rather than colour.
    std::unique_ptr<FeReadContext> green = image.readRect(FePoint(0, 0), FePoint(0, 0), 0, 1);
    ASSERT_NE(green, nullptr);
    EXPECT_EQ(green->pixelType().code(), 2);
    EXPECT_EQ(green->colorSpace().kind(), CsKind::gray);
    const Pixels got = fetest::ReadPixels(*green);
    for (std::int32_t i = 0; i < 15; ++i) {
        // The shift binds tighter than the mask, so this takes bits 8 to 15: a pixel of 0x123456
        // would give 0x34.
        EXPECT_EQ(got.values[static_cast<std::size_t>(i)],
                  pixels.values[static_cast<std::size_t>(i)] >> 8 & 0xFF);
    }
}

// A tile request and the layout expected from it: grid counts tiles across and down, tile is the
// size of one in pixels.
struct GridCase {
    bool fromSource;
    FePoint tileRequest;
    FePoint grid;
    FePoint tile;
};

class ImgTileGrid : public ::testing::TestWithParam<GridCase> {};

TEST_P(ImgTileGrid, LaysTilesOutAsRequested) {
    const FeInit library;
    const GridCase c = GetParam();
    const FePoint size(1728, 2200);
    // An image made from a source and a blank one have to lay out their tiles alike, so both go
    // through the same checks.
    const FeImg image =
        c.fromSource ? fetest::ImageOf(fetest::TestPixels(size.x, size.y, FePixelType(1)), c.tileRequest)
                     : FeImg(newFeImgBlank(size, FePixelType(1), csBitonalSpace(), c.tileRequest));
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.size(), size);
    EXPECT_EQ(image.rep()->tileGrid(), c.grid);
    EXPECT_EQ(image.rep()->tileSize(), c.tile);
    EXPECT_EQ(image.rep()->isSingleTile(), c.grid == FePoint(1, 1));
    EXPECT_EQ(image.resolution(), 72);
}

// A request of {-1, -1} takes tiles of 512 by 256, {0, 0} makes one tile of the whole image, and
// the positive request is used as given. Counts round up to take in the partly filled tiles at the
// right and bottom: 1728 / 512 = 3.375 gives 4 columns and 2200 / 256 = 8.6 gives 9 rows.
INSTANTIATE_TEST_SUITE_P(Cases, ImgTileGrid,
                         ::testing::Values(GridCase{false, {-1, -1}, {4, 9}, {512, 256}},
                                           GridCase{true, {-1, -1}, {4, 9}, {512, 256}},
                                           GridCase{false, {0, 0}, {1, 1}, {1728, 2200}},
                                           GridCase{true, {0, 0}, {1, 1}, {1728, 2200}},
                                           GridCase{false, {1024, 1000}, {2, 3}, {1024, 1000}}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(FeImg, LocatesPixelsInTheirTilesAndRefusesIndexesOutsideTheGrid) {
    const FeInit library;
    const FeImg image(newFeImgBlank(FePoint(1728, 2200), FePixelType(1), csBitonalSpace(), FePoint(-1, -1)));
    // Starts at a value that is no offset inside a tile, so a locate that forgets to store its
    // result is noticed.
    FePoint offset(-7, -7);
    // Column 1000 is 1 * 512 + 488 and row 600 is 2 * 256 + 88, which gives tile (1,2) and offset
    // (488,88).
    EXPECT_EQ(image.rep()->locate(FePoint(1000, 600), &offset), FePoint(1, 2));
    EXPECT_EQ(offset, FePoint(488, 88));
    EXPECT_EQ(image.rep()->tileOrigin(FePoint(3, 8)), FePoint(1536, 2048));
    // The grid is 4 by 9, so 4 and 9 are the first indexes past its ends.
    for (const FePoint outside : {FePoint(4, 0), FePoint(0, 9), FePoint(-1, 0)}) {
        EXPECT_EQ(image.rep()->tileOrigin(outside), FePoint(-1, -1));
        EXPECT_EQ(image.rep()->lockTile(outside), nullptr);
        EXPECT_EQ(image.rep()->lockTileForWrite(outside, false), nullptr);
    }
    // Column 1728 would still fall inside tile 3, which spans 1536 to 2047, but it is one past the
    // last pixel of the image. Refusal therefore goes by the image size, and the offset keeps what
    // the earlier call stored.
    EXPECT_EQ(image.rep()->locate(FePoint(1728, 0), &offset), FePoint(-1, -1));
    EXPECT_EQ(offset, FePoint(488, 88));
}

struct FillAllCase {
    FePoint size;
    FePoint origin;
    bool fills;
};

class ImgFillAll : public ::testing::TestWithParam<FillAllCase> {};

TEST_P(ImgFillAll, FillsEveryTileOnlyForTheWholeImage) {
    const FeInit library;
    const FillAllCase c = GetParam();
    const Pixels pixels = fetest::TestPixels(700, 300, FePixelType(1));
    const FeImg image = fetest::ImageOf(pixels);
    image.rep()->fillAll(FeFillColor{1, {1, 0, 0, 0}}, c.size, c.origin);
    const Pixels inked{700, 300, FePixelType(1), std::vector<std::uint32_t>(700 * 300, 1)};
    EXPECT_EQ(fetest::ImagePixels(image), c.fills ? inked : pixels);
}

// Zero, negative and exact sizes at the origin all count as the whole image. A shifted origin or a
// smaller size must leave every pixel as it was, not fill just the part it names.
INSTANTIATE_TEST_SUITE_P(Cases, ImgFillAll,
                         ::testing::Values(FillAllCase{{0, 0}, {0, 0}, true},
                                           FillAllCase{{-1, -4}, {0, 0}, true},
                                           FillAllCase{{700, 300}, {0, 0}, true},
                                           FillAllCase{{0, 0}, {1, 0}, false},
                                           FillAllCase{{5, 5}, {0, 0}, false}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(FeImg, WritingOneCopyLeavesTheOtherUnchanged) {
    const FeInit library;
    const Pixels pixels = fetest::TestPixels(600, 300, FePixelType(1));
    const FeImg original = fetest::ImageOf(pixels);
    // Copying the handle shares the body; makeUnique then gives this holder a body of its own,
    // which drops the count of the original back to 1.
    FeImg copy = original;
    copy.makeUnique();
    ASSERT_NE(copy.rep(), original.rep());
    EXPECT_EQ(original.rep()->refCount(), 1);
    EXPECT_EQ(fetest::ImagePixels(copy), pixels);
    // Both images share every tile until one of them writes.
    EXPECT_EQ(original.rep()->memoryUsed(2), 0);

    // The write lock is where the sharing of this tile ends: the copy gets memory of its own
    // before the byte changes, or the original would change with it.
    BYTE* tile = copy.rep()->lockTileForWrite(FePoint(0, 0), false);
    ASSERT_NE(tile, nullptr);
    // One byte holds eight one-bit pixels, so inverting it changes columns 0 to 7 of the top row
    // and leaves column 8 alone.
    tile[0] = static_cast<BYTE>(~tile[0]);
    copy.rep()->unlockTile(FePoint(0, 0));
    // Tile (1,1) starts at pixel (512,256) and reaches the corner (599,299). Pixel (511,255) is
    // its diagonal neighbour in tile (0,0) and must not be touched.
    copy.rep()->fillTile(FePoint(1, 1), FeFillColor{1, {1, 0, 0, 0}});

    EXPECT_EQ(fetest::ImagePixels(original), pixels);
    const Pixels changed = fetest::ImagePixels(copy);
    for (std::int32_t x = 0; x < 8; ++x) {
        EXPECT_NE(changed.at(x, 0), pixels.at(x, 0));
    }
    EXPECT_EQ(changed.at(8, 0), pixels.at(8, 0));
    EXPECT_EQ(changed.at(599, 299), 1u);
    EXPECT_EQ(changed.at(511, 255), pixels.at(511, 255));
    // Memory that was shared did not count for the original; once the copy has split off its
    // tiles, some of it belongs to the original alone.
    EXPECT_GT(original.rep()->memoryUsed(2), 0);

    // The only holder's body is its own already.
    FeImgRep* before = copy.rep();
    copy.makeUnique();
    EXPECT_EQ(copy.rep(), before);
}

TEST(FeImg, AnImageOverCallerMemoryReadsThatMemoryAndIsNeverCopied) {
    const FeInit library;
    // Each row takes four bytes although eight one-bit pixels fill just the first. The highest bit
    // is the leftmost pixel, so 0xF0 reads as four ones and four zeros. The vector is declared
    // before the image because the image reads this memory in place.
    std::vector<BYTE> memory = {0xF0, 0, 0, 0, 0x0F, 0, 0, 0};
    FeImg image(newFeImgOverBuffer(memory.data(), FePoint(8, 2), FePixelType(1), csBitonalSpace()));
    ASSERT_TRUE(image.isValid());
    EXPECT_TRUE(image.rep()->isExternal());
    const Pixels read = fetest::ImagePixels(image);
    EXPECT_EQ(read.values, (std::vector<std::uint32_t>{1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1}));
    const FeImg other = image;
    FeImgRep* body = image.rep();
    // With a second holder an ordinary image would get a new body here; one over caller memory
    // keeps the body it has.
    image.makeUnique();
    EXPECT_EQ(image.rep(), body);
}

namespace {

// Writes a small one-bit TIFF through libtiff itself, so the resolution tags do not depend on the
// writer under test. It returns void because ASSERT_NE needs that; a fatal failure leaves this
// helper but not the calling test.
void WriteResolutionTiff(const std::filesystem::path& path, float x, float y) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    // TIFFSetField is variadic and converts nothing, so the argument must have the type of the
    // tag: the sizes and the strip height are passed as unsigned 32-bit values.
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 16u);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 2u);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 2u);
    // Zero leaves out all three tags, which gives the case of a file that states no resolution.
    if (x > 0) {
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, x);
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, y);
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    std::uint8_t row[2] = {0xA5, 0x5A};
    TIFFWriteScanline(tiff, row, 0, 0);
    TIFFWriteScanline(tiff, row, 1, 0);
    TIFFClose(tiff);
}

}  // namespace

TEST(FeImg, TakesTheResolutionOnlyWhenBothAxesAgreeAtSeventyTwoOrMore) {
    const FeInit library;
    const TempFolder folder("feimg");
    // Axes that disagree, or no resolution at all, fall back to 72. Accepted values are rounded to
    // the nearest whole number with halves going up, so 96.4 gives 96 and 96.5 gives 97.
    const struct {
        float x, y;
        std::int32_t expected;
    } cases[] = {{300, 300, 300},    {300, 200, 72},     {71.6F, 71.6F, 72},
                 {96.4F, 96.4F, 96}, {96.5F, 96.5F, 97}, {0, 0, 72}};
    for (const auto& c : cases) {
        const auto path = folder.Path("resolution.tif");
        WriteResolutionTiff(path, c.x, c.y);
        const FeImg image = FeImg::open(path.c_str(), false, FePoint(-1, -1));
        ASSERT_TRUE(image.isValid());
        EXPECT_EQ(image.resolution(), c.expected) << c.x << " x " << c.y;
    }
}

TEST(FeImg, AFileThatIsNoImageGivesAnInvalidImageThatKeepsItsDescriptor) {
    const FeInit library;
    const TempFolder folder("feimg");
    const auto path = folder.Path("notes.txt");
    std::ofstream(path) << "not an image at all\n";
    // The failed open still yields a body that holds the descriptor, so a caller can ask which
    // file was refused. Its resolution is 0, not the 72 of a valid image that has none stated.
    const FeImg image = FeImg::open(path.c_str(), false, FePoint(-1, -1));
    EXPECT_FALSE(image.isValid());
    EXPECT_EQ(image.size(), FePoint(0, 0));
    EXPECT_EQ(image.resolution(), 0);
    EXPECT_EQ(image.rep()->fileDesc().isValid(), 0);
    EXPECT_STREQ(image.rep()->fileDesc().fileName(), path.c_str());
    EXPECT_EQ(image.readRect(FePoint(0, 0), FePoint(0, 0), 0, -1), nullptr);
}

struct RoundTripCase {
    const char* format;
    const char* compression;  // null: the module's only one
    std::int32_t type;
    FePoint tileRequest;  // of the image read back
};

class ImgRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(ImgRoundTrip, ReadsBackTheRowsItWrote) {
    const FeInit library;
    const TempFolder folder("feimg");
    const RoundTripCase c = GetParam();
    const auto path = folder.Path("round.img");
    // 613 by 333 is deliberately uneven: 613 = 76 * 8 + 5 leaves a partly used last byte in
    // one-bit rows, and neither side is a multiple of the tile sizes requested below.
    const Pixels pixels = fetest::TestPixels(613, 333, FePixelType(c.type));
    {
        // The descriptor goes out of scope before the peer tool and FeImg::open read the file.
        const FeFileDesc desc(newFeFileDesc(path.c_str(), c.format, 1));
        ASSERT_EQ(desc.isValid(), 1);
        desc.setResolution(200);
        if (c.compression != nullptr) {
            ASSERT_EQ(desc.setCompression(c.compression), 1);
        }
        ASSERT_EQ(fetest::ImageOf(pixels).writeTo(desc), 1);
    }
    // The peer's reader sees the same pixels.
    const std::string format = c.format;
    const char* peer = format == "TIFF" ? "tifftopnm" : format == "BMP" ? "bmptopnm" : "pcxtoppm";
    // Reading back with the same library could hide an error made alike in writing and reading, so
    // an independent tool decodes the file first.
    RunTool({peer, path}, folder.Path("peer.pnm"));
    EXPECT_EQ(fetest::FirstDifference(fetest::PixelsOf(ReadPnm(folder.Path("peer.pnm")), FePixelType(c.type)),
                                      pixels),
              "");

    const FeImg image = FeImg::open(path.c_str(), false, c.tileRequest);
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.size(), FePoint(613, 333));
    EXPECT_EQ(fetest::FirstDifference(fetest::ImagePixels(image), pixels), "");
    // The stored resolution is compared for TIFF alone, though it is set on the descriptor for
    // every format.
    if (format == "TIFF") {
        EXPECT_EQ(image.resolution(), 200);
    }
}

// Rows that repeat a format, compression and type differ in the tile request: the same file has to
// give the same pixels in default tiles, in one tile or in small ones. The CCITT schemes appear
// with type 1 only, since they code two-level images.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImgRoundTrip,
    ::testing::Values(RoundTripCase{"TIFF", "CCITT G3 1D BYTE-ALIGN", 1, {-1, -1}},
                      RoundTripCase{"TIFF", "CCITT G3 1D BYTE-ALIGN", 1, {0, 0}},
                      RoundTripCase{"TIFF", "CCITT G4 2D", 1, {-1, -1}},
                      RoundTripCase{"TIFF", "TIFF LZW", 1, {-1, -1}},
                      RoundTripCase{"TIFF", "TIFF LZW", 2, {-1, -1}},
                      RoundTripCase{"TIFF", "TIFF LZW", 3, {-1, -1}},
                      RoundTripCase{"TIFF", "UNCOMPRESSED", 1, {-1, -1}},
                      RoundTripCase{"TIFF", "UNCOMPRESSED", 2, {-1, -1}},
                      RoundTripCase{"TIFF", "UNCOMPRESSED", 3, {100, 50}},
                      RoundTripCase{"BMP", nullptr, 1, {-1, -1}}, RoundTripCase{"BMP", nullptr, 1, {64, 64}},
                      RoundTripCase{"BMP", nullptr, 2, {-1, -1}}, RoundTripCase{"BMP", nullptr, 3, {-1, -1}},
                      RoundTripCase{"BMP", nullptr, 3, {100, 50}}, RoundTripCase{"PCX", nullptr, 1, {-1, -1}},
                      RoundTripCase{"PCX", nullptr, 2, {-1, -1}}, RoundTripCase{"PCX", nullptr, 2, {64, 64}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(FeImg, AFieldImageIsWrittenAsGroupThreeStripsThatLibtiffReads) {
    const FeInit library;
    const TempFolder folder("feimg");
    const auto path = folder.Path("field.tif");
    const Pixels pixels = fetest::TestPixels(1728, 400, FePixelType(1));
    {
        const FeFileDesc desc(newFeFileDesc(path.c_str(), "TIFF", 1));
        desc.setResolution(200);
        ASSERT_EQ(desc.setCompression("CCITT G3 1D BYTE-ALIGN"), 1);
        ASSERT_EQ(fetest::ImageOf(pixels).writeTo(desc), 1);
    }
    RunTool({"tiffinfo", path}, folder.Path("info.txt"));
    std::ifstream info(folder.Path("info.txt"));
    const std::string text((std::istreambuf_iterator<char>(info)), {});
    // 400 rows in strips of 151 make two full strips and a last one of 98, so the short final
    // strip is exercised too. The scheme asked for as byte-aligned G3 is the one tiffinfo calls
    // CCITT RLE.
    EXPECT_NE(text.find("Rows/Strip: 151"), std::string::npos) << text;
    EXPECT_NE(text.find("Compression Scheme: CCITT RLE"), std::string::npos) << text;
    RunTool({"tifftopnm", path}, folder.Path("field.pbm"));
    EXPECT_EQ(fetest::PixelsOf(ReadPnm(folder.Path("field.pbm")), FePixelType(1)), pixels);
}

namespace {

// A progress callback that answers nonzero asks the running write to stop.
int StopAtOnce(std::int32_t) {
    return 1;
}

}  // namespace

TEST(FeImg, ACancelledWriteAnswersZero) {
    const FeInit library;
    const TempFolder folder("feimg");
    const auto path = folder.Path("cancelled.tif");
    const FeImg image = fetest::ImageOf(fetest::TestPixels(200, 40, FePixelType(1)));
    const FeFileDesc desc(newFeFileDesc(path.c_str(), "TIFF", 1));
    ASSERT_EQ(desc.setCompression("CCITT G3 1D BYTE-ALIGN"), 1);
    // The callback sits in the current context, so it would cancel later writes as well and is
    // taken out again below. The check between is an EXPECT, not an ASSERT, so that a failure
    // still reaches that reset.
    feCurrentContext()->progressCallback = StopAtOnce;
    EXPECT_EQ(image.writeTo(desc), 0);
    feCurrentContext()->progressCallback = nullptr;
}
