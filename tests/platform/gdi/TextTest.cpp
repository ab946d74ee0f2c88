/*
 * Draws short strings into device contexts and reads the pixels back to check where text lands and
 * in which colours. Count sorts the pixels of a screen context into a Census, so the first test
 * can judge transparent and opaque drawing by the same tally. The later tests cover drawing with
 * the stock font on a memory picture, arguments that must be refused, and an environment variable
 * that points to a missing font file.
 */
#include "platform/gdi/Text.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Drawing.h"
#include "tests/platform/gdi/GdiPicture.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kLabel = RGB(0, 200, 200);
constexpr COLORREF kPaper = RGB(255, 255, 0);

// White pixels inside the box are counted nowhere, so text + paper equals the box area only if no
// pixel was left unpainted.
struct Census {
    int text = 0;
    int paper = 0;
    int other = 0;
    int outside = 0;
};

// Counts the colours inside the box and anything changed outside it.
Census Count(HDC dc, int width, int height, RECT box) {
    Census census;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const COLORREF colour = GetPixel(dc, x, y);
            // Right and bottom are exclusive, so a box from 7 to 7 + cx holds exactly cx columns.
            const bool inside = x >= box.left && x < box.right && y >= box.top && y < box.bottom;
            if (!inside) {
                census.outside += colour != kWhite;
            } else if (colour == kLabel) {
                ++census.text;
            } else if (colour == kPaper) {
                ++census.paper;
            } else if (colour != kWhite) {
                ++census.other;
            }
        }
    }
    return census;
}

}  // namespace

TEST(GdiText, TextLandsInsideItsBoxInTheTextColour) {
    ASSERT_FALSE(GdiFontFile(false, false).empty()) << "fonts-dejavu-core is a build dependency";
    for (int mode : {TRANSPARENT, OPAQUE}) {
        ScreenDc screen(120, 40);
        // A label font: cell height 24 and average width 10, as the view's labels at zoom 1.
        const HFONT font =
            CreateFont(24, 10, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "Arial");
        ASSERT_NE(font, nullptr);
        const HGDIOBJ previous = SelectObject(screen.dc(), font);
        SetTextColor(screen.dc(), kLabel);
        SetBkColor(screen.dc(), kPaper);
        SetBkMode(screen.dc(), mode);
        const std::string text = "AB12";
        SIZE extent{};
        ASSERT_TRUE(GetTextExtentPoint32(screen.dc(), text.c_str(), static_cast<int>(text.size()), &extent));
        EXPECT_EQ(extent.cy, 24);
        // Four characters at an average width of 10 come to about 40, so the bounds allow from
        // half to double that.
        EXPECT_GT(extent.cx, 20);
        EXPECT_LT(extent.cx, 80);
        ASSERT_TRUE(TextOut(screen.dc(), 7, 5, text.c_str(), static_cast<int>(text.size())));
        const Census census = Count(screen.dc(), 120, 40, RECT{7, 5, 7 + extent.cx, 5 + extent.cy});
        EXPECT_EQ(census.outside, 0) << "mode " << mode;
        EXPECT_EQ(census.other, 0) << "no blended pixels, mode " << mode;
        EXPECT_GT(census.text, 40) << "mode " << mode;
        if (mode == OPAQUE) {
            EXPECT_EQ(census.text + census.paper, extent.cx * extent.cy) << "the whole box is painted";
        } else {
            EXPECT_EQ(census.paper, 0);
        }
        // The old font goes back first, because a font must not be deleted while it is selected
        // into a context.
        SelectObject(screen.dc(), previous);
        DeleteObject(font);
    }
}

TEST(GdiText, MonochromeTextAndBadCalls) {
    MemoryDc canvas(Picture(20, std::string(40, '.')));
    SetTextColor(canvas.dc(), RGB(255, 255, 255));
    SetBkMode(canvas.dc(), TRANSPARENT);
    ASSERT_TRUE(TextOut(canvas.dc(), 0, 0, "Hi", 2)) << "with the stock system font";
    int ink = 0;
    for (const std::string& row : ReadPicture(canvas.dc())) {
        for (char pixel : row) {
            ink += pixel == '#';
        }
    }
    EXPECT_GT(ink, 10);
    // An empty string is a success, while a negative length, a null string with a length and a
    // null context are each refused.
    EXPECT_TRUE(TextOut(canvas.dc(), 0, 0, "", 0));
    EXPECT_FALSE(TextOut(canvas.dc(), 0, 0, "x", -1));
    EXPECT_FALSE(TextOut(canvas.dc(), 0, 0, nullptr, 3));
    EXPECT_FALSE(TextOut(nullptr, 0, 0, "x", 1));
    // A negative width and a height of 1 << 20 (1,048,576) each give a null font.
    EXPECT_EQ(CreateFont(10, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr), nullptr);
    EXPECT_EQ(CreateFont(1 << 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr), nullptr);
}

TEST(GdiText, AMissingFontFileAnswersFalse) {
    ScreenDc screen(20, 20);
    ASSERT_EQ(setenv("VORLATIX_GDI_FONT", "/nonexistent/NoSuchFont.ttf", 1), 0);
    EXPECT_FALSE(TextOut(screen.dc(), 0, 0, "x", 1));
    SIZE extent{};
    EXPECT_FALSE(GetTextExtentPoint32(screen.dc(), "x", 1, &extent));
    // The variable holds for the whole process. The checks since it was set are EXPECTs, so a
    // failing one still reaches this line; the draw after it shows that the earlier failure does
    // not stick.
    unsetenv("VORLATIX_GDI_FONT");
    EXPECT_TRUE(TextOut(screen.dc(), 0, 0, "x", 1));
}
