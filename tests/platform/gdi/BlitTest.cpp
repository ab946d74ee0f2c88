/*
 * Checks block transfers by drawing tiny pictures and comparing the pixels that come back. Most
 * tests build a source and a target with MemoryDc or ScreenDc, set colours or a brush on one of
 * them, run one call and read the result through ReadPicture or GetPixel. Covered are raster
 * operations, conversion between monochrome and colour, overlapping copies and DIBs sent straight
 * to a context. Refused calls are checked too, by their FALSE or 0 result.
 */
#include "platform/gdi/Blit.h"

#include <vector>

#include <gtest/gtest.h>

#include "platform/gdi/Bitmaps.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Drawing.h"
#include "tests/platform/gdi/GdiPicture.h"

namespace {

// Header and two-entry colour table lie back to back, so a pointer to this can be passed as a
// BITMAPINFO, which itself declares a single table entry.
struct MonoDibInfo {
    BITMAPINFOHEADER header;
    RGBQUAD colours[2];
};

}  // namespace

TEST(GdiBlit, RasterOperationsOnMonochrome) {
    // Source ..## over destination .#.# covers every source and destination pair once.
    struct Case {
        const char* name;
        DWORD rop;
        int brush;
        const char* expected;
    };
    // Read a column at a time: the pairs of source and destination are 0/0, 0/1, 1/0, 1/1.
    // SRCERASE is source AND NOT destination, so just the third pair gives 1, "..#.". PATPAINT
    // adds the brush to NOT source OR destination: black leaves "##.#", white fills the lot.
    const Case cases[] = {
        {"SRCCOPY", SRCCOPY, WHITE_BRUSH, "..##"},
        {"SRCAND", SRCAND, WHITE_BRUSH, "...#"},
        {"SRCPAINT", SRCPAINT, WHITE_BRUSH, ".###"},
        {"SRCINVERT", SRCINVERT, WHITE_BRUSH, ".##."},
        {"SRCERASE", SRCERASE, WHITE_BRUSH, "..#."},
        {"NOTSRCCOPY", NOTSRCCOPY, WHITE_BRUSH, "##.."},
        {"NOTSRCERASE", NOTSRCERASE, WHITE_BRUSH, "#..."},
        {"MERGEPAINT", MERGEPAINT, WHITE_BRUSH, "##.#"},
        {"DSTINVERT", DSTINVERT, WHITE_BRUSH, "#.#."},
        {"BLACKNESS", BLACKNESS, WHITE_BRUSH, "...."},
        {"WHITENESS", WHITENESS, BLACK_BRUSH, "####"},
        {"PATCOPY white", PATCOPY, WHITE_BRUSH, "####"},
        {"PATCOPY black", PATCOPY, BLACK_BRUSH, "...."},
        {"MERGECOPY white", MERGECOPY, WHITE_BRUSH, "..##"},
        {"MERGECOPY black", MERGECOPY, BLACK_BRUSH, "...."},
        {"PATINVERT white", PATINVERT, WHITE_BRUSH, "#.#."},
        {"PATINVERT black", PATINVERT, BLACK_BRUSH, ".#.#"},
        {"PATPAINT black", PATPAINT, BLACK_BRUSH, "##.#"},
        {"PATPAINT white", PATPAINT, WHITE_BRUSH, "####"},
    };
    MemoryDc source(Picture{"..##"});
    for (const Case& c : cases) {
        // Offset by three pixels so that the operation straddles a byte of the destination.
        MemoryDc target(Picture{"###.#.####"});
        // The brush matters to the PAT and MERGECOPY rows. The others carry one that must not
        // influence them; WHITENESS, for instance, runs with a black brush.
        SelectObject(target.dc(), GetStockObject(c.brush));
        ASSERT_TRUE(BitBlt(target.dc(), 3, 0, 4, 1, source.dc(), 0, 0, c.rop)) << c.name;
        // The three white pixels on either side must survive, which catches an operation that
        // writes past its four pixels.
        EXPECT_EQ(ReadPicture(target.dc())[0], std::string("###") + c.expected + "###") << c.name;
        SelectObject(target.dc(), GetStockObject(WHITE_BRUSH));
    }
}

TEST(GdiBlit, MonochromeToColourUsesTheTargetsTextAndBackground) {
    MemoryDc source(Picture{"#."});
    ScreenDc screen(2, 1);
    // As a view shows a form: ink (bit 1) black on white paper.
    SetBkColor(screen.dc(), RGB(0, 0, 0));
    SetTextColor(screen.dc(), RGB(255, 255, 255));
    ASSERT_TRUE(BitBlt(screen.dc(), 0, 0, 2, 1, source.dc(), 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(screen.dc(), 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(screen.dc(), 1, 0), RGB(255, 255, 255));
    // The second pair of colours is neither black nor white, so a conversion that ignored the
    // context's colours and wrote fixed ones would fail here.
    SetBkColor(screen.dc(), RGB(10, 20, 30));
    SetTextColor(screen.dc(), RGB(40, 50, 60));
    ASSERT_TRUE(BitBlt(screen.dc(), 0, 0, 2, 1, source.dc(), 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(screen.dc(), 0, 0), RGB(10, 20, 30)) << "bit 1 takes the background colour";
    EXPECT_EQ(GetPixel(screen.dc(), 1, 0), RGB(40, 50, 60)) << "bit 0 takes the text colour";
}

TEST(GdiBlit, ColourToMonochromeMarksTheSourcesBackgroundColourWhite) {
    ScreenDc screen(3, 1);
    SetPixel(screen.dc(), 0, 0, RGB(200, 0, 0));
    SetPixel(screen.dc(), 1, 0, RGB(255, 255, 255));
    SetPixel(screen.dc(), 2, 0, RGB(0, 0, 0));
    // The background colour is set on the source context, because that is the one compared when
    // colour becomes monochrome. The white pixel matches nothing and therefore turns black.
    SetBkColor(screen.dc(), RGB(200, 0, 0));
    MemoryDc target(Picture{"..."});
    ASSERT_TRUE(BitBlt(target.dc(), 0, 0, 3, 1, screen.dc(), 0, 0, SRCCOPY));
    EXPECT_EQ(ReadPicture(target.dc())[0], "#..") << "only the background colour becomes white";
}

TEST(GdiBlit, YellowMaskKeepsInkBlack) {
    // The highlight of a field: yellow ANDed onto black ink and white paper.
    ScreenDc screen(2, 1);
    // Pixel 1 is left alone and relies on a new screen being white: white AND yellow is yellow,
    // while black AND yellow stays black.
    SetPixel(screen.dc(), 0, 0, RGB(0, 0, 0));
    const HBRUSH yellow = CreateSolidBrush(RGB(255, 255, 0));
    const HGDIOBJ previous = SelectObject(screen.dc(), yellow);
    ASSERT_TRUE(PatBlt(screen.dc(), 0, 0, 2, 1, 0x00A000C9));  // destination AND pattern
    EXPECT_EQ(GetPixel(screen.dc(), 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(screen.dc(), 1, 0), RGB(255, 255, 0));
    EXPECT_FALSE(PatBlt(screen.dc(), 0, 0, 2, 1, SRCCOPY)) << "PatBlt has no source";
    // This also takes the yellow brush out of the context, which has to happen before it can be
    // deleted below.
    SelectObject(screen.dc(), GetStockObject(NULL_BRUSH));
    EXPECT_TRUE(PatBlt(screen.dc(), 0, 0, 2, 1, PATCOPY)) << "a hollow brush paints nothing";
    EXPECT_EQ(GetPixel(screen.dc(), 1, 0), RGB(255, 255, 0));
    SelectObject(screen.dc(), previous);
    DeleteObject(yellow);
}

TEST(GdiBlit, OverlappingCopyWithinOneBitmapReadsTheOriginal) {
    MemoryDc bitmap(Picture{
        "#.##....",
        "........",
    });
    // Source columns 0 to 5 land on 2 to 7. Copying in place from left to right would read column
    // 3 after it had been overwritten with '.', and column 5 would come out '.' instead of '#'.
    ASSERT_TRUE(BitBlt(bitmap.dc(), 2, 0, 6, 2, bitmap.dc(), 0, 0, SRCCOPY));
    EXPECT_EQ(ReadPicture(bitmap.dc()), (Picture{"#.#.##..", "........"}));
    // A handle that belongs to no context, a null target and a negative width are each refused.
    EXPECT_FALSE(BitBlt(bitmap.dc(), 0, 0, 2, 2, reinterpret_cast<HDC>(0x7777), 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(nullptr, 0, 0, 2, 2, bitmap.dc(), 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(bitmap.dc(), 0, 0, -2, 2, bitmap.dc(), 0, 0, SRCCOPY));
    EXPECT_TRUE(BitBlt(bitmap.dc(), 0, 0, 2, 2, nullptr, 0, 0, WHITENESS)) << "no source needed";
    // The second row began black, so its two white pixels come from WHITENESS alone.
    EXPECT_EQ(ReadPicture(bitmap.dc())[1], "##......");
}

TEST(GdiBlit, SetDIBitsToDeviceDrawsATableDibAsItStands) {
    // 3 rows, bottom-up, 4 pixels: rows from the top "#...", ".#..", "..#.".
    MonoDibInfo info{{sizeof(BITMAPINFOHEADER), 4, 3, 1, 1, BI_RGB, 0, 0, 0, 0, 0},
                     {{0, 0, 0, 0}, {255, 255, 255, 0}}};
    // Each row is padded to four bytes and the bottom one is stored first: 0x20 is "..#.", 0x40 is
    // ".#..", 0x80 is "#...".
    const std::vector<BYTE> rows = {0x20, 0, 0, 0, 0x40, 0, 0, 0, 0x80, 0, 0, 0};
    const auto* header = reinterpret_cast<const BITMAPINFO*>(&info);
    {
        ScreenDc screen(4, 3);
        EXPECT_EQ(SetDIBitsToDevice(screen.dc(), 0, 0, 4, 3, 0, 0, 0, 3, rows.data(), header, DIB_RGB_COLORS),
                  3);
        EXPECT_EQ(ReadPicture(screen.dc()), (Picture{"#...", ".#..", "..#."})) << "ink white on black";
    }
    {
        // Scans 1 and 2 only (the two upper rows), handed over from scan 1 on.
        ScreenDc screen(4, 3);
        // The pointer must address the first scan handed over, hence the four bytes skipped for
        // scan 0. That scan is the bottom row, which keeps the white of the new screen.
        EXPECT_EQ(
            SetDIBitsToDevice(screen.dc(), 0, 0, 4, 3, 0, 0, 1, 2, rows.data() + 4, header, DIB_RGB_COLORS),
            2);
        EXPECT_EQ(ReadPicture(screen.dc()), (Picture{"#...", ".#..", "####"}));
    }
    {
        // A red and green table lands on colour as it is.
        MonoDibInfo coloured = info;
        // RGBQUAD lists blue, green, red, so entry 0 is red and entry 1 green. Pixel (0, 0) is bit
        // 1 and must come out green.
        coloured.colours[0] = RGBQUAD{0, 0, 255, 0};
        coloured.colours[1] = RGBQUAD{0, 255, 0, 0};
        ScreenDc screen(4, 3);
        EXPECT_EQ(SetDIBitsToDevice(screen.dc(), 0, 0, 4, 3, 0, 0, 0, 3, rows.data(),
                                    reinterpret_cast<const BITMAPINFO*>(&coloured), DIB_RGB_COLORS),
                  3);
        EXPECT_EQ(GetPixel(screen.dc(), 0, 0), RGB(0, 255, 0));
        EXPECT_EQ(GetPixel(screen.dc(), 1, 0), RGB(255, 0, 0));
    }
    ScreenDc screen(4, 3);
    // Refusals answer 0 scans: a start scan of 3 when the scans are 0 to 2, a zero width, palette
    // indices in place of RGB colours, and no header.
    EXPECT_EQ(SetDIBitsToDevice(screen.dc(), 0, 0, 4, 3, 0, 0, 3, 1, rows.data(), header, DIB_RGB_COLORS), 0);
    EXPECT_EQ(SetDIBitsToDevice(screen.dc(), 0, 0, 0, 3, 0, 0, 0, 3, rows.data(), header, DIB_RGB_COLORS), 0);
    EXPECT_EQ(SetDIBitsToDevice(screen.dc(), 0, 0, 4, 3, 0, 0, 0, 3, rows.data(), header, DIB_PAL_COLORS), 0);
    EXPECT_EQ(SetDIBitsToDevice(screen.dc(), 0, 0, 4, 3, 0, 0, 0, 3, rows.data(), nullptr, DIB_RGB_COLORS),
              0);
}

TEST(GdiBlit, EightBitDibStretchesIntoColourThroughItsTable) {
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[256];
    } info{};
    // The negative height makes this a top-down DIB of one row.
    info.header = {sizeof(BITMAPINFOHEADER), 2, -1, 1, 8, BI_RGB, 0, 0, 0, 0, 0};
    for (int i = 0; i < 256; ++i) {
        // The table runs backwards, index 0 being white and 255 black, so using the index itself
        // as a gray level would give the inverse picture.
        const BYTE gray = static_cast<BYTE>(255 - i);
        info.colours[i] = RGBQUAD{gray, gray, gray, 0};
    }
    const BYTE row[4] = {0, 255, 0, 0};
    ScreenDc screen(4, 2);
    // The answer counts source rows, 1, and not the two rows drawn. Each source pixel covers a 2 x
    // 2 block of the target.
    EXPECT_EQ(StretchDIBits(screen.dc(), 0, 0, 4, 2, 0, 0, 2, 1, row,
                            reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY),
              1);
    EXPECT_EQ(ReadPicture(screen.dc()), (Picture{"##..", "##.."}));
}
