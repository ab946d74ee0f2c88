// Points, sizes and rectangles over the Windows structs, so that either can be passed where the other is
// expected. A rectangle holds its left and top edges and excludes its right and bottom ones.
//
// Coordinates are 32-bit and wrap around as they do on Windows; the sums are taken in 64 bits first, so
// that no overflow is undefined behaviour.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"

namespace afx_geometry {

constexpr LONG Wrap(std::int64_t value) {
    return static_cast<LONG>(value);
}
constexpr LONG Add(LONG a, LONG b) {
    return Wrap(static_cast<std::int64_t>(a) + b);
}
constexpr LONG Sub(LONG a, LONG b) {
    return Wrap(static_cast<std::int64_t>(a) - b);
}

}  // namespace afx_geometry

class CSize;
class CRect;

class CPoint : public POINT {
  public:
    constexpr CPoint() : POINT{0, 0} {}
    constexpr CPoint(int initX, int initY) : POINT{initX, initY} {}
    constexpr CPoint(POINT point) : POINT(point) {}
    constexpr explicit CPoint(SIZE size) : POINT{size.cx, size.cy} {}

    void SetPoint(int newX, int newY) {
        x = newX;
        y = newY;
    }
    void Offset(int dx, int dy) {
        x = afx_geometry::Add(x, dx);
        y = afx_geometry::Add(y, dy);
    }
    void Offset(POINT point) { Offset(point.x, point.y); }
    void Offset(SIZE size) { Offset(size.cx, size.cy); }

    // Both overloads, so that CPoint == CPoint has one best match among the C++20 reversed candidates.
    bool operator==(const CPoint& other) const { return x == other.x && y == other.y; }
    bool operator==(const POINT& other) const { return x == other.x && y == other.y; }
    bool operator!=(const CPoint& other) const { return !(*this == other); }
    bool operator!=(const POINT& other) const { return !(*this == other); }

    CPoint& operator+=(SIZE size) {
        Offset(size);
        return *this;
    }
    CPoint& operator-=(SIZE size) {
        x = afx_geometry::Sub(x, size.cx);
        y = afx_geometry::Sub(y, size.cy);
        return *this;
    }
    CPoint& operator+=(POINT point) {
        Offset(point);
        return *this;
    }
    CPoint& operator-=(POINT point) {
        x = afx_geometry::Sub(x, point.x);
        y = afx_geometry::Sub(y, point.y);
        return *this;
    }

    CPoint operator+(SIZE size) const { return CPoint(*this) += size; }
    CPoint operator-(SIZE size) const { return CPoint(*this) -= size; }
    CPoint operator+(POINT point) const { return CPoint(*this) += point; }
    CPoint operator-() const { return CPoint(afx_geometry::Sub(0, x), afx_geometry::Sub(0, y)); }
    // The offset from `point` to this point.
    CSize operator-(POINT point) const;
};

class CSize : public SIZE {
  public:
    constexpr CSize() : SIZE{0, 0} {}
    constexpr CSize(int initCX, int initCY) : SIZE{initCX, initCY} {}
    constexpr CSize(SIZE size) : SIZE(size) {}
    constexpr explicit CSize(POINT point) : SIZE{point.x, point.y} {}

    bool operator==(const CSize& other) const { return cx == other.cx && cy == other.cy; }
    bool operator==(const SIZE& other) const { return cx == other.cx && cy == other.cy; }
    bool operator!=(const CSize& other) const { return !(*this == other); }
    bool operator!=(const SIZE& other) const { return !(*this == other); }

    CSize& operator+=(SIZE size) {
        cx = afx_geometry::Add(cx, size.cx);
        cy = afx_geometry::Add(cy, size.cy);
        return *this;
    }
    CSize& operator-=(SIZE size) {
        cx = afx_geometry::Sub(cx, size.cx);
        cy = afx_geometry::Sub(cy, size.cy);
        return *this;
    }
    CSize operator+(SIZE size) const { return CSize(*this) += size; }
    CSize operator-(SIZE size) const { return CSize(*this) -= size; }
    CSize operator-() const { return CSize(afx_geometry::Sub(0, cx), afx_geometry::Sub(0, cy)); }
    CPoint operator+(POINT point) const { return CPoint(point) += *this; }
};

inline CSize CPoint::operator-(POINT point) const {
    return CSize(afx_geometry::Sub(x, point.x), afx_geometry::Sub(y, point.y));
}

class CRect : public RECT {
  public:
    constexpr CRect() : RECT{0, 0, 0, 0} {}
    constexpr CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
    constexpr CRect(const RECT& rect) : RECT(rect) {}
    constexpr CRect(POINT topLeft, SIZE size)
        : RECT{topLeft.x, topLeft.y, afx_geometry::Add(topLeft.x, size.cx),
               afx_geometry::Add(topLeft.y, size.cy)} {}
    constexpr CRect(POINT topLeft, POINT bottomRight)
        : RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y} {}

    // Framework calls take rectangles by pointer.
    operator RECT*() { return this; }
    operator const RECT*() const { return this; }

    int Width() const { return afx_geometry::Sub(right, left); }
    int Height() const { return afx_geometry::Sub(bottom, top); }
    CSize Size() const { return CSize(Width(), Height()); }
    // By value: the corners are copies, not views into the rectangle.
    CPoint TopLeft() const { return CPoint(left, top); }
    CPoint BottomRight() const { return CPoint(right, bottom); }
    // Rounded towards zero, as integer division does.
    CPoint CenterPoint() const;

    // Whether the rectangle covers no point: width or height zero or negative.
    BOOL IsRectEmpty() const { return (right <= left || bottom <= top) ? TRUE : FALSE; }
    BOOL IsRectNull() const { return (left == 0 && top == 0 && right == 0 && bottom == 0) ? TRUE : FALSE; }
    BOOL PtInRect(POINT point) const;

    void SetRect(int l, int t, int r, int b);
    void SetRectEmpty() { SetRect(0, 0, 0, 0); }
    void CopyRect(const RECT* source);
    BOOL EqualRect(const RECT* other) const;

    void OffsetRect(int dx, int dy);
    void OffsetRect(POINT point) { OffsetRect(point.x, point.y); }
    void OffsetRect(SIZE size) { OffsetRect(size.cx, size.cy); }
    // Moves each edge outwards (Inflate) or inwards (Deflate).
    void InflateRect(int dx, int dy) { InflateRect(dx, dy, dx, dy); }
    void InflateRect(SIZE size) { InflateRect(size.cx, size.cy); }
    void InflateRect(const RECT* sides) { InflateRect(sides->left, sides->top, sides->right, sides->bottom); }
    void InflateRect(int l, int t, int r, int b);
    void DeflateRect(int dx, int dy) { DeflateRect(dx, dy, dx, dy); }
    void DeflateRect(SIZE size) { DeflateRect(size.cx, size.cy); }
    void DeflateRect(const RECT* sides) { DeflateRect(sides->left, sides->top, sides->right, sides->bottom); }
    void DeflateRect(int l, int t, int r, int b);
    // Swaps the edges so that left <= right and top <= bottom.
    void NormalizeRect();

    // The common part of `a` and `b`; all zero and FALSE when they share no point.
    BOOL IntersectRect(const RECT* a, const RECT* b);
    // The smallest rectangle holding both, an empty one being ignored; FALSE when the result is empty.
    BOOL UnionRect(const RECT* a, const RECT* b);

    bool operator==(const CRect& other) const { return EqualRect(&other) != FALSE; }
    bool operator==(const RECT& other) const { return EqualRect(&other) != FALSE; }
    bool operator!=(const CRect& other) const { return !(*this == other); }
    bool operator!=(const RECT& other) const { return !(*this == other); }

    CRect& operator+=(POINT point) {
        OffsetRect(point);
        return *this;
    }
    CRect& operator+=(SIZE size) {
        OffsetRect(size);
        return *this;
    }
    CRect& operator-=(POINT point) {
        OffsetRect(afx_geometry::Sub(0, point.x), afx_geometry::Sub(0, point.y));
        return *this;
    }
    CRect& operator-=(SIZE size) {
        OffsetRect(afx_geometry::Sub(0, size.cx), afx_geometry::Sub(0, size.cy));
        return *this;
    }
    CRect operator+(POINT point) const { return CRect(*this) += point; }
    CRect operator+(SIZE size) const { return CRect(*this) += size; }
    CRect operator-(POINT point) const { return CRect(*this) -= point; }
    CRect operator-(SIZE size) const { return CRect(*this) -= size; }

    CRect& operator&=(const RECT& other) {
        IntersectRect(this, &other);
        return *this;
    }
    CRect& operator|=(const RECT& other) {
        UnionRect(this, &other);
        return *this;
    }
    CRect operator&(const RECT& other) const { return CRect(*this) &= other; }
    CRect operator|(const RECT& other) const { return CRect(*this) |= other; }
};
