/*
 * Pins the arithmetic of rectangles, points and sizes: half-open containment, intersection and
 * union, moving and resizing, comparison with the plain structs, and 32-bit wraparound. Table
 * tests loop over literal cases and label a failure with the case or its rectangle, whose edges
 * the PrintTo overloads write out. The tests share no state. In the tests that mutate one
 * rectangle, each step starts from the value the step before left behind, so the statements cannot
 * be reordered on their own.
 */
#include "platform/afx/CRect.h"

#include <climits>
#include <ostream>

#include <gtest/gtest.h>

// Shows rectangles by their edges in failure messages. Found by argument-dependent lookup, so it lives
// in the global namespace with RECT.
void PrintTo(const RECT& r, std::ostream* out) {
    *out << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
}

// GoogleTest's generic template would match a CRect exactly and win over the RECT overload, which
// needs a derived-to-base conversion. This overload wins instead, and the cast makes it forward to
// the RECT version rather than call itself.
void PrintTo(const CRect& r, std::ostream* out) {
    PrintTo(static_cast<const RECT&>(r), out);
}

TEST(CRect, MeasuresAndCorners) {
    const CRect r(10, 20, 40, 60);
    EXPECT_EQ(r.Width(), 30);
    EXPECT_EQ(r.Height(), 40);
    EXPECT_EQ(r.Size(), CSize(30, 40));
    EXPECT_EQ(r.TopLeft(), CPoint(10, 20));
    EXPECT_EQ(r.BottomRight(), CPoint(40, 60));
    // Each coordinate is the mean of two opposite edges: (10 + 40) / 2 = 25 and (20 + 60) / 2 =
    // 40.
    EXPECT_EQ(r.CenterPoint(), CPoint(25, 40));
    // The type of the second argument decides its meaning. A CSize is added to the corner, 1 + 3 =
    // 4 and 2 + 4 = 6, while a CPoint is taken as the bottom right corner itself.
    EXPECT_EQ(CRect(CPoint(1, 2), CSize(3, 4)), CRect(1, 2, 4, 6));
    EXPECT_EQ(CRect(CPoint(1, 2), CPoint(3, 4)), CRect(1, 2, 3, 4));
    EXPECT_TRUE(CRect().IsRectNull());
}

TEST(CRect, CenterPointOfExtremeCoordinatesDoesNotOverflow) {
    // The plain sum of left and right does not fit an int here, so the midpoint must be found
    // without a 32-bit addition. The x midpoint is INT_MAX - 0.5, which drops to INT_MAX - 1.
    EXPECT_EQ(CRect(INT_MAX - 1, INT_MAX - 3, INT_MAX, INT_MAX - 1).CenterPoint(),
              CPoint(INT_MAX - 1, INT_MAX - 2));
    EXPECT_EQ(CRect(INT_MIN, INT_MIN, INT_MIN + 2, INT_MIN + 4).CenterPoint(),
              CPoint(INT_MIN + 1, INT_MIN + 2));
    // Halves round toward zero, also below it: the edges add up to -1 and the centre is 0, not -1.
    // In the next check -3 / 2 gives -1, where rounding down would give -2.
    EXPECT_EQ(CRect(INT_MIN, 0, INT_MAX, 0).CenterPoint(), CPoint(0, 0));
    EXPECT_EQ(CRect(-3, -3, 0, 0).CenterPoint(), CPoint(-1, -1));
}

TEST(CRect, EmptyNullAndPointInside) {
    struct Case {
        CRect rect;
        BOOL empty;
        BOOL null;
    };
    // Empty means that the width or the height is zero or negative, so the inverted (9,0)-(5,4)
    // with its width of -4 counts. Null is stricter and needs all four edges to be zero, which is
    // why (5,5)-(5,9) is empty but not null.
    const Case cases[] = {
        {CRect(0, 0, 0, 0), TRUE, TRUE},  {CRect(0, 0, 1, 1), FALSE, FALSE},
        {CRect(5, 5, 5, 9), TRUE, FALSE}, {CRect(5, 5, 9, 5), TRUE, FALSE},
        {CRect(9, 0, 5, 4), TRUE, FALSE}, {CRect(-4, -4, -1, -1), FALSE, FALSE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.rect.IsRectEmpty(), c.empty) << ::testing::PrintToString(c.rect);
        EXPECT_EQ(c.rect.IsRectNull(), c.null) << ::testing::PrintToString(c.rect);
    }

    const CRect r(0, 0, 10, 5);
    struct PointCase {
        CPoint point;
        BOOL inside;
    };
    // The left and top edges belong to the rectangle, the right and bottom edges do not. In a 10
    // by 5 rectangle (9,4) is therefore the last point inside, and (10,0) and (0,5) are already
    // out.
    const PointCase points[] = {{CPoint(0, 0), TRUE},  {CPoint(9, 4), TRUE},   {CPoint(10, 0), FALSE},
                                {CPoint(0, 5), FALSE}, {CPoint(-1, 2), FALSE}, {CPoint(5, -1), FALSE}};
    for (const PointCase& p : points) {
        EXPECT_EQ(r.PtInRect(p.point), p.inside) << p.point.x << "," << p.point.y;
    }
}

TEST(CRect, IntersectTable) {
    struct Case {
        const char* what;
        CRect a;
        CRect b;
        BOOL meets;
        CRect expected;
    };
    // The overlap runs from the larger left and top to the smaller right and bottom, and it must
    // have an area. For the touching edge both x limits are 10, the width is 0, and the answer is
    // FALSE with a null rectangle.
    const Case cases[] = {
        {"overlap", CRect(0, 0, 10, 10), CRect(5, 5, 15, 15), TRUE, CRect(5, 5, 10, 10)},
        {"contained", CRect(0, 0, 10, 10), CRect(2, 3, 4, 5), TRUE, CRect(2, 3, 4, 5)},
        {"same", CRect(1, 1, 2, 2), CRect(1, 1, 2, 2), TRUE, CRect(1, 1, 2, 2)},
        {"touching edge", CRect(0, 0, 10, 10), CRect(10, 0, 20, 10), FALSE, CRect()},
        {"touching corner", CRect(0, 0, 10, 10), CRect(10, 10, 20, 20), FALSE, CRect()},
        {"apart", CRect(0, 0, 1, 1), CRect(5, 5, 6, 6), FALSE, CRect()},
        {"empty inside", CRect(0, 0, 10, 10), CRect(3, 3, 3, 8), FALSE, CRect()},
        {"both empty", CRect(), CRect(), FALSE, CRect()},
        {"inverted", CRect(10, 10, 0, 0), CRect(0, 0, 10, 10), FALSE, CRect()},
    };
    for (const Case& c : cases) {
        // The result starts with non-zero edges to prove that a miss overwrites it with the null
        // rectangle instead of leaving the old value behind.
        CRect result(99, 99, 100, 100);
        EXPECT_EQ(result.IntersectRect(&c.a, &c.b), c.meets) << c.what;
        EXPECT_EQ(result, c.expected) << c.what << ": " << ::testing::PrintToString(result);
        EXPECT_EQ(c.a & c.b, c.expected) << c.what;
        EXPECT_EQ(c.b & c.a, c.expected) << c.what;
    }
}

TEST(CRect, UnionTable) {
    struct Case {
        const char* what;
        CRect a;
        CRect b;
        BOOL nonEmpty;
        CRect expected;
    };
    // An empty operand adds nothing, wherever it lies: counting (50,50)-(50,90) would stretch the
    // answer to (1,2)-(50,90). Two empty operands give FALSE and the null rectangle, not one of
    // the operands.
    const Case cases[] = {
        {"overlap", CRect(0, 0, 10, 10), CRect(5, 5, 15, 15), TRUE, CRect(0, 0, 15, 15)},
        {"apart", CRect(0, 0, 1, 1), CRect(5, 6, 7, 8), TRUE, CRect(0, 0, 7, 8)},
        {"touching", CRect(0, 0, 10, 10), CRect(10, 0, 20, 10), TRUE, CRect(0, 0, 20, 10)},
        {"empty ignored", CRect(50, 50, 50, 90), CRect(1, 2, 3, 4), TRUE, CRect(1, 2, 3, 4)},
        {"empty ignored, other side", CRect(1, 2, 3, 4), CRect(-9, -9, -20, -20), TRUE, CRect(1, 2, 3, 4)},
        {"both empty", CRect(5, 5, 5, 5), CRect(7, 7, 6, 6), FALSE, CRect()},
    };
    for (const Case& c : cases) {
        CRect result(99, 99, 100, 100);
        EXPECT_EQ(result.UnionRect(&c.a, &c.b), c.nonEmpty) << c.what;
        EXPECT_EQ(result, c.expected) << c.what << ": " << ::testing::PrintToString(result);
        EXPECT_EQ(c.a | c.b, c.expected) << c.what;
        EXPECT_EQ(c.b | c.a, c.expected) << c.what;
    }
}

TEST(CRect, CompoundOperatorsMayUseTheRectangleItself) {
    CRect r(0, 0, 10, 10);
    r &= CRect(5, 0, 20, 5);
    EXPECT_EQ(r, CRect(5, 0, 10, 5));
    // The union is the bounding box of both, so it also covers area that belongs to neither:
    // (5,0)-(10,5) with the unit square at the origin gives (0,0)-(10,5).
    r |= CRect(0, 0, 1, 1);
    EXPECT_EQ(r, CRect(0, 0, 10, 5));
    // Here r is both source and destination. Its edges must be read before they are overwritten,
    // or the later comparisons would work on a half-written rectangle.
    EXPECT_TRUE(r.IntersectRect(r, CRect(2, 2, 4, 4)));
    EXPECT_EQ(r, CRect(2, 2, 4, 4));
    r &= CRect(100, 100, 200, 200);
    EXPECT_TRUE(r.IsRectNull());
}

TEST(CRect, OffsetInflateDeflateNormalize) {
    CRect r(10, 10, 20, 20);
    r.OffsetRect(5, -5);
    EXPECT_EQ(r, CRect(15, 5, 25, 15));
    r.OffsetRect(CSize(-15, -5));
    EXPECT_EQ(r, CRect(0, 0, 10, 10));
    r.InflateRect(2, 3);
    EXPECT_EQ(r, CRect(-2, -3, 12, 13));
    r.DeflateRect(2, 3);
    EXPECT_EQ(r, CRect(0, 0, 10, 10));
    // With four amounts each edge moves outward by its own: left 0 - 1, top 0 - 2, right 10 + 3,
    // bottom 10 + 4. The RECT passed to DeflateRect below holds four amounts in the same order,
    // not a position.
    r.InflateRect(1, 2, 3, 4);
    EXPECT_EQ(r, CRect(-1, -2, 13, 14));
    const RECT sides{1, 2, 3, 4};
    r.DeflateRect(&sides);
    EXPECT_EQ(r, CRect(0, 0, 10, 10));
    // Deflating does not stop at zero size. Taking 6 from both sides of a width of 10 makes the
    // edges cross, left 6 and right 4, and NormalizeRect then swaps them back into order.
    r.DeflateRect(CSize(6, 6));
    EXPECT_EQ(r, CRect(6, 6, 4, 4));
    EXPECT_TRUE(r.IsRectEmpty());
    r.NormalizeRect();
    EXPECT_EQ(r, CRect(4, 4, 6, 6));

    EXPECT_EQ(r + CPoint(1, 1), CRect(5, 5, 7, 7));
    EXPECT_EQ(r - CSize(4, 4), CRect(0, 0, 2, 2));
    r += CSize(1, 0);
    r -= CPoint(0, 1);
    EXPECT_EQ(r, CRect(5, 3, 7, 5));
}

TEST(CRect, SetCopyAndEqual) {
    CRect r;
    r.SetRect(1, 2, 3, 4);
    const RECT plain{1, 2, 3, 4};
    EXPECT_TRUE(r.EqualRect(&plain));
    // Both operand orders are checked, because a plain RECT on the left cannot use a member
    // operator of CRect.
    EXPECT_TRUE(r == plain);
    EXPECT_TRUE(plain == r);
    EXPECT_FALSE(r != CRect(1, 2, 3, 4));
    EXPECT_TRUE(r != CRect(1, 2, 3, 5));
    CRect copy;
    copy.CopyRect(r);
    EXPECT_EQ(copy, r);
    copy.SetRectEmpty();
    EXPECT_TRUE(copy.IsRectNull());
}

TEST(CPointAndCSize, Arithmetic) {
    CPoint p(3, 4);
    EXPECT_EQ(p + CSize(1, 2), CPoint(4, 6));
    EXPECT_EQ(p - CSize(1, 2), CPoint(2, 2));
    EXPECT_EQ(p + CPoint(10, 10), CPoint(13, 14));
    // The difference of two points is a size, whereas a point minus a size stays a point.
    EXPECT_EQ(p - CPoint(1, 1), CSize(2, 3));
    EXPECT_EQ(-p, CPoint(-3, -4));
    p += CPoint(1, 1);
    p -= CSize(2, 2);
    EXPECT_EQ(p, CPoint(2, 3));
    p.Offset(-2, -3);
    EXPECT_EQ(p, CPoint());

    CSize s(5, 6);
    EXPECT_EQ(s + CSize(1, 1), CSize(6, 7));
    EXPECT_EQ(s - CSize(5, 6), CSize());
    EXPECT_EQ(-s, CSize(-5, -6));
    EXPECT_EQ(s + CPoint(1, 2), CPoint(6, 8));
    EXPECT_TRUE(CSize(1, 2) != CSize(2, 1));
    const POINT plain{2, 3};
    EXPECT_TRUE(CPoint(2, 3) == plain);
    EXPECT_TRUE(plain == CPoint(2, 3));
}

TEST(CPointAndCSize, ArithmeticWrapsInsteadOfOverflowing) {
    // Signed overflow is undefined in C++, so the operators must not add plain ints here. The
    // expected values are those of two's complement wraparound, in which INT_MIN is its own
    // negation.
    EXPECT_EQ(CPoint(INT_MAX, 0) + CSize(1, 0), CPoint(INT_MIN, 0));
    EXPECT_EQ(-CPoint(INT_MIN, 0), CPoint(INT_MIN, 0));
    // The true width is 2^32 - 1, which wraps to -1 in 32 bits.
    EXPECT_EQ(CRect(INT_MIN, 0, INT_MAX, 1).Width(), -1);
}
