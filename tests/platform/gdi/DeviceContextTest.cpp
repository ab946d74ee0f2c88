/*
 * Checks the state a device context keeps: selected objects, colours, modes, palette and, for a
 * screen, its pixel memory. The tests create contexts and objects, select them in and out and
 * compare the handles or values answered. Order matters throughout: an object has to leave its
 * context, or the context has to end, before the object can be deleted. Some handles are used
 * again after DeleteDC on purpose, to see that the calls then fail with their own error values.
 */
#include "platform/gdi/DeviceContext.h"

#include <gtest/gtest.h>

#include "platform/gdi/Bitmaps.h"
#include "platform/gdi/Drawing.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/Palettes.h"
#include "tests/platform/gdi/GdiPicture.h"

TEST(GdiDeviceContext, SelectObjectAnswersWhatItReplaces) {
    const HDC dc = CreateCompatibleDC(nullptr);
    const HBITMAP first = CreateBitmap(8, 8, 1, 1, nullptr);
    const HBITMAP second = CreateBitmap(8, 8, 1, 1, nullptr);
    // The initial bitmap is kept so that it can be put back later, which is what releases the last
    // test bitmap for deletion.
    const HGDIOBJ initial = SelectObject(dc, first);
    EXPECT_NE(initial, nullptr) << "a fresh memory context holds a bitmap of its own";
    EXPECT_EQ(SelectObject(dc, second), first);
    EXPECT_EQ(SelectObject(dc, initial), second);

    const HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    // A new context starts with the black pen and the white brush, so these stock handles are what
    // the first selections answer.
    EXPECT_EQ(SelectObject(dc, pen), GetStockObject(BLACK_PEN));
    EXPECT_EQ(SelectObject(dc, GetStockObject(NULL_PEN)), pen);
    const HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
    EXPECT_EQ(SelectObject(dc, brush), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(SelectObject(dc, GetStockObject(BLACK_BRUSH)), brush);
    // By now each of the four has been replaced in the context, so deleting them must succeed. The
    // casts give the list a single element type.
    for (HGDIOBJ object : {static_cast<HGDIOBJ>(first), static_cast<HGDIOBJ>(second),
                           static_cast<HGDIOBJ>(pen), static_cast<HGDIOBJ>(brush)}) {
        EXPECT_TRUE(DeleteObject(object));
    }
    EXPECT_TRUE(DeleteDC(dc));
}

TEST(GdiDeviceContext, ABitmapBelongsToOneContextAndIsDeletedOnlyWhenFree) {
    // The count is compared again at the end, so an object left behind by DeleteDC or DeleteObject
    // would show.
    const std::size_t before = GdiObjects::Instance().Count();
    const HDC one = CreateCompatibleDC(nullptr);
    const HDC two = CreateCompatibleDC(nullptr);
    const HBITMAP bitmap = CreateBitmap(8, 8, 1, 1, nullptr);
    const HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    ASSERT_NE(SelectObject(one, bitmap), nullptr);
    SelectObject(one, pen);
    EXPECT_EQ(SelectObject(two, bitmap), nullptr);
    EXPECT_FALSE(DeleteObject(bitmap)) << "still selected";
    EXPECT_FALSE(DeleteObject(pen)) << "still selected";
    EXPECT_FALSE(DeleteObject(one)) << "a context is ended by DeleteDC";
    // Ending the context releases the bitmap and the pen still selected in it; it does not delete
    // them, as the later calls on both show.
    EXPECT_TRUE(DeleteDC(one));
    EXPECT_FALSE(DeleteDC(one));
    EXPECT_NE(SelectObject(two, bitmap), nullptr) << "free again once its context is gone";
    EXPECT_TRUE(DeleteDC(two));
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH))) << "stock objects ignore deletion";
    EXPECT_NE(GetStockObject(BLACK_BRUSH), nullptr);
    EXPECT_EQ(GdiObjects::Instance().Count(), before);
}

TEST(GdiDeviceContext, DeviceCapsAndObjectTypes) {
    ScreenDc screen(320, 200);
    const HDC memory = CreateCompatibleDC(screen.dc());
    EXPECT_EQ(GetDeviceCaps(memory, PLANES), 1);
    EXPECT_EQ(GetDeviceCaps(memory, BITSPIXEL), 32) << "the device's depth, not the selected bitmap's";
    EXPECT_EQ(GetDeviceCaps(screen.dc(), HORZRES), 320);
    EXPECT_EQ(GetDeviceCaps(screen.dc(), VERTRES), 200);
    // Unlike the depth, the size does come from the selected bitmap, and a new memory context
    // holds one a single pixel wide. ReadPicture depends on this to find the bounds of a picture.
    EXPECT_EQ(GetDeviceCaps(memory, HORZRES), 1);
    EXPECT_EQ(GetDeviceCaps(memory, 12345), 0);
    EXPECT_EQ(GetObjectType(memory), OBJ_MEMDC);
    EXPECT_EQ(GetObjectType(screen.dc()), OBJ_DC);
    EXPECT_EQ(GetObjectType(GetStockObject(NULL_PEN)), OBJ_PEN);
    EXPECT_EQ(SelectObject(screen.dc(), GetStockObject(BLACK_BRUSH)), GetStockObject(WHITE_BRUSH));
    const HBITMAP bitmap = CreateBitmap(2, 2, 1, 1, nullptr);
    EXPECT_EQ(SelectObject(screen.dc(), bitmap), nullptr) << "a screen has no bitmap to replace";
    DeleteObject(bitmap);
    DeleteDC(memory);
    EXPECT_EQ(GetDeviceCaps(memory, PLANES), 0);
    // A deleted context is no valid model, whereas nullptr is accepted and gives a default memory
    // context.
    EXPECT_EQ(CreateCompatibleDC(memory), nullptr);
}

TEST(GdiDeviceContext, SettersAnswerThePreviousValueAndRejectBadOnes) {
    const HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(SetTextColor(dc, RGB(1, 2, 3)), RGB(0, 0, 0));
    EXPECT_EQ(GetTextColor(dc), RGB(1, 2, 3));
    EXPECT_EQ(SetBkColor(dc, RGB(4, 5, 6)), RGB(255, 255, 255));
    EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
    // A rejected value answers 0 and must leave the earlier mode in place, which the getter then
    // confirms.
    EXPECT_EQ(SetBkMode(dc, 7), 0);
    EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
    EXPECT_EQ(SetROP2(dc, R2_MASKPEN), R2_COPYPEN);
    EXPECT_EQ(SetROP2(dc, 0), 0);
    EXPECT_EQ(SetStretchBltMode(dc, STRETCH_ORSCANS), STRETCH_ANDSCANS);
    EXPECT_EQ(SetStretchBltMode(dc, 9), 0);
    EXPECT_EQ(GetStretchBltMode(dc), STRETCH_ORSCANS);
    DeleteDC(dc);
    // On a deleted context the colour setter fails with CLR_INVALID, because 0 would be a valid
    // colour (black); the mode setters fail with 0.
    EXPECT_EQ(SetTextColor(dc, 0), CLR_INVALID);
    EXPECT_EQ(SetStretchBltMode(dc, STRETCH_ORSCANS), 0);
    EXPECT_EQ(SetBkMode(nullptr, OPAQUE), 0);
}

TEST(GdiDeviceContext, ScreenSurfaceIsWhite32BitRowsTopFirst) {
    ScreenDc screen(3, 2);
    ASSERT_NE(screen.dc(), nullptr);
    SetPixel(screen.dc(), 2, 1, RGB(0x12, 0x34, 0x56));
    ScreenSurface surface{};
    ASSERT_TRUE(GetScreenSurface(screen.dc(), &surface));
    EXPECT_EQ(surface.width, 3);
    EXPECT_EQ(surface.height, 2);
    EXPECT_EQ(surface.pixels[0], 0x00FFFFFFu);
    // The stride is in bytes and the pixels are 32 bits wide, so dividing by 4 steps down one row
    // and adding 2 reaches (2, 1). COLORREF keeps red in its lowest byte, so the surface holds red
    // and blue the other way round.
    EXPECT_EQ(surface.pixels[surface.strideBytes / 4 + 2], 0x00123456u) << "0x00RRGGBB";
    EXPECT_EQ(CreateScreenDC(0, 10), nullptr);
    EXPECT_EQ(CreateScreenDC(-1, 10), nullptr);
    // 65536 x 65536 is 2^32 pixels, a product that does not fit in 32 bits; the size must be
    // refused and not wrap to a small one.
    EXPECT_EQ(CreateScreenDC(1 << 16, 1 << 16), nullptr);
    const HDC memory = CreateCompatibleDC(nullptr);
    EXPECT_FALSE(GetScreenSurface(memory, &surface));
    DeleteDC(memory);
}

// LOGPALETTE declares one entry, and the extra member directly after it supplies the second.
TEST(GdiPalettes, PalettesAreMadeSelectedAndRead) {
    struct {
        LOGPALETTE header;
        PALETTEENTRY more[1];
    } record{{0x300, 2, {{0, 0, 0, 0}}}, {{255, 255, 255, 0}}};
    const HPALETTE palette = CreatePalette(&record.header);
    ASSERT_NE(palette, nullptr);
    PALETTEENTRY entries[2]{};
    // Without a buffer the call answers the number of entries. With one, the count is cut to what
    // remains: five from index 1 of two gives 1, the white entry.
    EXPECT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), 2u);
    EXPECT_EQ(GetPaletteEntries(palette, 1, 5, entries), 1u);
    EXPECT_EQ(entries[0].peRed, 255);
    WORD count = 0;
    // For a palette, GetObject delivers the number of entries as a WORD.
    EXPECT_EQ(GetObject(palette, sizeof count, &count), static_cast<int>(sizeof count));
    EXPECT_EQ(count, 2);

    const HDC dc = CreateCompatibleDC(nullptr);
    const HPALETTE initial = SelectPalette(dc, palette, TRUE);
    EXPECT_EQ(initial, GetStockObject(DEFAULT_PALETTE));
    EXPECT_EQ(RealizePalette(dc), 0u);
    EXPECT_EQ(SelectObject(dc, palette), nullptr) << "palettes are selected with SelectPalette";
    EXPECT_FALSE(DeleteObject(palette)) << "still selected";
    EXPECT_EQ(SelectPalette(dc, initial, TRUE), palette);
    EXPECT_TRUE(DeleteObject(palette));
    DeleteDC(dc);

    // The record is reused with one field spoilt at a time; the version is put back first so that
    // the zero count alone causes the second refusal.
    record.header.palVersion = 0x200;
    EXPECT_EQ(CreatePalette(&record.header), nullptr);
    record.header.palVersion = 0x300;
    record.header.palNumEntries = 0;
    EXPECT_EQ(CreatePalette(&record.header), nullptr);
    EXPECT_EQ(CreatePalette(nullptr), nullptr);
    // The context was deleted above, so this must fail with GDI_ERROR, which differs from the 0 of
    // a successful call that mapped nothing.
    EXPECT_EQ(RealizePalette(dc), GDI_ERROR);
    EXPECT_EQ(SelectPalette(nullptr, initial, FALSE), nullptr);
}
