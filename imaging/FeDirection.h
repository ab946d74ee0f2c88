// The traversal of a rectangle of a pixel array: transposed or not, rows and columns forward or
// backward. Inside pixel arrays rectangles are FeRect values whose corners hold (row, column), so that
// first.x is the top row and first.y the left column; the helpers here read them as cells.
//
// The outer coordinate of a point is the one that advances from output row to output row (the row when
// not transposed, the column when transposed), the inner coordinate the one along an output row.
#pragma once

#include <cstdint>

#include "imaging/FeGeometry.h"

constexpr FeCell topLeftOf(const FeRect& rect) {
    return FeCell(rect.first.x, rect.first.y);
}
constexpr FeCell bottomRightOf(const FeRect& rect) {
    return FeCell(rect.second.x, rect.second.y);
}
// From inclusive (row, column) corners; equal corners make one cell.
constexpr FeRect cellRect(const FeCell& a, const FeCell& b) {
    return FeRect(FePoint(a.row, a.column), FePoint(b.row, b.column));
}
// The empty cell rectangle; FeRect's constructors would normalise it into a pixel.
constexpr FeRect emptyCellRect() {
    FeRect rect;
    rect.setEmpty();
    return rect;
}
constexpr std::int32_t rowCountOf(const FeRect& rect) {
    return rect.second.x - rect.first.x + 1;
}
constexpr std::int32_t columnCountOf(const FeRect& rect) {
    return rect.second.y - rect.first.y + 1;
}

struct FeDirection {
    std::int32_t notTransposed = 1;
    std::int8_t rowStep = 1;
    std::int8_t columnStep = 1;

    constexpr FeDirection() = default;
    constexpr FeDirection(bool notTransposedFlag, bool rowsForward, bool columnsForward)
        : notTransposed(notTransposedFlag ? 1 : 0),
          rowStep(static_cast<std::int8_t>(rowsForward ? 1 : -1)),
          columnStep(static_cast<std::int8_t>(columnsForward ? 1 : -1)) {}

    constexpr bool isTransposed() const { return notTransposed == 0; }
    constexpr std::int32_t outer(const FeCell& cell) const { return isTransposed() ? cell.column : cell.row; }
    constexpr std::int32_t inner(const FeCell& cell) const { return isTransposed() ? cell.row : cell.column; }
    constexpr void setOuter(FeCell& cell, std::int32_t value) const {
        (isTransposed() ? cell.column : cell.row) = value;
    }
    constexpr void setInner(FeCell& cell, std::int32_t value) const {
        (isTransposed() ? cell.row : cell.column) = value;
    }
    constexpr std::int32_t outerStep() const { return isTransposed() ? columnStep : rowStep; }
    constexpr std::int32_t innerStep() const { return isTransposed() ? rowStep : columnStep; }

    // The first point of the traversal: the outer coordinate starts at the side it travels from, the
    // inner one always at its lower value, since movers do any mirroring along a row.
    constexpr FeCell startCorner(const FeRect& rect) const {
        const FeCell low = topLeftOf(rect);
        const FeCell high = bottomRightOf(rect);
        if (!isTransposed()) {
            return FeCell(rowStep > 0 ? low.row : high.row, low.column);
        }
        return FeCell(low.row, columnStep > 0 ? low.column : high.column);
    }
    constexpr FeCell endCorner(const FeRect& rect) const {
        const FeCell low = topLeftOf(rect);
        const FeCell high = bottomRightOf(rect);
        if (!isTransposed()) {
            return FeCell(rowStep > 0 ? high.row : low.row, high.column);
        }
        return FeCell(high.row, columnStep > 0 ? high.column : low.column);
    }
    // Whether `a` lies beyond `b` in the direction of travel.
    constexpr bool isPast(const FeCell& a, const FeCell& b) const {
        return outerStep() * (outer(a) - outer(b)) > 0;
    }
};
