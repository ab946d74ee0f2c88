// The form bitmap's bridge to the imaging library: the one-bit source over its rows, bitmaps filled from
// library nodes, and the gray copy that printing draws through.
#include "forms/AcffDib.h"

#include <vector>

#include <gtest/gtest.h>

#include "forms/CAcfForm.h"
#include "imaging/CsSystem.h"
#include "imaging/FeColorConversion.h"
#include "imaging/FeStartup.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"

namespace {

using Bytes = std::vector<BYTE>;

// Rows top row first, ceil(width / 8) bytes each, row r's first byte r + 1 and the rest 0.
Bytes NumberedRows(LONG width, LONG height) {
    const LONG length = (width + 7) / 8;
    Bytes rows(static_cast<std::size_t>(length * height), 0);
    for (LONG r = 0; r < height; ++r) {
        rows[static_cast<std::size_t>(r * length)] = static_cast<BYTE>(r + 1);
    }
    return rows;
}

// The screen's colour at (x, y), without alpha.
DWORD ScreenPixel(HDC screen, LONG x, LONG y) {
    ScreenSurface surface{};
    if (!GetScreenSurface(screen, &surface)) {
        return 0xDEADBEEF;
    }
    return surface.pixels[y * surface.strideBytes / 4 + x] & 0xFFFFFF;
}

}  // namespace

TEST(AcffDib, HandsOutExactlyTheBitmapsRowsTopRowFirst) {
    const Bytes rows = NumberedRows(100, 3);
    AcfDib dib;
    ASSERT_TRUE(dib.FromBits(100, 3, rows.data(), 13));
    AcffDib* filter = dib.NewFilter();
    FeReadContext* node = filter->readContext();
    EXPECT_EQ(filter->size(), FePoint(100, 3));
    EXPECT_EQ(filter->pixelType().code(), 1);
    EXPECT_EQ(filter->colorSpace().kind(), CsKind::bitonal);
    EXPECT_EQ(node->rowBytes(), dib.GetStride());
    for (BYTE r = 1; r <= 3; ++r) {
        const BYTE* row = node->nextRowData();
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row[0], r);
        // The row is the bitmap's own memory: the top row is its last memory row.
        EXPECT_EQ(row, dib.GetBits() + static_cast<std::size_t>(3 - r) * dib.GetStride());
    }
    EXPECT_EQ(node->rowsRemaining(), 0);
    EXPECT_EQ(node->nextRowData(), nullptr);
    delete filter;
}

TEST(AcffDib, ABitmapFilledFromTheFilterIsTheSameBitmap) {
    const Bytes rows = NumberedRows(45, 7);
    AcfDib dib;
    ASSERT_TRUE(dib.FromBits(45, 7, rows.data(), 6));
    dib.SetResolution(300);
    AcfDib copy;
    ASSERT_TRUE(copy.FromReader(dib.NewFilter()));
    EXPECT_EQ(copy.GetBitCount(), 1);
    EXPECT_EQ(copy.GetSize(), CSize(45, 7));
    EXPECT_EQ(copy.GetResolution(), 100);
    ASSERT_EQ(copy.GetBlockSize(), dib.GetBlockSize());
    EXPECT_EQ(Bytes(copy.GetBlock(), copy.GetBlock() + copy.GetBlockSize()),
              Bytes(dib.GetBlock(), dib.GetBlock() + dib.GetBlockSize()));
    EXPECT_FALSE(copy.FromReader(nullptr));
    EXPECT_EQ(copy.GetBits(), nullptr);
}

TEST(AcffDib, TheGrayCopyHasInkAsValue255AndATableThatShowsItBlack) {
    const Bytes rows{0x40};  // 4 x 1, ink at x = 1
    AcfDib dib;
    ASSERT_TRUE(dib.FromBits(4, 1, rows.data(), 1));
    AcfDib gray;
    ASSERT_TRUE(gray.FromReader(convertToColorSpace(dib.NewFilter(), csGraySpace(), FePixelType(2))));
    EXPECT_EQ(gray.GetBitCount(), 8);
    EXPECT_EQ(gray.GetStride(), 4);
    EXPECT_EQ(gray.GetBits()[0], 0);
    EXPECT_EQ(gray.GetBits()[1], 255);
    const RGBQUAD* table = gray.GetBitmapInfo()->bmiColors;
    EXPECT_EQ(table[0].rgbRed, 255);
    EXPECT_EQ(table[255].rgbRed, 0);
}

TEST(AcffDib, PrintingAtAnotherSizeDrawsInkBlackThroughTheGrayCopy) {
    // 4 x 2, ink in the left half of the top row.
    const Bytes rows{0xC0, 0x00};
    CAcfForm form;
    ASSERT_TRUE(form.LoadImageBits(4, 2, rows.data(), 1));
    HDC screen = CreateScreenDC(8, 4);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(form.RenderRegion(screen, CSize(8, 4), nullptr));
    EXPECT_EQ(ScreenPixel(screen, 0, 0), 0x000000u) << "ink";
    EXPECT_EQ(ScreenPixel(screen, 3, 1), 0x000000u) << "ink";
    EXPECT_EQ(ScreenPixel(screen, 5, 0), 0xFFFFFFu);
    EXPECT_EQ(ScreenPixel(screen, 1, 3), 0xFFFFFFu);
    DeleteDC(screen);

    // At its own size the bitmap is drawn as it stands, with its own table: ink white.
    HDC same = CreateScreenDC(4, 2);
    ASSERT_TRUE(form.RenderRegion(same, CSize(4, 2), nullptr));
    EXPECT_EQ(ScreenPixel(same, 0, 0), 0xFFFFFFu);
    EXPECT_EQ(ScreenPixel(same, 3, 0), 0x000000u);
    DeleteDC(same);

    const CAcfForm empty;
    HDC other = CreateScreenDC(4, 2);
    EXPECT_FALSE(empty.RenderRegion(other, CSize(4, 2), nullptr));
    DeleteDC(other);
}
