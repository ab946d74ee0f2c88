/*
 * Checks the arithmetic of points, tile cells and rectangles. Both corners belong to a rectangle,
 * so its size is the difference of the corners plus one, and it is empty when the second corner
 * lies before the first on either axis. The first test covers construction and corner order; the
 * second runs intersect through a table, then tries set, setEmpty, unite and clamp.
 */
#include "imaging/FeGeometry.h"

#include <gtest/gtest.h>

namespace {

TEST(Geometry, PointsCellsAndRectangles) {
    EXPECT_EQ(FePoint::fromFlag(1), FePoint(0, 0));
    EXPECT_EQ(FePoint::fromFlag(0), FePoint(-1, -1));
    EXPECT_EQ(FePoint(3, -4).plus(FePoint(2, 9)), FePoint(5, 5));
    EXPECT_TRUE(FePoint(0, 2).isNonZero());
    EXPECT_FALSE(FePoint(0, 0).isNonZero());
    EXPECT_TRUE(FePoint(-1, -1).isAtMost(0));
    EXPECT_FALSE(FePoint(-1, 1).isAtMost(0));
    FePoint point(7, 8);
    point.setY(-2);
    EXPECT_EQ(point, FePoint(7, -2));

    const FeCell cell(FePoint(512, 256));
    EXPECT_EQ(cell.row, 256);
    EXPECT_EQ(cell.column, 512);

    // The corners are sorted on each axis separately, and the size follows as 5 - 2 + 1 = 4 by 9 -
    // 3 + 1 = 7.
    const FeRect rect(FePoint(5, 9), FePoint(2, 3));
    EXPECT_EQ(rect.first, FePoint(2, 3));
    EXPECT_EQ(rect.second, FePoint(5, 9));
    EXPECT_EQ(rect.size(), FePoint(4, 7));
    EXPECT_EQ(FeRect(4, 4, 4, 4).size(), FePoint(1, 1));
    EXPECT_EQ(FeRect(7, 2, 3, 5), FeRect(FePoint(3, 2), FePoint(7, 5)));
}

TEST(Geometry, RectangleOperations) {
    struct Intersection {
        FeRect a;
        FeRect b;
        FePoint first;
        FePoint second;
        bool empty;
    };
    // The result runs from the larger first corner to the smaller second one and is not sorted
    // again. In the third case y runs from 12 to 9, which makes it empty although x still
    // overlaps.
    const Intersection intersections[] = {
        {FeRect(0, 0, 9, 9), FeRect(5, 5, 20, 20), {5, 5}, {9, 9}, false},
        {FeRect(0, 0, 9, 9), FeRect(10, 10, 20, 20), {10, 10}, {9, 9}, true},
        {FeRect(0, 0, 9, 9), FeRect(3, 12, 4, 20), {3, 12}, {4, 9}, true},
        {FeRect(-5, -5, 5, 5), FeRect(0, 0, 0, 0), {0, 0}, {0, 0}, false},
    };
    for (const Intersection& c : intersections) {
        const FeRect result = c.a.intersect(c.b);
        EXPECT_EQ(result.first, c.first) << toString(c.a) << " & " << toString(c.b);
        EXPECT_EQ(result.second, c.second) << toString(c.a) << " & " << toString(c.b);
        EXPECT_EQ(result.isEmpty(), c.empty) << toString(result);
    }

    FeRect rect(1, 1, 2, 2);
    rect.set(7, 2, 3, 5);
    EXPECT_EQ(toString(rect), "[(3,2)-(7,5)]");
    rect.setEmpty();
    EXPECT_TRUE(rect.isEmpty());
    EXPECT_EQ(toString(rect), "[(0,0)-(-1,-1)]");

    EXPECT_EQ(FeRect(0, 0, 2, 2).unite(FeRect(5, -1, 6, 1)), FeRect(0, -1, 6, 2));
    const FeRect bounds(2, 3, 10, 20);
    EXPECT_EQ(bounds.clamp(FePoint(-4, 50)), FePoint(2, 20));
    EXPECT_EQ(bounds.clamp(FePoint(5, 6)), FePoint(5, 6));
}

}  // namespace
