/*
 * Runs three geometry functions of the form view over tables of inputs and exact results: cell
 * labels, steps by quarters of the window, and bringing a highlight into sight. Each test walks
 * its table in one loop and adds the inputs or a description to the failure text, so a failure
 * names its row. Scroll results stay between zero and the image size less the client size.
 */
#include "server/FormViewGeometry.h"

#include <string>

#include <gtest/gtest.h>

TEST(FormViewGeometryTest, CellLabelsNameTheColumnInLettersAndThenTheRow) {
    struct Case {
        long column;
        long row;
        std::string label;
    };
    // Letters have no zero digit: 702 = 26 * 26 + 26 is ZZ, and 703 moves on to AAA. Row 0 leaves
    // the number off, and a column below 1 gives an empty label even with row 3.
    const Case cases[] = {
        {1, 0, "A"},    {26, 2, "Z2"},   {27, 0, "AA"},      {28, 3, "AB3"},    {52, 1, "AZ1"}, {53, 0, "BA"},
        {702, 0, "ZZ"}, {703, 0, "AAA"}, {704, 12, "AAB12"}, {18278, 0, "ZZZ"}, {0, 3, ""},     {-4, 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatCellLabel(c.column, c.row), c.label) << c.column << ", " << c.row;
    }
}

TEST(FormViewGeometryTest, QuarterStepsStayInsideTheImage) {
    struct Case {
        CPoint from;
        int dx;
        int dy;
        CPoint to;
    };
    const CSize client(400, 300);
    const CSize image(1000, 2000);
    // A quarter is 100 across and 75 down, and the limit is (600, 1700): 550 + 100 stops at 600,
    // while 300 - 3 * 75 gives 75.
    const Case cases[] = {
        {{0, 0}, 1, 0, {100, 0}},     {{550, 0}, 1, 0, {600, 0}},   {{50, 0}, -1, 0, {0, 0}},
        {{0, 0}, 0, 2, {0, 150}},     {{0, 1900}, 0, 1, {0, 1700}}, {{300, 300}, -2, -3, {100, 75}},
        {{0, 0}, 32767, 0, {600, 0}}, {{0, 0}, -32768, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScrollByQuartersPosition(c.from, client, image, c.dx, c.dy), c.to)
            << c.from.x << "," << c.from.y << " by " << c.dx << "," << c.dy;
    }
    // An image smaller than the window does not scroll.
    EXPECT_EQ(ScrollByQuartersPosition(CPoint(0, 0), client, CSize(200, 100), 1, 1), CPoint(0, 0));
}

TEST(FormViewGeometryTest, AHighlightIsScrolledIntoSightWithItsMarkedBox) {
    struct Case {
        const char* what;
        CSize client;
        CRect highlight;
        CSize image;
        CRect marked;
        CPoint to;
    };
    const CRect none(0, 0, 0, 0);
    // The first row expects x = 550 - 200 = 350 and y = 850 + 10 - 300 = 560. A marked box still
    // out of sight wins over the group, with 10 to spare: 630 + 10 - 200 = 440, or 150 - 10 = 140.
    const Case cases[] = {
        {"centred across, bottom 10 above the window's bottom",
         {400, 300},
         {500, 800, 600, 850},
         {1000, 2000},
         none,
         {350, 560}},
        {"near the left and top edges", {400, 300}, {100, 20, 200, 50}, {1000, 2000}, none, {0, 0}},
        {"near the bottom edge", {400, 300}, {100, 1950, 200, 1995}, {1000, 2000}, none, {0, 1700}},
        {"near the right edge", {400, 300}, {900, 800, 990, 850}, {1000, 2000}, none, {600, 560}},
        {"marked box right of a wide group",
         {200, 300},
         {100, 100, 700, 130},
         {1000, 1000},
         {600, 100, 630, 130},
         {440, 0}},
        {"marked box left of a wide group",
         {200, 300},
         {100, 100, 700, 130},
         {1000, 1000},
         {150, 100, 180, 130},
         {140, 0}},
        {"marked box at the top of a tall group",
         {400, 300},
         {100, 100, 200, 700},
         {1000, 1000},
         {100, 150, 200, 180},
         {0, 140}},
        {"an empty group: the right end at the top",
         {400, 300},
         {1000000, 1000000, 0, 0},
         {1000, 800},
         none,
         {600, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScrollToHighlightPosition(c.client, c.highlight, c.image, c.marked), c.to) << c.what;
    }
}
