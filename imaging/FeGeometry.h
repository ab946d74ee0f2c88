// Integer geometry of the imaging library. Images speak (x, y) = (column, row) through FePoint; pixel
// arrays, chunks and tiles speak (row, column) through FeCell. FeRect does not care which: it keeps
// the two integers of each corner in whatever order its user works in.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

struct FePoint {
    std::int32_t x = 0;
    std::int32_t y = 0;

    constexpr FePoint() = default;
    constexpr FePoint(std::int32_t px, std::int32_t py) : x(px), y(py) {}

    // The two special tile-size requests of an image: (0, 0) asks for one tile over the whole image,
    // (-1, -1) for the pixel type's default tile.
    static constexpr FePoint fromFlag(int flag) { return flag != 0 ? FePoint(0, 0) : FePoint(-1, -1); }

    constexpr bool operator==(const FePoint&) const = default;
    constexpr FePoint plus(const FePoint& other) const { return FePoint(x + other.x, y + other.y); }
    constexpr bool isNonZero() const { return x != 0 || y != 0; }
    constexpr bool isAtMost(std::int32_t n) const { return x <= n && y <= n; }
    constexpr void setY(std::int32_t value) { y = value; }
};

struct FeCell {
    std::int32_t row = 0;
    std::int32_t column = 0;

    constexpr FeCell() = default;
    constexpr FeCell(std::int32_t r, std::int32_t c) : row(r), column(c) {}
    constexpr explicit FeCell(const FePoint& point) : row(point.y), column(point.x) {}

    constexpr bool operator==(const FeCell&) const = default;
};

// Both corners inclusive; every constructor normalises, so first holds the minimum of each integer
// and second the maximum. Equal corners make a single pixel; a rectangle only becomes empty through
// setEmpty or an intersection, which the contexts test before they walk it.
struct FeRect {
    FePoint first;
    FePoint second;

    constexpr FeRect() = default;
    constexpr FeRect(const FePoint& a, const FePoint& b)
        : first(std::min(a.x, b.x), std::min(a.y, b.y)), second(std::max(a.x, b.x), std::max(a.y, b.y)) {}
    constexpr FeRect(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d)
        : FeRect(FePoint(a, b), FePoint(c, d)) {}

    constexpr bool operator==(const FeRect&) const = default;
    constexpr std::int32_t width() const { return second.x - first.x + 1; }
    constexpr std::int32_t height() const { return second.y - first.y + 1; }
    constexpr FePoint size() const { return FePoint(width(), height()); }

    constexpr void set(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
        *this = FeRect(a, b, c, d);
    }
    constexpr void setEmpty() {
        first = FePoint(0, 0);
        second = FePoint(-1, -1);
    }
    constexpr bool isEmpty() const { return second.x < first.x || second.y < first.y; }

    // May be empty; callers test isEmpty before using it.
    constexpr FeRect intersect(const FeRect& other) const {
        FeRect result;
        result.first = FePoint(std::max(first.x, other.first.x), std::max(first.y, other.first.y));
        result.second = FePoint(std::min(second.x, other.second.x), std::min(second.y, other.second.y));
        return result;
    }
    constexpr FeRect unite(const FeRect& other) const {
        FeRect result;
        result.first = FePoint(std::min(first.x, other.first.x), std::min(first.y, other.first.y));
        result.second = FePoint(std::max(second.x, other.second.x), std::max(second.y, other.second.y));
        return result;
    }
    constexpr FePoint clamp(const FePoint& point) const {
        return FePoint(std::clamp(point.x, first.x, std::max(first.x, second.x)),
                       std::clamp(point.y, first.y, std::max(first.y, second.y)));
    }
};

// Text forms for diagnostics: "(a,b)" and "[(a,b)-(c,d)]".
inline std::string toString(const FePoint& point) {
    return "(" + std::to_string(point.x) + "," + std::to_string(point.y) + ")";
}
inline std::string toString(const FeRect& rect) {
    return "[" + toString(rect.first) + "-" + toString(rect.second) + "]";
}
