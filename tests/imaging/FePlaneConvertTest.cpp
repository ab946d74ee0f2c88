/*
 * Runs the plane converters on small hand-made rows and compares the bytes that come out. A
 * RowSource supplies the input rows, a ConvertNode owns it and builds the converter from a
 * factory, and the test pulls rows from the node plane by plane. Where planes share a buffer,
 * plane 0 has to be pulled first for a row, because the others hand out what it made. The last
 * test also sets the gray conversion against ppmtopgm, which must be installed.
 */
#include "imaging/FePlaneConvert.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/CsInit.h"
#include "imaging/CsPaletteImp.h"
#include "imaging/CsSystem.h"
#include "imaging/FeBinaryPlaneConvert.h"
#include "imaging/FeGrayPlaneConvert.h"
#include "imaging/FeIndexedPlaneConvert.h"
#include "imaging/FeRGBAPlaneConvert.h"
#include "tests/imaging/FeRowSource.h"
#include "tools/RunProgram.h"

using fetest::ConvertNode;
using fetest::factoryOf;
using fetest::PlaneRows;
using fetest::pullPlane0;
using fetest::pullRows;
using fetest::Row;
using fetest::RowSource;

namespace {

const CsInit colourSystem;

// A bit offset makes the rows start inside a byte; the pixel values stay those written in the
// rows.
std::unique_ptr<RowSource> bitRows(std::int32_t width, PlaneRows rows, std::int32_t bitOffset = 0) {
    return std::make_unique<RowSource>(width, FePixelType(1), csBitonalSpace(), std::vector<PlaneRows>{rows},
                                       bitOffset);
}

std::unique_ptr<RowSource> byteRows(const CsSpace& space, PlaneRows rows) {
    // The width comes from the first row, so the list must not be empty, and the other rows should
    // be as long.
    const auto width = static_cast<std::int32_t>(rows.front().size());
    return std::make_unique<RowSource>(width, FePixelType(2), space, std::vector<PlaneRows>{rows});
}

using Pixel = std::array<BYTE, 4>;

// One row of pixels, interleaved (one plane of 4 bytes a pixel) or as one plane per band.
std::unique_ptr<RowSource> rgbRow(const std::vector<Pixel>& pixels, std::int32_t type, bool planar) {
    const auto width = static_cast<std::int32_t>(pixels.size());
    std::vector<PlaneRows> planes;
    // Planar rows hold as many planes as the type has bands, so type 3 drops the fourth value of a
    // pixel. Interleaved rows keep it even for type 3, which lets a test see whether a converter
    // wrongly takes it for alpha.
    if (planar) {
        for (std::int32_t band = 0; band < FePixelType(type).bands(); ++band) {
            Row row;
            for (const Pixel& p : pixels) {
                row.push_back(p[static_cast<std::size_t>(band)]);
            }
            planes.push_back({row});
        }
    } else {
        Row row;
        for (const Pixel& p : pixels) {
            row.insert(row.end(), p.begin(), p.end());
        }
        planes.push_back({row});
    }
    return std::make_unique<RowSource>(width, FePixelType(type), csRgbSpace(), planes);
}

Row interleaved(const std::vector<Pixel>& pixels) {
    Row row;
    for (const Pixel& p : pixels) {
        row.insert(row.end(), p.begin(), p.end());
    }
    return row;
}

}  // namespace

TEST(FePlaneConvert, OneBitRowsExpandEightPixelsAByte) {
    // 0xA5 then two more pixels, both set: width 10 reads two input bytes.
    const PlaneRows rows{{0xA5, 0xC0}};
    struct Case {
        const char* name;
        fetest::ConverterFactory make;
        std::int32_t type;
        std::int32_t bitOffset;
        Row expected;
    };
    // 0xA5 is 10100101 and 0xC0 starts with 11; a set bit becomes 255 and a clear one 0. The case
    // with offset 3 expects the same row, so the converter has to shift its input into place.
    const Row gray{255, 0, 255, 0, 0, 255, 0, 255, 255, 255};
    const std::vector<Case> cases{
        {"gray", factoryOf<FeBinaryToGrayPlaneConvert>(), 2, 0, gray},
        {"gray from a row that starts inside a byte", factoryOf<FeBinaryToGrayPlaneConvert>(), 2, 3, gray},
        {"indexes", factoryOf<FeBinaryToUniIndexedPlaneConvert>(), 2, 0, {1, 0, 1, 0, 0, 1, 0, 1, 1, 1}},
        {"inverted bits", factoryOf<FeBinaryPlaneInvert>(), 1, 0, {0x5A, 0x3F}},
        {"interleaved RGB", factoryOf<FeBinaryToInterRGBAPlaneConvert>(), 3, 0,
         interleaved({{255, 255, 255, 255},
                      {0, 0, 0, 255},
                      {255, 255, 255, 255},
                      {0, 0, 0, 255},
                      {0, 0, 0, 255},
                      {255, 255, 255, 255},
                      {0, 0, 0, 255},
                      {255, 255, 255, 255},
                      {255, 255, 255, 255},
                      {255, 255, 255, 255}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected row's size tells how many bytes to compare: 10 for gray, 2 for bits, 40 for
        // interleaved RGB.
        ConvertNode node(bitRows(10, rows, c.bitOffset), FePixelType(c.type), csGraySpace(), FALSE, c.make);
        EXPECT_EQ(pullPlane0(node, static_cast<std::int32_t>(c.expected.size())), PlaneRows{c.expected});
    }
}

// Red, green and blue are equal here, so planes 1 and 2 return the very buffer of plane 0 and not
// a copy. Writing to one of them would change all three. Alpha has a buffer of its own, filled
// with 255.
TEST(FePlaneConvert, PlanarRgbFromBitsSharesPlaneZerosRow) {
    ConvertNode node(bitRows(8, {{0xA5}, {0x0F}}), FePixelType(4), csRgbSpace(), TRUE,
                     factoryOf<FeBinaryToRGBAPlaneConvert>());
    ASSERT_EQ(node.planeCount(), 4);
    for (const Row& expected : {Row{255, 0, 255, 0, 0, 255, 0, 255}, Row{0, 0, 0, 0, 255, 255, 255, 255}}) {
        FePlaneRowBuf* red = node.pullPlaneRow(0);
        ASSERT_NE(red, nullptr);
        EXPECT_EQ(node.pullPlaneRow(1), red);
        EXPECT_EQ(node.pullPlaneRow(2), red);
        EXPECT_EQ(Row(red->readRow(), red->readRow() + 8), expected);
        FePlaneRowBuf* alpha = node.pullPlaneRow(3);
        ASSERT_NE(alpha, nullptr);
        EXPECT_EQ(Row(alpha->readRow(), alpha->readRow() + 8), Row(8, 255));
    }
}

TEST(FePlaneConvert, APlaneThatReusesPlaneZeroGivesNothingBeforePlaneZero) {
    ConvertNode node(byteRows(csGraySpace(), {{1, 2}, {3, 4}}), FePixelType(3), csRgbSpace(), TRUE,
                     factoryOf<FeGrayToRGBAPlaneConvert>());
    // The early pull fails but costs plane 1 nothing: once plane 0 has made the first row, plane 1
    // still gets it. Code that pulls planes must take plane 0 first on each row and treat null as
    // "not yet" as well as "no more".
    EXPECT_EQ(node.pullPlaneRow(1), nullptr);
    FePlaneRowBuf* gray = node.pullPlaneRow(0);
    ASSERT_NE(gray, nullptr);
    EXPECT_EQ(node.pullPlaneRow(1), gray);
    EXPECT_EQ(node.pullPlaneRow(2), gray);
    // Plane 1 has had this row; the next one is not made yet.
    EXPECT_EQ(node.pullPlaneRow(1), nullptr);
}

TEST(FePlaneConvert, LumaRoundsHalfUp) {
    struct Case {
        BYTE red, green, blue, gray;
    };
    // The values fit the weights 0.299, 0.587 and 0.114: (100, 150, 200) gives 29.9 + 88.05 + 22.8
    // = 140.75, so 141, and pure green gives 149.685, so 150. Cutting the fraction off would give
    // 140 and 149.
    const std::array<Case, 6> cases{{
        {255, 255, 255, 255},
        {0, 0, 0, 0},
        {255, 0, 0, 76},
        {0, 255, 0, 150},
        {0, 0, 255, 29},
        {100, 150, 200, 141},
    }};
    for (const Case& c : cases) {
        EXPECT_EQ(lumaOf(c.red, c.green, c.blue), c.gray)
            << int{c.red} << " " << int{c.green} << " " << int{c.blue};
    }
}

TEST(FePlaneConvert, PaletteGrayTableTakesTheLumaOfEachEntry) {
    const CsSpace palette = newCsPalette(csRgbSpace(), 16, 0, {}, "test");
    palette.rep()->setEntry(7, CsColor(0, 0, 255));
    palette.rep()->setEntry(8, CsColor(100, 150, 200));
    const auto table = makePaletteGrayTable(palette);
    EXPECT_EQ(table[7], 29);
    EXPECT_EQ(table[8], 141);
    // An entry that was not set reads as black here. A space that is not a palette gives a table
    // that maps a level to itself, so the caller need not treat gray as a special case.
    EXPECT_EQ(table[9], 0);
    EXPECT_EQ(makePaletteGrayTable(csGraySpace())[7], 7);
}

TEST(FePlaneConvert, IndexesTakeTheirPalettesColours) {
    const CsSpace palette = newCsPalette(csRgbSpace(), 3, 0, {}, "test");
    palette.rep()->setEntry(0, CsColor(10, 20, 30));
    palette.rep()->setEntry(1, CsColor(0, 0, 255));
    palette.rep()->setEntry(2, CsColor(100, 150, 200));
    // The indexes are out of order so that a converter that passed entries through by position
    // would be caught: the first pixel takes entry 2, (100, 150, 200), whose gray is 141.
    const PlaneRows indexes{{2, 0, 1}};

    ConvertNode gray(byteRows(palette, indexes), FePixelType(2), csGraySpace(), FALSE,
                     factoryOf<FeIndexedToGrayPlaneConvert>());
    EXPECT_EQ(pullPlane0(gray, 3), (PlaneRows{Row{141, lumaOf(10, 20, 30), 29}}));

    ConvertNode inter(byteRows(palette, indexes), FePixelType(3), csRgbSpace(), FALSE,
                      factoryOf<FeIndexedToInterRGBAPlaneConvert>());
    EXPECT_EQ(pullPlane0(inter, 12),
              PlaneRows{interleaved({{100, 150, 200, 255}, {10, 20, 30, 255}, {0, 0, 255, 255}})});

    ConvertNode planar(byteRows(palette, indexes), FePixelType(4), csRgbSpace(), TRUE,
                       factoryOf<FeIndexedToRGBAPlaneConvert>());
    // The outer list is rows, the next one planes, the inner one pixels: a single row with red,
    // green, blue and alpha. A palette entry brings no alpha to these planes, so the fourth is
    // 255.
    const std::vector<std::vector<Row>> expected{
        {{100, 10, 0}, {150, 20, 0}, {200, 30, 255}, {255, 255, 255}}};
    EXPECT_EQ(pullRows(planar, 3), expected);
}

TEST(FePlaneConvert, RgbLayoutsConvertBothWays) {
    // The eight values differ, so a swapped band or pixel shows. The fourth values, 4 and 8, may
    // come out only where both input and output have alpha; elsewhere 255 stands in their place,
    // or the plane is left out.
    const std::vector<Pixel> pixels{{1, 2, 3, 4}, {5, 6, 7, 8}};
    struct Case {
        const char* name;
        std::int32_t inType;
        bool inPlanar;
        std::int32_t outType;
        bool outPlanar;
        fetest::ConverterFactory make;
        std::vector<Row> expected;  // plane by plane
    };
    const std::vector<Case> cases{
        {"3 planes to interleaved: every fourth byte 255",
         3,
         true,
         4,
         false,
         factoryOf<FeRGBAToInterRGBAPlaneConvert>(),
         {{1, 2, 3, 255, 5, 6, 7, 255}}},
        {"4 planes to interleaved with alpha: plane 3 copied",
         4,
         true,
         4,
         false,
         factoryOf<FeRGBAToInterRGBAPlaneConvert>(),
         {{1, 2, 3, 4, 5, 6, 7, 8}}},
        {"4 planes to interleaved without alpha",
         4,
         true,
         3,
         false,
         factoryOf<FeRGBAToInterRGBAPlaneConvert>(),
         {{1, 2, 3, 255, 5, 6, 7, 255}}},
        {"interleaved with alpha to 4 planes",
         4,
         false,
         4,
         true,
         factoryOf<FeInterRGBAToRGBAPlaneConvert>(),
         {{1, 5}, {2, 6}, {3, 7}, {4, 8}}},
        {"interleaved without alpha to 4 planes: alpha 255",
         3,
         false,
         4,
         true,
         factoryOf<FeInterRGBAToRGBAPlaneConvert>(),
         {{1, 5}, {2, 6}, {3, 7}, {255, 255}}},
        {"3 planes to 4",
         3,
         true,
         4,
         true,
         factoryOf<FeRGB0ToRGBAPlaneConvert>(),
         {{1, 5}, {2, 6}, {3, 7}, {255, 255}}},
        {"4 planes to 3", 4, true, 3, true, factoryOf<FeRGBAToRGB0PlaneConvert>(), {{1, 5}, {2, 6}, {3, 7}}},
        {"interleaved to interleaved with alpha",
         3,
         false,
         4,
         false,
         factoryOf<FeInterRGB0ToInterRGBAPlaneConvert>(),
         {{1, 2, 3, 255, 5, 6, 7, 255}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConvertNode node(rgbRow(pixels, c.inType, c.inPlanar), FePixelType(c.outType), csRgbSpace(),
                         c.outPlanar ? TRUE : FALSE, c.make);
        // The row length is that of the first expected plane: 8 bytes for two interleaved pixels,
        // 2 for a single band.
        const auto rows = pullRows(node, static_cast<std::int32_t>(c.expected.front().size()));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows.front(), c.expected);
    }
}

// The level goes into three colour bytes or planes, and the fourth is 255 for type 3 as well as
// type 4, so the spare byte of an interleaved pixel has a fixed value.
TEST(FePlaneConvert, GrayWidensToRgb) {
    ConvertNode inter(byteRows(csGraySpace(), {{9, 200}}), FePixelType(3), csRgbSpace(), FALSE,
                      factoryOf<FeGrayToInterRGBAPlaneConvert>());
    EXPECT_EQ(pullPlane0(inter, 8), (PlaneRows{Row{9, 9, 9, 255, 200, 200, 200, 255}}));
    ConvertNode planar(byteRows(csGraySpace(), {{9, 200}}), FePixelType(4), csRgbSpace(), TRUE,
                       factoryOf<FeGrayToRGBAPlaneConvert>());
    const std::vector<std::vector<Row>> expected{{{9, 200}, {9, 200}, {9, 200}, {255, 255}}};
    EXPECT_EQ(pullRows(planar, 2), expected);
}

// The source has a row to give, yet this converter reports none remaining and returns null, so a
// caller that loops on the row count ends at once.
TEST(FePlaneConvert, GrayToGrayHandsOutNothing) {
    ConvertNode node(byteRows(csGraySpace(), {{1}}), FePixelType(2), csGraySpace(), FALSE,
                     factoryOf<FeGray4To8PlaneConvert>());
    EXPECT_EQ(node.planeRowsRemaining(0), 0);
    EXPECT_EQ(node.pullPlaneRow(0), nullptr);
}

TEST(FePlaneConvert, AClosedConverterHandsOutNothingAndDeletingFreesTheChain) {
    {
        ConvertNode node(byteRows(csGraySpace(), {{1, 2}, {3, 4}}), FePixelType(3), csRgbSpace(), FALSE,
                         factoryOf<FeGrayToInterRGBAPlaneConvert>());
        FePlaneReadCxt* plane = node.plane(0);
        EXPECT_EQ(plane->state(), FePlaneReadCxt::stateOpen);
        // Closing comes while two rows are still unread, so the null below is due to the closed
        // state and not to the end of the rows.
        plane->close();
        EXPECT_EQ(plane->state(), FePlaneReadCxt::stateClosed);
        EXPECT_EQ(node.pullPlaneRow(0), nullptr);
    }
    // The node must be gone before the counters are read, hence the inner block. They are shared
    // by the tests in this program, so a node left over from an earlier test would show up here as
    // well.
    EXPECT_EQ(fetest::liveNodes, 0);
    EXPECT_EQ(fetest::livePlanes, 0);
}

// The gray of a generated colour image against netpbm's, as interleaved and as planar rows.
TEST(FePlaneConvert, ColourToGrayAgreesWithPpmtopgm) {
    constexpr std::int32_t width = 16;
    constexpr std::int32_t height = 8;
    // The fixed seed and the left-to-right order of a braced list give the same picture on each
    // run.
    std::mt19937 random(1145);
    std::vector<Pixel> pixels(width * height);
    for (Pixel& p : pixels) {
        p = {static_cast<BYTE>(random()), static_cast<BYTE>(random()), static_cast<BYTE>(random()), 255};
    }
    const TempFolder folder("colour");
    {
        // The block closes the file before the program below is started; otherwise part of the
        // data could still sit in the stream's buffer.
        std::ofstream ppm(folder.Path("in.ppm"), std::ios::binary);
        ppm << "P6\n" << width << " " << height << "\n255\n";
        for (const Pixel& p : pixels) {
            // PPM has three bytes a pixel, so the fourth one stays out of the file.
            ppm.write(reinterpret_cast<const char*>(p.data()), 3);
        }
    }
    ASSERT_EQ(RunProgram({"ppmtopgm", folder.Path("in.ppm").string()}, folder.Path("out.pgm")), 0);
    std::ifstream pgm(folder.Path("out.pgm"), std::ios::binary);
    std::string magic;
    std::int32_t w = 0, h = 0, maxValue = 0;
    pgm >> magic >> w >> h >> maxValue;
    // Takes the single whitespace character that ends the header. Skipping whitespace in general
    // could swallow a first pixel whose value happens to be that of a space or a newline.
    pgm.get();
    ASSERT_EQ(magic, "P5");
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, height);
    ASSERT_EQ(maxValue, 255);
    Row theirs(width * height);
    pgm.read(reinterpret_cast<char*>(theirs.data()), static_cast<std::streamsize>(theirs.size()));

    // The same pixels are laid out twice, as one plane of four bytes a pixel and as three planes
    // of one, so both converters must arrive at the same gray.
    PlaneRows rows;
    std::array<PlaneRows, 3> bands;
    for (std::int32_t y = 0; y < height; ++y) {
        const std::vector<Pixel> line(pixels.begin() + y * width, pixels.begin() + (y + 1) * width);
        rows.push_back(interleaved(line));
        for (std::size_t b = 0; b < 3; ++b) {
            Row band;
            for (const Pixel& p : line) {
                band.push_back(p[b]);
            }
            bands[b].push_back(band);
        }
    }
    ConvertNode inter(
        std::make_unique<RowSource>(width, FePixelType(3), csRgbSpace(), std::vector<PlaneRows>{rows}),
        FePixelType(2), csGraySpace(), FALSE, factoryOf<FeInterRGBAToGrayPlaneConvert>());
    ConvertNode planar(std::make_unique<RowSource>(width, FePixelType(3), csRgbSpace(),
                                                   std::vector<PlaneRows>(bands.begin(), bands.end())),
                       FePixelType(2), csGraySpace(), FALSE, factoryOf<FeRGBAToGrayPlaneConvert>());
    for (ConvertNode* node : {&inter, &planar}) {
        const PlaneRows ours = pullPlane0(*node, width);
        ASSERT_EQ(ours.size(), static_cast<std::size_t>(height));
        for (std::int32_t y = 0; y < height; ++y) {
            for (std::int32_t x = 0; x < width; ++x) {
                const Pixel& p = pixels[static_cast<std::size_t>(y * width + x)];
                const BYTE ourGray = ours[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
                // Our own result has to equal lumaOf exactly, in both layouts. Against the other
                // program a difference of 1 is allowed, since it may round a fraction differently.
                EXPECT_EQ(ourGray, lumaOf(p[0], p[1], p[2]));
                EXPECT_NEAR(ourGray, theirs[static_cast<std::size_t>(y * width + x)], 1) << x << "," << y;
            }
        }
    }
}
