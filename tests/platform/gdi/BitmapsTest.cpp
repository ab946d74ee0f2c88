/*
 * Pins down how the GDI bitmap calls store, convert and report pixels, and how they answer bad
 * input. Device bitmaps keep their top row first and pad rows to 16 bits; DIBs pad to 32 bits and
 * put the bottom row first unless the height is negative, and several tests exist to keep the two
 * apart. MonoInfo and AsInfo describe one-bit DIBs for the calls, and ReadPicture turns the pixels
 * of a context into text in which '#' is a set bit.
 */
#include "platform/gdi/Bitmaps.h"

#include <climits>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gdi/Blit.h"
#include "platform/gdi/DeviceContext.h"
#include "tests/platform/gdi/GdiPicture.h"

namespace {

// A one-bit DIB header followed by its two-entry table.
struct MonoDibInfo {
    BITMAPINFOHEADER header;
    // BITMAPINFO declares room for one table entry, but a one-bit DIB has two. The second must
    // follow directly, because GDI reads and writes it through the pointer that AsInfo makes.
    RGBQUAD colours[2];
};

// The sign of height picks the row order: positive for bottom row first, negative for top row
// first. By default bit 0 is black and bit 1 white. The fields not set here stay zero, and a zero
// biClrUsed means a full table, two entries at one bit.
MonoDibInfo MonoInfo(LONG width, LONG height, RGBQUAD zero = {0, 0, 0, 0}, RGBQUAD one = {255, 255, 255, 0}) {
    MonoDibInfo info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = width;
    info.header.biHeight = height;
    info.header.biPlanes = 1;
    info.header.biBitCount = 1;
    info.header.biCompression = BI_RGB;
    info.colours[0] = zero;
    info.colours[1] = one;
    return info;
}

// The result points into info, which must outlive it; GetDIBits writes the header and the table
// back through it.
BITMAPINFO* AsInfo(MonoDibInfo& info) {
    return reinterpret_cast<BITMAPINFO*>(&info);
}

// A 3 x 10 picture that tells its rows and columns apart, and its DIB rows stored bottom row first:
// stride 4 bytes, so rows of 4 bytes with only the first two used.
const Picture kAsymmetric = {
    "#.........",
    "##......#.",
    "..#......#",
};
// The leftmost pixel is the highest bit of the first byte: "##......#." is 11000000 and then 10,
// which gives 0xC0 and 0x80. No two rows are alike and none reads the same backwards, so a flip or
// a mirror image changes the bytes.
const std::vector<BYTE> kAsymmetricBottomUp = {
    0x20, 0x40, 0, 0,  // "..#......#"
    0xC0, 0x80, 0, 0,  // "##......#."
    0x80, 0x00, 0, 0,  // "#........."
};

}  // namespace

TEST(GdiBitmaps, GetObjectDescribesDeviceBitmaps) {
    struct Case {
        int width;
        int height;
        UINT bitsPixel;
        // 17 pixels of one bit need 3 bytes, rounded up to 4; 3 pixels of 24 bits need 9, rounded
        // up to 10.
        LONG widthBytes;
    };
    // Device bitmap rows are padded to 16 bits.
    const Case cases[] = {{1, 1, 1, 2},  {16, 3, 1, 2},  {17, 3, 1, 4},
                          {40, 2, 1, 6}, {3, 2, 24, 10}, {3, 2, 32, 12}};
    for (const Case& c : cases) {
        const HBITMAP bitmap = CreateBitmap(c.width, c.height, 1, c.bitsPixel, nullptr);
        ASSERT_NE(bitmap, nullptr);
        BITMAP record{};
        EXPECT_EQ(GetObject(bitmap, sizeof record, &record), static_cast<int>(sizeof record));
        EXPECT_EQ(record.bmWidth, c.width);
        EXPECT_EQ(record.bmHeight, c.height);
        EXPECT_EQ(record.bmWidthBytes, c.widthBytes) << c.width << " x " << c.bitsPixel;
        EXPECT_EQ(record.bmPlanes, 1);
        EXPECT_EQ(record.bmBitsPixel, c.bitsPixel);
        // Without a buffer GetObject answers the size that one would need.
        EXPECT_EQ(GetObject(bitmap, 0, nullptr), static_cast<int>(sizeof record));
        EXPECT_TRUE(DeleteObject(bitmap));
    }
}

TEST(GdiBitmaps, CreateBitmapTakesRowsPaddedTo16BitsTopRowFirst) {
    // 40 pixels wide: 5 bytes of pixels and one of padding a row.
    const std::vector<BYTE> rows = {0x80, 0, 0, 0, 0x81, 0xFF, 0, 0, 0, 0, 0x01, 0xFF};
    MemoryDc wide(CreateBitmap(40, 2, 1, 1, rows.data()));
    const Picture picture = ReadPicture(wide.dc());
    // The first row has 0x80 in its first byte and 0x81 in its fifth, which sets pixels 0, 32 and
    // 39. The 0xFF in the sixth byte is padding and must not show.
    EXPECT_EQ(picture[0],
              "#..............................."
              "#......#");
    EXPECT_EQ(picture[1],
              "................................"
              ".......#");
}

TEST(GdiBitmaps, CompatibleBitmapFollowsTheSelectedBitmap) {
    ScreenDc screen(4, 4);
    const HDC memory = CreateCompatibleDC(screen.dc());
    // Has to come before the 24-bit bitmap is selected below: the depth is taken from whatever the
    // context holds at the time of the call.
    const HBITMAP fromFresh = CreateCompatibleBitmap(memory, 8, 8);
    const HBITMAP fromScreen = CreateCompatibleBitmap(screen.dc(), 8, 8);
    const HBITMAP colour = CreateBitmap(2, 2, 1, 24, nullptr);
    const HGDIOBJ previous = SelectObject(memory, colour);
    const HBITMAP fromColour = CreateCompatibleBitmap(memory, 8, 8);
    BITMAP record{};
    GetObject(fromFresh, sizeof record, &record);
    EXPECT_EQ(record.bmBitsPixel, 1) << "a fresh memory context holds a monochrome bitmap";
    GetObject(fromScreen, sizeof record, &record);
    EXPECT_EQ(record.bmBitsPixel, 32);
    GetObject(fromColour, sizeof record, &record);
    EXPECT_EQ(record.bmBitsPixel, 24);
    // The colour bitmap leaves the context before it is deleted, as GDI requires of selected
    // objects.
    SelectObject(memory, previous);
    for (HBITMAP bitmap : {fromFresh, fromScreen, colour, fromColour}) {
        EXPECT_TRUE(DeleteObject(bitmap));
    }
    EXPECT_TRUE(DeleteDC(memory));
}

TEST(GdiBitmaps, DibToDeviceBitmapAndBackFlipsRowsExactlyOnce) {
    const HDC dc = CreateCompatibleDC(nullptr);
    // Bottom-up rows become top-down device rows; a negative height means the DIB is top-down already.
    std::vector<BYTE> topDown;
    // Copies the three stored rows last to first, so that both buffers hold the same picture.
    for (int row = 2; row >= 0; --row) {
        topDown.insert(topDown.end(), kAsymmetricBottomUp.begin() + row * 4,
                       kAsymmetricBottomUp.begin() + row * 4 + 4);
    }
    struct Case {
        LONG height;
        const std::vector<BYTE>* rows;
    };
    // Either row order must give the same device bitmap, and reading back with the same height
    // must restore the bytes that went in. A flip left out or done twice would show in one of the
    // comparisons.
    for (const Case& c : {Case{3, &kAsymmetricBottomUp}, Case{-3, &topDown}}) {
        MonoDibInfo info = MonoInfo(10, c.height);
        const HBITMAP bitmap =
            CreateDIBitmap(dc, &info.header, CBM_INIT, c.rows->data(), AsInfo(info), DIB_RGB_COLORS);
        ASSERT_NE(bitmap, nullptr);
        BITMAP record{};
        GetObject(bitmap, sizeof record, &record);
        // The fresh memory context is monochrome, and CreateDIBitmap makes a bitmap compatible
        // with it.
        EXPECT_EQ(record.bmBitsPixel, 1);
        {
            const HDC reader = CreateCompatibleDC(nullptr);
            const HGDIOBJ previous = SelectObject(reader, bitmap);
            EXPECT_EQ(ReadPicture(reader), kAsymmetric) << "height " << c.height;
            SelectObject(reader, previous);
            DeleteDC(reader);
        }
        // The table starts out with 9s and the rows with 0xEE, values the result does not contain.
        // What is found afterwards was therefore written by GetDIBits, including the zeros in the
        // padding.
        MonoDibInfo back = MonoInfo(10, c.height, {9, 9, 9, 0}, {9, 9, 9, 0});
        std::vector<BYTE> rows(12, 0xEE);
        EXPECT_EQ(GetDIBits(dc, bitmap, 0, 3, rows.data(), AsInfo(back), DIB_RGB_COLORS), 3);
        EXPECT_EQ(rows, *c.rows) << "height " << c.height;
        EXPECT_EQ(back.colours[0].rgbRed, 0);
        EXPECT_EQ(back.colours[1].rgbRed, 255);
        EXPECT_TRUE(DeleteObject(bitmap));
    }
    DeleteDC(dc);
}

TEST(GdiBitmaps, GetDIBitsWithoutRowsFillsTheHeader) {
    const HDC dc = CreateCompatibleDC(nullptr);
    const HBITMAP bitmap = CreateBitmap(1001, 7, 1, 1, nullptr);
    MonoDibInfo info = MonoInfo(0, 0);
    // A bit count of zero together with a null row buffer asks GetDIBits to describe the bitmap
    // itself and convert nothing.
    info.header.biBitCount = 0;
    EXPECT_NE(GetDIBits(dc, bitmap, 0, 7, nullptr, AsInfo(info), DIB_RGB_COLORS), 0);
    EXPECT_EQ(info.header.biWidth, 1001);
    EXPECT_EQ(info.header.biHeight, 7);
    EXPECT_EQ(info.header.biBitCount, 1);
    // 1001 one-bit pixels need 126 bytes, rounded up to 128; seven such rows make 896.
    EXPECT_EQ(info.header.biSizeImage, 128u * 7) << "DIB rows are padded to 32 bits";

    // Here the format is already filled in, so the null buffer asks only for the image size in
    // that format.
    MonoDibInfo asked = MonoInfo(1001, 7);
    EXPECT_NE(GetDIBits(dc, bitmap, 0, 7, nullptr, AsInfo(asked), DIB_RGB_COLORS), 0);
    EXPECT_EQ(asked.header.biSizeImage, 128u * 7);

    asked.header.biCompression = BI_RLE8;
    asked.header.biBitCount = 8;
    // Cleared first, or the 896 from the call before would still stand there and the last check
    // would prove nothing.
    asked.header.biSizeImage = 0;
    EXPECT_EQ(GetDIBits(dc, bitmap, 0, 7, nullptr, AsInfo(asked), DIB_RGB_COLORS), 0);
    EXPECT_EQ(asked.header.biSizeImage, 0u) << "an unsupported request reports no size";
    DeleteObject(bitmap);
    DeleteDC(dc);
}

TEST(GdiBitmaps, GetDIBitsReadsAPartialBandAndConvertsFormats) {
    const HDC dc = CreateCompatibleDC(nullptr);
    const HBITMAP bitmap = MakeMonoBitmap(kAsymmetric);
    MonoDibInfo info = MonoInfo(10, 3);
    // Room for exactly two rows of 4 bytes. Five scans are asked for from scan 1 on, but only two
    // are left, and the return value is the number copied.
    std::vector<BYTE> band(8, 0xEE);
    // Scans 1 and 2 of a bottom-up DIB are the middle and top rows.
    EXPECT_EQ(GetDIBits(dc, bitmap, 1, 5, band.data(), AsInfo(info), DIB_RGB_COLORS), 2);
    EXPECT_EQ(band, std::vector<BYTE>(kAsymmetricBottomUp.begin() + 4, kAsymmetricBottomUp.end()));
    // Scans are numbered 0 to 2, so starting at 3 leaves nothing to copy.
    EXPECT_EQ(GetDIBits(dc, bitmap, 3, 1, band.data(), AsInfo(info), DIB_RGB_COLORS), 0);

    BITMAPINFO colour{};
    // A 24-bit DIB has no colour table, so a plain BITMAPINFO is enough. The negative height puts
    // the top row first in the buffer.
    colour.bmiHeader = MonoInfo(10, -3).header;
    colour.bmiHeader.biBitCount = 24;
    // Ten pixels of 3 bytes take 30, padded to 32 a row. Row 1, column 8 therefore starts at byte
    // 32 + 24, which is 56.
    std::vector<BYTE> pixels(32 * 3, 0xEE);
    EXPECT_EQ(GetDIBits(dc, bitmap, 0, 3, pixels.data(), &colour, DIB_RGB_COLORS), 3);
    EXPECT_EQ(pixels[0], 255) << "bit 1 reads as white";
    EXPECT_EQ(pixels[3], 0) << "bit 0 reads as black";
    EXPECT_EQ(pixels[32 + 8 * 3], 255) << "row 1, column 8";
    DeleteObject(bitmap);
    DeleteDC(dc);
}

TEST(GdiBitmaps, BadSizesAndHandlesAnswerFailure) {
    const HDC dc = CreateCompatibleDC(nullptr);
    // Each of these answers null: zero or negative sizes, a second plane, a depth of 7 bits and
    // sizes too large to hold. INT_MAX squared at 32 bits is about 2^67 bits, beyond 64-bit
    // arithmetic, while 2^20 squared at one bit fits the arithmetic but would take 128 GiB.
    EXPECT_EQ(CreateBitmap(0, 5, 1, 1, nullptr), nullptr);
    EXPECT_EQ(CreateBitmap(5, 0, 1, 1, nullptr), nullptr);
    EXPECT_EQ(CreateBitmap(-5, 5, 1, 1, nullptr), nullptr);
    EXPECT_EQ(CreateBitmap(INT_MAX, INT_MAX, 1, 32, nullptr), nullptr);
    EXPECT_EQ(CreateBitmap(1 << 20, 1 << 20, 1, 1, nullptr), nullptr);
    EXPECT_EQ(CreateBitmap(5, 5, 2, 1, nullptr), nullptr);
    EXPECT_EQ(CreateBitmap(5, 5, 1, 7, nullptr), nullptr);
    EXPECT_EQ(CreateCompatibleBitmap(dc, 0, 0), nullptr);
    EXPECT_EQ(CreateCompatibleBitmap(dc, INT_MAX, 16), nullptr);
    EXPECT_EQ(CreateCompatibleBitmap(nullptr, 8, 8), nullptr);

    MonoDibInfo info = MonoInfo(10, 3);
    // CBM_INIT says that pixels are supplied, so a null pointer for them is a failure.
    EXPECT_EQ(CreateDIBitmap(dc, &info.header, CBM_INIT, nullptr, AsInfo(info), DIB_RGB_COLORS), nullptr);
    EXPECT_EQ(CreateDIBitmap(dc, nullptr, 0, nullptr, nullptr, DIB_RGB_COLORS), nullptr);
    // INT_MIN has no positive counterpart in 32 bits, so this height cannot be negated to get a
    // row count.
    MonoDibInfo bad = MonoInfo(10, INT_MIN);
    EXPECT_EQ(
        CreateDIBitmap(dc, &bad.header, CBM_INIT, kAsymmetricBottomUp.data(), AsInfo(bad), DIB_RGB_COLORS),
        nullptr);
    bad = MonoInfo(10, 3);
    bad.header.biClrUsed = 3;
    EXPECT_EQ(
        CreateDIBitmap(dc, &bad.header, CBM_INIT, kAsymmetricBottomUp.data(), AsInfo(bad), DIB_RGB_COLORS),
        nullptr)
        << "a table larger than the bit count allows";
    bad = MonoInfo(INT_MAX, INT_MAX);
    EXPECT_EQ(
        CreateDIBitmap(dc, &bad.header, CBM_INIT, kAsymmetricBottomUp.data(), AsInfo(bad), DIB_RGB_COLORS),
        nullptr);

    // Each call below must recognise the stale handle: the queries answer 0, a second DeleteObject
    // false and SelectObject null.
    const HBITMAP deleted = CreateBitmap(4, 4, 1, 1, nullptr);
    ASSERT_TRUE(DeleteObject(deleted));
    BITMAP record{};
    EXPECT_EQ(GetObject(deleted, sizeof record, &record), 0);
    EXPECT_EQ(GetObject(nullptr, sizeof record, &record), 0);
    EXPECT_EQ(GetDIBits(dc, deleted, 0, 3, nullptr, AsInfo(info), DIB_RGB_COLORS), 0);
    EXPECT_FALSE(DeleteObject(deleted));
    EXPECT_EQ(SelectObject(dc, deleted), nullptr);
    // A value that came from no create call is turned down in the same way.
    EXPECT_EQ(SelectObject(dc, reinterpret_cast<HGDIOBJ>(0x1234567)), nullptr);
    DeleteDC(dc);
}

TEST(GdiBitmaps, ColourBitmapsTakeAndGiveBlueGreenRedRows) {
    // 24-bit device rows, padded to 16 bits: a dark red pixel and a light gray one.
    const std::vector<BYTE> rows = {0, 0, 100, 200, 200, 200};
    const HBITMAP bitmap = CreateBitmap(2, 1, 1, 24, rows.data());
    MemoryDc memory(bitmap);
    // Bytes are stored blue, green, red, so 0, 0, 100 reads as a red of 100. Two pixels fill six
    // bytes, already a multiple of 16 bits, so this row needs no padding.
    EXPECT_EQ(GetPixel(memory.dc(), 0, 0), RGB(100, 0, 0));
    EXPECT_EQ(GetPixel(memory.dc(), 1, 0), RGB(200, 200, 200));

    const HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader = MonoInfo(2, 1).header;
    info.bmiHeader.biBitCount = 32;
    std::vector<BYTE> pixels(8, 0xEE);
    EXPECT_EQ(GetDIBits(dc, bitmap, 0, 1, pixels.data(), &info, DIB_RGB_COLORS), 1);
    // At 32 bits each pixel gains a fourth byte, written as 0 over the 0xEE that was there.
    EXPECT_EQ(pixels, (std::vector<BYTE>{0, 0, 100, 0, 200, 200, 200, 0}));
    MonoDibInfo mono = MonoInfo(2, 1);
    std::vector<BYTE> bits(4, 0xEE);
    EXPECT_EQ(GetDIBits(dc, bitmap, 0, 1, bits.data(), AsInfo(mono), DIB_RGB_COLORS), 1);
    // Pixel 0 is the highest bit. Dark red goes to black and the gray of 200 to white, which gives
    // 01 followed by zeros, or 0x40.
    EXPECT_EQ(bits[0], 0x40) << "only the light pixel reads as white";
    DeleteDC(dc);
}
