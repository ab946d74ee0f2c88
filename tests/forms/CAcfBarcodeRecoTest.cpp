#include "forms/CAcfBarcodeReco.h"

#include <array>
#include <vector>

#include <gtest/gtest.h>

// Ink that spreads or fails to take moves every trailing edge alike, so the distances between like edges
// stay whole modules.
TEST(CAcfBarcodeReco, LikeEdgesGiveWholeModulesWhateverTheInkDoes) {
    struct Case {
        const char* name;
        std::array<DWORD, 6> runs;
        std::array<BYTE, 5> modules;
    };
    const std::vector<Case> cases = {
        // Code 128 value 0 (2 1 2 2 2 2) at 3 pixels a module.
        {"clean", {6, 3, 6, 6, 6, 6}, {3, 3, 4, 4, 4}},
        {"ink gain", {7, 2, 7, 5, 7, 5}, {3, 3, 4, 4, 4}},
        {"ink loss", {5, 4, 5, 7, 5, 7}, {3, 3, 4, 4, 4}},
        // Distances below 2 modules or from 9 on are no pattern's.
        {"too close", {1, 0, 1, 23, 2, 6}, {0, 0, 8, 8, 3}},
        {"too far", {1, 0, 1, 26, 2, 3}, {0, 0, 0, 0, 2}},
        {"no ink", {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CAcfBarcodeReco::LikeEdgeModules<6>(c.runs, 11), c.modules);
    }
}

TEST(CAcfBarcodeReco, RunsSpanTheirModulesWithinHalfAModule) {
    const std::array<DWORD, 6> runs = {6, 3, 6, 6, 6, 6};  // 33 pixels
    EXPECT_TRUE(CAcfBarcodeReco::SpansModules(runs, 11, 3.0));
    EXPECT_TRUE(CAcfBarcodeReco::SpansModules(runs, 11, 3.13));
    EXPECT_FALSE(CAcfBarcodeReco::SpansModules(runs, 11, 3.15));
    EXPECT_TRUE(CAcfBarcodeReco::SpansModules(runs, 11, 2.87));
    EXPECT_FALSE(CAcfBarcodeReco::SpansModules(runs, 11, 2.86));
    EXPECT_FALSE(CAcfBarcodeReco::SpansModules(runs, 12, 3.0));
}
