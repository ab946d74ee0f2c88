/*
 * Checks palettes made from explicit entries or from ramps and cubes: their kind, type, index
 * range and colours, then reads, writes, clones and copies between them. A palette has a table of
 * 256 slots, of which firstIndex() and entryCount() describe the part in use. Creation clips the
 * range to the table, and writes can widen it and change the palette's kind. Handles share one
 * body, so a write through rep() shows in every handle on it.
 */
#include "imaging/CsPaletteImp.h"

#include <array>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/CsInit.h"
#include "imaging/CsSystem.h"

namespace {

// Brings the colour system up during static initialisation, so that the built-in spaces exist
// before a test body runs.
const CsInit colourSystem;

// The cast wraps above 255, so grays(300) repeats: entry 299 has the level 43.
std::vector<CsColor> grays(int count) {
    std::vector<CsColor> colors;
    for (int i = 0; i < count; ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        colors.emplace_back(v, v, v);
    }
    return colors;
}

CsSpace ramp(const CsSpace& base, std::vector<std::int32_t> levels, std::int32_t first, CsColor from,
             CsColor to) {
    return newCsPaletteRamp(base, levels, first, from, to, "ramp");
}

}  // namespace

// Each case pins the clipping or classification of one input. Two entries starting at 0 make a
// bi-tonal palette; the same two starting at 1 make an ordinary one. With first -5 and count 10,
// the five entries before index 0 are dropped and entries[5] lands at 0. With first 250 and count
// 1000, only 250 to 255 remain, which is 6 entries.
TEST(CsPalette, MadePalettesByKindTypeAndRange) {
    const std::vector<CsColor> entries = grays(300);
    const std::vector<CsColor> two = {CsColor(10, 20, 30), CsColor(40, 50, 60)};
    struct Case {
        std::string what;
        CsSpace space;
        CsKind kind;
        std::int32_t type;
        std::int32_t first;
        std::int32_t count;
        std::vector<std::pair<std::int32_t, CsColor>> probes;
    };
    // A ramp's type is its number of channels, 1 for gray and 3 for a cube, and 0 stands for
    // explicit entries. In a cube red varies fastest: with 2 x 2 x 2 levels from index 5, red is
    // at 5 + 1, green at 5 + 2, blue at 5 + 4 and white at 5 + 7. Level counts of INT_MAX must
    // still give 256 entries, so their product may not overflow.
    const std::vector<Case> cases = {
        {"default bi-tonal",
         csBitonalSpace(),
         CsKind::bitonal,
         1,
         0,
         2,
         {{0, csBlack}, {1, csWhite}, {2, CsColor(0)}}},
        {"two entries at 0",
         newCsPalette(csRgbSpace(), 2, 0, two, "p"),
         CsKind::bitonal,
         1,
         0,
         2,
         {{0, two[0]}, {1, two[1]}}},
        {"two entries at 1",
         newCsPalette(csRgbSpace(), 2, 1, two, "p"),
         CsKind::palette,
         0,
         1,
         2,
         {{0, CsColor(0)}, {1, two[0]}, {2, two[1]}}},
        {"fewer entries than the count",
         newCsPalette(csRgbSpace(), 4, 10, two, "p"),
         CsKind::palette,
         0,
         10,
         4,
         {{11, two[1]}, {12, CsColor(0)}}},
        {"a count past the table",
         newCsPalette(csRgbSpace(), 1000, 250, entries, "p"),
         CsKind::palette,
         0,
         250,
         6,
         {{255, entries[5]}}},
        {"a file's count of INT_MAX",
         newCsPalette(csRgbSpace(), INT_MAX, 0, entries, "p"),
         CsKind::palette,
         0,
         0,
         256,
         {{255, entries[255]}}},
        {"a negative first index",
         newCsPalette(csRgbSpace(), 10, -5, entries, "p"),
         CsKind::palette,
         0,
         0,
         5,
         {{0, entries[5]}, {4, entries[9]}}},
        {"a first index past the table",
         newCsPalette(csRgbSpace(), 4, 300, entries, "p"),
         CsKind::palette,
         0,
         256,
         0,
         {}},
        {"a negative count", newCsPalette(csRgbSpace(), -3, 0, entries, "p"), CsKind::palette, 0, 0, 0, {}},
        {"gray ramp of 4 levels",
         ramp(csGraySpace(), {4}, 0, csBlack, csWhite),
         CsKind::palette,
         1,
         0,
         4,
         {{0, csBlack}, {1, CsColor(85, 85, 85)}, {2, CsColor(170, 170, 170)}, {3, csWhite}}},
        {"ramp of one level",
         ramp(csGraySpace(), {1}, 7, CsColor(9, 8, 7), csWhite),
         CsKind::palette,
         1,
         7,
         1,
         {{7, CsColor(9, 8, 7)}, {8, CsColor(0)}}},
        {"ramp of 1000 levels",
         ramp(csGraySpace(), {1000}, 0, csBlack, csWhite),
         CsKind::palette,
         1,
         0,
         256,
         {{0, csBlack}}},
        {"2 x 2 x 2 cube",
         ramp(csRgbSpace(), {2, 2, 2}, 5, csBlack, csWhite),
         CsKind::palette,
         3,
         5,
         8,
         {{5, csBlack},
          {6, CsColor(255, 0, 0)},
          {7, CsColor(0, 255, 0)},
          {9, CsColor(0, 0, 255)},
          {12, csWhite}}},
        {"cube of huge levels",
         ramp(csRgbSpace(), {INT_MAX, INT_MAX, INT_MAX}, 0, csBlack, csWhite),
         CsKind::palette,
         3,
         0,
         256,
         {{1, CsColor(0, 0, 0)}}},
        {"cube with a level of 0",
         ramp(csRgbSpace(), {2, 0, 2}, 0, csBlack, csWhite),
         CsKind::palette,
         3,
         0,
         0,
         {}},
        {"ramp over a space of no channels",
         ramp(csNonVisualSpace(), {4}, 0, csBlack, csWhite),
         CsKind::palette,
         0,
         0,
         0,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.space.kind(), c.kind);
        EXPECT_TRUE(c.space.isPalette());
        EXPECT_EQ(c.space.rep()->paletteType(), c.type);
        EXPECT_EQ(c.space.firstIndex(), c.first);
        EXPECT_EQ(c.space.entryCount(), c.count);
        // The table keeps its full size whatever the range, even for an empty palette.
        EXPECT_EQ(c.space.entries().size(), 256u);
        for (const auto& [index, color] : c.probes) {
            // Comparing packed values takes in all the components, alpha included. Slots inside
            // the table but outside the range are expected to hold CsColor(0).
            EXPECT_EQ(c.space.entry(index).value(), color.value()) << "entry " << index;
        }
    }
}

TEST(CsPalette, DefaultBitonalIsASingleChannelRampOverGray) {
    const CsSpaceRep& bitonal = *csBitonalSpace().rep();
    EXPECT_TRUE(bitonal.isBitonal());
    EXPECT_TRUE(bitonal.isSingleChannel());
    EXPECT_TRUE(bitonal.baseSpace() == csGraySpace());
    // There are four channel slots, and those the ramp doesn't use are 0.
    EXPECT_EQ(std::vector<std::int32_t>(bitonal.channelCounts().begin(), bitonal.channelCounts().end()),
              (std::vector<std::int32_t>{2, 0, 0, 0}));
}

// Indices often come from image data, so a read at any 32-bit index has to give a colour.
TEST(CsPalette, ReadsOutsideTheTableAnswerBlack) {
    const CsSpace palette = newCsPalette(csRgbSpace(), 256, 0, grays(256), "p");
    for (std::int32_t index : {-1, 256, INT_MAX, INT_MIN}) {
        EXPECT_EQ(palette.entry(index), csBlack) << index;
        EXPECT_EQ(palette.colorAt(index), csBlack) << index;
    }
    std::array<CsColor, 4> read{};
    // Four colours are asked for from 254, but only 254 and 255 exist; the read goes on past the
    // end with black.
    palette.rep()->getEntries(254, read);
    EXPECT_EQ(read[0], CsColor(254, 254, 254));
    EXPECT_EQ(read[1], CsColor(255, 255, 255));
    EXPECT_EQ(read[2], csBlack);
    palette.rep()->getEntries(-2, read);
    // This slot held white after the previous read, so black here shows that indices below 0 are
    // written and not skipped.
    EXPECT_EQ(read[1], csBlack);
    EXPECT_EQ(read[2], CsColor(0, 0, 0));
    EXPECT_EQ(read[3], CsColor(1, 1, 1));
}

// A level is turned into a table index by the channel's step: 1 for the first channel, 2 for the
// second and 2 * 3 = 6 for the third, added to the first index 1. The middle of three levels is
// 127.5, rounded up to 128.
TEST(CsPalette, ChannelValuesOfAUniformCube) {
    const CsSpace cube = ramp(csRgbSpace(), {2, 3, 2}, 1, csBlack, csWhite);
    EXPECT_EQ(cube.channelValue(0, 1), 255);
    EXPECT_EQ(cube.channelValue(1, 1), 128);
    EXPECT_EQ(cube.channelValue(1, 2), 255);
    EXPECT_EQ(cube.channelValue(2, 1), 255);
    // Channel 3 is alpha, which is 255 whatever the level; there is no channel 4, so that answers
    // 0.
    EXPECT_EQ(cube.channelValue(3, 0), 255);
    EXPECT_EQ(cube.channelValue(4, 0), 0);
    // A level from damaged data lands outside the table: black's component.
    EXPECT_EQ(cube.channelValue(2, INT_MAX), 0);
    EXPECT_EQ(cube.channelValue(3, INT_MIN), 255);
    EXPECT_EQ(cube.channelValue(0, -5), 0);
}

TEST(CsPalette, WritesWidenTheRangeAndTurnARampIntoExplicitEntries) {
    CsSpace palette = ramp(csGraySpace(), {2}, 0, csBlack, csWhite);
    CsSpaceRep& body = *palette.rep();
    ASSERT_EQ(palette.kind(), CsKind::bitonal);

    // Changing a colour within the two entries leaves the palette bi-tonal.
    body.setEntry(1, CsColor(7, 7, 7));
    EXPECT_EQ(palette.kind(), CsKind::bitonal);
    EXPECT_EQ(body.paletteType(), 1);

    // Index 10 lies beyond the range 0 to 1, so the range grows to 0 to 10, 11 entries with the
    // gap included, and the palette is no longer a ramp.
    body.setEntry(10, CsColor(1, 2, 3));
    EXPECT_EQ(palette.kind(), CsKind::palette);
    EXPECT_EQ(body.paletteType(), 0);
    EXPECT_EQ(palette.firstIndex(), 0);
    EXPECT_EQ(palette.entryCount(), 11);
    EXPECT_FALSE(body.isBitonal());

    for (std::int32_t outside : {-1, 256, INT_MAX}) {
        body.setEntry(outside, csWhite);
    }
    EXPECT_EQ(palette.entryCount(), 11);

    const std::vector<CsColor> colors = grays(20);
    // Only 250 to 255 fit, so the first six of the 20 colours are stored and the rest are dropped.
    body.setEntries(250, colors);
    EXPECT_EQ(palette.entryCount(), 256);
    EXPECT_EQ(palette.entry(255), colors[5]);
    // This block would cover -30 to -11, wholly before the table, and the next starts at INT_MAX,
    // where adding an offset to the index would overflow. Neither may change an entry.
    body.setEntries(-30, colors);
    body.setEntries(INT_MAX, colors);
    EXPECT_EQ(palette.entry(0), csBlack);
}

// An empty range has no extent to widen. The first write sets it to 40 alone, instead of
// stretching it from the clipped start at 256.
TEST(CsPalette, WritesIntoAnEmptyPaletteStartTheRangeThere) {
    CsSpace palette = newCsPalette(csRgbSpace(), 0, 300, {}, "empty");
    palette.rep()->setEntry(40, csWhite);
    EXPECT_EQ(palette.firstIndex(), 40);
    EXPECT_EQ(palette.entryCount(), 1);
}

TEST(CsPalette, TheGrayAnswerIsKeptUntilTheEntriesChange) {
    CsSpace palette = newCsPalette(csRgbSpace(), 3, 0, grays(3), "p");
    CsSpaceRep& body = *palette.rep();
    // This first call makes the answer that the writes below must invalidate; both setEntry() and
    // setEntries() have to do so.
    EXPECT_TRUE(body.isSingleChannel());
    body.setEntry(1, CsColor(1, 2, 3));
    EXPECT_FALSE(body.isSingleChannel());
    const std::vector<CsColor> gray = grays(3);
    body.setEntries(0, gray);
    EXPECT_TRUE(body.isSingleChannel());
    // A cube has coloured entries, so it isn't single-channel.
    EXPECT_FALSE(ramp(csRgbSpace(), {2, 2, 2}, 0, csBlack, csWhite).rep()->isSingleChannel());
}

TEST(CsPalette, CloneIsAnotherSpaceWithTheSameEntries) {
    const CsSpace original = ramp(csRgbSpace(), {2, 2, 2}, 3, csBlack, csWhite);
    const CsSpace copy(original.rep()->clone());
    EXPECT_FALSE(copy == original);
    EXPECT_NE(copy.rep()->uniqueId(), original.rep()->uniqueId());
    // The handle accounts for the clone's whole count, so the clone goes away with it.
    EXPECT_EQ(copy.rep()->refCount(), 1);
    EXPECT_EQ(copy.kind(), original.kind());
    EXPECT_EQ(copy.rep()->paletteType(), 3);
    EXPECT_EQ(copy.firstIndex(), 3);
    EXPECT_EQ(copy.entryCount(), 8);
    EXPECT_STREQ(copy.rep()->name(), "ramp");
    EXPECT_TRUE(copy.rep()->baseSpace() == csRgbSpace());
    // All 256 slots are compared, including those outside the range 3 to 10.
    for (std::int32_t i = 0; i < 256; ++i) {
        EXPECT_EQ(copy.entry(i), original.entry(i)) << i;
    }
    // The clone has its own table, so this write must not reach the original.
    copy.rep()->setEntry(3, csWhite);
    EXPECT_EQ(original.entry(3), csBlack);
}

// Entries keep their index when copied. The source uses 100 to 102, so the target's range grows
// from 0 to 1 into 0 to 102, which is 103 entries.
TEST(CsPalette, CopyEntriesFromTakesTheOthersEntriesInUse) {
    CsSpace target = newCsPalette(csRgbSpace(), 2, 0, {}, "target");
    const CsSpace source = newCsPalette(csRgbSpace(), 3, 100, grays(3), "source");
    target.rep()->copyEntriesFrom(*source.rep());
    EXPECT_EQ(target.firstIndex(), 0);
    EXPECT_EQ(target.entryCount(), 103);
    EXPECT_EQ(target.entry(102), CsColor(2, 2, 2));
    EXPECT_EQ(target.kind(), CsKind::palette);

    // A plain space has no entries, so copying from it changes nothing.
    target.rep()->copyEntriesFrom(*csGraySpace().rep());
    EXPECT_EQ(target.entryCount(), 103);
}
