/*
 * Exercises a one-bit bitmap class through its public calls: building it from raw rows, rotating
 * it, passing it through Group 3 coding, a device context, the screen and an archive. Pictures
 * come from a formula or a seeded generator as rows stored top first, while the class keeps them
 * bottom first, so checks go through one pixel reader that flips the row number. Each test builds
 * its own bitmaps and shares no state with the others. Tests that use GDI put the earlier bitmap
 * back before deleting the one they selected.
 */
#include "forms/AcfDib.h"

#include <unistd.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "forms/Group3Encoder.h"
#include "platform/afx/CArchive.h"
#include "platform/afx/Exceptions.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/Palettes.h"

namespace {

using Bytes = std::vector<BYTE>;

// Pixel (x, y) counted from the top-left corner; rows are stored bottom row first.
bool Ink(const AcfDib& dib, LONG x, LONG y) {
    const LONG height = dib.GetSize().cy;
    // Flips the row number: in a bitmap 3 rows high, y = 0 reads stored row 2, the last in memory.
    const BYTE* row = dib.GetBits() + static_cast<std::size_t>(height - 1 - y) * dib.GetStride();
    // The leftmost pixel is the top bit of its byte, so x = 9 reads bit 6 of byte 1.
    return (row[x / 8] >> (7 - x % 8)) & 1;
}

// Rows top row first, each `rowLength` bytes, with ink where `ink(x, y)` says.
template <class Ink>
Bytes Rows(LONG width, LONG height, LONG rowLength, Ink ink) {
    Bytes rows(static_cast<std::size_t>(rowLength * height), 0);
    for (LONG y = 0; y < height; ++y) {
        // The second condition lets a caller ask for rows shorter than the width needs; pixels
        // past the last byte are dropped instead of running into the next row.
        for (LONG x = 0; x < width && x / 8 < rowLength; ++x) {
            if (ink(x, y)) {
                rows[static_cast<std::size_t>(y * rowLength + x / 8)] |= static_cast<BYTE>(0x80u >> (x % 8));
            }
        }
    }
    return rows;
}

Bytes RandomRows(LONG width, LONG height, unsigned seed) {
    std::mt19937 random(seed);
    std::bernoulli_distribution ink(0.3);
    // Rows asks for pixels left to right and top to bottom, so a seed gives the same picture on
    // each run and a failure can be repeated.
    return Rows(width, height, (width + 7) / 8, [&](LONG, LONG) { return ink(random); });
}

class TempFile {
  public:
    TempFile() {
        std::string pattern = ::testing::TempDir() + "dib-XXXXXX";
        // mkstemp overwrites the X characters in place, hence the writable string, and creates the
        // file. Only the name is needed afterwards, so the descriptor is closed at once and CFile
        // opens the path itself.
        const int fd = mkstemp(pattern.data());
        EXPECT_GE(fd, 0);
        close(fd);
        path = pattern;
    }
    ~TempFile() { unlink(path.c_str()); }
    std::string path;
};

}  // namespace

TEST(AcfDib, StrideRoundsRowsUpToFourBytes) {
    EXPECT_EQ(AcfDib::StrideOf(1000, 1), 128);
    EXPECT_EQ(AcfDib::StrideOf(1001, 1), 128);
    // 1025 bits need 129 bytes, which round up to 132, whereas 1000 and 1001 bits need 125 and 126
    // and share 128.
    EXPECT_EQ(AcfDib::StrideOf(1025, 1), 132);
    EXPECT_EQ(AcfDib::StrideOf(1, 24), 4);
    EXPECT_EQ(AcfDib::StrideOf(-1, 1), -1);
    // The bit count of such a row does not fit in 32 bits; the answer is -1, as for a negative
    // width, and not a wrapped value.
    EXPECT_EQ(AcfDib::StrideOf(0x7FFFFFFF, 24), -1);
}

TEST(AcfDib, FromBitsLaysOutABitmapFile) {
    const Bytes rows = Rows(10, 3, 2, [](LONG x, LONG y) { return x == y || x == 9; });
    AcfDib dib;
    ASSERT_TRUE(dib.FromBits(10, 3, rows.data(), 2));
    // Ten pixels take a 4-byte stride. The 62 bytes ahead of the rows are a 14-byte file header, a
    // 40-byte info header and two 4-byte colours. The total of 74 fits in one byte, so checking
    // the low byte of each little-endian field is enough.
    EXPECT_EQ(dib.GetBlockSize(), 4 * 3 + 62);
    EXPECT_EQ(dib.GetBitCount(), 1);
    EXPECT_EQ(dib.GetSize(), CSize(10, 3));
    EXPECT_EQ(dib.GetResolution(), 100);
    const BYTE* block = dib.GetBlock();
    EXPECT_EQ(block[0], 'B');
    EXPECT_EQ(block[1], 'M');
    EXPECT_EQ(block[2], 4 * 3 + 62);
    EXPECT_EQ(block[10], 62);
    EXPECT_EQ(block[14], 40);
    EXPECT_EQ(block[26], 1) << "planes";
    EXPECT_EQ(block[28], 1) << "bit count";
    EXPECT_EQ(dib.GetBits(), block + 62);
    RGBQUAD black{};
    RGBQUAD white{};
    ASSERT_TRUE(dib.GetMonoPalette(black, white));
    // OR gives 0 only if all three channels are 0, and AND gives 0xFF only if all three are 0xFF.
    EXPECT_EQ(black.rgbRed | black.rgbGreen | black.rgbBlue, 0);
    EXPECT_EQ(white.rgbRed & white.rgbGreen & white.rgbBlue, 0xFF);
    for (LONG y = 0; y < 3; ++y) {
        for (LONG x = 0; x < 10; ++x) {
            EXPECT_EQ(Ink(dib, x, y), x == y || x == 9) << x << "," << y;
        }
    }
}

TEST(AcfDib, FromBitsTakesRowLengthsFromAByteShortToTheStride) {
    struct Case {
        LONG rowLength;
        bool accepted;
    };
    // Ten pixels need 2 bytes and the stride is 4, so 1 is a byte short and still accepted, while
    // 0 and 5 fall just outside the range.
    for (const Case c : {Case{0, false}, Case{1, true}, Case{2, true}, Case{4, true}, Case{5, false}}) {
        // At least one byte per row is allocated, so the zero case has real data behind its
        // pointer and tests the length alone.
        const Bytes rows(static_cast<std::size_t>(std::max<LONG>(c.rowLength, 1) * 2), 0xFF);
        AcfDib dib;
        EXPECT_EQ(dib.FromBits(10, 2, rows.data(), c.rowLength), c.accepted ? TRUE : FALSE) << c.rowLength;
        // One byte supplies columns 0 to 7; columns 8 and 9 have no source and must come out as
        // paper although the source is all ink.
        if (c.rowLength == 1) {
            EXPECT_TRUE(Ink(dib, 7, 0));
            EXPECT_FALSE(Ink(dib, 8, 0)) << "the two rightmost pixels are paper";
            EXPECT_FALSE(Ink(dib, 9, 1));
        }
    }
}

TEST(AcfDib, ImpossibleSizesAreRefused) {
    const Bytes rows(64, 0);
    struct Case {
        const char* what;
        LONG width;
        LONG height;
        const BYTE* bits;
    };
    const Case cases[] = {
        {"no rows", 8, 8, nullptr},
        {"zero width", 0, 8, rows.data()},
        {"negative width", -8, 8, rows.data()},
        {"zero height", 8, 0, rows.data()},
        {"negative height", 8, -1, rows.data()},
    };
    for (const Case& c : cases) {
        AcfDib dib;
        EXPECT_FALSE(dib.FromBits(c.width, c.height, c.bits, 1)) << c.what;
        EXPECT_EQ(dib.GetBlockSize(), 0) << c.what;
    }
    AcfDib huge;
    std::istringstream nothing;
    // The stride would be 12500 bytes and the rows 1.25 billion, which still fits in a signed
    // 32-bit number, so the refusal has to come from a size limit and not from overflow.
    EXPECT_FALSE(huge.ReadG3(nothing, 100000, 100000)) << "over the block limit";
    EXPECT_FALSE(huge.ReadG3(nothing, 0x7FFFFFFF, 2));
    EXPECT_EQ(huge.GetBlockSize(), 0);
}

TEST(AcfDib, RotatingTurnsEveryPixelAndTwiceRestores) {
    {
        // A single corner pixel shows both flips: (0, 0) must land on (2, 1), so mirroring only
        // rows or only columns fails.
        const Bytes rows = Rows(3, 2, 1, [](LONG x, LONG y) { return x == 0 && y == 0; });
        AcfDib dib;
        ASSERT_TRUE(dib.FromBits(3, 2, rows.data(), 1));
        dib.Rotate180();
        for (LONG y = 0; y < 2; ++y) {
            for (LONG x = 0; x < 3; ++x) {
                EXPECT_EQ(Ink(dib, x, y), x == 2 && y == 1) << x << "," << y;
            }
        }
    }
    // Widths sit on and around byte and 4-byte boundaries, because the unused bits at a row's end
    // must not turn into leading pixels. At 625 the last byte holds one pixel, at 72 it is full.
    for (LONG width : {1, 3, 8, 9, 31, 33, 64, 65, 71, 72, 127, 625}) {
        for (LONG height : {1, 2, 5}) {
            const Bytes rows = RandomRows(width, height, static_cast<unsigned>(width * 10 + height));
            AcfDib original;
            AcfDib dib;
            ASSERT_TRUE(original.FromBits(width, height, rows.data(), (width + 7) / 8));
            // Rotate180 changes the bitmap in place, so a second one built from the same rows
            // stays as the reference.
            ASSERT_TRUE(dib.FromBits(width, height, rows.data(), (width + 7) / 8));
            dib.Rotate180();
            for (LONG y = 0; y < height; ++y) {
                for (LONG x = 0; x < width; ++x) {
                    ASSERT_EQ(Ink(dib, x, y), Ink(original, width - 1 - x, height - 1 - y))
                        << width << "x" << height << " at " << x << "," << y;
                }
            }
            dib.Rotate180();
            // Whole strides are compared, so the padding bytes must also return to their earlier
            // values.
            const std::size_t rowBytes = static_cast<std::size_t>(dib.GetStride()) * height;
            EXPECT_EQ(Bytes(dib.GetBits(), dib.GetBits() + rowBytes),
                      Bytes(original.GetBits(), original.GetBits() + rowBytes))
                << width << "x" << height;
        }
    }
}

TEST(AcfDib, ReadingAndWritingGroup3RowsReproducesTheCodes) {
    // 77 pixels fill nine bytes and five bits of a tenth, so the coder has to stop inside a byte.
    const LONG width = 77;
    const LONG height = 9;
    const Bytes rows = RandomRows(width, height, 5);
    std::ostringstream coded;
    Group3Encoder encoder(coded, width);
    for (LONG row = 0; row < height; ++row) {
        encoder.EncodeRow(rows.data() + row * ((width + 7) / 8));
    }
    std::istringstream in(coded.str());
    AcfDib dib;
    ASSERT_TRUE(dib.ReadG3(in, width, height));
    for (LONG x = 0; x < width; ++x) {
        // The first coded row is the bottom row.
        EXPECT_EQ(Ink(dib, x, height - 1), (rows[x / 8] >> (7 - x % 8)) & 1) << x;
    }
    std::ostringstream again;
    ASSERT_TRUE(dib.WriteG3(again, width, height));
    // Matching streams cover the rows that the pixel loop above leaves out, and show that writing
    // starts from the same bottom row as reading.
    EXPECT_EQ(again.str(), coded.str());
    std::ostringstream refused;
    // The width passed in has to agree with the bitmap's own.
    EXPECT_FALSE(dib.WriteG3(refused, width + 1, height));
}

TEST(AcfDib, SelectingIntoAContextAndCapturingItBackKeepsTheRows) {
    const Bytes rows = RandomRows(45, 7, 9);
    AcfDib dib;
    ASSERT_TRUE(dib.FromBits(45, 7, rows.data(), 6));
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    HBITMAP previous = dib.SelectIntoDC(dc);
    ASSERT_NE(previous, nullptr);
    AcfDib captured;
    ASSERT_TRUE(captured.FromDC(dc, 0, TRUE));
    EXPECT_EQ(captured.GetBitCount(), 1);
    EXPECT_EQ(captured.GetSize(), CSize(45, 7));
    EXPECT_EQ(captured.GetBlockSize(), dib.GetBlockSize());
    for (LONG y = 0; y < 7; ++y) {
        for (LONG x = 0; x < 45; ++x) {
            EXPECT_EQ(Ink(captured, x, y), Ink(dib, x, y)) << x << "," << y;
        }
    }
    // SelectObject hands back the bitmap that SelectIntoDC had put in the context. It can be
    // deleted only once it is no longer selected, hence the nesting.
    EXPECT_TRUE(DeleteObject(SelectObject(dc, previous)));
    EXPECT_TRUE(DeleteDC(dc));
}

TEST(AcfDib, OrScansShrinkKeepsAnIsolatedInkPixel) {
    // Shrinking 16 to 4 merges blocks of 4 by 4 pixels, so (5, 10) falls in cell (1, 2). Ink is a
    // set bit, and combining the scans with OR keeps it where dropping scans could lose it.
    const Bytes rows = Rows(16, 16, 2, [](LONG x, LONG y) { return x == 5 && y == 10; });
    AcfDib dib;
    ASSERT_TRUE(dib.FromBits(16, 16, rows.data(), 2));
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP previous = dib.SelectStretchedIntoDC(dc, 4, 4, STRETCH_ORSCANS);
    ASSERT_NE(previous, nullptr);
    AcfDib small;
    ASSERT_TRUE(small.FromDC(dc, 0, TRUE));
    ASSERT_EQ(small.GetSize(), CSize(4, 4));
    for (LONG y = 0; y < 4; ++y) {
        for (LONG x = 0; x < 4; ++x) {
            EXPECT_EQ(Ink(small, x, y), x == 1 && y == 2) << x << "," << y;
        }
    }
    DeleteObject(SelectObject(dc, previous));
    DeleteDC(dc);
}

TEST(AcfDib, DrawnAsItStandsInkShowsWhiteOnBlack) {
    // Drawn at (2, 1), the bitmap covers screen columns 2 to 5 of row 1, which puts its one ink
    // pixel, column 1, at column 3.
    const Bytes rows = Rows(4, 1, 1, [](LONG x, LONG) { return x == 1; });
    AcfDib dib;
    ASSERT_TRUE(dib.FromBits(4, 1, rows.data(), 1));
    HDC screen = CreateScreenDC(8, 4);
    ASSERT_NE(screen, nullptr);
    HPALETTE palette = dib.CreatePalette();
    ASSERT_NE(palette, nullptr);
    PALETTEENTRY entries[2]{};
    EXPECT_EQ(GetPaletteEntries(palette, 0, 2, entries), 2u);
    EXPECT_EQ(entries[1].peRed, 0xFF);
    ASSERT_TRUE(dib.Draw(screen, 2, 1, palette));
    ScreenSurface surface{};
    ASSERT_TRUE(GetScreenSurface(screen, &surface));
    // The stride is in bytes and pixels are four bytes wide, hence the division; the mask drops
    // the top byte, which carries no colour.
    auto pixel = [&](LONG x, LONG y) { return surface.pixels[y * surface.strideBytes / 4 + x] & 0xFFFFFF; };
    EXPECT_EQ(pixel(2, 1), 0x000000u);
    EXPECT_EQ(pixel(3, 1), 0xFFFFFFu) << "ink";
    EXPECT_EQ(pixel(4, 1), 0x000000u);
    EXPECT_EQ(pixel(0, 0), 0xFFFFFFu) << "outside the bitmap the screen is untouched";
    AcfDib empty;
    EXPECT_FALSE(empty.Draw(screen, 0, 0, nullptr));
    EXPECT_EQ(empty.CreatePalette(), nullptr);
    DeleteObject(palette);
    DeleteDC(screen);
}

TEST(AcfDib, SerialisingStoresTheBlockAndChecksItOnLoading) {
    const Bytes rows = RandomRows(20, 5, 3);
    AcfDib dib;
    ASSERT_TRUE(dib.FromBits(20, 5, rows.data(), 3));
    TempFile file;
    {
        CFile out(file.path.c_str(), CFile::modeCreate | CFile::modeWrite);
        CArchive archive(&out, CArchive::store);
        dib.Serialize(archive);
        // Closing flushes the archive's buffer while the CFile is still open; the block then ends
        // and releases the file before it is read again.
        archive.Close();
    }
    {
        CFile in(file.path.c_str(), CFile::modeRead);
        CArchive archive(&in, CArchive::load);
        AcfDib loaded;
        loaded.Serialize(archive);
        EXPECT_EQ(loaded.GetBlockSize(), dib.GetBlockSize());
        EXPECT_EQ(loaded.GetBitCount(), 1);
        EXPECT_EQ(Bytes(loaded.GetBlock(), loaded.GetBlock() + loaded.GetBlockSize()),
                  Bytes(dib.GetBlock(), dib.GetBlock() + dib.GetBlockSize()));
    }

    // The same block with its rows offset pointing past its end.
    Bytes block(dib.GetBlock(), dib.GetBlock() + dib.GetBlockSize());
    // The block is 4 * 5 + 62 = 82 bytes long, and this changes the offset from 62 to 240.
    block[10] = 0xF0;
    {
        CFile out(file.path.c_str(), CFile::modeCreate | CFile::modeWrite);
        CArchive archive(&out, CArchive::store);
        // The stream is written by hand, a word and the length ahead of the bytes, since the
        // altered block exists only as a plain vector and in no AcfDib.
        archive << static_cast<WORD>(0x4142) << static_cast<LONG>(block.size());
        archive.Write(block.data(), static_cast<UINT>(block.size()));
        archive.Close();
    }
    {
        CFile in(file.path.c_str(), CFile::modeRead);
        CArchive archive(&in, CArchive::load);
        AcfDib loaded;
        EXPECT_THROW(loaded.Serialize(archive), CArchiveException);
        // A refused load has to leave the object empty, with no part of the rejected block still
        // reachable.
        EXPECT_EQ(loaded.GetBlockSize(), 0);
        EXPECT_EQ(loaded.GetBits(), nullptr);
    }
}
