/*
 * Checks two polygon holders that both close an open outline by repeating its first vertex.
 * Regions gather many outlines of whole-number points and widen common bounds as they are added,
 * while a fill polygon holds one outline in doubles with its own bounding box.
 */
#include "imaging/FeRegion.h"

#include <vector>

#include <gtest/gtest.h>

#include "imaging/FePolygon.h"

namespace {

TEST(Regions, PolygonsAreStoredClosedAndWidenTheBounds) {
    FeRegion region;
    EXPECT_EQ(region.boundMin(), FePoint(0, 0));
    EXPECT_EQ(region.boundMax(), FePoint(0, 0));

    const std::vector<FePoint> openTriangle = {{2, 3}, {5, 1}, {4, 7}};
    // Already ends on its first point, so it keeps 4 vertices, while the open triangle grows from
    // 3 to 4.
    const std::vector<FePoint> closedTriangle = {{10, 10}, {12, 12}, {11, 14}, {10, 10}};
    region.addPolygon(openTriangle);
    region.addPolygon(closedTriangle);
    region.addPolygon({});  // a count of 0 read from a file: nothing to add
    ASSERT_EQ(region.polygonCount(), 2u);
    EXPECT_EQ(region.vertexCount(0), 4u);
    EXPECT_EQ(region.polygon(0).back(), FePoint(2, 3));
    EXPECT_EQ(region.vertexCount(1), 4u);
    // The minimum is taken per axis and need not be a vertex: x 2 comes from (2, 3), y 1 from (5,
    // 1).
    EXPECT_EQ(region.boundMin(), FePoint(2, 1));
    EXPECT_EQ(region.boundMax(), FePoint(12, 14));

    // Taken before the rectangle is added, to show that the copy shares neither polygons nor
    // bounds.
    FeRegion copy = region;
    region.addRect(FePoint(-1, -2), FePoint(20, 30));
    EXPECT_EQ(copy.polygonCount(), 2u);
    EXPECT_EQ(copy.boundMax(), FePoint(12, 14));
    const std::vector<FePoint> rect(region.polygon(2).begin(), region.polygon(2).end());
    EXPECT_EQ(rect, (std::vector<FePoint>{{-1, -2}, {-1, 30}, {20, 30}, {20, -2}, {-1, -2}}));
    EXPECT_EQ(region.boundMin(), FePoint(-1, -2));

    region.addQuad({0, 0}, {1, 0}, {1, 1}, {0, 1});
    EXPECT_EQ(region.vertexCount(3), 5u);
    EXPECT_EQ(region.vertexCount(4), 0u);
    EXPECT_TRUE(region.polygon(4).empty());
}

TEST(Regions, FillPolygonsAreClosedWithTheirBoundingBox) {
    const std::vector<FePolygon::Vertex> open = {{1.5, 2}, {-3, 4.25}, {6, 9}};
    const FePolygon polygon(open);
    ASSERT_EQ(polygon.vertexCount(), 4);
    EXPECT_EQ(polygon.vertices()[3], open[0]);
    EXPECT_EQ(polygon.minX(), -3);
    EXPECT_EQ(polygon.minY(), 2);
    EXPECT_EQ(polygon.maxX(), 6);
    EXPECT_EQ(polygon.maxY(), 9);

    // FeCell gives the row first, so (2, 5) is x 5, y 2. The outline starts at that corner as
    // given, though x then runs down to 1; only the box is sorted.
    const FePolygon rect(FeCell(2, 5), FeCell(8, 1));
    const std::vector<FePolygon::Vertex> corners(rect.vertices().begin(), rect.vertices().end());
    EXPECT_EQ(corners, (std::vector<FePolygon::Vertex>{{5, 2}, {5, 8}, {1, 8}, {1, 2}, {5, 2}}));
    EXPECT_EQ(rect.minX(), 1);
    EXPECT_EQ(rect.maxY(), 8);

    // With no first vertex to repeat, the count stays 0.
    EXPECT_EQ(FePolygon(std::vector<FePolygon::Vertex>{}).vertexCount(), 0);
}

}  // namespace
