/*
 * Moves, compares and combines rectangles. Edge moves go through the wrapping helpers of
 * afx_geometry, while the intersection and union are built in a local RECT and stored with
 * CopyRect. Swapped edges are not put right along the way: such a rectangle counts as empty until
 * NormalizeRect is called.
 */
#include "platform/afx/CRect.h"

#include <algorithm>
#include <utility>

namespace {

bool IsEmpty(const RECT& rect) {
    return rect.right <= rect.left || rect.bottom <= rect.top;
}

}  // namespace

CPoint CRect::CenterPoint() const {
    // Edges 2000000000 and 2100000000 give 2050000000, though their sum does not fit in 32 bits.
    // Edges -3 and 0 give -1.
    return CPoint(afx_geometry::Wrap((static_cast<std::int64_t>(left) + right) / 2),
                  afx_geometry::Wrap((static_cast<std::int64_t>(top) + bottom) / 2));
}

BOOL CRect::PtInRect(POINT point) const {
    return (point.x >= left && point.x < right && point.y >= top && point.y < bottom) ? TRUE : FALSE;
}

void CRect::SetRect(int l, int t, int r, int b) {
    left = l;
    top = t;
    right = r;
    bottom = b;
}

void CRect::CopyRect(const RECT* source) {
    *static_cast<RECT*>(this) = *source;
}

BOOL CRect::EqualRect(const RECT* other) const {
    return (left == other->left && top == other->top && right == other->right && bottom == other->bottom)
               ? TRUE
               : FALSE;
}

void CRect::OffsetRect(int dx, int dy) {
    left = afx_geometry::Add(left, dx);
    right = afx_geometry::Add(right, dx);
    top = afx_geometry::Add(top, dy);
    bottom = afx_geometry::Add(bottom, dy);
}

void CRect::InflateRect(int l, int t, int r, int b) {
    left = afx_geometry::Sub(left, l);
    top = afx_geometry::Sub(top, t);
    right = afx_geometry::Add(right, r);
    bottom = afx_geometry::Add(bottom, b);
}

// Edges may cross: taking 3 from both sides of left 0, right 4 gives left 3, right 1, which counts
// as empty.
void CRect::DeflateRect(int l, int t, int r, int b) {
    left = afx_geometry::Add(left, l);
    top = afx_geometry::Add(top, t);
    right = afx_geometry::Sub(right, r);
    bottom = afx_geometry::Sub(bottom, b);
}

void CRect::NormalizeRect() {
    if (left > right) {
        std::swap(left, right);
    }
    if (top > bottom) {
        std::swap(top, bottom);
    }
}

BOOL CRect::IntersectRect(const RECT* a, const RECT* b) {
    // Into a local first: either source may be this rectangle.
    const RECT common{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
                      std::min(a->bottom, b->bottom)};
    // Rectangles that merely touch share nothing: a right edge of 10 against a left edge of 10
    // leaves a width of 0.
    if (IsEmpty(*a) || IsEmpty(*b) || IsEmpty(common)) {
        SetRectEmpty();
        return FALSE;
    }
    CopyRect(&common);
    return TRUE;
}

BOOL CRect::UnionRect(const RECT* a, const RECT* b) {
    const bool aEmpty = IsEmpty(*a);
    const bool bEmpty = IsEmpty(*b);
    RECT bounds{};
    // An empty source must not stretch the bounds: {0,0,0,0} with {5,5,9,9} gives {5,5,9,9}, not
    // {0,0,9,9}. Two empty sources leave the zeros.
    if (!aEmpty && !bEmpty) {
        bounds = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                      std::max(a->bottom, b->bottom)};
    } else if (!aEmpty) {
        bounds = *a;
    } else if (!bEmpty) {
        bounds = *b;
    }
    CopyRect(&bounds);
    return IsRectEmpty() ? FALSE : TRUE;
}
