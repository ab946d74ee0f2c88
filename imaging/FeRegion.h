// The clip polygons that a pixel array may receive from an image file, with their bounding box, which
// becomes the array's valid rectangle. Points are in the convention of the array that holds the region.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "imaging/FeGeometry.h"

class FeRegion {
  public:
    // Stores the polygon closed (the first vertex repeated at the end when the last differs). A
    // polygon without vertices is ignored: its count may come straight from a file.
    void addPolygon(std::span<const FePoint> points);
    // The rectangle p, (p first, q second), q, (q first, p second).
    void addRect(const FePoint& p, const FePoint& q);
    void addQuad(const FePoint& a, const FePoint& b, const FePoint& c, const FePoint& d);

    std::uint32_t polygonCount() const { return static_cast<std::uint32_t>(polygons_.size()); }
    // An index past the last polygon gives no vertices.
    std::span<const FePoint> polygon(std::uint32_t index) const {
        return index < polygons_.size() ? std::span<const FePoint>(polygons_[index])
                                        : std::span<const FePoint>();
    }
    std::uint32_t vertexCount(std::uint32_t index) const {
        return static_cast<std::uint32_t>(polygon(index).size());
    }
    // (0, 0) and (0, 0) while the region is empty.
    FePoint boundMin() const { return boundMin_; }
    FePoint boundMax() const { return boundMax_; }

  private:
    FePoint boundMin_;
    FePoint boundMax_;
    std::vector<std::vector<FePoint>> polygons_;
};
