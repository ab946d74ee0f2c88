/*
 * Draws small one-bit fields in memory, has CAcfLinearMarkImage measure them and compares the
 * results with positions worked out by hand. A chain of calls on Field sets the ink and ends in
 * Image(), after which PrepareScan has to run before the found flag, the line's ends or the
 * relative position are read. The tests of AddShortRuns skip that scan and hand the method a
 * separate AcfDib, checking both the run count it returns and the column profile it fills.
 */
#include "forms/CAcfLinearMarkImage.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gdi/GdiObjects.h"

namespace {

// A linear-mark field drawn as printed and filled in: a two-pixel line with end ticks that rise above it
// only, and vertical strokes (marks) three pixels wide. Rows count from the top.
class Field {
  public:
    Field(int width, int height) : width_(width), height_(height), bits_(Rows(width, height), 0) {}

    // The line takes rows `row` and `row + 1`, and the two-column ticks take rows `row - 8` to
    // `row - 1`, so `row` must be at least 8. `left` and `right` are the outermost inked columns.
    Field& Line(int left, int right, int row) {
        Fill(left, row, right, row + 1);
        Fill(left, row - 8, left + 1, row - 1);
        Fill(right - 1, row - 8, right, row - 1);
        return *this;
    }
    // A stroke from `top` to `bottom` at columns x .. x + 2.
    Field& Stroke(int x, int top, int bottom) {
        Fill(x, top, x + 2, bottom);
        return *this;
    }
    // Both corners are inclusive and nothing is clipped, so callers must stay inside the field.
    // The leftmost pixel of a byte is its high bit: column 163 is mask 0x10 of byte 20. Ink is
    // only ever added, so shapes may overlap.
    Field& Fill(int x0, int y0, int x1, int y1) {
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                bits_[static_cast<std::size_t>(y) * RowBytes() + x / 8] |=
                    static_cast<BYTE>(0x80u >> (x % 8));
            }
        }
        return *this;
    }

    CAcfLinearMarkImage Image() const { return CAcfLinearMarkImage(1, width_, height_, bits_); }

  private:
    // Gives the bytes of the whole bitmap, not a number of rows. It is static and takes its sizes
    // as arguments because the constructor calls it while the members are still being initialised.
    static std::size_t Rows(int width, int height) {
        return static_cast<std::size_t>(CAcfDataImage::RowBytesOf(width)) * height;
    }
    std::size_t RowBytes() const { return static_cast<std::size_t>(CAcfDataImage::RowBytesOf(width_)); }

    int width_;
    int height_;
    std::vector<BYTE> bits_;
};

}  // namespace

TEST(CAcfLinearMarkImage, MeasuresTheMarkAlongTheLine) {
    struct Case {
        const char* what;
        Field field;
        double position;  // -1 when nothing is to be found
    };
    const int row = 30;
    // A mark counts at its last column, two past the stroke's `x`, and is measured from the line's
    // left end: 163 gives (165 - 30) / 540 = 0.25, and 530 gives (532 - 30) / 540 = 0.9296. In the
    // narrow field, 53 gives (55 - 10) / 180 = 0.25.
    const Case cases[] = {
        {"a mark at a quarter", Field(600, 60).Line(30, 570, row).Stroke(163, row - 10, row + 12), 0.25},
        {"a mark in the middle", Field(600, 60).Line(30, 570, row).Stroke(298, row - 10, row + 12), 0.5},
        {"a mark near the right end", Field(600, 60).Line(30, 570, row).Stroke(530, row - 10, row + 12),
         0.9296},
        {"a narrow field", Field(200, 40).Line(10, 190, 20).Stroke(53, 10, 32), 0.25},
        {"two touching strokes are one mark",
         Field(600, 60).Line(30, 570, row).Stroke(296, row - 10, row + 12).Stroke(299, row - 9, row + 11),
         0.5},
        {"strokes that do not touch the line are erased, or they would be a second mark",
         Field(600, 60)
             .Line(30, 570, row)
             .Stroke(298, row - 10, row + 12)
             .Stroke(100, row - 10, row - 2)
             .Stroke(100, row + 3, row + 10),
         0.5},
        {"no mark", Field(600, 60).Line(30, 570, row), -1},
        {"two marks",
         Field(600, 60).Line(30, 570, row).Stroke(150, row - 10, row + 12).Stroke(400, row - 10, row + 12),
         -1},
        {"a mark below the line only", Field(600, 60).Line(30, 570, row).Stroke(298, row + 2, row + 12), -1},
        {"a mark left of the line's end", Field(600, 60).Line(60, 570, row).Stroke(40, row - 10, row + 12),
         -1},
        {"a blank field", Field(600, 60), -1},
    };
    for (const Case& c : cases) {
        CAcfLinearMarkImage image = c.field.Image();
        image.PrepareScan();
        if (c.position < 0) {
            EXPECT_FALSE(image.IsFound()) << c.what;
            EXPECT_EQ(image.GetRelativePosition(), -1.0) << c.what;
        } else {
            ASSERT_TRUE(image.IsFound()) << c.what;
            EXPECT_NEAR(image.GetRelativePosition(), c.position, 0.01) << c.what;
        }
    }
}

TEST(CAcfLinearMarkImage, MeasuringAgainGivesTheSameAnswerAndLeavesNoDrawingObject) {
    // Counted before the image exists and compared while it is still alive, so an object kept by
    // the image would show up as well as one left over from a scan.
    const std::size_t before = GdiObjects::Instance().Count();
    CAcfLinearMarkImage image = Field(600, 60).Line(30, 570, 30).Stroke(298, 20, 42).Image();
    image.PrepareScan();
    const double first = image.GetRelativePosition();
    image.PrepareScan();
    EXPECT_EQ(image.GetRelativePosition(), first);
    EXPECT_EQ(image.GetLineLeft(), 30);
    EXPECT_EQ(image.GetLineRight(), 570);
    EXPECT_EQ(GdiObjects::Instance().Count(), before);
}

TEST(CAcfLinearMarkImage, ShortRunsCountAtTheirLastColumn) {
    // Width 600: runs shorter than 18 pixels count; the row's other runs do not.
    CAcfLinearMarkImage image =
        Field(600, 40).Fill(10, 5, 12, 5).Fill(100, 5, 116, 5).Fill(200, 5, 217, 5).Image();
    AcfDib copy;
    std::vector<BYTE> rows(static_cast<std::size_t>(CAcfDataImage::RowBytesOf(600)) * 40);
    std::copy(image.GetBits(), image.GetBits() + rows.size(), rows.begin());
    ASSERT_TRUE(copy.FromBits(600, 40, rows.data(), CAcfDataImage::RowBytesOf(600)));
    std::vector<LONG> profile(600, 0);
    // The result counts all three runs, including the 18-pixel one, while the profile receives
    // only the two short ones.
    EXPECT_EQ(image.AddShortRuns(copy, 5, profile), 3);
    EXPECT_EQ(profile[12], 1);
    EXPECT_EQ(profile[116], 1);
    EXPECT_EQ(profile[217], 0) << "an 18-pixel run is not short";
}

// Runs of random lengths, so that they start and end at every bit of a byte, in a bitmap wider than the
// field: only the field's own columns count, and a run cut at its last column ends there.
TEST(CAcfLinearMarkImage, ShortRunsAreThoseOfAPixelWalk) {
    constexpr int kFieldWidth = 601;
    constexpr int kBitmapWidth = 640;
    constexpr int kHeight = 24;
    // The image stays blank: the ink comes from the bitmap passed in, and the image supplies the
    // field's width, which bounds the columns and sets the limit.
    const CAcfLinearMarkImage image = Field(kFieldWidth, kHeight).Image();
    const std::size_t rowBytes = static_cast<std::size_t>(CAcfDataImage::RowBytesOf(kBitmapWidth));
    std::vector<BYTE> rows(rowBytes * kHeight, 0);
    std::mt19937 random(2134);
    for (int y = 0; y < kHeight; ++y) {
        // The longest possible run grows from 2 pixels in row 0 to 71 in row 23. Up to row 5 (17
        // pixels) every run is short; from row 6 on, long ones can be mixed in.
        const int longest = 2 + y * 3;
        bool ink = y % 2 == 0;
        // The inner loop moves `x` on; the outer step only switches between ink and blank.
        for (int x = 0; x < kBitmapWidth; ink = !ink) {
            const int length = 1 + static_cast<int>(random() % static_cast<unsigned>(longest));
            for (int end = std::min(x + length, kBitmapWidth); x < end; ++x) {
                if (ink) {
                    rows[static_cast<std::size_t>(y) * rowBytes + x / 8] |=
                        static_cast<BYTE>(0x80u >> (x % 8));
                }
            }
        }
    }
    AcfDib bitmap;
    ASSERT_TRUE(bitmap.FromBits(kBitmapWidth, kHeight, rows.data(), static_cast<LONG>(rowBytes)));
    // 0.03 * 601 = 18.03 is cut to 18, and the comparison below is strict, so 17 pixels is the
    // longest short run.
    const LONG limit = static_cast<LONG>(0.03 * kFieldWidth);
    for (int y = 0; y < kHeight; ++y) {
        std::vector<LONG> expected(kFieldWidth, 0);
        int expectedRuns = 0;
        for (int x = 0; x < kFieldWidth;) {
            auto inkAt = [&](int column) {
                return (rows[y * rowBytes + column / 8] >> (7 - column % 8)) & 1;
            };
            if (!inkAt(x)) {
                ++x;
                continue;
            }
            const int start = x;
            // Stopping at the field's width cuts a run that goes on into the bitmap's extra
            // columns. Its length is then that of the part inside, and it is recorded at column
            // 600.
            while (x < kFieldWidth && inkAt(x)) {
                ++x;
            }
            ++expectedRuns;
            if (x - start < limit) {
                ++expected[static_cast<std::size_t>(x - 1)];
            }
        }
        std::vector<LONG> profile(kFieldWidth, 0);
        EXPECT_EQ(image.AddShortRuns(bitmap, y, profile), expectedRuns) << "row " << y;
        EXPECT_EQ(profile, expected) << "row " << y;
    }
}

TEST(CAcfLinearMarkImage, LineTooCloseToTheEdgeIsRefused) {
    // The line lies in the last rows: there is no row below it to profile.
    CAcfLinearMarkImage image = Field(600, 40).Line(30, 570, 38).Stroke(298, 28, 39).Image();
    // The line fills rows 38 and 39, the last of the 40. The same line and mark column read as 0.5
    // in the fields with room below, so only the height of the line differs in kind here.
    image.PrepareScan();
    EXPECT_FALSE(image.IsFound());
}
