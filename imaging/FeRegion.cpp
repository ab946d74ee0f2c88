/*
 * Keeps clip polygons as closed vertex lists and grows one shared bounding box as they arrive;
 * rectangles and quadrilaterals become four-corner polygons and take the same path.
 */
#include "imaging/FeRegion.h"

void FeRegion::addPolygon(std::span<const FePoint> points) {
    if (points.empty()) {
        return;
    }
    const bool closed = points.front() == points.back();
    std::vector<FePoint> stored;
    stored.reserve(points.size() + (closed ? 0 : 1));
    // The first polygon seeds both corners from its own vertex, or the initial (0, 0) would count
    // as a point of the region. This also keeps the minimum at or below the maximum, which the
    // else-if tests below rely on.
    if (polygons_.empty()) {
        boundMin_ = boundMax_ = points.front();
    }
    for (const FePoint& point : points) {
        if (point.x < boundMin_.x) {
            boundMin_.x = point.x;
        } else if (point.x > boundMax_.x) {
            boundMax_.x = point.x;
        }
        if (point.y < boundMin_.y) {
            boundMin_.y = point.y;
        } else if (point.y > boundMax_.y) {
            boundMax_.y = point.y;
        }
        stored.push_back(point);
    }
    if (!closed) {
        stored.push_back(points.front());
    }
    polygons_.push_back(std::move(stored));
}

void FeRegion::addRect(const FePoint& p, const FePoint& q) {
    const FePoint corners[] = {p, FePoint(p.x, q.y), q, FePoint(q.x, p.y)};
    addPolygon(corners);
}

void FeRegion::addQuad(const FePoint& a, const FePoint& b, const FePoint& c, const FePoint& d) {
    const FePoint corners[] = {a, b, c, d};
    addPolygon(corners);
}
