/*
 * Checks lines, rectangles, fills, polygons and single pixels on surfaces a few pixels wide. Most
 * drawing tests start from a white canvas, select a pen, brush or mix mode, draw once and compare
 * the whole surface, so stray pixels count as failures as much as absent ones. The common rule is
 * that the end point of a line and the right and bottom edges of an area are left out. Extreme
 * coordinates and null arguments are covered as well.
 */
#include "platform/gdi/Drawing.h"

#include <climits>

#include <gtest/gtest.h>

#include "platform/gdi/Bitmaps.h"
#include "platform/gdi/DeviceContext.h"
#include "tests/platform/gdi/GdiPicture.h"

namespace {

// White canvas on which black strokes show; it also serves as the expected picture where nothing
// may change.
const Picture kWhite5x4 = {
    "#####",
    "#####",
    "#####",
    "#####",
};

}  // namespace

TEST(GdiDrawing, LinesLeaveOutTheirEndPoint) {
    struct Case {
        const char* name;
        POINT from;
        POINT to;
        Picture expected;
    };
    // From (0, 1) to (4, 1) blackens columns 0 to 3 and leaves column 4. Drawn from right to left,
    // column 0 is the one spared. The last case spans 4,000,000,000 pixels, more than a 32-bit int
    // holds, so clipping needs wider arithmetic.
    const Case cases[] = {
        {"across", {0, 1}, {4, 1}, {"#####", "....#", "#####", "#####"}},
        {"right to left", {4, 2}, {0, 2}, {"#####", "#####", "#....", "#####"}},
        {"down", {2, 0}, {2, 3}, {"##.##", "##.##", "##.##", "#####"}},
        {"to past the edge", {1, 3}, {9, 3}, {"#####", "#####", "#####", "#...."}},
        {"diagonal", {0, 0}, {3, 3}, {".####", "#.###", "##.##", "#####"}},
        {"a point", {2, 2}, {2, 2}, kWhite5x4},
        {"far outside", {-2000000000, 1}, {2000000000, 1}, {"#####", ".....", "#####", "#####"}},
    };
    for (const Case& c : cases) {
        MemoryDc canvas(kWhite5x4);
        // The default pen is black, which on a monochrome bitmap is bit 0.
        EXPECT_TRUE(MoveToEx(canvas.dc(), c.from.x, c.from.y, nullptr));
        EXPECT_TRUE(LineTo(canvas.dc(), c.to.x, c.to.y));
        EXPECT_EQ(ReadPicture(canvas.dc()), c.expected) << c.name;
        POINT at{};
        GetCurrentPositionEx(canvas.dc(), &at);
        // The current position moves to the end point even when that pixel is not drawn or lies
        // off the surface.
        EXPECT_EQ(at.x, c.to.x) << c.name;
    }
}

TEST(GdiDrawing, RectanglesAndFillsLeaveOutRightAndBottom) {
    MemoryDc outlined(kWhite5x4);
    SelectObject(outlined.dc(), GetStockObject(BLACK_BRUSH));
    // Pen and brush are both black, so the full extent shows: columns 1 to 3 and rows 0 to 2.
    EXPECT_TRUE(Rectangle(outlined.dc(), 1, 0, 4, 3));
    EXPECT_EQ(ReadPicture(outlined.dc()), (Picture{"#...#", "#...#", "#...#", "#####"}));

    MemoryDc hollow(kWhite5x4);
    SelectObject(hollow.dc(), GetStockObject(NULL_BRUSH));
    // With a hollow brush just the outline is drawn, along columns 0 and 3 and rows 0 and 3; the 2
    // x 2 interior keeps its white.
    EXPECT_TRUE(Rectangle(hollow.dc(), 0, 0, 4, 4));
    EXPECT_EQ(ReadPicture(hollow.dc()), (Picture{"....#", ".##.#", ".##.#", "....#"}));

    MemoryDc filled(kWhite5x4);
    const RECT area{1, 1, 3, 4};
    EXPECT_NE(FillRect(filled.dc(), &area, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 0);
    EXPECT_EQ(ReadPicture(filled.dc()), (Picture{"#####", "#..##", "#..##", "#..##"}));
    EXPECT_EQ(FillRect(filled.dc(), &area, nullptr), 0);
    EXPECT_EQ(FillRect(filled.dc(), nullptr, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 0);

    MemoryDc flipped(kWhite5x4);
    SelectObject(flipped.dc(), GetStockObject(NULL_PEN));
    // R2_NOT inverts the target whatever the brush colour. Without a pen the fill takes in the
    // whole area, columns 1 and 2 of rows 0 and 1.
    SetROP2(flipped.dc(), R2_NOT);
    EXPECT_TRUE(Rectangle(flipped.dc(), 3, 2, 1, 0)) << "corners in any order";
    EXPECT_EQ(ReadPicture(flipped.dc()), (Picture{"#..##", "#..##", "#####", "#####"}));
    EXPECT_TRUE(Rectangle(flipped.dc(), 1, 0, 3, 2));
    EXPECT_EQ(ReadPicture(flipped.dc()), kWhite5x4) << "inverting twice restores every pixel";

    MemoryDc huge(kWhite5x4);
    SelectObject(huge.dc(), GetStockObject(BLACK_BRUSH));
    // A white pen over a black fill would reveal any outline pixel that was wrongly clipped onto
    // the surface. The width, INT_MAX minus INT_MIN, also overflows an int.
    SelectObject(huge.dc(), GetStockObject(WHITE_PEN));
    EXPECT_TRUE(Rectangle(huge.dc(), INT_MIN, INT_MIN, INT_MAX, INT_MAX));
    EXPECT_EQ(ReadPicture(huge.dc()), (Picture{".....", ".....", ".....", "....."}))
        << "outline off the surface";
    const RECT everything{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
    EXPECT_NE(FillRect(huge.dc(), &everything, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))), 0);
    EXPECT_EQ(ReadPicture(huge.dc()), kWhite5x4);
}

TEST(GdiDrawing, SetPixelWritesAndAnswersTheColourSet) {
    MemoryDc mono(kWhite5x4);
    // The answer is the colour that was stored, which on a monochrome surface is pure black or
    // white and may differ from the one asked for.
    EXPECT_EQ(SetPixel(mono.dc(), 0, 0, RGB(0, 0, 0)), RGB(0, 0, 0));
    EXPECT_EQ(SetPixel(mono.dc(), 1, 0, RGB(30, 30, 30)), RGB(0, 0, 0)) << "dark lands as black";
    EXPECT_EQ(SetPixel(mono.dc(), 2, 0, RGB(200, 220, 200)), RGB(255, 255, 255));
    EXPECT_EQ(ReadPicture(mono.dc())[0], "..###");
    // Column 5 is the first one outside a canvas five pixels wide.
    EXPECT_EQ(SetPixel(mono.dc(), 5, 0, 0), CLR_INVALID);
    EXPECT_EQ(SetPixel(mono.dc(), 0, -1, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(mono.dc(), INT_MAX, 0), CLR_INVALID);
    EXPECT_EQ(SetPixel(nullptr, 0, 0, 0), CLR_INVALID);

    ScreenDc screen(2, 2);
    EXPECT_EQ(SetPixel(screen.dc(), 1, 1, RGB(1, 2, 3)), RGB(1, 2, 3));
    EXPECT_EQ(GetPixel(screen.dc(), 1, 1), RGB(1, 2, 3));
}

TEST(GdiDrawing, PolygonUnderMaskPenTurnsPaperYellowAndKeepsInk) {
    // A quadrilateral filled with yellow ANDed onto the screen, as a highlight is drawn.
    ScreenDc screen(6, 4);
    SetPixel(screen.dc(), 2, 1, RGB(0, 0, 0));
    const HBRUSH yellow = CreateSolidBrush(RGB(255, 255, 0));
    const HGDIOBJ brush = SelectObject(screen.dc(), yellow);
    // An outline from the default black pen would be ANDed in as well and blacken the edge, so the
    // pen is switched off.
    const HGDIOBJ pen = SelectObject(screen.dc(), GetStockObject(NULL_PEN));
    SetROP2(screen.dc(), R2_MASKPEN);
    const POINT corners[] = {{1, 0}, {5, 0}, {5, 3}, {1, 3}};
    EXPECT_TRUE(Polygon(screen.dc(), corners, 4));
    constexpr COLORREF kYellow = RGB(255, 255, 0);
    constexpr COLORREF kWhite = RGB(255, 255, 255);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            const bool inside = x >= 1 && x < 5 && y < 3;
            // The ink pixel (2, 1) also lies inside the polygon, so it has to be tested first.
            // Inside means columns 1 to 4 and rows 0 to 2, since the corners at 5 and 3 are left
            // out.
            const COLORREF expected = x == 2 && y == 1 ? RGB(0, 0, 0) : inside ? kYellow : kWhite;
            EXPECT_EQ(GetPixel(screen.dc(), x, y), expected) << x << "," << y;
        }
    }
    EXPECT_FALSE(Polygon(screen.dc(), corners, 1));
    EXPECT_FALSE(Polygon(screen.dc(), nullptr, 4));
    // The earlier brush goes back before the yellow one is deleted, as a selected object cannot be
    // deleted.
    SelectObject(screen.dc(), brush);
    SelectObject(screen.dc(), pen);
    DeleteObject(yellow);
}

TEST(GdiDrawing, PensAndBrushesRejectWhatTheyCannotDraw) {
    EXPECT_EQ(CreatePen(2, 1, 0), nullptr) << "dashed pens are not drawn";
    EXPECT_EQ(CreatePen(PS_SOLID, -1, 0), nullptr);
    const HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    LOGPEN record{};
    // GetObject answers the number of bytes it wrote, here the full LOGPEN.
    EXPECT_EQ(GetObject(pen, sizeof record, &record), static_cast<int>(sizeof record));
    EXPECT_EQ(record.lopnColor, RGB(255, 0, 0));
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_FALSE(LineTo(nullptr, 1, 1));
    EXPECT_FALSE(MoveToEx(nullptr, 1, 1, nullptr));
    EXPECT_FALSE(Rectangle(nullptr, 0, 0, 1, 1));
}
