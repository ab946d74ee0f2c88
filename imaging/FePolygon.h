// The polygon through which an image is filled; the polygon clip turns it into row spans.
#pragma once

#include <span>
#include <vector>

#include "imaging/FeGeometry.h"

class FePolygon {
  public:
    struct Vertex {
        double x = 0;  // column
        double y = 0;  // row
        bool operator==(const Vertex&) const = default;
    };

    // Closes the polygon by repeating the first vertex when the last one differs. No vertices give an
    // empty polygon with a zero bounding box.
    explicit FePolygon(std::span<const Vertex> points);
    // The rectangle with the (row, column) corners p and q.
    FePolygon(const FeCell& p, const FeCell& q);

    int vertexCount() const { return static_cast<int>(vertices_.size()); }
    std::span<const Vertex> vertices() const { return vertices_; }
    double minX() const { return minX_; }
    double minY() const { return minY_; }
    double maxX() const { return maxX_; }
    double maxY() const { return maxY_; }

  private:
    std::vector<Vertex> vertices_;
    double minX_ = 0;
    double minY_ = 0;
    double maxX_ = 0;
    double maxY_ = 0;
};
