/*
 * Builds a closed vertex list and its bounding box in one pass; the rectangle constructor feeds
 * its corners through the same path.
 */
#include "imaging/FePolygon.h"

FePolygon::FePolygon(std::span<const Vertex> points) {
    if (points.empty()) {
        return;
    }
    const bool closed = points.front() == points.back();
    vertices_.reserve(points.size() + (closed ? 0 : 1));
    // Seeded from a real point, since starting at 0 would give points between 5 and 9 a minimum of
    // 0.
    minX_ = maxX_ = points.front().x;
    minY_ = maxY_ = points.front().y;
    for (const Vertex& point : points) {
        if (point.x < minX_) {
            minX_ = point.x;
        } else if (point.x > maxX_) {
            maxX_ = point.x;
        }
        if (point.y < minY_) {
            minY_ = point.y;
        } else if (point.y > maxY_) {
            maxY_ = point.y;
        }
        vertices_.push_back(point);
    }
    if (!closed) {
        vertices_.push_back(points.front());
    }
}

FePolygon::FePolygon(const FeCell& p, const FeCell& q) {
    // The fifth corner equals the first, so no closing vertex is added.
    const Vertex corners[] = {{double(p.column), double(p.row)},
                              {double(p.column), double(q.row)},
                              {double(q.column), double(q.row)},
                              {double(q.column), double(p.row)},
                              {double(p.column), double(p.row)}};
    *this = FePolygon(corners);
}
