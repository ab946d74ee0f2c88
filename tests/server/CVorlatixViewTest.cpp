// The form view drawn headless: the window's pixels after the calls a client makes, probed where the
// frames, labels and highlights must be.
#include "server/CVorlatixView.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "forms/CAcfDocForm.h"
#include "server/CVorlatixDoc.h"
#include "tests/server/RefFixture.h"
#include "tests/server/ScanFixture.h"

namespace {

class SilentPrompter : public Prompter {
  public:
    void ShowMessage(std::string_view) override {}
};

// The forms and the scan that the view tests read. A step that fails leaves its path or scan empty
// instead of throwing, so Made() has to be asked before they are used.
struct Forms {
    Forms() {
        everyKind = MakeEveryKindRef(folder);
        scanForm = MakeScanFormRef(folder);
        // The scan is filled in from the scan form, so it is not attempted when that form could
        // not be made.
        if (!scanForm.empty()) {
            scan = MakeScan(folder, "scanform", ScanFormFill());
        }
    }
    bool Made() const { return !everyKind.empty() && !scanForm.empty() && scan; }

    TempFolder folder{"vorlatix-view"};
    std::string everyKind;
    std::string scanForm;
    std::optional<PbmImage> scan;
};

const Forms& TheForms() {
    // Built at the first call and then shared by the tests of this process, which saves making the
    // files for each one. The files stay until the static object is destroyed at exit, and const
    // keeps one test from changing what the next one sees.
    static const Forms forms;
    return forms;
}

// The window's pixels, 0xRRGGBB, top row first.
class WindowPixels {
  public:
    // With `update`, as the window shows them, the drawing that is due done first; without, as they are.
    explicit WindowPixels(CVorlatixView& view, bool update = true) {
        if (update) {
            view.UpdateWindow();
        }
        ScreenSurface surface{};
        // With no surface the size stays 0 by 0 and there are no pixels, so any later At() throws.
        if (!view.GetWindowSurface(surface)) {
            return;
        }
        width_ = surface.width;
        height_ = surface.height;
        for (LONG y = 0; y < surface.height; ++y) {
            // Rows are stepped by the stride in bytes, which may be larger than four times the
            // width; only the visible pixels of each row are copied, so the buffer has no gaps.
            const auto* row = reinterpret_cast<const DWORD*>(reinterpret_cast<const BYTE*>(surface.pixels) +
                                                             y * surface.strideBytes);
            pixels_.insert(pixels_.end(), row, row + surface.width);
        }
    }
    LONG Width() const { return width_; }
    LONG Height() const { return height_; }
    // The mask drops the top byte, which is not part of the colour. In a window 1280 wide, At(3,
    // 2) reads element 2 * 1280 + 3 = 2563. Only the whole buffer is range-checked: an x past the
    // width would read from the next row.
    DWORD At(LONG x, LONG y) const { return pixels_.at(static_cast<std::size_t>(y * width_ + x)) & 0xFFFFFF; }
    // Compares the size and the full 32-bit pixels, the top byte that At() masks out included.
    bool operator==(const WindowPixels&) const = default;

  private:
    LONG width_ = 0;
    LONG height_ = 0;
    std::vector<DWORD> pixels_;
};

// A COLORREF has red in its lowest byte, while the window's pixels have blue there, so the outer
// bytes change places: RGB(255, 128, 0) is 0x0080FF as a COLORREF and 0xFF8000 here.
constexpr DWORD Rgb(COLORREF colour) {
    return (DWORD{GetRValue(colour)} << 16) | (DWORD{GetGValue(colour)} << 8) | GetBValue(colour);
}
constexpr DWORD kWhite = 0xFFFFFF;
constexpr DWORD kBlack = 0x000000;
constexpr DWORD kYellow = Rgb(CVorlatixView::kHighlightColour);

class CVorlatixViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp makes the test framework skip the test body, so the tests can
        // rely on the files being there.
        ASSERT_TRUE(TheForms().Made()) << "mkref or mkscan failed";
        doc_.SetBusyCursor(&cursor_);
        doc_.SetOrient(1);
        doc_.SetAutoScale(1);
        doc_.SetMaxSkew(3);
        doc_.SetView(&view_);
        // Large enough for the whole scan at full size, so nothing is scrolled and scan
        // coordinates are also window coordinates until a test makes the window smaller.
        view_.SetClientSize(CSize(1280, 1024));
    }
    // view_ is declared after doc_ and is destroyed before it, so the document has to let go of
    // its pointer first.
    void TearDown() override { doc_.SetView(nullptr); }

    // The scan form opened, its scan loaded and displayed.
    void DisplayScan() {
        // The reference comes first, because the scan is registered against the reference that is
        // open.
        ASSERT_TRUE(doc_.OpenRefForm(TheForms().scanForm.c_str()));
        ASSERT_TRUE(doc_.LoadDocFormWith(ImageOf(*TheForms().scan)));
        view_.DisplayFormImage();
    }

    // The box of a field on the displayed scan, at full size.
    CRect BoxOnScan(int position) const {
        // The mapped corners need not form an upright rectangle when the scan is skewed. Taking
        // the outermost value on each side gives the smallest upright box around them: with tl.x
        // 100 and bl.x 98 the left edge is 98.
        CPoint tl, bl, tr, br;
        // Positions in the field list start at 1, unlike the document's field indexes, which start
        // at 0.
        const CRect rect = doc_.GetFieldList()->GetAt(position)->GetRect();
        EXPECT_TRUE(doc_.GetDocForm()->MapFieldCorners(tl, bl, tr, br, rect));
        return CRect(std::min(tl.x, bl.x), std::min(tl.y, tr.y), std::max(tr.x, br.x), std::max(bl.y, br.y));
    }

    TempFolder folder_{"vorlatix-view-test"};
    SettingsStore settings_{folder_.Path("Vorlatix.ini").string()};
    SilentPrompter prompter_;
    BusyCursor cursor_;
    CVorlatixDoc doc_{settings_, prompter_};
    CVorlatixView view_{doc_};
};

}  // namespace

TEST_F(CVorlatixViewTest, AReferenceShowsEachKindsFrameAndItsCellLabel) {
    ASSERT_TRUE(doc_.OpenRefForm(TheForms().everyKind.c_str()));
    // The form is shown at its full size, so the field rectangles below can be used as window
    // coordinates without mapping.
    EXPECT_EQ(view_.GetDisplayedSize(), CSize(500, 400));
    ASSERT_NE(view_.GetFieldCopy(), nullptr);
    EXPECT_EQ(view_.GetFieldCopy()->GetCount(), 13);
    const WindowPixels window(view_);
    ASSERT_GT(window.Width(), 0);
    struct Case {
        int position;
        COLORREF frame;
    };
    const Case cases[] = {
        {1, CVorlatixView::kFieldColour},        {2, CVorlatixView::kSingleSelectColour},
        {5, CVorlatixView::kSingleSelectColour}, {8, CVorlatixView::kGroupColour},
        {10, CVorlatixView::kCheckBoxColour},    {11, CVorlatixView::kFieldColour},
        {12, CVorlatixView::kFieldColour},       {13, CVorlatixView::kCheckBoxColour},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        const CRect rect = doc_.GetFieldList()->GetAt(c.position)->GetRect();
        const LONG midX = (rect.left + rect.right) / 2;
        const LONG midY = (rect.top + rect.bottom) / 2;
        // The label starts inside the frame and may run over the right and bottom edges of a small box,
        // so the edges are probed where it cannot reach.
        EXPECT_EQ(window.At(rect.left + 1, rect.bottom - 1), Rgb(c.frame)) << "bottom edge";
        EXPECT_EQ(window.At(rect.left, midY), Rgb(c.frame)) << "left edge";
        EXPECT_EQ(window.At(rect.right - 2, rect.top), Rgb(c.frame)) << "top edge";
        // The right and bottom of a rectangle lie outside it: the last row of the frame is bottom
        // - 1, and the row at bottom must still be paper.
        EXPECT_EQ(window.At(midX, rect.bottom), kWhite) << "just outside";
    }
    // The data field's label (A, at zoom 1 a cell 24 pixels high) starts two pixels in and one down.
    const CRect data = doc_.GetFieldList()->GetAt(1)->GetRect();
    // Counts label-coloured pixels in a patch 12 wide and 24 high, 288 in all. Asking for more
    // than 10 shows that a letter is there without depending on its exact shape.
    int labelPixels = 0;
    for (LONG y = data.top + 1; y < data.top + 25; ++y) {
        for (LONG x = data.left + 2; x < data.left + 14; ++x) {
            labelPixels += window.At(x, y) == Rgb(CVorlatixView::kLabelColour) ? 1 : 0;
        }
    }
    EXPECT_GT(labelPixels, 10);
    for (LONG y = data.top - 20; y < data.top; ++y) {
        for (LONG x = data.left; x < data.left + 14; ++x) {
            EXPECT_NE(window.At(x, y), Rgb(CVorlatixView::kLabelColour)) << "above the frame";
        }
    }
}

// A window nobody looks at costs no drawing: frames and labels wait for the window's pixels to be
// wanted, and then show as they would have at the opening, a scan loaded since or not.
TEST_F(CVorlatixViewTest, FramesAreDrawnWhenTheWindowsPixelsAreWanted) {
    ASSERT_TRUE(doc_.OpenRefForm(TheForms().everyKind.c_str()));
    const CRect rect = doc_.GetFieldList()->GetAt(10)->GetRect();
    const LONG middle = (rect.top + rect.bottom) / 2;
    // Reads the pixels without the update, so the frame that is due must not be there yet; the
    // next line probes the same spot after the update.
    EXPECT_NE(WindowPixels(view_, false).At(rect.left, middle), Rgb(CVorlatixView::kCheckBoxColour));
    EXPECT_EQ(WindowPixels(view_).At(rect.left, middle), Rgb(CVorlatixView::kCheckBoxColour));

    ASSERT_TRUE(doc_.OpenRefForm(TheForms().scanForm.c_str()));
    // The scan is loaded but DisplayFormImage is not called, so the window must still show the
    // reference with its frames.
    ASSERT_TRUE(doc_.LoadDocFormWith(ImageOf(*TheForms().scan)));
    const WindowPixels withScan(view_);
    CVorlatixDoc referenceOnly(settings_, prompter_);
    CVorlatixView view(referenceOnly);
    referenceOnly.SetView(&view);
    // The same size as the fixture's window, since the comparison covers the dimensions too.
    view.SetClientSize(CSize(1280, 1024));
    ASSERT_TRUE(referenceOnly.OpenRefForm(TheForms().scanForm.c_str()));
    EXPECT_TRUE(withScan == WindowPixels(view));
    // The local view is destroyed before its document, so it is detached first.
    referenceOnly.SetView(nullptr);
}

TEST_F(CVorlatixViewTest, ARepaintShowsTheBareImageAgain) {
    ASSERT_TRUE(doc_.OpenRefForm(TheForms().everyKind.c_str()));
    const CRect rect = doc_.GetFieldList()->GetAt(10)->GetRect();
    EXPECT_EQ(WindowPixels(view_).At(rect.left, (rect.top + rect.bottom) / 2),
              Rgb(CVorlatixView::kCheckBoxColour));
    // The read above has already drawn the frames that were due. Nothing is left to draw, so the
    // next read shows just what this repaint put there.
    view_.OnDraw();
    const WindowPixels window(view_);
    EXPECT_NE(window.At(rect.left, (rect.top + rect.bottom) / 2), Rgb(CVorlatixView::kCheckBoxColour));
    EXPECT_NE(window.At(rect.right - 1, (rect.top + rect.bottom) / 2), Rgb(CVorlatixView::kCheckBoxColour));
}

TEST_F(CVorlatixViewTest, AGroupHighlightTurnsPaperYellowAndKeepsInkBlack) {
    DisplayScan();
    EXPECT_EQ(cursor_.GetLevel(), 0) << "the display ends the registration's wait level";
    const WindowPixels before(view_);
    const int first = ScanForm::kColour + 1;
    view_.HighlightSelGroup(static_cast<SHORT>(first));
    EXPECT_EQ(view_.GetHighlightedPosition(), -1);
    // The boxes below are computed on the scan and probed in the window, which is right only while
    // nothing is scrolled.
    ASSERT_EQ(view_.GetScrollPosition(), CPoint(0, 0)) << "the whole scan fits the window";
    const WindowPixels after(view_);
    int ink = 0;
    int paper = 0;
    // Starts inside out, with a huge left and top and a zero right and bottom, so that the first
    // box replaces all four sides and later ones can only widen it.
    CRect group(1000000, 1000000, 0, 0);
    for (int position = first; position < first + 3; ++position) {
        CRect box = BoxOnScan(position);
        group = CRect(std::min(group.left, box.left), std::min(group.top, box.top),
                      std::max(group.right, box.right), std::max(group.bottom, box.bottom));
        // Leaves out a rim of two pixels, so the check does not depend on exactly which border
        // pixels the fill reaches.
        box.DeflateRect(2, 2);
        for (LONG y = box.top; y < box.bottom; ++y) {
            for (LONG x = box.left; x < box.right; ++x) {
                const DWORD was = before.At(x, y);
                // The expected colour is worked out from the earlier one, which works only if the
                // scan is pure black and white before the highlight.
                ASSERT_TRUE(was == kBlack || was == kWhite) << x << "," << y;
                EXPECT_EQ(after.At(x, y), was == kBlack ? kBlack : kYellow) << x << "," << y;
                (was == kBlack ? ink : paper) += 1;
            }
        }
    }
    EXPECT_GT(ink, 0) << "the printed frames and the cross lie inside";
    EXPECT_GT(paper, 0);
    // Around the group the scan is as it was.
    group.InflateRect(3, 3);
    for (LONG x = group.left - 10; x < group.right + 10; ++x) {
        EXPECT_EQ(after.At(x, group.top - 1), before.At(x, group.top - 1));
        EXPECT_EQ(after.At(x, group.bottom + 1), before.At(x, group.bottom + 1));
    }
    // The marked box of the three is the second.
    const CRect marked = view_.GetMarkedBoxBounds();
    const CRect green = BoxOnScan(first + 1);
    EXPECT_LE(std::abs(marked.left - green.left), 1);
    EXPECT_LE(std::abs(marked.right - green.right), 1);
    // The highlight is drawn again on every repaint.
    view_.OnDraw();
    // Unlike the frames of a reference, which a repaint wipes, the highlight must still be there.
    EXPECT_EQ(WindowPixels(view_), after);
}

TEST_F(CVorlatixViewTest, TheMarkedBoxStaysInSightWhenTheGroupIsWiderThanTheWindow) {
    DisplayScan();
    const int first = ScanForm::kColour + 1;
    const CRect green = BoxOnScan(first + 1);
    const CRect blue = BoxOnScan(first + 2);
    const CRect red = BoxOnScan(first);
    // A window narrower than the group, whose centre would leave the second box out.
    const int width = (blue.right - red.left) / 2;
    // Set before the highlight, because highlighting scrolls to suit the window size of that
    // moment.
    view_.SetClientSize(CSize(width, 200));
    view_.HighlightSelGroup(static_cast<SHORT>(first));
    const CPoint at = view_.GetScrollPosition();
    EXPECT_LE(at.x, green.left);
    EXPECT_GE(at.x + width, green.right);
}

TEST_F(CVorlatixViewTest, APositionWithoutAFieldDrawsNothing) {
    DisplayScan();
    const WindowPixels before(view_);
    // Positions run from 1 to kFieldCount, so 0 and kFieldCount + 1 are the nearest misses on
    // either side.
    for (SHORT position : {SHORT{0}, SHORT{-3}, SHORT{ScanForm::kFieldCount + 1}, SHORT{32767}}) {
        view_.HighlightSelGroup(position);
        view_.HighlightRegion(position);
        EXPECT_EQ(WindowPixels(view_), before) << position;
    }
}

TEST_F(CVorlatixViewTest, AGroupEndingBeforeItStartsFillsNothing) {
    DisplayScan();
    view_.SetClientSize(CSize(300, 200));
    view_.OnDraw();
    const WindowPixels before(view_);
    // The range from 5 to 4 holds no position, so the bounds keep their inside-out starting
    // values, and scrolling to them must still end within the image.
    view_.HighlightGroup(5, 4);
    EXPECT_EQ(view_.GetHighlightBounds(), CRect(1000000, 1000000, 0, 0));
    EXPECT_EQ(WindowPixels(view_), before);
    view_.ScrollToHighlight();
    // The window is 300 wide, so the displayed width less 300 is the furthest that it can scroll
    // to the right; vertically it stays at the top.
    EXPECT_EQ(view_.GetScrollPosition(), CPoint(view_.GetDisplayedSize().cx - 300, 0));
}

TEST_F(CVorlatixViewTest, ZoomingInAtFullSizeChangesNothing) {
    DisplayScan();
    // A highlight is set first so that the comparison covers the highlight and the scroll position
    // as well as the bare image.
    view_.HighlightSelRgn(ScanForm::kData + 1);
    const WindowPixels before(view_);
    const CPoint at = view_.GetScrollPosition();
    const CSize size = view_.GetDisplayedSize();
    view_.OnZoomIn();
    // Level 0 is full size and the lowest level: zooming in stops here and does not go negative.
    EXPECT_EQ(view_.GetDisplayLevel(), 0);
    EXPECT_EQ(view_.GetZoom(), 1.0);
    EXPECT_EQ(view_.GetDisplayedSize(), size);
    EXPECT_EQ(view_.GetScrollPosition(), at);
    EXPECT_EQ(WindowPixels(view_), before);
}

TEST_F(CVorlatixViewTest, TheDisplayLevelSurvivesANewScan) {
    DisplayScan();
    const CSize full = view_.GetDisplayedSize();
    view_.OnZoomOut();
    ASSERT_EQ(view_.GetDisplayLevel(), 1);
    const CSize reduced = view_.GetDisplayedSize();
    ASSERT_LT(reduced.cx, full.cx);
    // The zoom is the ratio of the displayed widths, so an image 1000 wide shown at 500 has a zoom
    // of 0.5.
    EXPECT_DOUBLE_EQ(view_.GetZoom(), static_cast<double>(reduced.cx) / full.cx);
    EXPECT_EQ(view_.GetScrollSize(), reduced);
    ASSERT_TRUE(doc_.LoadDocFormWith(ImageOf(*TheForms().scan)));
    view_.DisplayFormImage();
    EXPECT_EQ(view_.GetDisplayLevel(), 1);
    EXPECT_EQ(view_.GetDisplayedSize(), reduced);
    // A new reference keeps it too, and zooming back in returns to full size.
    ASSERT_TRUE(doc_.OpenRefForm(TheForms().scanForm.c_str()));
    EXPECT_EQ(view_.GetDisplayLevel(), 1);
    view_.OnZoomIn();
    EXPECT_EQ(view_.GetDisplayLevel(), 0);
    // `full` was measured with the scan on display, while a newly opened reference is shown now,
    // so this also needs both to have the same full size.
    EXPECT_EQ(view_.GetDisplayedSize(), full);
}

TEST_F(CVorlatixViewTest, QuarterScrollsMoveByAQuarterOfTheWindow) {
    DisplayScan();
    view_.SetClientSize(CSize(400, 300));
    view_.ScrollViewX(1);
    EXPECT_EQ(view_.GetScrollPosition(), CPoint(100, 0));
    // Steps are a quarter of the window: 400 / 4 = 100 across and 300 / 4 = 75 down. One step back
    // takes x from 100 to 0, and two steps down give y = 150.
    view_.ScrollView(-1, 2);
    EXPECT_EQ(view_.GetScrollPosition(), CPoint(0, 150));
    // 32767 * 75 is 2457525, far more than 16 bits can hold, so the distance has to be computed in
    // a wider type and then limited to the last full window of the image.
    view_.ScrollViewY(32767);
    EXPECT_EQ(view_.GetScrollPosition(), CPoint(0, view_.GetDisplayedSize().cy - 300));
}
