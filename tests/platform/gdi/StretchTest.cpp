/*
 * Checks scaled copies, from bitmaps and from DIBs, in the three stretch modes. Small hand-written
 * cases fix which source pixels a target pixel takes, and a plain per-pixel calculation then
 * judges random pictures of many sizes, with and without clipping. In these pictures '#' is bit 1,
 * so OR keeps a '#' found anywhere in a span and AND needs the span to be full of them. The last
 * test compares GdiStretchDIBitsTwice with the same two steps done separately through an
 * intermediate bitmap.
 */
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gdi/Bitmaps.h"
#include "platform/gdi/Blit.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Drawing.h"
#include "tests/platform/gdi/GdiPicture.h"

namespace {

// Stretches the whole source into a width x height rectangle at (x, y) of a black target of its own
// size, so that a negative origin clips.
Picture Stretch(const Picture& source, int width, int height, int mode, int x = 0, int y = 0) {
    MemoryDc from(source);
    // The target has exactly the stretched size. With an origin other than (0, 0) part of the
    // result falls outside and the uncovered part keeps the bitmap's initial black.
    MemoryDc to(CreateBitmap(width, height, 1, 1, nullptr));
    SetStretchBltMode(to.dc(), mode);
    // The source size is taken from its first row, so the picture needs at least one row and rows
    // of equal length.
    EXPECT_TRUE(StretchBlt(to.dc(), x, y, width, height, from.dc(), 0, 0, static_cast<int>(source[0].size()),
                           static_cast<int>(source.size()), SRCCOPY));
    return ReadPicture(to.dc());
}

// Gives the expected result of a clipped stretch by moving the unclipped one. Pixels moved in from
// outside are '.', like the black target: "##." moved by x = 1 becomes ".##", and by x = -1 "#..".
Picture Shifted(const Picture& picture, int x, int y) {
    const int width = static_cast<int>(picture[0].size());
    const int height = static_cast<int>(picture.size());
    Picture shifted(height, std::string(width, '.'));
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            if (row - y >= 0 && row - y < height && column - x >= 0 && column - x < width) {
                shifted[row][column] = picture[row - y][column - x];
            }
        }
    }
    return shifted;
}

// What a target pixel takes, written the slow way: the span [t*S/T, (t+1)*S/T), at least one pixel,
// ANDed, ORed or its first pixel.
Picture Reference(const Picture& source, int width, int height, int mode) {
    // Finds the source pixels for target pixel t when s pixels are mapped onto n. For 5 onto 3, t
    // = 1 gives 5/3 = 1 and 10/3 = 3, so pixels 1 and 2. The product is formed in 64 bits so that
    // it cannot overflow.
    const auto span = [mode](int t, int s, int n) {
        int first = static_cast<int>(static_cast<std::int64_t>(t) * s / n);
        int end = static_cast<int>(static_cast<std::int64_t>(t + 1) * s / n);
        // When growing, both ends can round to the same pixel: for 3 onto 7, t = 0 gives 0 and 3/7
        // = 0. Taking one pixel anyway makes the source repeat.
        if (mode == STRETCH_DELETESCANS || end <= first) {
            end = first + 1;
        }
        return std::pair{first, end};
    };
    const int sourceWidth = static_cast<int>(source[0].size());
    const int sourceHeight = static_cast<int>(source.size());
    Picture target(height, std::string(width, '.'));
    for (int ty = 0; ty < height; ++ty) {
        // Rows and columns get their spans independently; the target pixel depends on the block
        // where the two cross.
        const auto [y0, y1] = span(ty, sourceHeight, height);
        for (int tx = 0; tx < width; ++tx) {
            const auto [x0, x1] = span(tx, sourceWidth, width);
            bool any = false;
            // Starting from true is sound because a span holds at least one pixel, so the block is
            // never empty.
            bool all = true;
            for (int y = y0; y < y1; ++y) {
                for (int x = x0; x < x1; ++x) {
                    any = any || source[y][x] == '#';
                    all = all && source[y][x] == '#';
                }
            }
            // STRETCH_DELETESCANS can share the OR branch: its block is a single pixel, for which
            // any and all agree.
            target[ty][tx] = (mode == STRETCH_ANDSCANS ? all : any) ? '#' : '.';
        }
    }
    return target;
}

}  // namespace

TEST(GdiStretch, ModesDecideWhatAShrinkKeeps) {
    const Picture lone = {
        "........",
        "........",
        "......#.",
        "........",
    };
    const Picture block = {
        "####....",
        "####....",
        "####.#..",
        "####....",
    };
    struct Case {
        const char* name;
        const Picture* source;
        int mode;
        Picture expected;
    };
    // Shrinking 8 x 4 to 2 x 1 gives each target pixel a 4 x 4 block. The lone pixel at (6, 2)
    // lies in the right block, where OR finds it and AND does not. DELETE looks at (0, 0) and (4,
    // 0) alone, so it misses the lone pixel and sees the left block as ink.
    const Case cases[] = {
        {"OR keeps a lone ink pixel", &lone, STRETCH_ORSCANS, {".#"}},
        {"AND drops a lone ink pixel", &lone, STRETCH_ANDSCANS, {".."}},
        {"DELETE takes the first pixel of a span", &lone, STRETCH_DELETESCANS, {".."}},
        {"AND keeps a full block", &block, STRETCH_ANDSCANS, {"#."}},
        {"OR keeps block and pixel", &block, STRETCH_ORSCANS, {"##"}},
        {"DELETE keeps the block", &block, STRETCH_DELETESCANS, {"#."}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Stretch(*c.source, 2, 1, c.mode), c.expected) << c.name;
    }
}

TEST(GdiStretch, SpansFollowFloorOfTheRatio) {
    // 5 -> 3 pixels: spans [0,1), [1,3), [3,5).
    const Picture row = {".#..#"};
    // The three spans hold ".", "#." and ".#". OR gives ".##", AND "...", and the first pixels
    // give ".#.".
    EXPECT_EQ(Stretch(row, 3, 1, STRETCH_ORSCANS), Picture{".##"});
    EXPECT_EQ(Stretch(row, 3, 1, STRETCH_ANDSCANS), Picture{"..."});
    EXPECT_EQ(Stretch(row, 3, 1, STRETCH_DELETESCANS), Picture{".#."});
    // Growth repeats: 3 -> 7 takes source pixels 0,0,0,1,1,2,2.
    EXPECT_EQ(Stretch({"#.#"}, 7, 1, STRETCH_ANDSCANS), Picture{"###..##"});
    // 3 -> 5 rows: source rows 0, 0, 1, 1, 2.
    EXPECT_EQ(Stretch({"#", ".", "#"}, 1, 5, STRETCH_ORSCANS), (Picture{"#", "#", ".", ".", "#"}));
}

TEST(GdiStretch, AgreesWithTheSlowReferenceOnRandomPictures) {
    // A fixed seed makes a failure repeatable with the same standard library.
    std::mt19937 random(20261219);
    // Widths up to a few hundred pixels and densities from none to full, so that rows hold whole
    // words of paper and of ink as well as mixed ones.
    std::uniform_int_distribution<int> width(1, 300);
    std::uniform_int_distribution<int> height(1, 12);
    const double densities[] = {0.0, 0.003, 0.05, 0.5, 0.997, 1.0};
    for (int round = 0; round < 150; ++round) {
        const int sourceWidth = width(random);
        const int sourceHeight = height(random);
        // The six densities take turns, so 150 rounds give 25 pictures to each.
        std::bernoulli_distribution ink(densities[round % 6]);
        Picture source(sourceHeight, std::string(sourceWidth, '.'));
        for (auto& row : source) {
            for (char& pixel : row) {
                pixel = ink(random) ? '#' : '.';
            }
        }
        const int targetWidth = width(random);
        const int targetHeight = height(random);
        std::uniform_int_distribution<int> offset(-9, 9);
        // Offsets from -9 to 9 reach beyond one byte of pixels in both directions and include
        // shifts that are not whole bytes.
        const int x = offset(random);
        // Targets have at most 12 rows, so the vertical offset is cut to -3 to 3 and more of the
        // picture stays in view.
        const int y = offset(random) / 3;
        for (int mode : {STRETCH_ANDSCANS, STRETCH_ORSCANS, STRETCH_DELETESCANS}) {
            const Picture expected = Reference(source, targetWidth, targetHeight, mode);
            ASSERT_EQ(Stretch(source, targetWidth, targetHeight, mode), expected)
                << sourceWidth << "x" << sourceHeight << " -> " << targetWidth << "x" << targetHeight
                << " mode " << mode;
            // Clipping must not change the mapping: a visible pixel takes the same source span as
            // in the unclipped stretch, so the result has to equal that picture moved by (x, y).
            ASSERT_EQ(Stretch(source, targetWidth, targetHeight, mode, x, y), Shifted(expected, x, y))
                << sourceWidth << "x" << sourceHeight << " -> " << targetWidth << "x" << targetHeight
                << " mode " << mode << " at " << x << "," << y;
        }
    }
}

TEST(GdiStretch, ClipsToTargetAndSource) {
    const Picture source = {
        "#.#.",
        ".#.#",
    };
    MemoryDc from(source);
    MemoryDc to(CreateBitmap(4, 3, 1, 1, nullptr));
    // Two pixels off the left of the target and one past the source's bottom: only the overlap is drawn.
    EXPECT_TRUE(StretchBlt(to.dc(), -2, 1, 8, 4, from.dc(), 0, 0, 4, 4, SRCCOPY));
    EXPECT_EQ(ReadPicture(to.dc()), (Picture{
                                        "....",
                                        "..##",
                                        "##..",
                                    }));
    // A rectangle wholly outside the target, or a source wholly outside its bitmap, is a success
    // that draws nothing. An empty or negative size and a null source are failures.
    EXPECT_TRUE(StretchBlt(to.dc(), 100, 100, 4, 4, from.dc(), 0, 0, 4, 2, SRCCOPY)) << "nothing to draw";
    EXPECT_TRUE(StretchBlt(to.dc(), 0, 0, 4, 4, from.dc(), 50, 50, 4, 2, SRCCOPY));
    EXPECT_FALSE(StretchBlt(to.dc(), 0, 0, 0, 4, from.dc(), 0, 0, 4, 2, SRCCOPY));
    EXPECT_FALSE(StretchBlt(to.dc(), 0, 0, 4, 4, from.dc(), 0, 0, -4, 2, SRCCOPY));
    EXPECT_FALSE(StretchBlt(to.dc(), 0, 0, 4, 4, nullptr, 0, 0, 4, 2, SRCCOPY));
    // The right edge, INT32_MAX - 2 + INT32_MAX, does not fit in 32 bits; clipping has to cope
    // with that and still report success.
    EXPECT_TRUE(
        StretchBlt(to.dc(), INT32_MAX - 2, 0, INT32_MAX, 4, from.dc(), INT32_MIN, 0, INT32_MAX, 2, SRCCOPY));
}

TEST(GdiStretch, OneBitDibShrinksIntoAMonochromeBitmapWithItsBitsKept) {
    // A bottom-up 8 x 4 DIB whose only ink is at (6, 1) from the top: in storage, row 2.
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[2];
    } info{{sizeof(BITMAPINFOHEADER), 8, 4, 1, 1, BI_RGB, 0, 0, 0, 0, 0}, {{0, 0, 0, 0}, {255, 255, 255, 0}}};
    // Rows take four bytes, so byte 8 opens stored row 2, and 0x02 sets the seventh pixel from the
    // left, x = 6. With four rows stored from the bottom, that is row 4 - 1 - 2 = 1 from the top.
    const BYTE rows[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0x02, 0, 0, 0, 0, 0, 0, 0};
    MemoryDc to(CreateBitmap(2, 2, 1, 1, nullptr));
    SetStretchBltMode(to.dc(), STRETCH_ORSCANS);
    // Each target pixel covers 4 x 2 source pixels, so the ink at (6, 1) belongs to the upper
    // right one. The answer counts the four source rows.
    EXPECT_EQ(StretchDIBits(to.dc(), 0, 0, 2, 2, 0, 0, 8, 4, rows, reinterpret_cast<const BITMAPINFO*>(&info),
                            DIB_RGB_COLORS, SRCCOPY),
              4);
    EXPECT_EQ(ReadPicture(to.dc()), (Picture{".#", ".."}));
    // The source rectangle of a bottom-up DIB is measured from its bottom: rows 0..1 from the bottom
    // are the two lower rows, which hold no ink.
    MemoryDc lower(CreateBitmap(8, 2, 1, 1, nullptr));
    EXPECT_EQ(StretchDIBits(lower.dc(), 0, 0, 8, 2, 0, 0, 8, 2, rows,
                            reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY),
              2);
    EXPECT_EQ(ReadPicture(lower.dc()), (Picture{"........", "........"}));
    // Starting at 2 from the bottom selects stored rows 2 and 3. Row 3 is the upper of the two, so
    // the ink of row 2 appears in the second row of the target.
    EXPECT_EQ(StretchDIBits(lower.dc(), 0, 0, 8, 2, 0, 2, 8, 2, rows,
                            reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY),
              2);
    EXPECT_EQ(ReadPicture(lower.dc()), (Picture{"........", "......#."}));
    EXPECT_EQ(StretchDIBits(lower.dc(), 0, 0, 8, 2, 0, 0, 8, 2, nullptr,
                            reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY),
              0);
}

TEST(GdiStretch, ColourSurfacesCombineTheirValues) {
    ScreenDc from(4, 1);
    SetPixel(from.dc(), 0, 0, RGB(255, 0, 0));
    SetPixel(from.dc(), 1, 0, RGB(0, 0, 255));
    SetPixel(from.dc(), 2, 0, RGB(0, 255, 0));
    SetPixel(from.dc(), 3, 0, RGB(0, 255, 0));
    struct Case {
        int mode;
        COLORREF first;
        COLORREF second;
    };
    // Colour values are combined bit by bit over each pair of source pixels. Red OR blue is
    // magenta, red AND blue is black, and DELETE keeps the first, red. The second pair is green
    // twice and gives green in each mode, which shows that the pairs do not mix.
    for (const Case& c : {Case{STRETCH_ORSCANS, RGB(255, 0, 255), RGB(0, 255, 0)},
                          Case{STRETCH_ANDSCANS, RGB(0, 0, 0), RGB(0, 255, 0)},
                          Case{STRETCH_DELETESCANS, RGB(255, 0, 0), RGB(0, 255, 0)}}) {
        ScreenDc to(2, 1);
        SetStretchBltMode(to.dc(), c.mode);
        ASSERT_TRUE(StretchBlt(to.dc(), 0, 0, 2, 1, from.dc(), 0, 0, 4, 1, SRCCOPY));
        EXPECT_EQ(GetPixel(to.dc(), 0, 0), c.first) << "mode " << c.mode;
        EXPECT_EQ(GetPixel(to.dc(), 1, 0), c.second) << "mode " << c.mode;
    }
}

namespace {

// A bottom-up one-bit DIB of random bits, its row padding included.
struct MonoDib {
    // Rows are padded to 32 bits: a width of 77 needs (77 + 31) / 32 * 4 = 12 bytes, so 45 rows
    // take 540. The same seed gives the same bits.
    MonoDib(int width, int height, RGBQUAD entry0, RGBQUAD entry1, unsigned seed)
        : info{{sizeof(BITMAPINFOHEADER), width, height, 1, 1, BI_RGB, 0, 0, 0, 0, 0}, {entry0, entry1}},
          rows(static_cast<std::size_t>((width + 31) / 32 * 4 * height)) {
        std::mt19937 random(seed);
        for (BYTE& byte : rows) {
            // About one byte in five is random and the others are 0, which leaves long runs of one
            // colour between the mixed bytes. The padding is filled too, so reading beyond the
            // width can change the result.
            byte = static_cast<BYTE>(random() % 5 == 0 ? random() : 0);
        }
    }
    // The pointer looks into this object and is valid as long as the object lives.
    const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(&info); }

    // The table must follow the header directly, because Info() hands both out as one BITMAPINFO.
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[2];
    } info;
    std::vector<BYTE> rows;
};

}  // namespace

TEST(GdiStretch, StretchingADibTwiceInOneCallDrawsWhatTwoStretchesInARowDraw) {
    constexpr RGBQUAD kBlack{0, 0, 0, 0};
    constexpr RGBQUAD kWhite{255, 255, 255, 0};
    // RGBQUAD starts with blue, so this is a dark blue, and the next one is full red and green
    // with less blue. On the way through a monochrome bitmap they turn into pure black and white.
    constexpr RGBQUAD kNavy{128, 0, 0, 0};
    constexpr RGBQUAD kPaleYellow{160, 255, 255, 0};
    // Both orders of the table and entries that look alike, in black and white and in colours that land as
    // black and white; shrinks and a growth; a target that clips the second stretch; monochrome and colour
    // targets, whose own stretch mode does not matter.
    struct Case {
        int width;
        int height;
        RGBQUAD entry0;
        RGBQUAD entry1;
        int middleWidth;
        int middleHeight;
        int finalWidth;
        int finalHeight;
        int targetWidth;
        int targetHeight;
        bool colour;
    } const cases[] = {
        {77, 45, kBlack, kWhite, 38, 23, 19, 12, 19, 12, false},
        {77, 45, kWhite, kBlack, 38, 23, 19, 12, 19, 12, false},
        {77, 45, kWhite, kPaleYellow, 38, 23, 19, 12, 19, 12, true},
        {261, 131, kBlack, kWhite, 131, 70, 66, 35, 40, 20, false},
        {33, 17, kWhite, kBlack, 50, 20, 61, 29, 61, 29, false},
        {261, 131, kNavy, kPaleYellow, 150, 60, 70, 31, 70, 31, true},
        {261, 131, kPaleYellow, kNavy, 150, 60, 70, 31, 70, 31, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.width << "x" << c.height << " table " << int{c.entry0.rgbRed} << ","
                     << int{c.entry1.rgbRed} << " -> " << c.middleWidth << "x" << c.middleHeight << " -> "
                     << c.finalWidth << "x" << c.finalHeight << (c.colour ? " colour" : ""));
        const MonoDib dib(c.width, c.height, c.entry0, c.entry1,
                          static_cast<unsigned>(c.width + c.middleWidth));
        // A screen comes with its own surface; a memory context still needs a bitmap of the target
        // size, selected further down.
        const auto target = [&c]() {
            return c.colour ? CreateScreenDC(c.targetWidth, c.targetHeight) : CreateCompatibleDC(nullptr);
        };

        // First of the two separate steps: the DIB is stretched with OR into a monochrome bitmap
        // of the intermediate size.
        MemoryDc middle(CreateBitmap(c.middleWidth, c.middleHeight, 1, 1, nullptr));
        SetStretchBltMode(middle.dc(), STRETCH_ORSCANS);
        ASSERT_EQ(StretchDIBits(middle.dc(), 0, 0, c.middleWidth, c.middleHeight, 0, 0, c.width, c.height,
                                dib.rows.data(), dib.Info(), DIB_RGB_COLORS, SRCCOPY),
                  c.height);
        // Only the size matters here. GetDIBits overwrites the bits and also fills in the colour
        // table, which the second stretch needs: with both entries left black it would draw
        // nothing but black.
        MonoDib readBack(c.middleWidth, c.middleHeight, kBlack, kBlack, 0);
        ASSERT_EQ(
            GetDIBits(middle.dc(), middle.bitmap(), 0, static_cast<UINT>(c.middleHeight),
                      readBack.rows.data(), reinterpret_cast<BITMAPINFO*>(&readBack.info), DIB_RGB_COLORS),
            c.middleHeight);
        HDC twice = target();
        HDC once = target();
        HBITMAP twiceBitmap = nullptr;
        HBITMAP onceBitmap = nullptr;
        if (!c.colour) {
            twiceBitmap = CreateBitmap(c.targetWidth, c.targetHeight, 1, 1, nullptr);
            onceBitmap = CreateBitmap(c.targetWidth, c.targetHeight, 1, 1, nullptr);
            // From here on the variable holds the bitmap the context had before, and the new
            // bitmap is reachable through the context alone. The cleanup relies on this swap.
            twiceBitmap = static_cast<HBITMAP>(SelectObject(twice, twiceBitmap));
            onceBitmap = static_cast<HBITMAP>(SelectObject(once, onceBitmap));
        }
        SetStretchBltMode(twice, STRETCH_ORSCANS);
        ASSERT_EQ(StretchDIBits(twice, 0, 0, c.finalWidth, c.finalHeight, 0, 0, c.middleWidth, c.middleHeight,
                                readBack.rows.data(), readBack.Info(), DIB_RGB_COLORS, SRCCOPY),
                  c.middleHeight);
        // The mode differs from the OR used for the separate steps on purpose: the combined call
        // has to combine with OR in both stretches whatever the target's mode says.
        SetStretchBltMode(once, STRETCH_DELETESCANS);
        // The answer is the height of the original DIB, not that of the intermediate picture.
        ASSERT_EQ(GdiStretchDIBitsTwice(once, c.middleWidth, c.middleHeight, c.finalWidth, c.finalHeight,
                                        dib.rows.data(), dib.Info()),
                  c.height);
        // On a colour target ReadPicture writes '?' for anything but pure black and white, so a
        // table colour such as the pale yellow reaching the screen directly would show up here.
        EXPECT_EQ(ReadPicture(once), ReadPicture(twice));
        // Selecting the original bitmap back answers the test's own bitmap, now free to be
        // deleted. For colour targets the handle stayed null and there is just the context to end.
        for (const auto& [dc, original] : {std::pair{twice, twiceBitmap}, std::pair{once, onceBitmap}}) {
            if (original != nullptr) {
                DeleteObject(SelectObject(dc, original));
            }
            DeleteDC(dc);
        }
    }
    // Only one-bit DIBs are taken.
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[256];
    } gray{{sizeof(BITMAPINFOHEADER), 4, 4, 1, 8, BI_RGB, 0, 0, 0, 0, 0}, {}};
    const BYTE pixels[16] = {};
    MemoryDc to(CreateBitmap(2, 2, 1, 1, nullptr));
    // The DIB is well formed, 4 x 4 pixels of one byte each in 16 bytes, so its depth is the
    // reason for the answer 0.
    EXPECT_EQ(GdiStretchDIBitsTwice(to.dc(), 2, 2, 2, 2, pixels, reinterpret_cast<const BITMAPINFO*>(&gray)),
              0);
}
