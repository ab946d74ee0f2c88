#include "imaging/FePolygonClip.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Far beyond any image, yet small enough that the edge arithmetic below cannot overflow 64 bits.
constexpr double kCoordinateLimit = 1 << 30;

std::int64_t roundCoordinate(double value) {
    return static_cast<std::int64_t>(
        std::floor(std::clamp(value, -kCoordinateLimit, kCoordinateLimit) + 0.5));
}

}  // namespace

FePolygonClip::FePolygonClip(const FePolygon& polygon, int rowCount)
    : buckets_(static_cast<std::size_t>(std::max(rowCount, 0))), rowCount_(std::max(rowCount, 0)) {
    const auto vertices = polygon.vertices();
    // A vertex that is not a number cannot be placed; clipping to nothing beats a polygon that has
    // lost one edge and so no longer pairs its crossings.
    for (const FePolygon::Vertex& vertex : vertices) {
        if (!std::isfinite(vertex.x) || !std::isfinite(vertex.y)) {
            return;
        }
    }
    for (std::size_t i = 0; i + 1 < vertices.size(); ++i) {
        fileEdge(roundCoordinate(vertices[i].x), roundCoordinate(vertices[i].y),
                 roundCoordinate(vertices[i + 1].x), roundCoordinate(vertices[i + 1].y));
    }
}

void FePolygonClip::fileEdge(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
    if (y1 < y0) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    // An edge counts on the rows from its top row up to, not including, its bottom row; a horizontal
    // edge therefore never counts, and one that ends at or above row 0 or starts past the last row
    // never reaches a written row.
    if (y0 == y1 || y1 <= 0 || y0 >= rowCount_) {
        return;
    }
    Edge edge{x1 - x0, y1 - y0, 0, x0, 0, static_cast<int>(std::min<std::int64_t>(y1, rowCount_))};
    // An edge that starts above the written rows has no bucket of its own: it enters on row 0 where
    // it would stand after stepping down to it.
    const std::int64_t rowsAbove = std::max<std::int64_t>(-y0, 0);
    const std::int64_t travel = rowsAbove * std::abs(edge.dx);
    edge.x += (edge.dx < 0 ? -1 : 1) * (travel / edge.dy);
    edge.error = travel % edge.dy;
    edge.topRow = static_cast<int>(y0 + rowsAbove);
    insertByColumn(buckets_[static_cast<std::size_t>(edge.topRow)], edge);
}

void FePolygonClip::insertByColumn(std::vector<Edge>& edges, const Edge& edge) {
    const auto position =
        std::find_if(edges.begin(), edges.end(), [&](const Edge& other) { return other.x >= edge.x; });
    edges.insert(position, edge);
}

void FePolygonClip::beginRow(int row) {
    if (row >= 0 && row < rowCount_) {
        for (const Edge& edge : buckets_[static_cast<std::size_t>(row)]) {
            insertByColumn(active_, edge);
        }
    }
    std::erase_if(active_, [row](const Edge& edge) { return edge.bottomRow <= row; });
    walked_ = 0;
    inside_ = false;
    cursor_ = 0;
}

int FePolygonClip::distanceToCursor() const {
    const std::int64_t distance = active_[cursor_].x - walked_;
    return static_cast<int>(std::clamp<std::int64_t>(distance, 0, std::numeric_limits<int>::max()));
}

int FePolygonClip::pixelsUntilInside() const {
    if (cursor_ >= active_.size()) {
        return -1;
    }
    return inside_ ? 0 : distanceToCursor();
}

int FePolygonClip::pixelsUntilOutside() const {
    if (cursor_ >= active_.size()) {
        return -1;
    }
    return inside_ ? distanceToCursor() : 0;
}

void FePolygonClip::advance(int pixels) {
    walked_ += pixels;
    if (cursor_ < active_.size() && walked_ >= active_[cursor_].x) {
        ++cursor_;
        inside_ = !inside_;
    }
}

void FePolygonClip::stepRow() {
    for (Edge& edge : active_) {
        edge.error += std::abs(edge.dx);
        if (edge.error >= edge.dy) {
            const std::int64_t columns = edge.error / edge.dy;
            edge.x += edge.dx < 0 ? -columns : columns;
            edge.error -= columns * edge.dy;
        }
    }
    // Shallow edges move many columns a row and may pass several others at once, so one exchange per
    // edge would leave the list unsorted; a stable sort keeps equal columns in their order.
    std::stable_sort(active_.begin(), active_.end(), [](const Edge& a, const Edge& b) { return a.x < b.x; });
}
