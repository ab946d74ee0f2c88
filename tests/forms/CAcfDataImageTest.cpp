/*
 * Compares the data image and check-box image classes with plain expectations built one pixel at a
 * time. Picture holds rows in the layout that both image constructors take, so a test draws or
 * randomizes a Picture, hands its bits to an image and checks what comes back against the same
 * Picture. CountByPixel is the slow reference for CountInk, and BoxCase drives the search for the
 * inner box and the reading of the mark. Tests that create device contexts or bitmaps also compare
 * the count of live GDI objects before and after, so they must release what they select or create.
 */
#include "forms/CAcfDataImage.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "forms/CAcfCheckBoxImage.h"
#include "platform/afx/Exceptions.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"

namespace {

// Field-image rows: top row first, each a whole number of 32-bit words, a set bit is ink.
struct Picture {
    // The stride rounds up to whole words: 33 pixels give (33 + 31) / 32 * 4 = 8 bytes, and a
    // width of 0 gives rows of 0 bytes.
    Picture(int w, int h)
        : width(w), height(h), stride((w + 31) / 32 * 4), bits(std::size_t(stride) * h, 0) {}

    // Nothing is range-checked against width, so x may run on into the padding up to stride * 8 -
    // 1, which the device bitmap test below relies on. Pixels go from the high bit down: x = 10 is
    // byte 1, mask 0x20.
    bool Get(int x, int y) const { return (bits[std::size_t(y) * stride + x / 8] >> (7 - x % 8)) & 1; }
    void Set(int x, int y) { bits[std::size_t(y) * stride + x / 8] |= BYTE(0x80u >> (x % 8)); }
    // Inclusive corners.
    void Fill(int left, int top, int right, int bottom) {
        // Inverted corners draw nothing. The corners must lie inside the picture, as Set does not
        // clip.
        for (int y = top; y <= bottom; ++y) {
            for (int x = left; x <= right; ++x) {
                Set(x, y);
            }
        }
    }
    // A square outline two pixels thick with outer corners (left, top) and (right, bottom).
    void Frame(int left, int top, int right, int bottom) {
        // The four bars overlap at the corners, which does no harm because Set only ORs bits in.
        Fill(left, top, right, top + 1);
        Fill(left, bottom - 1, right, bottom);
        Fill(left, top, left + 1, bottom);
        Fill(right - 1, top, right, bottom);
    }

    int width;
    int height;
    int stride;
    std::vector<BYTE> bits;
};

// Ink in left <= x < right, top <= y < bottom, one pixel at a time.
LONG CountByPixel(const Picture& picture, LONG left, LONG top, LONG right, LONG bottom) {
    LONG count = 0;
    // Clipping to width rather than to the stride keeps padding bits out of the count, and an
    // inverted rectangle runs no iteration and counts 0.
    for (LONG y = std::max<LONG>(top, 0); y < std::min<LONG>(bottom, picture.height); ++y) {
        for (LONG x = std::max<LONG>(left, 0); x < std::min<LONG>(right, picture.width); ++x) {
            count += picture.Get(x, y) ? 1 : 0;
        }
    }
    return count;
}

std::string Text(const CRect& rect) {
    return "(" + std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
           std::to_string(rect.right) + "," + std::to_string(rect.bottom) + ")";
}

TEST(CAcfDataImage, StartsBlankWithItsKindFieldAndResolution) {
    CAcfDataImage image(7, 42, 33, 5);
    EXPECT_EQ(image.GetKind(), 7);
    EXPECT_EQ(image.GetFieldId(), 42);
    EXPECT_EQ(image.GetSize(), CSize(33, 5));
    EXPECT_EQ(image.GetRowBytes(), 8);
    EXPECT_EQ(image.GetResolution(), 100);
    EXPECT_TRUE(image.GetValue().IsEmpty());
    EXPECT_EQ(std::vector<BYTE>(image.GetBits(), image.GetBits() + 8 * 5), std::vector<BYTE>(40, 0));

    image.SetValue("0.500");
    image.SetResolution(300);
    // A resolution of zero is ignored, so the 300 set just before must survive.
    image.SetResolution(0);
    EXPECT_EQ(image.GetValue(), CString("0.500"));
    EXPECT_EQ(image.GetResolution(), 300);
}

TEST(CAcfDataImage, RowsAreWholeWords) {
    // The widths step over the 32-pixel boundaries, where one more pixel adds four bytes to a row.
    const std::vector<std::pair<int, LONG>> cases = {{1, 4}, {32, 4}, {33, 8}, {64, 8}, {65, 12}, {0, 0}};
    for (const auto& [width, rowBytes] : cases) {
        EXPECT_EQ(CAcfDataImage(3, 1, width, 2).GetRowBytes(), rowBytes) << "width " << width;
    }
}

TEST(CAcfDataImage, KeepsTheBitsItIsGiven) {
    Picture picture(20, 3);
    // The last pixel of the last row lands in byte 2 * 4 + 2 = 10 with mask 0x10, so a wrong
    // stride or bit order would move it.
    picture.Set(19, 2);
    const CAcfDataImage image(2, 1, 20, 3, picture.bits);
    EXPECT_EQ(std::vector<BYTE>(image.GetBits(), image.GetBits() + picture.bits.size()), picture.bits);
}

TEST(CAcfDataImage, RefusesSizesThatDescribeNoImage) {
    struct Case {
        std::string name;
        int width;
        int height;
        std::size_t bytes;
    };
    // A width of 40 needs 8 bytes a row, 16 for two rows, so 15 and 17 miss by one either way.
    // With a height of 0 the expected total is 0, which the empty vector matches, so the widest
    // row has to be refused for its own length.
    const std::vector<Case> cases = {
        {"negative width", -1, 4, 0},
        {"negative height", 4, -1, 0},
        {"more bytes than any field", 1 << 20, 1 << 12, 0},
        {"a row beyond any field", std::numeric_limits<int>::max(), 0, 0},
        {"bits too short", 40, 2, 15},
        {"bits too long", 40, 2, 17},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(CAcfDataImage(3, 1, c.width, c.height, std::vector<BYTE>(c.bytes, 0)),
                     CInvalidArgException)
            << c.name;
    }
}

// The device bitmap is as wide as the image, or 16 pixels wider when its rows would otherwise be shorter
// than the stored rows; every pixel of it, padding included, is a stored bit.
TEST(CAcfDataImage, SelectIntoDCCopiesTheRowsAsTheyAre) {
    // A monochrome device bitmap pads its rows to 16 bits, the stored rows to 32. Width 33 would
    // need only 6 bytes against 8 stored, and at 49 it needs 8; width 49 already fills 8 and stays
    // as it is.
    const std::vector<std::pair<int, LONG>> cases = {{1, 17},  {16, 32}, {17, 17}, {32, 32},
                                                     {33, 49}, {48, 64}, {49, 49}, {64, 64}};
    std::mt19937 random(7);
    for (const auto& [width, deviceWidth] : cases) {
        SCOPED_TRACE("width " + std::to_string(width));
        Picture picture(width, 3);
        for (BYTE& byte : picture.bits) {
            // The low byte of each random number fills the padding as well, so padding bits that
            // were dropped or cleared on the way show up.
            byte = static_cast<BYTE>(random());
        }
        const CAcfDataImage image(7, 1, width, 3, picture.bits);
        // Counted before the device context exists, so the final comparison covers both the
        // context and the bitmap.
        const std::size_t before = GdiObjects::Instance().Count();
        const HDC dc = CreateCompatibleDC(nullptr);
        const HBITMAP previous = image.SelectIntoDC(dc);
        ASSERT_NE(previous, nullptr);
        // Putting the previous bitmap back hands over the one that SelectIntoDC made. It has to
        // leave the context before it can be deleted.
        const HBITMAP device = static_cast<HBITMAP>(SelectObject(dc, previous));
        ASSERT_NE(device, nullptr);

        BITMAP info{};
        ASSERT_NE(GetObject(device, static_cast<int>(sizeof info), &info), 0);
        EXPECT_EQ(info.bmWidth, deviceWidth);
        EXPECT_EQ(info.bmHeight, 3);
        EXPECT_EQ(info.bmBitsPixel, 1);
        const GdiSurface& surface = *GdiObjects::Instance().Find<GdiBitmap>(device)->surface;
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < deviceWidth; ++x) {
                ASSERT_EQ(surface.Get(x, y), picture.Get(x, y) ? 1u : 0u) << x << "," << y;
            }
        }
        EXPECT_TRUE(DeleteObject(device));
        EXPECT_TRUE(DeleteDC(dc));
        EXPECT_EQ(GdiObjects::Instance().Count(), before);
    }
}

// An image without pixels gives no bitmap, and a bitmap can be selected only into a memory
// context, not a screen one. The object count shows that the failed selection into the screen
// context leaves nothing behind.
TEST(CAcfDataImage, SelectIntoDCFailsWithoutLeavingABitmap) {
    const std::size_t before = GdiObjects::Instance().Count();
    const HDC memory = CreateCompatibleDC(nullptr);
    EXPECT_EQ(CAcfDataImage(7, 1, 0, 0).SelectIntoDC(memory), nullptr);
    const HDC screen = CreateScreenDC(8, 8);
    EXPECT_EQ(CAcfDataImage(7, 1, 8, 8).SelectIntoDC(screen), nullptr);
    EXPECT_TRUE(DeleteDC(screen));
    EXPECT_TRUE(DeleteDC(memory));
    EXPECT_EQ(GdiObjects::Instance().Count(), before);
}

// A 40 x 40 check box whose printed frame runs from (2, 2) to (37, 37).
struct BoxCase {
    std::string name;
    std::function<void(Picture&)> draw;
    double inset;
    CRect inner;
    // The threshold handed to IsMarked. A value of -1.0 lies below even an ink share of zero, so
    // those cases prove that a missing or inverted inner box is never marked, whatever the
    // threshold.
    double ratio;
    bool marked;
};

void PrintedFrame(Picture& picture) {
    picture.Frame(2, 2, 37, 37);
}

void Cross(Picture& picture) {
    // The strokes cover columns 8 to 32 but rows 8 to 31, as each step draws two pixels side by
    // side. Without a frame this extent is measured instead: 24 * 0.3 and 23 * 0.3 both round to
    // 7, giving (15, 15) to (25, 24).
    for (int i = 8; i <= 31; ++i) {
        picture.Fill(i, i, i + 1, i);
        picture.Fill(i, 39 - i, i + 1, 39 - i);
    }
}

TEST(CAcfCheckBoxImage, FindsTheInnerBoxAndReadsTheMark) {
    // The frame spans 35 pixels: at 0.3 the inset is 10.5, taken as 11, so 2 becomes 13 and 37
    // becomes 26; at 0.25 it is 8.75, taken as 9. The 13 x 13 inner box then holds 46 of the
    // cross's pixels out of 169, about 0.27, which lies between the thresholds 0.05 and 0.5.
    const std::vector<BoxCase> cases = {
        {"empty box", PrintedFrame, 0.3, CRect(13, 13, 26, 26), 0.05, false},
        {"empty box, smaller inset", PrintedFrame, 0.25, CRect(11, 11, 28, 28), 0.05, false},
        {"cross in the box",
         [](Picture& p) {
             PrintedFrame(p);
             Cross(p);
         },
         0.3, CRect(13, 13, 26, 26), 0.05, true},
        {"cross, threshold above its ink",
         [](Picture& p) {
             PrintedFrame(p);
             Cross(p);
         },
         0.3, CRect(13, 13, 26, 26), 0.5, false},
        {"cross without a frame", Cross, 0.3, CRect(15, 15, 25, 24), 0.05, true},
        {"frame broken into short dashes",
         [](Picture& p) {
             // Dashes of four pixels with gaps of two on all four sides: ink is present all round,
             // yet no piece is long enough to pass for a frame.
             for (int i = 2; i <= 34; i += 6) {
                 p.Fill(i, 2, i + 3, 3);
                 p.Fill(i, 36, i + 3, 37);
                 p.Fill(2, i, 3, i + 3);
                 p.Fill(36, i, 37, i + 3);
             }
             p.Fill(18, 18, 21, 21);
         },
         0.3, CRect(), -1.0, false},
        {"a rule is not a frame", [](Picture& p) { p.Fill(0, 20, 39, 28); }, 0.3, CRect(), -1.0, false},
        {"blank", [](Picture&) {}, 0.3, CRect(), -1.0, false},
        {"inset past the middle inverts the box",
         [](Picture& p) {
             // An inset of 35 * 0.6 = 21 puts the left edge at 23 and the right at 16. The solid
             // filling makes sure that a count over swapped corners would find ink.
             PrintedFrame(p);
             p.Fill(4, 4, 35, 35);
         },
         0.6, CRect(23, 23, 16, 16), -1.0, false},
        {"inset that is not a number",
         [](Picture& p) {
             PrintedFrame(p);
             Cross(p);
         },
         std::numeric_limits<double>::quiet_NaN(), CRect(), 0.05, false},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        Picture picture(40, 40);
        c.draw(picture);
        const CAcfCheckBoxImage image(9, picture.bits, 40, 40, c.inset);
        EXPECT_EQ(image.GetKind(), 2);
        const CRect inner = image.GetInnerRect();
        EXPECT_EQ(Text(inner), Text(c.inner));
        // Also holds for the empty and the inverted inner box, where both counts are 0.
        EXPECT_EQ(image.CountInk(inner.left, inner.top, inner.right, inner.bottom),
                  CountByPixel(picture, inner.left, inner.top, inner.right, inner.bottom));
        EXPECT_EQ(image.IsMarked(c.ratio), c.marked ? TRUE : FALSE);
    }
}

TEST(CAcfCheckBoxImage, SetInsetMovesTheInnerBox) {
    Picture picture(40, 40);
    PrintedFrame(picture);
    CAcfCheckBoxImage image(9, picture.bits, 40, 40, 0.3);
    // The result must equal that of an image constructed with 0.25, as in the table above.
    image.SetInset(0.25);
    EXPECT_EQ(image.GetInset(), 0.25);
    EXPECT_EQ(Text(image.GetInnerRect()), "(11,11,28,28)");
}

// The edge masks of whole-byte counting against a pixel-by-pixel count, padding bits set at random too, on
// rectangles inside, across and outside the image, and inverted ones.
TEST(CAcfCheckBoxImage, CountInkCountsEachPixelOfTheClippedRectangleOnce) {
    // A fixed seed repeats the same pictures and rectangles on each run with the same library.
    std::mt19937 random(2117);
    for (int trial = 0; trial < 200; ++trial) {
        const int width = std::uniform_int_distribution<int>(1, 100)(random);
        const int height = std::uniform_int_distribution<int>(1, 12)(random);
        Picture picture(width, height);
        for (BYTE& byte : picture.bits) {
            byte = static_cast<BYTE>(random());
        }
        const CAcfCheckBoxImage image(1, picture.bits, width, height, 0.3);
        std::uniform_int_distribution<LONG> column(-10, width + 10);
        std::uniform_int_distribution<LONG> row(-3, height + 3);
        for (int rect = 0; rect < 40; ++rect) {
            // Each coordinate is drawn in its own statement because the order in which function
            // arguments are evaluated is unspecified. Left and right are not sorted, so inverted
            // rectangles occur too.
            const LONG left = column(random);
            const LONG top = row(random);
            const LONG right = column(random);
            const LONG bottom = row(random);
            ASSERT_EQ(image.CountInk(left, top, right, bottom),
                      CountByPixel(picture, left, top, right, bottom))
                << width << "x" << height << " (" << left << "," << top << "," << right << "," << bottom
                << ")";
        }
        // With the extreme values right - left does not fit in a LONG, so the rectangle has to be
        // clipped before any width is computed from it.
        constexpr LONG kLow = std::numeric_limits<LONG>::min();
        constexpr LONG kHigh = std::numeric_limits<LONG>::max();
        ASSERT_EQ(image.CountInk(kLow, kLow, kHigh, kHigh), CountByPixel(picture, 0, 0, width, height));
        ASSERT_EQ(image.CountInk(kHigh, kHigh, kLow, kLow), 0);
    }
}

}  // namespace
