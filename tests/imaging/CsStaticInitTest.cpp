// Objects made in this file's static initialisers, which may run before or after those of the file that
// holds the built-in spaces: the start-up counter defined first brings the colour system up for them.
#include "imaging/CsInit.h"

#include <gtest/gtest.h>

#include "imaging/CsPaletteImp.h"
#include "imaging/CsSpace.h"
#include "imaging/CsSystem.h"

namespace {

const CsInit colourSystem;

const CsSpace grayHeldStatically = csGraySpace();
const CsSpace defaultHeldStatically;
const CsSpace paletteOverTheBitonal = newCsPalette(csBitonalSpace().rep()->baseSpace(), 4, 0, {}, "static");

}  // namespace

TEST(CsStaticInit, BuiltInSpacesServeStaticInitialisersOfOtherFiles) {
    EXPECT_TRUE(grayHeldStatically == csGraySpace());
    EXPECT_EQ(grayHeldStatically.kind(), CsKind::gray);
    EXPECT_EQ(grayHeldStatically.rep()->uniqueId(), 3);
    EXPECT_TRUE(defaultHeldStatically == csNonVisualSpace());
    EXPECT_TRUE(paletteOverTheBitonal.rep()->baseSpace() == csGraySpace());
    EXPECT_EQ(csBitonalSpace().entry(1), csWhite);
}
