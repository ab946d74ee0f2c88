#include "forms/CAcfBarcodeImage.h"

#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Runs = std::vector<DWORD>;

// Field-image rows: top row first, each a whole number of 32-bit words, a set bit is ink.
struct Picture {
    Picture(int w, int h)
        : width(w), height(h), stride((w + 31) / 32 * 4), bits(std::size_t(stride) * h, 0) {}

    bool Get(int x, int y) const { return (bits[std::size_t(y) * stride + x / 8] >> (7 - x % 8)) & 1; }
    void Set(int x, int y) { bits[std::size_t(y) * stride + x / 8] |= BYTE(0x80u >> (x % 8)); }
    // Inclusive corners.
    void Fill(int left, int top, int right, int bottom) {
        for (int y = top; y <= bottom; ++y) {
            for (int x = left; x <= right; ++x) {
                Set(x, y);
            }
        }
    }

    int width;
    int height;
    int stride;
    std::vector<BYTE> bits;
};

std::string Text(const CRect& rect) {
    return "(" + std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
           std::to_string(rect.right) + "," + std::to_string(rect.bottom) + ")";
}

// The pixels of the scan line, one at a time in reading order, cut into runs of one colour; the paper at
// both ends goes, and a line without ink is the single run 0.
Runs WalkScanLine(const Picture& picture, const CAcfBarcodeImage& image) {
    const CRect area = image.GetBarArea();
    const LONG offset = image.GetScanOffset();
    std::vector<bool> line;
    switch (image.GetOrientation()) {
        case CAcfBarcodeImage::kLeftToRight:
            for (LONG x = area.left; x <= area.right; ++x) {
                line.push_back(picture.Get(x, area.top + offset));
            }
            break;
        case CAcfBarcodeImage::kBottomToTop:
            for (LONG y = area.bottom; y > area.top; --y) {
                line.push_back(picture.Get(area.left + offset, y));
            }
            break;
        case CAcfBarcodeImage::kRightToLeft:
            for (LONG x = area.right; x >= area.left; --x) {
                line.push_back(picture.Get(x, area.top + offset));
            }
            break;
        case CAcfBarcodeImage::kTopToBottom:
            for (LONG y = area.top; y < area.bottom; ++y) {
                line.push_back(picture.Get(area.left + offset, y));
            }
            break;
    }
    std::size_t first = 0;
    while (first < line.size() && !line[first]) {
        ++first;
    }
    std::size_t end = line.size();
    while (end > first && !line[end - 1]) {
        --end;
    }
    Runs runs;
    for (std::size_t i = first; i < end; ++i) {
        if (i == first || line[i] != line[i - 1]) {
            runs.push_back(0);
        }
        ++runs.back();
    }
    return runs.empty() ? Runs{0} : runs;
}

// A barcode as printed for left-to-right reading: bars 40 rows tall with these widths (ink, paper, ...,
// ink) from column 5, row 4, and three digits under them; 32 x 60 pixels.
const Runs kBars = {3, 2, 1, 1, 2, 3, 1, 2, 4, 1, 2};

Picture PrintedBarcode() {
    Picture picture(32, 60);
    int x = 5;
    for (std::size_t i = 0; i < kBars.size(); ++i) {
        if (i % 2 == 0) {
            picture.Fill(x, 4, x + int(kBars[i]) - 1, 43);
        }
        x += int(kBars[i]);
    }
    for (int digit = 6; digit <= 18; digit += 6) {
        picture.Fill(digit, 50, digit + 2, 54);
    }
    return picture;
}

// The printed barcode turned so that reading in `orientation` crosses the bars in their printed order,
// with the digits on the side the orientation expects them.
Picture Turned(const Picture& printed, int orientation) {
    const int w = printed.width;
    const int h = printed.height;
    const bool upright = orientation % 2 == 0;
    Picture turned(upright ? w : h, upright ? h : w);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!printed.Get(x, y)) {
                continue;
            }
            switch (orientation) {
                case 0:
                    turned.Set(x, y);
                    break;
                case 1:
                    turned.Set(y, w - 1 - x);
                    break;
                case 2:
                    turned.Set(w - 1 - x, h - 1 - y);
                    break;
                default:
                    turned.Set(h - 1 - y, x);
                    break;
            }
        }
    }
    return turned;
}

struct PrintedCase {
    int orientation;
    std::string barArea;
    Runs runs;
};

// The bar area leaves out a third of the bars' extent where the digits are, and the six lines of a
// recognition lie at trunc(k * 27 / 7) for k = 1..6 across the remaining 27 pixels. Columns read the last
// bar one pixel short.
TEST(CAcfBarcodeImage, ReadsThePrintedBarsInEveryDirection) {
    const Runs vertical = {3, 2, 1, 1, 2, 3, 1, 2, 4, 1, 1};
    const std::vector<PrintedCase> cases = {
        {CAcfBarcodeImage::kLeftToRight, "(5,4,26,31)", kBars},
        {CAcfBarcodeImage::kBottomToTop, "(4,5,31,26)", vertical},
        {CAcfBarcodeImage::kRightToLeft, "(5,28,26,55)", kBars},
        {CAcfBarcodeImage::kTopToBottom, "(28,5,55,26)", vertical},
    };
    const std::vector<LONG> offsets = {3, 7, 11, 15, 19, 23};
    for (const PrintedCase& c : cases) {
        SCOPED_TRACE("orientation " + std::to_string(c.orientation));
        const Picture picture = Turned(PrintedBarcode(), c.orientation);
        CAcfBarcodeImage image(4, picture.bits, picture.width, picture.height, 13, c.orientation);
        EXPECT_EQ(image.GetKind(), 3);
        EXPECT_EQ(image.GetBarcodeType(), 13);
        EXPECT_TRUE(image.GetRuns().empty());
        for (int recognition = 0; recognition < 2; ++recognition) {
            for (const LONG offset : offsets) {
                image.PrepareScan();
                EXPECT_EQ(Text(image.GetBarArea()), c.barArea);
                EXPECT_EQ(image.GetScanOffset(), offset);
                EXPECT_EQ(image.GetRuns(), c.runs);
                EXPECT_EQ(image.GetRuns(), WalkScanLine(picture, image));
            }
            image.SetValue("");
        }
    }
}

// The paper before and after the bars runs on past the bar area to the image's edge, on every line and
// in every direction, the columns' last bar read short included; a field cut across the bars has none
// on that side. The printed bars lie five pixels from either side of the image.
TEST(CAcfBarcodeImage, MeasuresThePaperOnEitherSideOfTheBars) {
    struct Case {
        int cutLeft;  // columns left out of the print
        DWORD before;
        DWORD after;
    };
    const std::vector<Case> cases = {{0, 5, 5}, {3, 2, 5}, {6, 0, 5}};
    for (const Case& c : cases) {
        const Picture printed = PrintedBarcode();
        Picture cut(printed.width - c.cutLeft, printed.height);
        for (int y = 0; y < cut.height; ++y) {
            for (int x = 0; x < cut.width; ++x) {
                if (printed.Get(x + c.cutLeft, y)) {
                    cut.Set(x, y);
                }
            }
        }
        for (int orientation = 0; orientation < 4; ++orientation) {
            const Picture picture = Turned(cut, orientation);
            CAcfBarcodeImage image(4, picture.bits, picture.width, picture.height, 0, orientation);
            for (int pass = 1; pass <= CAcfBarcodeImage::kAllScanLines; ++pass) {
                image.PrepareScan();
                EXPECT_EQ(image.GetPaperBefore(), c.before)
                    << "cut " << c.cutLeft << ", orientation " << orientation << ", line " << pass;
                EXPECT_EQ(image.GetPaperAfter(), c.after)
                    << "cut " << c.cutLeft << ", orientation " << orientation << ", line " << pass;
            }
        }
    }
}

// Recognition stores its text at the end: the next one starts at the first line again, however many lines
// the last one used, and a caller that never stores a value still only ever gets the six lines, the
// seven extra ones, which lie halfway between them, and the six full-length ones at the first six's
// offsets.
TEST(CAcfBarcodeImage, EveryRecognitionStartsAtTheFirstLine) {
    const Picture picture = PrintedBarcode();
    CAcfBarcodeImage image(4, picture.bits, picture.width, picture.height, 0, CAcfBarcodeImage::kLeftToRight);
    image.PrepareScan();
    image.PrepareScan();
    EXPECT_EQ(image.GetScanOffset(), 7);
    image.SetValue("0123");
    image.PrepareScan();
    EXPECT_EQ(image.GetScanOffset(), 3);
    for (int pass = 2; pass <= CAcfBarcodeImage::kScanLines; ++pass) {
        image.PrepareScan();
    }
    EXPECT_EQ(image.GetScanOffset(), 23);
    image.PrepareScan();
    EXPECT_EQ(image.GetScanOffset(), 1);
    for (int pass = 2; pass <= CAcfBarcodeImage::kExtraScanLines; ++pass) {
        image.PrepareScan();
    }
    EXPECT_EQ(image.GetScanOffset(), 25);
    image.PrepareScan();
    EXPECT_EQ(image.GetScanOffset(), 3);
    for (int pass = 2; pass <= CAcfBarcodeImage::kFullLengthScanLines; ++pass) {
        image.PrepareScan();
    }
    EXPECT_EQ(image.GetScanOffset(), 23);
    image.PrepareScan();
    EXPECT_EQ(image.GetScanOffset(), 3);
}

// Every bar row carries a speck of paper in the widest bar and one of ink in the widest space, moving
// by one column from row to row over three columns: each of the six lines is changed by them, and on the
// extra lines, where every pixel takes the vote of the rows on either side, none is left; they read
// columns to the end of the bar area, so the last bar keeps its width as well.
TEST(CAcfBarcodeImage, ExtraLinesOutvoteSpecksOfNoise) {
    const Runs vertical = {3, 2, 1, 1, 2, 3, 1, 2, 4, 1, 1};
    for (int orientation = 0; orientation < 4; ++orientation) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        Picture printed = PrintedBarcode();
        for (int y = 4; y <= 43; ++y) {
            printed.bits[std::size_t(y) * printed.stride + std::size_t(21 + y % 3) / 8] &=
                BYTE(~(0x80u >> ((21 + y % 3) % 8)));
            printed.Set(14 + y % 3, y);
        }
        const Picture picture = Turned(printed, orientation);
        CAcfBarcodeImage image(4, picture.bits, picture.width, picture.height, 0, orientation);
        for (int pass = 1; pass <= CAcfBarcodeImage::kAllScanLines; ++pass) {
            image.PrepareScan();
            if (pass <= CAcfBarcodeImage::kScanLines) {
                EXPECT_NE(image.GetRuns(), orientation % 2 == 0 ? kBars : vertical) << "line " << pass;
            } else {
                EXPECT_EQ(image.GetRuns(), kBars) << "line " << pass;
            }
        }
    }
}

struct EdgeCase {
    std::string name;
    int width;
    int height;
    std::function<void(Picture&)> draw;
    int orientation;
    std::string barArea;
    std::vector<Runs> passes;
};

TEST(CAcfBarcodeImage, EdgeCases) {
    const auto squares = [](Picture& p) {
        p.Fill(0, 0, 3, 3);
        p.Fill(8, 0, 11, 3);
    };
    const auto shortBarLast = [](Picture& p) {
        p.Fill(2, 0, 3, 39);
        p.Fill(6, 0, 6, 19);
    };
    const std::vector<Runs> sixNoInk(6, Runs{0});
    const std::vector<EdgeCase> cases = {
        {"bars too short: the line is the first pixel", 12, 8, squares, 0, "(0,0,0,0)",
         std::vector<Runs>(6, {1})},
        {"bars too short: a column without pixels", 12, 8, squares, 1, "(0,0,0,0)", sixNoInk},
        {"paper after the last bar is dropped",
         10,
         40,
         shortBarLast,
         0,
         "(2,0,6,27)",
         {{2, 2, 1}, {2, 2, 1}, {2, 2, 1}, {2, 2, 1}, {2, 2, 1}, {2}}},
        {"a line that starts in paper starts with the first ink",
         10,
         40,
         shortBarLast,
         2,
         "(2,12,6,39)",
         {{1, 2, 2}, {1, 2, 2}, {2}, {2}, {2}, {2}}},
        {"no ink at all", 20, 10, [](Picture&) {}, 0, "(0,0,0,0)", sixNoInk},
        {"no such direction", 10, 40, shortBarLast, 5, "(2,0,6,39)", sixNoInk},
        {"an image without pixels", 0, 0, [](Picture&) {}, 3, "(0,0,0,0)", sixNoInk},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Picture picture(c.width, c.height);
        c.draw(picture);
        CAcfBarcodeImage image(1, picture.bits, c.width, c.height, 0, c.orientation);
        for (const Runs& expected : c.passes) {
            image.PrepareScan();
            EXPECT_EQ(Text(image.GetBarArea()), c.barArea);
            EXPECT_EQ(image.GetRuns(), expected);
        }
    }
}

// Random strokes and specks: whatever bar area comes out, each line reads exactly its pixels, stays inside
// the image, and a second recognition reads the same lines again.
TEST(CAcfBarcodeImage, RunsMatchAPixelWalkOnRandomImages) {
    std::mt19937 random(2134);
    for (int trial = 0; trial < 150; ++trial) {
        const int width = std::uniform_int_distribution<int>(1, 70)(random);
        const int height = std::uniform_int_distribution<int>(1, 70)(random);
        Picture picture(width, height);
        std::uniform_int_distribution<int> column(0, width - 1);
        std::uniform_int_distribution<int> row(0, height - 1);
        for (int stroke = 0; stroke < 12; ++stroke) {
            const int x = column(random);
            const int y = row(random);
            if (stroke % 2 == 0) {
                picture.Fill(x, y, std::min(width - 1, x + stroke % 3), std::min(height - 1, y + 30));
            } else {
                picture.Fill(x, y, std::min(width - 1, x + 30), std::min(height - 1, y + stroke % 3));
            }
            picture.Set(column(random), row(random));
        }
        for (int orientation = 0; orientation < 4; ++orientation) {
            SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " orientation " +
                         std::to_string(orientation));
            CAcfBarcodeImage image(1, picture.bits, width, height, 0, orientation);
            std::vector<Runs> first;
            for (int recognition = 0; recognition < 2; ++recognition) {
                for (int pass = 0; pass < CAcfBarcodeImage::kScanLines; ++pass) {
                    image.PrepareScan();
                    const CRect area = image.GetBarArea();
                    const LONG line = (orientation % 2 == 0 ? area.top : area.left) + image.GetScanOffset();
                    ASSERT_LT(line, orientation % 2 == 0 ? height : width);
                    ASSERT_EQ(image.GetRuns(), WalkScanLine(picture, image));
                    if (recognition == 0) {
                        first.push_back(image.GetRuns());
                    } else {
                        ASSERT_EQ(image.GetRuns(), first[std::size_t(pass)]);
                    }
                }
                image.SetValue("");
            }
        }
    }
}

}  // namespace
