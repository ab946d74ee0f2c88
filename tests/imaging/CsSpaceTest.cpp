/*
 * Checks packed colours, the built-in spaces, the reference counting of CsSpace handles and the
 * callback of the colour system. A handle shares a counted body, and a palette's body in turn
 * holds a handle on its base space, so dropping the last palette handle also lowers the base's
 * count. The built-in spaces are shared by the whole program, so counts are compared with a value
 * read beforehand and not with fixed numbers.
 */
#include "imaging/CsSpace.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/CsImp.h"
#include "imaging/CsInit.h"
#include "imaging/CsPaletteImp.h"
#include "imaging/CsSystem.h"

namespace {

// Must stand before any static object here that uses a built-in space, since objects in one file
// are initialised in order.
const CsInit colourSystem;

std::int32_t countOf(const CsSpace& space) {
    return space.rep()->refCount();
}

}  // namespace

// Red 1, green 2 and blue 3 pack to 0xFF030201, with alpha in the top byte. A channel number
// outside 0 to 3 answers 0.
TEST(CsColor, PacksRedInTheLowByteAndIsOpaqueFromThreeComponents) {
    const CsColor color(1, 2, 3);
    EXPECT_EQ(color.value(), 0xFF030201u);
    EXPECT_EQ(color.red(), 1);
    EXPECT_EQ(color.green(), 2);
    EXPECT_EQ(color.blue(), 3);
    EXPECT_EQ(color.alpha(), 255);
    EXPECT_EQ(color.channel(2), 3);
    EXPECT_EQ(color.channel(4), 0);
    EXPECT_EQ(color.channel(-1), 0);
    EXPECT_EQ(csBlack.value(), 0xFF000000u);
    EXPECT_EQ(csWhite.value(), 0xFFFFFFFFu);
}

// The ids follow the order of creation. The bi-tonal space comes after gray because gray is its
// base.
TEST(CsSpace, BuiltInSpacesInTheOrderTheyAreMade) {
    struct Case {
        const CsSpace& space;
        std::int32_t id;
        CsKind kind;
        std::string name;
        std::int32_t channels;
        bool isPalette;
    };
    const std::vector<Case> cases = {
        {csNonVisualSpace(), 1, CsKind::nonVisual, "non-visual", 0, false},
        {csRgbSpace(), 2, CsKind::rgb, "uncalibrated RGB", 3, false},
        {csGraySpace(), 3, CsKind::gray, "uncalibrated gray scale", 1, false},
        {csBitonalSpace(), 4, CsKind::bitonal, "default bi-tonal", 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CsSpaceRep& body = *c.space.rep();
        EXPECT_EQ(body.uniqueId(), c.id);
        EXPECT_EQ(c.space.kind(), c.kind);
        // The expected name is a std::string, so the text is compared and not the pointers.
        EXPECT_EQ(body.name(), c.name);
        EXPECT_EQ(c.space.channelCount(), c.channels);
        EXPECT_EQ(c.space.isPalette(), c.isPalette);
        EXPECT_EQ(body.isVisual(), c.kind != CsKind::nonVisual);
        EXPECT_EQ(body.extra(), nullptr);
    }
    EXPECT_TRUE(csBitonalSpace().rep()->baseSpace() == csGraySpace());
}

// Code may call the palette operations on any space without asking for its kind first. A plain
// space answers with neutral values, and clone() with null, which a caller has to check.
TEST(CsSpace, APlainSpaceAnswersThePaletteOperationsWithNothingAndIgnoresWrites) {
    const CsSpace gray = csGraySpace();
    CsSpaceRep& body = *gray.rep();
    EXPECT_TRUE(body.isSingleChannel());
    EXPECT_FALSE(csRgbSpace().rep()->isSingleChannel());
    EXPECT_FALSE(body.isBitonal());
    EXPECT_TRUE(body.baseSpace() == csNonVisualSpace());
    EXPECT_EQ(body.entryCount(), 0);
    EXPECT_EQ(body.paletteType(), 0);
    EXPECT_TRUE(body.channelCounts().empty());
    EXPECT_TRUE(body.entries().empty());
    EXPECT_EQ(body.channelValue(0, 1), 0);
    EXPECT_EQ(body.entry(0), csBlack);
    EXPECT_EQ(body.colorAt(3), csBlack);
    EXPECT_EQ(body.clone(), nullptr);

    body.setEntry(0, csWhite);
    const CsColor white[] = {csWhite, csWhite};
    body.setEntries(0, white);
    body.copyEntriesFrom(*csBitonalSpace().rep());
    EXPECT_EQ(body.entry(0), csBlack);
    EXPECT_EQ(body.entryCount(), 0);
    CsColor read[2] = {csWhite, csWhite};
    body.getEntries(0, read);
    // The buffer keeps its white: a plain space writes nothing, whereas a palette fills slots
    // outside its table with black.
    EXPECT_EQ(read[0], csWhite);
}

// The steps build on each other and must run in this order. The palette starts with two handles,
// palette and other, while onGray adds one to gray. Assigning palette to onGray moves that one
// across, giving 3 and the old gray count.
TEST(CsSpace, HandleCountsFollowCopyAndAssignment) {
    CsSpace palette = newCsPalette(csRgbSpace(), 3, 0, {}, "counted");
    // Taken before onGray exists; other holders, such as the bi-tonal palette's base, are already
    // in this number.
    const std::int32_t grayBefore = countOf(csGraySpace());
    CsSpace other(palette);
    CsSpace onGray = csGraySpace();
    // A second name for other, so the step below really assigns a handle to itself. Releasing the
    // old body before taking the new one could delete it if this were the last handle.
    const CsSpace& self = other;

    struct Step {
        std::string what;
        std::function<void()> run;
        std::int32_t paletteCount;
        std::int32_t grayCount;
    };
    const std::vector<Step> steps = {
        {"made and copied", [] {}, 2, grayBefore + 1},
        {"assigned to itself", [&] { other = self; }, 2, grayBefore + 1},
        {"assigned a handle on the same space", [&] { other = palette; }, 2, grayBefore + 1},
        {"assigned a handle on another space", [&] { onGray = palette; }, 3, grayBefore},
        {"assigned back", [&] { onGray = csGraySpace(); }, 2, grayBefore + 1},
        {"a default handle holds the non-visual space", [&] { other = CsSpace(); }, 1, grayBefore + 1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.run();
        EXPECT_EQ(countOf(palette), step.paletteCount);
        EXPECT_EQ(countOf(csGraySpace()), step.grayCount);
    }
    EXPECT_TRUE(other == csNonVisualSpace());
}

// The inner block ends the palette's only handle, so its body must be deleted there and give back
// its hold on RGB. A null name is kept as null.
TEST(CsSpace, TheLastHandleDeletesThePaletteAndReleasesItsBase) {
    const std::int32_t rgbBefore = countOf(csRgbSpace());
    {
        const CsSpace palette = newCsPalette(csRgbSpace(), 4, 0, {}, nullptr);
        EXPECT_EQ(countOf(csRgbSpace()), rgbBefore + 1);
        EXPECT_EQ(palette.rep()->name(), nullptr);
    }
    EXPECT_EQ(countOf(csRgbSpace()), rgbBefore);
}

TEST(CsRep, TheColourSystemIsCountedByItsStartUpCountersAndKeepsACallback) {
    CsRep& system = *csColorSystem();
    // Other files may have start-up counters of their own, so only the change is checked.
    const std::int32_t before = system.refCount();
    {
        const CsInit another;
        EXPECT_EQ(system.refCount(), before + 1);
    }
    EXPECT_EQ(system.refCount(), before);

    const CsCallback custom = [](void*, std::int32_t, std::int32_t, std::int32_t, void*) {};
    // setCallback() returns the callback it replaces. Passing null puts csNoOp back, which the
    // last call confirms, so the shared system is left as it was found.
    EXPECT_EQ(system.setCallback(custom), csNoOp);
    EXPECT_EQ(system.setCallback(nullptr), custom);
    EXPECT_EQ(system.setCallback(nullptr), csNoOp);
}
