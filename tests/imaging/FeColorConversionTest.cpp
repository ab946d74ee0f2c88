/*
 * Converts small in-memory rows between pixel types and colour spaces and checks which node does
 * the work and which bytes come out. A conversion has three outcomes: a null answer leaves the
 * source with the caller, the source itself comes back, perhaps relabelled, or a new node that
 * owns the source is the answer. Conversion records both pointers and deletes the right one, after
 * which the count of live nodes must be zero. Rows are pulled from the answer, through whatever
 * nodes it wraps.
 */
#include "imaging/FeColorConversion.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/CsInit.h"
#include "imaging/CsPaletteImp.h"
#include "imaging/CsSystem.h"
#include "imaging/FeBinaryPlaneConvert.h"
#include "imaging/FeImageColorConvert.h"
#include "imaging/FeRGBAPlaneConvert.h"
#include "imaging/FefLut.h"
#include "tests/imaging/FeRowSource.h"

using fetest::PlaneRows;
using fetest::pullPlane0;
using fetest::pullRows;
using fetest::Row;
using fetest::RowSource;

namespace {

// Built before the tests run and before the palettes below, which are function-local statics
// created on first use; those are therefore destroyed first.
const CsInit colourSystem;

// Black, red, green, yellow, blue, magenta, cyan, white at indexes 0 to 7.
const CsSpace& cubeOf8() {
    // Two levels for each of three channels make 2 * 2 * 2 = 8 entries, with red changing fastest:
    // index 3 is red plus green, index 4 is blue.
    static const CsSpace cube =
        newCsPaletteRamp(csRgbSpace(), std::array<std::int32_t, 3>{2, 2, 2}, 0, csBlack, csWhite, "cube");
    return cube;
}

const CsSpace& palette16At4() {
    // Sixteen entries with the first at index 4, so the indexes run from 4 to 19; the tests below
    // expect these two ends.
    static const CsSpace palette = newCsPalette(csRgbSpace(), 16, 4, {}, "16 at 4");
    return palette;
}

// Indexes and lumas pair up by position, so the palette source and the gray source describe the
// same eight pixels: position 1 is red, with index 1 and luma 76.
const Row kIndexes{0, 1, 2, 3, 4, 5, 6, 7};
// The luma of the eight colours.
const Row kLumas{0, 76, 150, 226, 29, 105, 179, 255};

// Four bytes a pixel, 32 in all, with the fourth fixed at 255; red gives 255, 0, 0, 255.
Row interleavedColours() {
    Row row;
    for (BYTE i : kIndexes) {
        const CsColor c = cubeOf8().colorAt(i);
        row.insert(row.end(), {c.red(), c.green(), c.blue(), 255});
    }
    return row;
}

std::vector<PlaneRows> planarColours() {
    std::vector<PlaneRows> planes(4, PlaneRows(1));
    for (BYTE i : kIndexes) {
        for (std::size_t b = 0; b < 4; ++b) {
            planes[b][0].push_back(cubeOf8().colorAt(i).channel(static_cast<std::int32_t>(b)));
        }
    }
    return planes;
}

using SourceMaker = std::function<std::unique_ptr<FeReadContext>()>;

// The makers are functions because a conversion may take over its source, so each case needs a
// fresh node. This one gives a single row of eight pixels, 1 0 1 0 0 1 0 1.
const SourceMaker kBits = [] {
    return std::make_unique<RowSource>(8, FePixelType(1), csBitonalSpace(), std::vector<PlaneRows>{{{0xA5}}});
};
const SourceMaker kGray = [] {
    return std::make_unique<RowSource>(8, FePixelType(2), csGraySpace(), std::vector<PlaneRows>{{kLumas}});
};
const SourceMaker kIndexed = [] {
    return std::make_unique<RowSource>(8, FePixelType(2), cubeOf8(), std::vector<PlaneRows>{{kIndexes}});
};
const SourceMaker kInterleaved = [] {
    return std::make_unique<RowSource>(8, FePixelType(3), csRgbSpace(),
                                       std::vector<PlaneRows>{{interleavedColours()}});
};
const SourceMaker kPlanar = [] {
    return std::make_unique<RowSource>(8, FePixelType(4), csRgbSpace(), planarColours());
};

// Deletes what a conversion left: the answer when there is one (it owns the source), else the source.
struct Conversion {
    // The second initialiser must say this->source, since the parameter has the same name and is
    // empty after release(). Members are initialised in the order of their declaration, so source
    // has to stay declared before answer.
    Conversion(std::unique_ptr<FeReadContext> source, const std::function<Fef*(FeReadContext*)>& convert)
        : source(source.release()), answer(convert(this->source)) {}
    // A new node owns the source and a reused node is the source, so one delete is right in both
    // cases and two would free the source twice.
    ~Conversion() { delete (answer != nullptr ? answer : source); }
    // A copy would delete the same node again. The helpers below can still return a Conversion by
    // value, since the returned temporary is built in place.
    Conversion(const Conversion&) = delete;
    Conversion& operator=(const Conversion&) = delete;

    FeReadContext* node() const { return answer != nullptr ? answer->readContext() : nullptr; }

    FeReadContext* source;
    Fef* answer;
};

Conversion convertTo(const SourceMaker& make, const CsSpace& space, std::int32_t type) {
    return Conversion(make(),
                      [&](FeReadContext* e) { return convertToColorSpace(e, space, FePixelType(type)); });
}

Conversion build(const SourceMaker& make, std::int32_t type, std::int32_t kind, BOOL planar) {
    return Conversion(
        make(), [&](FeReadContext* e) { return buildColorConversion(e, FePixelType(type), kind, planar); });
}

// typeid compares the exact class, so a subclass of Plane does not count. A null plane fails, and
// so does a node without planes, which would otherwise pass with nothing checked.
template <class Plane>
bool everyPlaneIs(const FeReadContext& node) {
    for (std::int32_t i = 0; i < node.planeCount(); ++i) {
        if (node.plane(i) == nullptr || typeid(*node.plane(i)) != typeid(Plane)) {
            return false;
        }
    }
    return node.planeCount() > 0;
}

}  // namespace

// The conversion the form code makes for printing: its one-bit bitmap to 8-bit gray.
TEST(FeColorConversion, DefaultBitonalToGrayMakesBitZeroGrayZeroAndBitOneGray255) {
    const auto bits = [] {
        // Twelve pixels take two bytes, highest bit first, and the low four bits of the second are
        // padding: 0x0F 0x50 reads 0000 1111 0101.
        return std::make_unique<RowSource>(12, FePixelType(1), csBitonalSpace(),
                                           std::vector<PlaneRows>{{{0x0F, 0x50}, {0xF0, 0xA0}}});
    };
    Conversion c = convertTo(bits, csGraySpace(), 2);
    ASSERT_NE(c.answer, nullptr);
    ASSERT_NE(c.answer, c.source);
    FeReadContext& node = *c.node();
    EXPECT_NE(dynamic_cast<FeImageColorConvert*>(&node), nullptr);
    EXPECT_EQ(node.pixelType(), FePixelType(2));
    EXPECT_EQ(node.colorSpace(), csGraySpace());
    EXPECT_EQ(node.planeCount(), 1);
    EXPECT_TRUE(everyPlaneIs<FeBinaryToGrayPlaneConvert>(node));
    const PlaneRows expected{{0, 0, 0, 0, 255, 255, 255, 255, 0, 255, 0, 255},
                             {255, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0}};
    EXPECT_EQ(pullPlane0(node, 12), expected);
}

TEST(FeColorConversion, BuildChoosesReuseRelabelLookUpTableOrConverter) {
    struct Case {
        const char* name;
        SourceMaker source;
        std::int32_t type;
        std::int32_t kind;
        BOOL planar;
        bool sameNode;
        std::int32_t planes;
        std::function<bool(const FeReadContext&)> planesAre;
        std::optional<CsSpace> space;
    };
    // The kind picks the target space: 0 is non-visual, 1 bi-tonal, 3 gray and 4 RGB, while 9
    // leaves the space alone. sameNode tells whether the source itself must come back. No rows are
    // pulled in this test, so the three-plane sources can repeat the same bytes in each plane.
    const std::vector<Case> cases{
        {"bits to gray bytes: one expansion plane", kBits, 2, 3, FALSE, false, 1,
         everyPlaneIs<FeBinaryToGrayPlaneConvert>, csGraySpace()},
        {"bits to bi-tonal bytes: a look-up table", kBits, 2, 1, FALSE, false, 1,
         [](const FeReadContext& n) { return dynamic_cast<const FefLut*>(&n) != nullptr; }, csBitonalSpace()},
        {"the node's own type, space and layout: the node", kGray, 2, 3, FALSE, true, 1, nullptr,
         csGraySpace()},
        {"a planar request for one band keeps one plane", kGray, 2, 3, TRUE, true, 1, nullptr, csGraySpace()},
        {"kind 0: the node relabelled", kGray, 2, 0, FALSE, true, 1, nullptr, csNonVisualSpace()},
        {"kind outside 0 to 4 keeps the space", kIndexed, 2, 9, FALSE, true, 1, nullptr, cubeOf8()},
        {"three planes to interleaved",
         [] {
             return std::make_unique<RowSource>(8, FePixelType(3), csRgbSpace(),
                                                std::vector<PlaneRows>(3, PlaneRows{kIndexes}));
         },
         3, 4, FALSE, false, 1, everyPlaneIs<FeRGBAToInterRGBAPlaneConvert>, csRgbSpace()},
        {"three planes to four",
         [] {
             return std::make_unique<RowSource>(8, FePixelType(3), csRgbSpace(),
                                                std::vector<PlaneRows>(3, PlaneRows{kIndexes}));
         },
         4, 4, TRUE, false, 4, everyPlaneIs<FeRGB0ToRGBAPlaneConvert>, csRgbSpace()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Conversion conversion = build(c.source, c.type, c.kind, c.planar);
        ASSERT_NE(conversion.answer, nullptr);
        EXPECT_EQ(conversion.answer == conversion.source, c.sameNode);
        EXPECT_EQ(conversion.node()->pixelType(), FePixelType(c.type));
        EXPECT_EQ(conversion.node()->planeCount(), c.planes);
        EXPECT_EQ(conversion.node()->colorSpace(), *c.space);
        if (c.planesAre) {
            EXPECT_TRUE(c.planesAre(*conversion.node()));
        }
    }
}

TEST(FeColorConversion, BuildAnswersNullWhenNoConversionExists) {
    struct Case {
        const char* name;
        SourceMaker source;
        std::int32_t type;
        std::int32_t kind;
    };
    const auto nonVisualBytes = [] {
        return std::make_unique<RowSource>(8, FePixelType(2), csNonVisualSpace(),
                                           std::vector<PlaneRows>{{kIndexes}});
    };
    const auto grayBits = [] {
        return std::make_unique<RowSource>(8, FePixelType(1), csGraySpace(),
                                           std::vector<PlaneRows>{{{0xA5}}});
    };
    const std::vector<Case> cases{
        {"a palette of a gray node", kGray, 2, 2},
        {"RGB in one byte", kGray, 2, 4},
        {"a non-visual node in another type: code 0", nonVisualBytes, 3, 4},
        {"non-visual in another type: no type 0 rows", kGray, 0, 0},
        // Error diffusion writes bits: a node of bytes would hand out rows an eighth too short.
        {"gray to bi-tonal bytes", kGray, 2, 1},
        {"RGB to bi-tonal bytes", kInterleaved, 2, 1},
        // The gray converters would read a one-bit row as a row of bytes.
        {"one-bit samples in a gray space", grayBits, 3, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Conversion conversion = build(c.source, c.type, c.kind, FALSE);
        EXPECT_EQ(conversion.answer, nullptr);
        // The row is still there, so a refusal has not read from the source and the caller can go
        // on using it.
        EXPECT_EQ(conversion.source->planeRowsRemaining(0), 1);
    }
    EXPECT_EQ(fetest::liveNodes, 0);
}

TEST(FeColorConversion, ConversionCodes) {
    using Node = FeImageColorConvert;
    // Zero stands for no conversion, as for a non-visual target or a kind out of range. The other
    // values here fit 4 * source + target, with the source counted from 0 and the target from 1 in
    // the order bi-tonal, gray, palette, RGB: gray to palette is 4 * 1 + 3 = 7.
    EXPECT_EQ(Node::conversionCode(CsKind::gray, CsKind::palette), 7);
    EXPECT_EQ(Node::conversionCode(CsKind::rgb, CsKind::nonVisual), 0);
    EXPECT_EQ(Node::conversionCode(CsKind::bitonal, CsKind::gray), 2);
    EXPECT_EQ(Node::conversionCode(CsKind::rgb, CsKind::rgb), 16);
    EXPECT_EQ(Node::conversionCode(5, 3), 0);
    EXPECT_EQ(Node::conversionCode(3, -1), 0);
}

TEST(FeColorConversion, GrayToGrayHasNoConverterThatDeliversRows) {
    const CsSpace otherGray =
        newCsPaletteRamp(csGraySpace(), std::array<std::int32_t, 1>{256}, 0, csBlack, csWhite, "grays");
    auto source = kGray();
    EXPECT_FALSE(FeImageColorConvert::canConvert(*source, FePixelType(2), csGraySpace()));
    // The constructor does not turn away what canConvert refuses: the node exists, but it has no
    // plane and hands out no row, so callers have to ask canConvert first. The question comes
    // before the move, which empties source.
    FeImageColorConvert node(std::move(source), FePixelType(2), csGraySpace(), FALSE);
    EXPECT_EQ(node.plane(0), nullptr);
    EXPECT_EQ(node.nextRowData(), nullptr);
    EXPECT_TRUE(FeImageColorConvert::canConvert(*kIndexed(), FePixelType(2), otherGray));
}

// Every target space and pixel type from every kind of source, with the first row it gives (plane by
// plane); no rows means a null answer.
TEST(FeColorConversion, ConvertToEverySpaceAndPixelType) {
    struct Case {
        const char* name;
        SourceMaker source;
        CsSpace target;
        std::int32_t type;
        std::int32_t answerType;
        std::vector<Row> planes;
    };
    const Row grayOfBits{255, 0, 255, 0, 0, 255, 0, 255};
    // The bits read 0011 0011: lumas 150, 226, 179 and 255 become ones, while 0, 76, 29 and 105
    // become zeros.
    const Row bitsOfLumas{0x33};
    // A type of 0 lets the conversion choose: 1 for bi-tonal, 2 for gray and palettes, 3 for RGB.
    // An answerType of 0 marks a case that must answer null, and its planes stay empty.
    const std::vector<Case> cases{
        {"bits to gray", kBits, csGraySpace(), 0, 2, {grayOfBits}},
        {"bits to RGB", kBits, csRgbSpace(), 0, 3, {{255, 255, 255, 255, 0,   0,   0,   255, 255, 255, 255,
                                                     255, 0,   0,   0,   255, 0,   0,   0,   255, 255, 255,
                                                     255, 255, 0,   0,   0,   255, 255, 255, 255, 255}}},
        {"bits to bi-tonal", kBits, csBitonalSpace(), 0, 1, {{0xA5}}},
        {"bits to bi-tonal bytes", kBits, csBitonalSpace(), 2, 2, {{1, 0, 1, 0, 0, 1, 0, 1}}},
        {"bits to a palette: first and last entry",
         kBits,
         palette16At4(),
         2,
         2,
         {{19, 4, 19, 4, 4, 19, 4, 19}}},
        {"bits to non-visual bytes", kBits, csNonVisualSpace(), 2, 2, {{1, 0, 1, 0, 0, 1, 0, 1}}},
        {"bits to non-visual in their own type", kBits, csNonVisualSpace(), 1, 1, {{0xA5}}},
        {"gray to gray", kGray, csGraySpace(), 0, 2, {kLumas}},
        {"gray to RGB with alpha", kGray, csRgbSpace(), 4, 4, {{0,   0,   0,   255, 76,  76,  76,  255,
                                                                150, 150, 150, 255, 226, 226, 226, 255,
                                                                29,  29,  29,  255, 105, 105, 105, 255,
                                                                179, 179, 179, 255, 255, 255, 255, 255}}},
        {"gray to bi-tonal", kGray, csBitonalSpace(), 0, 1, {bitsOfLumas}},
        {"gray to a palette", kGray, palette16At4(), 2, 0, {}},
        {"gray to gray in bytes of bits", kGray, csBitonalSpace(), 2, 0, {}},
        {"palette to gray", kIndexed, csGraySpace(), 0, 2, {kLumas}},
        {"palette to RGB", kIndexed, csRgbSpace(), 0, 3, {interleavedColours()}},
        {"palette to bi-tonal", kIndexed, csBitonalSpace(), 0, 1, {bitsOfLumas}},
        {"palette to itself", kIndexed, cubeOf8(), 0, 2, {kIndexes}},
        {"palette to another palette: relabelled", kIndexed, palette16At4(), 0, 2, {kIndexes}},
        {"RGB to gray", kInterleaved, csGraySpace(), 0, 2, {kLumas}},
        {"RGB to bi-tonal", kInterleaved, csBitonalSpace(), 0, 1, {bitsOfLumas}},
        {"RGB to RGB with alpha", kInterleaved, csRgbSpace(), 4, 4, {interleavedColours()}},
        {"RGB to a palette", kInterleaved, cubeOf8(), 2, 0, {}},
        {"planar RGB to gray", kPlanar, csGraySpace(), 0, 2, {kLumas}},
        {"planar RGB to planar RGB without alpha",
         kPlanar,
         csRgbSpace(),
         0,
         3,
         {planarColours()[0][0], planarColours()[1][0], planarColours()[2][0]}},
        {"planar RGB to bi-tonal", kPlanar, csBitonalSpace(), 1, 1, {bitsOfLumas}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Conversion conversion = convertTo(c.source, c.target, c.type);
        // These cases must leave before planes.front() below, because their list of planes has no
        // element.
        if (c.answerType == 0) {
            EXPECT_EQ(conversion.answer, nullptr);
            continue;
        }
        ASSERT_NE(conversion.answer, nullptr);
        EXPECT_EQ(conversion.answer->pixelType(), FePixelType(c.answerType));
        EXPECT_EQ(conversion.answer->colorSpace(), c.target);
        // The length of the expected first plane gives the bytes to pull: 1 for eight bits, 8 for
        // bytes, 32 for interleaved colours. The source has one row, so one result is expected.
        const auto rows = pullRows(*conversion.node(), static_cast<std::int32_t>(c.planes.front().size()));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows.front(), c.planes);
    }
    EXPECT_EQ(fetest::liveNodes, 0);
}

TEST(FeColorConversion, TwoEntrySourcesTakeThePalettesFirstAndLastEntries) {
    // Indexes up to the first index (5) become the first entry, larger ones the last.
    const CsSpace pair = newCsPalette(csRgbSpace(), 2, 5, {}, "pair");
    // 0 and 255 lie outside the palette's two indexes, 5 and 6, and still land on an end: 0 and 5
    // give 4, while 6 and 255 give 19.
    const auto source = [&] {
        return std::make_unique<RowSource>(4, FePixelType(2), pair, std::vector<PlaneRows>{{{0, 5, 6, 255}}});
    };
    Conversion c = convertTo(source, palette16At4(), 2);
    ASSERT_NE(c.answer, nullptr);
    EXPECT_EQ(c.answer->colorSpace(), palette16At4());
    EXPECT_EQ(pullPlane0(*c.node(), 4), (PlaneRows{Row{4, 4, 19, 19}}));
}

TEST(FeColorConversion, ANonVisualSourceOfIndexesIsRelabelled) {
    const auto source = [] {
        return std::make_unique<RowSource>(2, FePixelType(2), csNonVisualSpace(),
                                           std::vector<PlaneRows>{{{7, 9}}});
    };
    Conversion c = convertTo(source, palette16At4(), 0);
    // The source comes back changed in place: no new node wraps it, and its own colour space now
    // reads as the palette.
    EXPECT_EQ(c.answer, c.source);
    EXPECT_EQ(c.source->colorSpace(), palette16At4());
}

// Conversions that lose nothing come back to where they started. Colour reaches a palette only through
// a conversion node of its own: a palette request of an RGB node has no space to choose.
TEST(FeColorConversion, RoundTripsWhereExact) {
    const auto bits = [] {
        return std::make_unique<RowSource>(16, FePixelType(1), csBitonalSpace(),
                                           std::vector<PlaneRows>{{{0xA5, 0x3C}, {0x0F, 0xF1}}});
    };
    struct Step {
        CsSpace space;
        std::int32_t type;
        bool node;
    };
    // The pixels are black and white, which each step can hold exactly: gray 0 and 255, cube
    // entries 0 and 7. The last step back to bits therefore has no error to spread to its
    // neighbours.
    const std::vector<Step> steps{{csGraySpace(), 2, false},   {csRgbSpace(), 3, false},
                                  {csRgbSpace(), 4, false},    {cubeOf8(), 2, true},
                                  {csRgbSpace(), 3, false},    {csGraySpace(), 2, false},
                                  {csBitonalSpace(), 1, false}};
    std::unique_ptr<FeReadContext> head = bits();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.space.rep()->name());
        if (step.node) {
            ASSERT_TRUE(FeImageColorConvert::canConvert(*head, FePixelType(step.type), step.space));
            // canConvert reads *head and so has to run before the move. The moved-from head is
            // empty when it is assigned, so the old node is not deleted under its new owner.
            head = std::make_unique<FeImageColorConvert>(std::move(head), FePixelType(step.type), step.space,
                                                         FALSE);
            continue;
        }
        Fef* next = convertToColorSpace(head.get(), step.space, FePixelType(step.type));
        ASSERT_NE(next, nullptr);
        ASSERT_NE(next, head.get());
        // next already owns the old head, so head must let go first; reset() alone would delete a
        // node that next still uses.
        head.release();
        head.reset(next->readContext());
    }
    EXPECT_EQ(pullPlane0(*head, 2), (PlaneRows{Row{0xA5, 0x3C}, Row{0x0F, 0xF1}}));
    // Deleting the last node must take the nodes it wraps with it, or the count would stay above
    // zero.
    head.reset();
    EXPECT_EQ(fetest::liveNodes, 0);
}
