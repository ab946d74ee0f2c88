// Turns a polygon into the inside spans of each row written through it (even-odd rule). Rows are
// counted from 0, the first row written; columns from the first pixel written on the row. The writer
// calls beginRow for every row in order, walks the row's pixels with the three span calls, and calls
// stepRow after the row.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/FePolygon.h"

class FePolygonClip {
  public:
    FePolygonClip(const FePolygon& polygon, int rowCount);

    void beginRow(int row);
    // -1 when no edge is left on the row; 0 when the walk is inside; else the pixels before the next
    // inside span begins. Never negative otherwise, even for edges left of column 0.
    int pixelsUntilInside() const;
    // -1 when no edge is left on the row; 0 when the walk is outside; else the pixels until the
    // current inside span ends.
    int pixelsUntilOutside() const;
    // Crosses at most one edge: callers advance by no more than the distance to the next one.
    void advance(int pixels);
    void stepRow();

  private:
    struct Edge {
        std::int64_t dx;  // bottom column - top column
        std::int64_t dy;  // bottom row - top row
        std::int64_t error = 0;
        std::int64_t x;
        int topRow;
        int bottomRow;
    };

    void fileEdge(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1);
    static void insertByColumn(std::vector<Edge>& edges, const Edge& edge);
    int distanceToCursor() const;

    std::vector<std::vector<Edge>> buckets_;
    std::vector<Edge> active_;
    std::size_t cursor_ = 0;
    std::int64_t walked_ = 0;
    bool inside_ = false;
    int rowCount_ = 0;
};
