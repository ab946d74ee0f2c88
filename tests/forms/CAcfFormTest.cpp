/*
 * Checks how a form shrinks a bilevel page into display levels, zooms through them, turns them and
 * derives the image used for line detection. Pages are made as packed one-bit rows, loaded into a
 * form, and then read back pixel by pixel or compared as whole blocks with a reference. The
 * references do the same work through a monochrome device context, so the form must match what
 * drawing gives, byte for byte. Calls that select a bitmap into a context return the one they
 * displaced, and the caller has to restore or delete it.
 */
#include "forms/CAcfForm.h"

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gdi/Bitmaps.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Drawing.h"
#include "platform/gdi/GdiObjects.h"

namespace {

using Bytes = std::vector<BYTE>;

LONG RowLength(LONG width) {
    // Rows are packed to whole bytes with no further alignment: 650 pixels take 657 / 8 = 82
    // bytes, of which the last 6 bits are padding.
    return (width + 7) / 8;
}

// A page of rows, top row first, with ink where `ink(x, y)` says.
template <class Ink>
Bytes Page(LONG width, LONG height, Ink ink) {
    Bytes rows(static_cast<std::size_t>(RowLength(width) * height), 0);
    for (LONG y = 0; y < height; ++y) {
        // The leftmost pixel is the highest bit, so x = 10 sets 0x20 in byte 1. Each pixel is
        // asked for once, row by row from the left; a callback that draws random numbers depends
        // on this order.
        for (LONG x = 0; x < width; ++x) {
            if (ink(x, y)) {
                rows[static_cast<std::size_t>(y * RowLength(width) + x / 8)] |=
                    static_cast<BYTE>(0x80u >> (x % 8));
            }
        }
    }
    return rows;
}

Bytes Blank(LONG width, LONG height) {
    return Bytes(static_cast<std::size_t>(RowLength(width) * height), 0);
}

bool Ink(const AcfDib& dib, LONG x, LONG y) {
    const LONG height = dib.GetSize().cy;
    // The bitmap keeps its bottom row first, so y = 0 of an 850-row page is row 849 in memory. The
    // step between rows is the bitmap's own stride, not RowLength.
    const BYTE* row = dib.GetBits() + static_cast<std::size_t>(height - 1 - y) * dib.GetStride();
    return (row[x / 8] >> (7 - x % 8)) & 1;
}

// Releases what a display call selected into the context.
void Deselect(HDC dc, HBITMAP previous) {
    // A null handle means that the call selected nothing. Otherwise SelectObject puts the old
    // bitmap back and returns the one it replaces, which can be deleted only once it is out of the
    // context.
    if (previous != nullptr) {
        DeleteObject(SelectObject(dc, previous));
    }
}

// A form over a bitmap of one's own, with its own colour table.
class OwnBitmapForm : public CAcfForm {
  public:
    BOOL Load(LONG width, LONG height, const Bytes& rows, RGBQUAD entry0, RGBQUAD entry1) {
        auto bitmap = std::make_unique<AcfDib>();
        if (!bitmap->FromBits(width, height, rows.data(), RowLength(width))) {
            return FALSE;
        }
        // The colour table has to be set before the bitmap is moved into the form.
        bitmap->SetMonoPalette(entry0, entry1);
        return SetFullBitmap(std::move(bitmap), FitZoomOf(width, height));
    }
};

// The line-detection image as a monochrome context draws it: the bitmap at the fit zoom selected into
// one, every character's box painted with a black pen and brush, and the context's bitmap captured.
std::unique_ptr<AcfDib> BlobImageDrawn(const CAcfForm& form) {
    int level = 0;
    // The search relies on one level carrying exactly the fit zoom: level 0 for a page that fits,
    // level 1 or 2 for a shrunk one.
    while (form.GetLevelZoom(level) != form.GetFitZoom()) {
        ++level;
    }
    const AcfDib* bitmap = form.GetBitmap(level);
    HDC dc = CreateCompatibleDC(nullptr);
    // A new memory context starts with a monochrome bitmap, so the compatible one is monochrome
    // too.
    HBITMAP holder = CreateCompatibleBitmap(dc, 8, 8);
    HGDIOBJ original = SelectObject(dc, holder);
    HBITMAP previous = bitmap->SelectIntoDC(dc);
    const CSize size = bitmap->GetSize();
    CAcfBlobAnalyzer analyzer;
    auto image = std::make_unique<AcfDib>();
    if (previous == nullptr ||
        !analyzer.Analyze(bitmap->GetBits(), bitmap->GetBitCount(), 32, size.cx, size.cy, 0)) {
        image.reset();
    } else {
        // Only the brush needs selecting, as a new context already holds the black pen.
        HGDIOBJ brush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
        for (const AcfBlob* blob = analyzer.GetCharBlobs(); blob != nullptr; blob = blob->next) {
            // Blob rows count from the bottom of the page, drawing rows from the top. With 850
            // rows, minRow 690 and maxRow 700 become bottom 159 and top 149.
            const int top = static_cast<int>(size.cy - 1 - blob->maxRow);
            const int bottom = static_cast<int>(size.cy - 1 - blob->minRow);
            const int left = static_cast<int>(blob->minX);
            const int right = static_cast<int>(blob->maxX);
            if (left == right && top == bottom) {
                SetPixel(dc, left, top, RGB(0, 0, 0));
            } else if (left == right) {
                MoveToEx(dc, left, top, nullptr);
                // The box includes its last row and column, but LineTo and Rectangle stop short of
                // their end coordinates, hence the + 1 here and below.
                LineTo(dc, left, bottom + 1);
            } else if (top == bottom) {
                MoveToEx(dc, left, top, nullptr);
                LineTo(dc, right + 1, top);
            } else {
                Rectangle(dc, left, top, right + 1, bottom + 1);
            }
        }
        SelectObject(dc, brush);
        if (!image->FromDC(dc, 0, TRUE)) {
            image.reset();
        }
    }
    // The drawn bitmap leaves the context first, then the holder; each can be deleted only after
    // another has taken its place.
    if (previous != nullptr) {
        DeleteObject(SelectObject(dc, previous));
    }
    SelectObject(dc, original);
    DeleteObject(holder);
    DeleteDC(dc);
    return image;
}

bool SameBlock(const AcfDib& a, const AcfDib& b) {
    // Comparing the sizes first keeps std::equal from reading past the end of b's block.
    return a.GetBlockSize() == b.GetBlockSize() &&
           std::equal(a.GetBlock(), a.GetBlock() + a.GetBlockSize(), b.GetBlock()) &&
           a.GetResolution() == b.GetResolution();
}

}  // namespace

TEST(CAcfForm, MakingLevelsAndBlobImagesLeavesNoDrawingObjectBehind) {
    const std::size_t before = GdiObjects::Instance().Count();
    {
        // The inner scope destroys the form and the returned images before the second count. A
        // page of this size needs both reduced levels, so the making of each is covered.
        CAcfForm form;
        const Bytes rows = Blank(2480, 3508);
        ASSERT_TRUE(form.LoadImageBits(2480, 3508, rows.data(), RowLength(2480)));
        EXPECT_NE(form.CreateBlobImage(), nullptr);
        EXPECT_NE(form.AnalyzeBlobs(), nullptr);
    }
    EXPECT_EQ(GdiObjects::Instance().Count(), before);
}

TEST(CAcfForm, DisplayLevelsFollowTheFitZoom) {
    struct Case {
        LONG width;
        LONG height;
        CSize level1;
        CSize level2;
    };
    // The zoom is the square root of the area ratio, capped at 1. 1275 x 1650 gives 0.512, above a
    // half, so there is a single level of 653 x 846. 2480 x 3508 gives 0.252, so two steps of its
    // root, 0.502, follow: 1245 x 1761 and, from that rounded size, 625 x 884. A size of 0 stands
    // for a level that must not exist.
    const Case cases[] = {
        {650, 850, {0, 0}, {0, 0}},
        {300, 200, {0, 0}, {0, 0}},
        {1275, 1650, {653, 846}, {0, 0}},
        {1300, 1700, {919, 1202}, {650, 850}},
        {2480, 3508, {1245, 1761}, {625, 884}},
    };
    for (const Case& c : cases) {
        CAcfForm form;
        const Bytes rows = Blank(c.width, c.height);
        ASSERT_TRUE(form.LoadImageBits(c.width, c.height, rows.data(), RowLength(c.width)));
        EXPECT_TRUE(form.IsBilevel());
        EXPECT_EQ(form.GetImageSize(), CSize(c.width, c.height));
        const double zoom = std::min(1.0, std::sqrt(650.0 / c.width * (850.0 / c.height)));
        EXPECT_DOUBLE_EQ(form.GetFitZoom(), zoom) << c.width;
        for (int level : {1, 2}) {
            const CSize expected = level == 1 ? c.level1 : c.level2;
            const AcfDib* bitmap = form.GetBitmap(level);
            if (expected.cx == 0) {
                EXPECT_EQ(bitmap, nullptr) << c.width << " level " << level;
                EXPECT_EQ(form.GetLevelZoom(level), 0.0);
            } else {
                ASSERT_NE(bitmap, nullptr) << c.width << " level " << level;
                EXPECT_EQ(bitmap->GetSize(), expected) << c.width << " level " << level;
                EXPECT_EQ(bitmap->GetBitCount(), 1);
            }
        }
    }
}

TEST(CAcfForm, FitZoomOfExactlyHalfMakesTwoLevels) {
    CAcfForm form;
    const Bytes rows = Blank(1300, 1700);
    ASSERT_TRUE(form.LoadImageBits(1300, 1700, rows.data(), RowLength(1300)));
    // A zoom of exactly 0.5 still belongs to the two-level side: each step is the root of 0.5, and
    // the two multiply to the fit zoom.
    EXPECT_DOUBLE_EQ(form.GetLevelZoom(1), std::sqrt(0.5));
    EXPECT_DOUBLE_EQ(form.GetLevelZoom(2), 0.5);
}

TEST(CAcfForm, ReducedLevelsLoseNoInk) {
    const Bytes rows = Page(1300, 1700, [](LONG x, LONG y) { return x == 1001 && y == 1503; });
    CAcfForm form;
    ASSERT_TRUE(form.LoadImageBits(1300, 1700, rows.data(), RowLength(1300)));
    for (int level : {1, 2}) {
        const AcfDib& bitmap = *form.GetBitmap(level);
        int inked = 0;
        for (LONG y = 0; y < bitmap.GetSize().cy; ++y) {
            for (LONG x = 0; x < bitmap.GetSize().cx; ++x) {
                inked += Ink(bitmap, x, y) ? 1 : 0;
            }
        }
        // Exactly one pixel means that the dot is neither dropped nor spread over its neighbours,
        // at level 2 even after two reductions.
        EXPECT_EQ(inked, 1) << "level " << level;
    }
}

TEST(CAcfForm, ZoomingStepsThroughTheLevels) {
    CAcfForm form;
    const Bytes rows = Blank(2480, 3508);
    ASSERT_TRUE(form.LoadImageBits(2480, 3508, rows.data(), RowLength(2480)));
    HDC dc = CreateCompatibleDC(nullptr);
    // The first rendering is undone at once. The bitmap displaced by the second is the context's
    // own and is kept until the end.
    Deselect(dc, form.RenderToDC(dc));
    HBITMAP original = form.RenderToDC(dc);
    ASSERT_NE(original, nullptr);

    // A zoom call that changes the level returns the bitmap it displaced, which the caller
    // deletes. At either end of the range it returns null, yet still reports the current size.
    CSize size;
    EXPECT_EQ(form.ZoomIn(dc, size), nullptr) << "at full size zooming in changes nothing";
    EXPECT_EQ(size, CSize(2480, 3508));
    HBITMAP previous = form.ZoomOut(dc, size);
    ASSERT_NE(previous, nullptr);
    DeleteObject(previous);
    EXPECT_EQ(size, CSize(1245, 1761));
    previous = form.ZoomOut(dc, size);
    ASSERT_NE(previous, nullptr);
    DeleteObject(previous);
    EXPECT_EQ(size, CSize(625, 884));
    EXPECT_DOUBLE_EQ(form.GetViewZoom(), form.GetLevelZoom(2));
    EXPECT_EQ(form.ZoomOut(dc, size), nullptr) << "the smallest level stays";
    EXPECT_EQ(size, CSize(625, 884));
    previous = form.ZoomIn(dc, size);
    ASSERT_NE(previous, nullptr);
    DeleteObject(previous);
    EXPECT_EQ(size, CSize(1245, 1761));
    previous = form.ZoomIn(dc, size);
    ASSERT_NE(previous, nullptr);
    DeleteObject(previous);
    EXPECT_EQ(size, CSize(2480, 3508));
    EXPECT_DOUBLE_EQ(form.GetViewZoom(), 1.0);

    Deselect(dc, original);
    DeleteDC(dc);

    CAcfForm small;
    const Bytes few = Blank(600, 800);
    ASSERT_TRUE(small.LoadImageBits(600, 800, few.data(), RowLength(600)));
    HDC other = CreateCompatibleDC(nullptr);
    EXPECT_EQ(small.ZoomOut(other, size), nullptr) << "a form without levels stays at full size";
    EXPECT_EQ(size, CSize(600, 800));
    DeleteDC(other);
}

TEST(CAcfForm, BlobImageErasesTextAndKeepsRules) {
    // A form that fits the display box: a one-pixel rule across it, a tall frame line, and a block of
    // character-sized glyphs (little 7 x 9 boxes with a stroke) below it.
    auto ink = [](LONG x, LONG y) {
        if (y == 100 && x >= 5 && x < 640) {
            return true;
        }
        if (x == 20 && y >= 150 && y < 800) {
            return true;
        }
        if (y >= 200 && y < 500 && x >= 100 && x < 600) {
            // Glyphs repeat every 12 columns and 16 rows, which leaves 5 blank columns and 7 blank
            // rows between them, so neighbours never touch. Left edge, top edge and diagonal of a
            // glyph meet in its corner and form one connected shape.
            const LONG cx = (x - 100) % 12;
            const LONG cy = (y - 200) % 16;
            return (cx < 7 && cy < 9) && (cx == 0 || cy == 0 || cx == cy);
        }
        return false;
    };
    const Bytes rows = Page(650, 850, ink);
    CAcfForm form;
    ASSERT_TRUE(form.LoadImageBits(650, 850, rows.data(), RowLength(650)));
    std::unique_ptr<AcfDib> image = form.CreateBlobImage();
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->GetSize(), CSize(650, 850));
    int textLeft = 0;
    int ruleLeft = 0;
    for (LONG y = 0; y < 850; ++y) {
        for (LONG x = 0; x < 650; ++x) {
            if (!Ink(*image, x, y)) {
                continue;
            }
            // Erasing may only take ink away. Coordinates can be compared directly because a 650 x
            // 850 page is used at full size.
            EXPECT_TRUE(ink(x, y)) << "no ink appears at " << x << "," << y;
            if (y >= 200 && y < 500 && x >= 100) {
                ++textLeft;
            } else {
                ++ruleLeft;
            }
        }
    }
    EXPECT_EQ(textLeft, 0);
    // The rule covers x 5 to 639, which is 635 pixels, and the frame line y 150 to 799, which is
    // 650; they don't cross.
    EXPECT_EQ(ruleLeft, 635 + 650);
}

TEST(CAcfForm, TurningUpsideDownTurnsEveryLevel) {
    const Bytes rows = Page(1300, 1700, [](LONG x, LONG y) { return x < 8 && y < 8; });
    CAcfForm form;
    ASSERT_TRUE(form.LoadImageBits(1300, 1700, rows.data(), RowLength(1300)));
    // An argument of 1 leaves the page as it is, while 2 gives it a half turn, so ink at the top
    // left moves to the bottom right on each level.
    form.Rotate180(1);
    EXPECT_TRUE(Ink(*form.GetBitmap(0), 0, 0));
    form.Rotate180(2);
    for (int level : {0, 1, 2}) {
        const AcfDib& bitmap = *form.GetBitmap(level);
        const CSize size = bitmap.GetSize();
        EXPECT_FALSE(Ink(bitmap, 0, 0)) << level;
        EXPECT_TRUE(Ink(bitmap, size.cx - 1, size.cy - 1)) << level;
    }
}

TEST(CAcfForm, FailedLoadLeavesAFormThatIsNotBilevel) {
    CAcfForm form;
    // A width of 0 makes the load fail. The form then has no bitmap, and asking it for a blob
    // image or a rendering yields null.
    EXPECT_FALSE(form.LoadImageBits(0, 10, nullptr, 0));
    EXPECT_FALSE(form.IsBilevel());
    EXPECT_EQ(form.GetImageSize(), CSize(0, 0));
    EXPECT_EQ(form.CreateBlobImage(), nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(form.RenderToDC(dc), nullptr);
    DeleteDC(dc);
}

TEST(CAcfForm, BlobImageIsTheOneAContextDraws) {
    constexpr RGBQUAD kBlack{0, 0, 0, 0};
    constexpr RGBQUAD kWhite{255, 255, 255, 0};
    // Rules, a frame and scattered glyphs and dots of every size up to a character's, on pages that fit
    // the display and that are shrunk to it, with widths off a whole byte; bits in the padding of the
    // rows must not leak through. A page that fits is painted in its own table's colours, a shrunk one
    // in those of its reduced level.
    struct Case {
        LONG width;
        LONG height;
        RGBQUAD entry0;
        RGBQUAD entry1;
    } const cases[] = {
        {650, 850, kBlack, kWhite}, {1237, 1751, kBlack, kWhite}, {2483, 3508, kBlack, kWhite},
        {641, 850, kWhite, kBlack}, {643, 851, kWhite, kWhite},
    };
    // The 1237-wide page gets one reduced level and the 2483-wide one two; the others stay at full
    // size. 643 x 851 does so despite its extra row, because its area of 547193 is below the
    // 552500 of the 650 x 850 box.
    for (const Case& c : cases) {
        // Seeding with the width gives the same page in each run, so a failure can be repeated.
        std::mt19937 random(static_cast<unsigned>(c.width));
        Bytes rows(static_cast<std::size_t>(RowLength(c.width) * c.height), 0);
        for (BYTE& byte : rows) {
            byte = random() % 97 == 0 ? static_cast<BYTE>(random()) : BYTE{0};
        }
        // Line positions grow with the page: 2483 / 650 + 1 = 4 puts the rule in row 160 from x =
        // 20, and the right-hand line starts at row 240.
        const LONG scale = c.width / 650 + 1;
        for (LONG x = 5 * scale; x < c.width - 5; ++x) {
            rows[static_cast<std::size_t>(40 * scale * RowLength(c.width) + x / 8)] |=
                static_cast<BYTE>(0x80u >> (x % 8));
        }
        for (LONG y = 60 * scale; y < c.height - 10; ++y) {
            rows[static_cast<std::size_t>(y * RowLength(c.width) + (c.width - 3) / 8)] |=
                static_cast<BYTE>(0x80u >> ((c.width - 3) % 8));
        }
        OwnBitmapForm form;
        ASSERT_TRUE(form.Load(c.width, c.height, rows, c.entry0, c.entry1));
        const std::unique_ptr<AcfDib> drawn = BlobImageDrawn(form);
        const std::unique_ptr<AcfDib> image = form.CreateBlobImage();
        ASSERT_NE(drawn, nullptr);
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(SameBlock(*image, *drawn)) << c.width << " x " << c.height;
    }
}

namespace {

// A level the way it was always made: the bitmap stretched into a monochrome memory context in
// STRETCH_ORSCANS mode and the context's bitmap captured.
std::unique_ptr<AcfDib> StretchedAndCaptured(const AcfDib& source, CSize size) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP holder = CreateCompatibleBitmap(dc, 8, 8);
    HGDIOBJ original = SelectObject(dc, holder);
    auto captured = std::make_unique<AcfDib>();
    HBITMAP previous = source.SelectStretchedIntoDC(dc, size.cx, size.cy, STRETCH_ORSCANS);
    // The capture has to come before the teardown, while the stretched bitmap is still selected.
    if (previous == nullptr || !captured->FromDC(dc, 0, TRUE)) {
        captured.reset();
    }
    if (previous != nullptr) {
        DeleteObject(SelectObject(dc, previous));
    }
    SelectObject(dc, original);
    DeleteObject(holder);
    DeleteDC(dc);
    return captured;
}

std::unique_ptr<AcfDib> OwnBitmap(LONG width, LONG height, const Bytes& rows, RGBQUAD entry0,
                                  RGBQUAD entry1) {
    // Built with the same steps as in OwnBitmapForm::Load, so the reference starts from the same
    // bits and colours as the form.
    auto bitmap = std::make_unique<AcfDib>();
    if (!bitmap->FromBits(width, height, rows.data(), RowLength(width))) {
        return nullptr;
    }
    bitmap->SetMonoPalette(entry0, entry1);
    return bitmap;
}

}  // namespace

TEST(CAcfForm, LevelsAreThoseOfTheStretchFromLevelToLevel) {
    constexpr RGBQUAD kBlack{0, 0, 0, 0};
    constexpr RGBQUAD kWhite{255, 255, 255, 0};
    // Pages shrunk to two levels and to one, widths off a whole byte and word, under both orders of the
    // table and one whose entries look alike; random ink with solid rows and columns, so that spans of
    // every kind meet ink at their edges.
    struct Case {
        LONG width;
        LONG height;
        RGBQUAD entry0;
        RGBQUAD entry1;
    } const cases[] = {
        {2480, 3508, kBlack, kWhite}, {2483, 3511, kWhite, kBlack}, {1301, 1703, kWhite, kBlack},
        {1337, 1755, kBlack, kWhite}, {1501, 2003, kWhite, kWhite}, {999, 1201, kBlack, kWhite},
        {1011, 1333, kWhite, kBlack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " table " << int{c.entry0.rgbRed}
                                        << "," << int{c.entry1.rgbRed});
        std::mt19937 random(static_cast<unsigned>(c.width * 7 + c.height));
        const Bytes rows = Page(c.width, c.height, [&](LONG x, LONG y) {
            return random() % 13 == 0 || y % 97 == 3 || x % 89 == 5 || (x / 8 + y / 8) % 31 == 0;
        });
        const double zoom = std::sqrt(650.0 / c.width * (850.0 / c.height));
        // 1301 x 1703 gives a zoom of 0.4994, just on the two-level side, and so a step of 0.7067.
        // No cap at 1 is needed, since each of these pages is larger than the display box.
        const double step = zoom > 0.5 ? zoom : std::sqrt(zoom);
        const CSize size1(static_cast<int>(c.width * step + 0.5), static_cast<int>(c.height * step + 0.5));
        const std::unique_ptr<AcfDib> full = OwnBitmap(c.width, c.height, rows, c.entry0, c.entry1);
        ASSERT_NE(full, nullptr);
        const std::unique_ptr<AcfDib> level1 = StretchedAndCaptured(*full, size1);
        ASSERT_NE(level1, nullptr);
        std::unique_ptr<AcfDib> level2;
        if (zoom <= 0.5) {
            // Level 2 comes from level 1 rather than from the full page, so its size follows from
            // the rounded size1 and its ink has been combined twice.
            level2 = StretchedAndCaptured(*level1, CSize(static_cast<int>(size1.cx * step + 0.5),
                                                         static_cast<int>(size1.cy * step + 0.5)));
            ASSERT_NE(level2, nullptr);
        }

        // Level 2 at load; level 1 asked for later, turned forth and back in between.
        OwnBitmapForm form;
        ASSERT_TRUE(form.Load(c.width, c.height, rows, c.entry0, c.entry1));
        EXPECT_DOUBLE_EQ(form.GetLevelZoom(1), step);
        ASSERT_EQ(form.GetBitmap(2) != nullptr, level2 != nullptr);
        if (level2 != nullptr) {
            EXPECT_TRUE(SameBlock(*form.GetBitmap(2), *level2)) << "level 2";
        }
        // Two half turns cancel out, so the upright reference still applies to level 1.
        form.Rotate180(2);
        form.Rotate180(2);
        ASSERT_NE(form.GetBitmap(1), nullptr);
        EXPECT_TRUE(SameBlock(*form.GetBitmap(1), *level1)) << "level 1";

        // Asked for while the page is upside down, level 1 is the turn of the level of the upright page,
        // and the full bitmap stays turned as it was.
        OwnBitmapForm turned;
        ASSERT_TRUE(turned.Load(c.width, c.height, rows, c.entry0, c.entry1));
        turned.Rotate180(2);
        // The references are turned in place, so this has to follow the upright comparisons and
        // the making of level 2 from level 1. Stretching comes first and turning second; the other
        // way round, rounding could put pixels elsewhere.
        level1->Rotate180();
        full->Rotate180();
        ASSERT_NE(turned.GetBitmap(1), nullptr);
        EXPECT_TRUE(SameBlock(*turned.GetBitmap(1), *level1)) << "turned level 1";
        EXPECT_TRUE(SameBlock(*turned.GetBitmap(0), *full)) << "turned full bitmap";
        if (level2 != nullptr) {
            level2->Rotate180();
            EXPECT_TRUE(SameBlock(*turned.GetBitmap(2), *level2)) << "turned level 2";
        }
    }
}
