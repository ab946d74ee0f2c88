/*
 * Checks a pipeline node that replaces each sample with an entry from an integer table. RowSource
 * supplies literal rows as one-bit, 8-bit, planar or interleaved data, and the pull helpers return
 * what comes out for comparison with values worked out by hand. The later tests cover who deletes
 * the table and the source, and what happens when a table does not suit the samples: canMap
 * refuses it, newFefLut returns null, and a node built directly delivers no rows.
 */
#include "imaging/FefLut.h"

#include <array>
#include <cstdint>
#include <memory>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/CsInit.h"
#include "imaging/CsPaletteImp.h"
#include "imaging/CsSystem.h"
#include "imaging/FeImageColorConvert.h"
#include "imaging/FePlaneLutXform.h"
#include "tests/imaging/FeRowSource.h"

using fetest::PlaneRows;
using fetest::pullPlane0;
using fetest::pullRows;
using fetest::Row;
using fetest::RowSource;

namespace {

const CsInit colourSystem;

// Values run entry by entry. Fewer than entries * components leave the rest 0; more must not be
// passed, since the copy writes them without a bound.
FeIntMatrix tableOf(std::int32_t entries, std::int32_t components, const std::vector<std::int32_t>& values) {
    std::vector<std::int32_t> all(static_cast<std::size_t>(entries * components));
    std::copy(values.begin(), values.end(), all.begin());
    return FeIntMatrix(entries, components, all.data());
}

// Entry v, component k: v + 10 k + 1, which only the right component gives.
FeIntMatrix shiftTable(std::int32_t components) {
    std::vector<std::int32_t> values;
    for (std::int32_t v = 0; v < 256; ++v) {
        // Components vary fastest: in a three-component table, entry 1 is 2, 12, 22.
        for (std::int32_t k = 0; k < components; ++k) {
            values.push_back(v + 10 * k + 1);
        }
    }
    return FeIntMatrix(256, components, values.data());
}

// Pixels are packed from the top bit down, so 0xA5 stands for 1 0 1 0 0 1 0 1.
std::unique_ptr<RowSource> bitRow(std::int32_t width, Row bytes) {
    return std::make_unique<RowSource>(width, FePixelType(1), csBitonalSpace(),
                                       std::vector<PlaneRows>{{bytes}});
}

// Both forms hold the same two pixels, (1, 3, 5) and (2, 4, 6), so one set of expected planes
// serves both. The interleaved row ends in two zero bytes that pad its 6 sample bytes to 8.
std::unique_ptr<RowSource> rgbSource(bool planar) {
    if (planar) {
        return std::make_unique<RowSource>(2, FePixelType(3), csRgbSpace(),
                                           std::vector<PlaneRows>{{{1, 2}}, {{3, 4}}, {{5, 6}}});
    }
    return std::make_unique<RowSource>(2, FePixelType(3), csRgbSpace(),
                                       std::vector<PlaneRows>{{{1, 3, 5, 0, 2, 4, 6, 0}}});
}

}  // namespace

TEST(FefLut, OneBitRowsTakeTheTwoEntries) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> entries;
        Row expected;
    };
    // In the last case 0x107 gives its low byte, 7, and -1 gives 255.
    const std::vector<Case> cases{
        {"bits as bytes", {0, 1}, {1, 0, 1, 0, 0, 1, 0, 1}},
        {"first and last index of a palette", {4, 19}, {19, 4, 19, 4, 4, 19, 4, 19}},
        {"only the low byte is written", {0x100 + 7, -1}, {255, 7, 255, 7, 7, 255, 7, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FeIntMatrix table = tableOf(2, 1, c.entries);
        FefLut node(bitRow(8, {0xA5}), &table, FALSE);
        EXPECT_EQ(node.pixelType(), FePixelType(2));
        EXPECT_EQ(pullPlane0(node, 8), PlaneRows{c.expected});
    }
}

TEST(FefLut, AOneBitRowIsExpandedInWholeGroupsOfEight) {
    FeIntMatrix table = tableOf(2, 1, {0, 1});
    FefLut node(bitRow(10, {0xA5, 0xC0, 0x00, 0x00}), &table, FALSE);
    EXPECT_EQ(node.rowBytes(), 12);
    FePlaneRowBuf* row = node.pullPlaneRow(0);
    ASSERT_NE(row, nullptr);
    // Ten pixels fill two groups of eight, so 16 bytes are written although rowBytes is 12; a
    // buffer of just rowBytes would be overrun. Only the first 10 samples have meaning.
    EXPECT_GE(row->rowLength(), 16);
    EXPECT_EQ(Row(row->readRow(), row->readRow() + 10), (Row{1, 0, 1, 0, 0, 1, 0, 1, 1, 1}));
}

TEST(FefLut, EightBitSamplesMatchTheDirectComputation) {
    std::vector<std::int32_t> inverse(256);
    // Filling from the back puts 0 in entry 255 and 255 in entry 0, so entry v is 255 - v. The
    // samples then visit all 256 entries once.
    std::iota(inverse.rbegin(), inverse.rend(), 0);
    FeIntMatrix table = tableOf(256, 1, inverse);
    Row samples(256);
    std::iota(samples.begin(), samples.end(), BYTE{0});
    FefLut node(
        std::make_unique<RowSource>(256, FePixelType(2), csGraySpace(), std::vector<PlaneRows>{{samples}}),
        &table, FALSE);
    Row expected;
    for (BYTE v : samples) {
        expected.push_back(static_cast<BYTE>(255 - v));
    }
    EXPECT_EQ(pullPlane0(node, 256), PlaneRows{expected});
}

TEST(FefLut, EachPlaneTakesItsOwnComponent) {
    struct Case {
        const char* name;
        bool planarSource;
        std::int32_t components;
        std::vector<Row> expected;
    };
    // With three components, plane 1 turns sample 3 into 3 + 10 + 1 = 14 and plane 2 turns 5 into
    // 5 + 20 + 1 = 26. With one component the planes share it, so 5 becomes 6.
    const std::vector<Case> cases{
        {"three planes, three components", true, 3, {{2, 3}, {14, 15}, {26, 27}}},
        {"three planes, one component", true, 1, {{2, 3}, {4, 5}, {6, 7}}},
        // An interleaved source is split into planes first.
        {"interleaved, three components", false, 3, {{2, 3}, {14, 15}, {26, 27}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FeIntMatrix table = shiftTable(c.components);
        FefLut node(rgbSource(c.planarSource), &table, FALSE);
        EXPECT_EQ(node.planeCount(), 3);
        EXPECT_EQ(node.colorSpace(), csRgbSpace());
        const auto rows = pullRows(node, 2);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows.front(), c.expected);
        // Matching rows could come from another kind of plane, so the type is checked as well.
        EXPECT_NE(dynamic_cast<FePlaneLutXform*>(node.plane(0)), nullptr);
    }
}

TEST(FefLut, AnOwnedTableGoesWithTheNodeAndABorrowedOneStays) {
    // An owned table left behind shows as a leak under the sanitizers; a borrowed one deleted as a
    // use after free.
    auto* owned = new FeIntMatrix(tableOf(2, 1, {4, 19}));
    // The source is released into the call because the node takes it over and deletes it; TRUE
    // hands over the table in the same way.
    FeReadContext* node = newFefLut(bitRow(8, {0xFF}).release(), owned, TRUE);
    ASSERT_NE(node, nullptr);
    delete node;

    FeIntMatrix borrowed = tableOf(2, 1, {4, 19});
    node = newFefLut(bitRow(8, {0xFF}).release(), &borrowed, FALSE);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(pullPlane0(*node, 8), PlaneRows{Row(8, 19)});
    delete node;
    // Reads the table after the node is gone, which is valid only if FALSE left it to the caller.
    EXPECT_EQ(borrowed.row(1)[0], 19);
    EXPECT_EQ(fetest::liveNodes, 0);
}

TEST(FefLut, TablesThatCannotServeTheSamplesAreRefused) {
    struct Case {
        const char* name;
        std::unique_ptr<FeReadContext> source;
        FeIntMatrix table;
    };
    const CsSpace gray = csGraySpace();
    std::vector<Case> cases;
    // Sample 200 would index far beyond the two entries.
    cases.push_back({"8-bit samples with 2 entries",
                     std::make_unique<RowSource>(1, FePixelType(2), gray, std::vector<PlaneRows>{{{200}}}),
                     tableOf(2, 1, {0, 1})});
    cases.push_back({"one-bit samples with 1 entry", bitRow(8, {0xFF}), tableOf(1, 1, {3})});
    cases.push_back({"gray with three components: its type cannot carry RGB",
                     std::make_unique<RowSource>(1, FePixelType(2), gray, std::vector<PlaneRows>{{{200}}}),
                     shiftTable(3)});
    cases.push_back(
        {"bi-tonal space on 8-bit samples",
         std::make_unique<RowSource>(1, FePixelType(2), csBitonalSpace(), std::vector<PlaneRows>{{{1}}}),
         shiftTable(1)});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(FefLut::canMap(*c.source, c.table));
        // A refusal leaves the source with the caller, which is why get is used here and the same
        // source can be moved into a node next.
        EXPECT_EQ(newFefLut(c.source.get(), &c.table, FALSE), nullptr);
        // The constructor cannot return null, so a node over an unsuitable table has to behave as
        // one with no rows left.
        FefLut node(std::move(c.source), &c.table, FALSE);
        EXPECT_EQ(node.planeRowsRemaining(0), 0);
        EXPECT_EQ(node.nextRowData(), nullptr);
    }
    EXPECT_EQ(fetest::liveNodes, 0);
}

TEST(FefLut, PerPlaneRule) {
    const CsSpace palette = newCsPalette(csRgbSpace(), 16, 4, {}, "palette");
    // The space matters as well as the two counts: 1 and 1 suit gray and the palette, but not RGB,
    // bi-tonal or non-visual.
    EXPECT_TRUE(lutAppliesPerPlane(csRgbSpace(), 3, 3));
    EXPECT_FALSE(lutAppliesPerPlane(csRgbSpace(), 1, 1));
    EXPECT_TRUE(lutAppliesPerPlane(csGraySpace(), 1, 1));
    EXPECT_TRUE(lutAppliesPerPlane(palette, 1, 1));
    EXPECT_FALSE(lutAppliesPerPlane(palette, 1, 3));
    EXPECT_FALSE(lutAppliesPerPlane(csBitonalSpace(), 1, 1));
    EXPECT_FALSE(lutAppliesPerPlane(csNonVisualSpace(), 1, 1));
}
