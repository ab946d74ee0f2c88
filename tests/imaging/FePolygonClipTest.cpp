// Polygon clips walked the way a clipped mover walks them, against a crossing-number test made
// separately for every pixel.
#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/FePolygon.h"
#include "imaging/FePolygonClip.h"

namespace {

using Vertices = std::vector<FePolygon::Vertex>;

// Pixel (column, row) is inside when an odd number of edges crossing the row do so at or left of the
// column. An edge crosses the rows from its top row up to, not including, its bottom row, and on row r
// it stands (r - top) * dx / dy columns from its top column, truncated towards the top column: the
// vertices are first rounded to whole pixels.
bool insideModel(const Vertices& polygon, int column, int row) {
    int crossings = 0;
    for (std::size_t i = 0; i + 1 < polygon.size(); ++i) {
        long long x0 = static_cast<long long>(std::floor(polygon[i].x + 0.5));
        long long y0 = static_cast<long long>(std::floor(polygon[i].y + 0.5));
        long long x1 = static_cast<long long>(std::floor(polygon[i + 1].x + 0.5));
        long long y1 = static_cast<long long>(std::floor(polygon[i + 1].y + 0.5));
        if (y1 < y0) {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        if (row < y0 || row >= y1) {
            continue;
        }
        const long long x = x0 + (row - y0) * (x1 - x0) / (y1 - y0);
        if (x <= column) {
            ++crossings;
        }
    }
    return crossings % 2 == 1;
}

// What a clipped mover sees of one row of the given width: a span walk, pixel counts never negative.
std::string walkRow(FePolygonClip& clip, int width) {
    std::string row(static_cast<std::size_t>(width), '.');
    int column = 0;
    while (column < width) {
        const int before = clip.pixelsUntilInside();
        EXPECT_GE(before, -1);
        if (before < 0 || before >= width - column) {
            break;
        }
        clip.advance(before);
        column += before;
        const int span = clip.pixelsUntilOutside();
        EXPECT_GE(span, -1);
        if (span < 0) {
            break;
        }
        const int n = std::min(span, width - column);
        row.replace(static_cast<std::size_t>(column), static_cast<std::size_t>(n),
                    static_cast<std::size_t>(n), '#');
        clip.advance(n);
        column += n;
    }
    return row;
}

std::vector<std::string> clipPicture(const Vertices& polygon, int rows, int width) {
    FePolygonClip clip(FePolygon(polygon), rows);
    std::vector<std::string> picture;
    for (int r = 0; r < rows; ++r) {
        clip.beginRow(r);
        picture.push_back(walkRow(clip, width));
        clip.stepRow();
    }
    return picture;
}

std::vector<std::string> modelPicture(const Vertices& polygon, int rows, int width) {
    Vertices closed = polygon;
    if (!(closed.front() == closed.back())) {
        closed.push_back(closed.front());
    }
    std::vector<std::string> picture;
    for (int r = 0; r < rows; ++r) {
        std::string row;
        for (int c = 0; c < width; ++c) {
            row += insideModel(closed, c, r) ? '#' : '.';
        }
        picture.push_back(row);
    }
    return picture;
}

std::string describe(const Vertices& polygon) {
    std::ostringstream text;
    for (const FePolygon::Vertex& v : polygon) {
        text << "(" << v.x << "," << v.y << ") ";
    }
    return text.str();
}

TEST(PolygonClip, ShapesGiveTheirRowSpans) {
    struct Shape {
        const char* name;
        Vertices polygon;
        std::vector<std::string> picture;
    };
    const Shape shapes[] = {
        {"square (2,1)-(6,5): rows 1 to 4, columns 2 to 5",
         {{2, 1}, {6, 1}, {6, 5}, {2, 5}},
         {"........", "..####..", "..####..", "..####..", "..####..", "........"}},
        {"triangle, apex on top: empty apex row, base row outside",
         {{4, 0}, {8, 4}, {0, 4}},
         {".........", "...##....", "..####...", ".######..", "........."}},
        {"vertices below the last row drop their edges",
         {{1, 1}, {5, 1}, {5, 9}, {1, 9}},
         {"......", ".####.", ".####."}},
        {"reaching above row 0 and left of column 0",
         {{-4.4, -6}, {5, -6}, {5, 3}, {-4.4, 3}},
         {"#####...", "#####...", "#####...", "........"}},
        {"a bow tie reaching above row 0: shallow edges crossing on row 2",
         {{0, -2}, {40, 6}, {40, -2}, {0, 6}},
         {"##########....................##########", "###############..........###############",
          "########################################", "###############..........###############",
          "##########....................##########", "#####..............................#####",
          "........................................"}},
        {"not a number clips to nothing",
         {{0, 0}, {std::numeric_limits<double>::quiet_NaN(), 4}, {4, 4}},
         {"....", "....", "...."}},
    };
    for (const Shape& shape : shapes) {
        const int width = static_cast<int>(shape.picture[0].size());
        EXPECT_EQ(clipPicture(shape.polygon, static_cast<int>(shape.picture.size()), width), shape.picture)
            << shape.name;
    }
}

// Random polygons over a window larger than the clip, so edges start above row 0, end below the last
// row, stand left of column 0, and, being shallow and crossing each other, pass several others a row.
TEST(PolygonClip, RandomPolygonsMatchTheCrossingModel) {
    std::mt19937 random(1126);
    std::uniform_real_distribution<double> column(-20.0, 70.0);
    std::uniform_real_distribution<double> row(-12.0, 36.0);
    constexpr int kRows = 24;
    constexpr int kWidth = 50;
    for (int trial = 0; trial < 300; ++trial) {
        Vertices polygon(3 + random() % 8);
        for (FePolygon::Vertex& vertex : polygon) {
            vertex = {column(random), row(random)};
        }
        ASSERT_EQ(clipPicture(polygon, kRows, kWidth), modelPicture(polygon, kRows, kWidth))
            << describe(polygon);
    }
}

TEST(PolygonClip, NoRowsOrRowsOutsideTheClipHaveNoSpans) {
    const Vertices square = {{0, 0}, {8, 0}, {8, 8}, {0, 8}};
    FePolygonClip none(FePolygon(square), -3);
    none.beginRow(0);
    EXPECT_EQ(none.pixelsUntilInside(), -1);

    FePolygonClip clip(FePolygon(square), 4);
    clip.beginRow(7);
    EXPECT_EQ(clip.pixelsUntilInside(), -1);
    EXPECT_EQ(clip.pixelsUntilOutside(), -1);
}

}  // namespace
