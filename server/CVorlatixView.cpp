/*
 * Shows a reference form or a scan in an off-screen window surface, with field frames and
 * highlights on top. The form renders its current display level into m_memDC; image coordinates
 * times m_zoom give display coordinates, and those minus m_scroll give window coordinates. Drawing
 * is mostly deferred: Invalidate marks a repaint as due and Changed notifies the listener, while
 * UpdateWindow carries out what is due. The methods that draw directly call UpdateWindow first, so
 * that they paint over current pixels. The highlight is remembered by field position, which lets a
 * repaint, a scroll or a zoom draw it again.
 */
#include "server/CVorlatixView.h"

#include <algorithm>
#include <string>
#include <vector>

#include "forms/CAcfCheckBoxImage.h"
#include "forms/CAcfDocForm.h"
#include "forms/CAcfRefForm.h"
#include "platform/gdi/Bitmaps.h"
#include "platform/gdi/Blit.h"
#include "platform/gdi/Drawing.h"
#include "platform/gdi/Text.h"
#include "server/CVorlatixDoc.h"
#include "server/FormViewGeometry.h"

namespace {

// The share of a box's inner area that must be inked for the highlight to keep it in sight.
constexpr double kMarkedRatio = 0.125;

// Each edge is scaled by itself, not origin and size, so boxes that share an edge in the image
// still share it on display.
CRect Scaled(const CRect& rect, double zoom) {
    return CRect(ScaleToDisplay(rect.left, zoom), ScaleToDisplay(rect.top, zoom),
                 ScaleToDisplay(rect.right, zoom), ScaleToDisplay(rect.bottom, zoom));
}

// A field mapped onto a scan can be tilted, so each side takes the extreme of all four corners:
// (10,12), (50,10), (52,30), (12,32) give left 10, top 10, right 52, bottom 32.
CRect BoundsOf(const POINT corners[4]) {
    CRect bounds(corners[0].x, corners[0].y, corners[0].x, corners[0].y);
    for (int i = 1; i < 4; ++i) {
        bounds.left = std::min(bounds.left, corners[i].x);
        bounds.top = std::min(bounds.top, corners[i].y);
        bounds.right = std::max(bounds.right, corners[i].x);
        bounds.bottom = std::max(bounds.bottom, corners[i].y);
    }
    return bounds;
}

}  // namespace

CVorlatixView::CVorlatixView(CVorlatixDoc& doc) : m_doc(doc) {
    m_memDC = CreateCompatibleDC(nullptr);
    // The device context's original bitmap is kept for the destructor. The placeholder takes its
    // place so that the bitmap SetFormImage later gets back and deletes is one made here, not the
    // context's own.
    m_initialBitmap = SelectObject(m_memDC, CreateBitmap(1, 1, 1, 1, nullptr));
}

CVorlatixView::~CVorlatixView() {
    // Selecting the original bitmap back releases the current one, which GDI would not delete
    // while it is selected; the context goes last.
    DeleteObject(SelectObject(m_memDC, m_initialBitmap));
    DeleteDC(m_memDC);
    if (m_window != nullptr) {
        DeleteDC(m_window);
    }
}

// The view only borrows these pointers, so they must be dropped before the document destroys the
// forms, as OpenRefForm does. Until another form is shown, Zoom does nothing.
void CVorlatixView::ForgetForms() {
    m_refForm = nullptr;
    m_docForm = nullptr;
}

void CVorlatixView::ShowReference(const CAcfRefForm& form, const CAcfFieldList&) {
    // The document's own form, which the view may step through its display levels.
    m_refForm = m_doc.RefFormForView() == &form ? m_doc.RefFormForView() : nullptr;
    m_docForm = nullptr;
    if (m_refForm == nullptr) {
        return;
    }
    // The image goes first: SetFormImage ends in Invalidate, which clears m_framesDue, so in the
    // other order the frames SetFieldList asks for would never be drawn.
    SetFormImage(*m_refForm);
    SetFieldList(*m_refForm);
}

// Only switches the form; its image is rendered by DisplayFormImage. A form that is not the
// document's own leaves the view without one.
void CVorlatixView::SetDocument(const CAcfDocForm& form) {
    m_refForm = nullptr;
    m_docForm = m_doc.DocFormForView() == &form ? m_doc.DocFormForView() : nullptr;
}

void CVorlatixView::DisplayFormImage() {
    if (m_docForm != nullptr) {
        SetFormImage(*m_docForm);
    }
    // Reached with or without a scan, so the wait ends even when there is nothing to display.
    m_doc.EndWait();
    if (m_docForm != nullptr) {
        RedrawFieldAreas();
        Invalidate();
    }
}

void CVorlatixView::HighlightSelRgn(SHORT position) {
    // Painting comes first because it computes m_highlight, which the scroll needs. m_highlightPos
    // changes last, so a repaint already due still draws the former highlight before the new one
    // is painted.
    HighlightRegion(position);
    ScrollToHighlight();
    Invalidate();
    m_highlightPos = position;
}

void CVorlatixView::HighlightSelGroup(SHORT position) {
    // A position that holds no field has no group to show.
    if (position < 1 || position > m_doc.GetNumFields()) {
        return;
    }
    // Positions count from 1 and the document's indexes from 0. Position 3 asks with index 2; an
    // end index of 5 comes back as last position 6.
    const SHORT index = static_cast<SHORT>(position - 1);
    const SHORT column = m_doc.GetIndexCol(index);
    const int last = m_doc.IsGroupArray(column) ? m_doc.GetEndIndexFieldInGroupArray(index) + 1
                                                : m_doc.GetEndIndexInThisGroup(index) + 1;
    HighlightGroup(position, last);
    ScrollToHighlight();
    Invalidate();
    // -1 tells RedrawHighlight to use the group's first and last positions instead of a single
    // field.
    m_highlightPos = -1;
    m_groupFirst = position;
    m_groupLast = last;
}

void CVorlatixView::OnZoomIn() {
    Zoom(true);
}

void CVorlatixView::OnZoomOut() {
    Zoom(false);
}

void CVorlatixView::Zoom(bool in) {
    CAcfForm* form = ShownForm();
    if (form == nullptr) {
        return;
    }
    CSize size(0, 0);
    HBITMAP previous = in ? form->ZoomIn(m_memDC, size) : form->ZoomOut(m_memDC, size);
    if (previous != nullptr) {
        DeleteObject(previous);
    }
    // At the largest or smallest level the view stays as it is, scroll position included.
    if (size.cx == m_displayed.cx || form->GetImageSize().cx <= 0) {
        return;
    }
    // Taken from the width actually rendered, so it includes the form's rounding: 850 pixels shown
    // of an image 1700 wide give 0.5. The test above has ruled out a zero width.
    m_zoom = static_cast<double>(size.cx) / form->GetImageSize().cx;
    // The level counts steps down from full size, which is 0, so zooming in lowers it.
    m_displayLevel += in ? -1 : 1;
    m_displayed = size;
    SetScrollSizes(size);
    // The highlight's bounds follow the new scale before the view scrolls to them.
    if (m_fieldCopy != nullptr) {
        RedrawHighlight();
    }
    ScrollToHighlight();
    Invalidate();
}

void CVorlatixView::SetFormImage(CAcfForm& form) {
    HBITMAP previous = form.RenderToDC(m_memDC);
    if (previous == nullptr) {
        return;
    }
    DeleteObject(previous);
    // Saved before the reset because each Zoom(false) below counts m_displayLevel up again. Zoom
    // works on ShownForm, so the caller must have made this form the shown one; m_displayed must
    // be the full size by then, as Zoom compares against it to see whether a step took effect.
    const int level = m_displayLevel;
    m_displayed = form.GetImageSize();
    m_zoom = 1.0;
    m_displayLevel = 0;
    SetScrollSizes(m_displayed);
    // The level in force is kept across images.
    for (int step = 0; step < level; ++step) {
        Zoom(false);
    }
    Invalidate();
}

void CVorlatixView::SetFieldList(const CAcfRefForm& form) {
    // Having this copy is also what lets Zoom and Repaint redraw the highlight.
    m_fieldCopy = form.CopyFields();
    // Drawn when the window's pixels are next wanted (its first paint once shown), as they would stand
    // had they been drawn now: a hidden server, whose window nobody sees, never draws them.
    m_framesDue = true;
    Changed();
}

void CVorlatixView::DrawFieldFrames() {
    // Must precede the drawing settings below: a due repaint goes through CopyToWindow, which sets
    // its own text colour.
    UpdateWindow();
    const CAcfFieldList* fields = m_doc.GetFieldList();
    if (fields == nullptr || m_fieldCopy == nullptr || m_window == nullptr) {
        return;
    }
    const std::vector<AcfCell> cells = fields->ComputeCells();
    SetBkMode(m_window, TRANSPARENT);
    // Rectangle fills its inside with the current brush; the null brush leaves the form visible
    // within the frame.
    HGDIOBJ oldBrush = SelectObject(m_window, GetStockObject(NULL_BRUSH));
    HFONT font = CreateFont(static_cast<int>(m_zoom * 24), static_cast<int>(m_zoom * 10), 0, 0, FW_NORMAL, 0,
                            0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                            DEFAULT_PITCH, nullptr);
    HGDIOBJ oldFont = SelectObject(m_window, font);
    SetTextColor(m_window, kLabelColour);
    // Both lists are consulted, so the shorter one sets the end.
    const int count = std::min(m_fieldCopy->GetCount(), fields->GetCount());
    for (int position = 1; position <= count; ++position) {
        const CAcfDataField* field = fields->GetAt(position);
        COLORREF colour = kFieldColour;
        if (field->GetType() == AcfFieldCheckBox) {
            colour = fields->GetGroup(position) <= 0    ? kCheckBoxColour
                     : fields->GetCkType(position) == 1 ? kSingleSelectColour
                                                        : kGroupColour;
        }
        HPEN pen = CreatePen(PS_SOLID, 1, colour);
        HGDIOBJ oldPen = SelectObject(m_window, pen);
        const CRect rect = Scaled(field->GetRect(), m_zoom) - m_scroll;
        Rectangle(m_window, rect.left, rect.top, rect.right, rect.bottom);
        SelectObject(m_window, oldPen);
        DeleteObject(pen);
        const std::size_t at = static_cast<std::size_t>(position - 1);
        const std::string label = at < cells.size() ? FormatCellLabel(cells[at].column, cells[at].row) : "";
        if (!label.empty()) {
            TextOut(m_window, rect.left + 2, rect.top + 1, label.c_str(), static_cast<int>(label.size()));
        }
    }
    SelectObject(m_window, oldFont);
    DeleteObject(font);
    SelectObject(m_window, oldBrush);
    Changed();
}

// Puts the image's own pixels back over each field, one pixel wider on every side, which wipes
// what was drawn there.
void CVorlatixView::RedrawFieldAreas() {
    UpdateWindow();
    const CAcfFieldList* fields = m_doc.GetFieldList();
    if (fields == nullptr) {
        return;
    }
    for (int position = 1; position <= fields->GetCount(); ++position) {
        CRect area = Scaled(fields->GetAt(position)->GetRect(), m_zoom);
        area.InflateRect(1, 1);
        CopyToWindow(area);
    }
    Changed();
}

void CVorlatixView::HighlightRegion(int position) {
    UpdateWindow();
    PaintRegion(position);
    Changed();
}

void CVorlatixView::HighlightGroup(int first, int last) {
    UpdateWindow();
    PaintGroup(first, last);
    Changed();
}

void CVorlatixView::ScrollToHighlight() {
    ScrollTo(ScrollToHighlightPosition(m_clientSize, m_highlight, m_displayed, m_marked));
}

void CVorlatixView::ScrollByQuarters(int dx, int dy) {
    ScrollTo(ScrollByQuartersPosition(m_scroll, m_clientSize, m_displayed, dx, dy));
}

void CVorlatixView::OnDraw() {
    // A repaint covers frames and labels, drawn or due.
    m_framesDue = false;
    Repaint(true);
}

void CVorlatixView::Repaint(bool withHighlight) {
    if (m_window == nullptr) {
        return;
    }
    // Paper where the window reaches past the image; the image covers the rest.
    const CRect image = CRect(0, 0, m_displayed.cx, m_displayed.cy) - m_scroll;
    HBRUSH paper = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    const RECT right{std::max(0, image.right), 0, m_clientSize.cx, m_clientSize.cy};
    // Stops at the image's right edge so the strips do not overlap. An unscrolled 500 by 400 image
    // in an 800 by 600 window leaves x 500 to 800 at full height, and x 0 to 500 from y 400 down.
    const RECT below{0, std::max(0, image.bottom), std::min(m_clientSize.cx, std::max(0, image.right)),
                     m_clientSize.cy};
    FillRect(m_window, &right, paper);
    FillRect(m_window, &below, paper);
    CopyToWindow(CRect(m_scroll, m_clientSize));
    if (withHighlight && m_fieldCopy != nullptr) {
        RedrawHighlight();
    }
}

void CVorlatixView::SetClientSize(CSize size) {
    if (size == m_clientSize) {
        return;
    }
    if (m_window != nullptr) {
        DeleteDC(m_window);
    }
    m_window = size.cx > 0 && size.cy > 0 ? CreateScreenDC(size.cx, size.cy) : nullptr;
    // If no surface could be made the size is kept as 0 by 0, so a later call with the same size
    // tries again.
    m_clientSize = m_window != nullptr ? size : CSize(0, 0);
    m_scroll = ClampScroll(m_scroll, m_clientSize, m_scrollSize);
    Invalidate();
}

void CVorlatixView::ScrollTo(CPoint position) {
    const CPoint clamped = ClampScroll(position, m_clientSize, m_scrollSize);
    // Compared after clamping, so scrolling against an edge causes no repaint.
    if (clamped != m_scroll) {
        m_scroll = clamped;
        Invalidate();
    }
}

void CVorlatixView::UpdateWindow() {
    // Frames that are due were asked for after the repaint that is due, when a reference was shown and
    // no scan, so that repaint has no highlight, whatever the view shows since, and they go on top of it.
    if (m_repaintDue) {
        m_repaintDue = false;
        Repaint(!m_framesDue);
    }
    if (m_framesDue) {
        // Cleared before the call because DrawFieldFrames itself calls UpdateWindow; left set, the
        // two would call each other without end.
        m_framesDue = false;
        DrawFieldFrames();
    }
}

BOOL CVorlatixView::GetWindowSurface(ScreenSurface& surface) const {
    return m_window != nullptr ? GetScreenSurface(m_window, &surface) : FALSE;
}

CAcfForm* CVorlatixView::ShownForm() const {
    if (m_docForm != nullptr) {
        return m_docForm;
    }
    return m_refForm;
}

void CVorlatixView::SetScrollSizes(CSize total) {
    m_scrollSize = total;
    // A 1700 by 2200 display gets pages of 425 by 550 and lines of 17 by 22.
    m_pageSize = CSize(total.cx / 4, total.cy / 4);
    m_lineSize = CSize(total.cx / 100, total.cy / 100);
    // A smaller display can leave the old scroll position out of range, so it is clamped again.
    m_scroll = ClampScroll(m_scroll, m_clientSize, m_scrollSize);
    Changed();
}

void CVorlatixView::Invalidate() {
    // The repaint asked for would cover the frames that are due.
    m_repaintDue = true;
    m_framesDue = false;
    Changed();
}

void CVorlatixView::Changed() const {
    if (m_changed) {
        m_changed();
    }
}

// Draws without calling UpdateWindow or Changed, as PaintGroup does, because Repaint uses both
// from inside UpdateWindow. Without a scan, or for a position that cannot be mapped, the former
// bounds stay.
void CVorlatixView::PaintRegion(int position) {
    if (m_docForm == nullptr) {
        return;
    }
    POINT corners[4];
    if (!MapCorners(position, corners)) {
        return;
    }
    FillHighlight(corners);
    m_highlight = BoundsOf(corners);
    m_marked = CRect(0, 0, 0, 0);
}

void CVorlatixView::PaintGroup(int first, int last) {
    if (m_docForm == nullptr) {
        return;
    }
    // Starts inside out so that the first box sets the bounds: boxes spanning x 10 to 30 and 40 to
    // 60 give 10 to 60.
    CRect bounds(1000000, 1000000, 0, 0);
    CRect marked(0, 0, 0, 0);
    bool markedFound = false;
    for (int position = first; position <= last; ++position) {
        POINT corners[4];
        if (!MapCorners(position, corners)) {
            return;
        }
        FillHighlight(corners);
        const CRect box = BoundsOf(corners);
        bounds.left = std::min(bounds.left, box.left);
        bounds.top = std::min(bounds.top, box.top);
        bounds.right = std::max(bounds.right, box.right);
        bounds.bottom = std::max(bounds.bottom, box.bottom);
        // The first marked box in order is the one to keep in sight, so later ones are not tested
        // for ink.
        if (!markedFound) {
            const auto* image = dynamic_cast<const CAcfCheckBoxImage*>(m_doc.GetFieldImage(position - 1));
            if (image != nullptr && image->IsMarked(kMarkedRatio)) {
                marked = box;
                markedFound = true;
            }
        }
    }
    m_highlight = bounds;
    m_marked = marked;
}

// Callers must have checked m_docForm. The corners are in display coordinates without the scroll
// offset, so bounds taken from them stay valid when the view scrolls.
BOOL CVorlatixView::MapCorners(int position, POINT corners[4]) const {
    const CAcfFieldList* fields = m_doc.GetFieldList();
    // A position that holds no field draws nothing.
    if (fields == nullptr || position < 1 || position > fields->GetCount()) {
        return FALSE;
    }
    CPoint topLeft, bottomLeft, topRight, bottomRight;
    if (!m_docForm->MapFieldCorners(topLeft, bottomLeft, topRight, bottomRight,
                                    fields->GetAt(position)->GetRect())) {
        return FALSE;
    }
    // Polygon joins the points in sequence, so they run round the outline; left pair followed by
    // right pair would cross over itself.
    const CPoint inOrder[4] = {topLeft, topRight, bottomRight, bottomLeft};
    for (int i = 0; i < 4; ++i) {
        corners[i] = POINT{ScaleToDisplay(inOrder[i].x, m_zoom), ScaleToDisplay(inOrder[i].y, m_zoom)};
    }
    return TRUE;
}

void CVorlatixView::FillHighlight(const POINT corners[4]) {
    if (m_window == nullptr) {
        return;
    }
    POINT onWindow[4];
    for (int i = 0; i < 4; ++i) {
        onWindow[i] = POINT{corners[i].x - m_scroll.x, corners[i].y - m_scroll.y};
    }
    // Yellow AND what is there: paper turns yellow and ink stays black.
    HBRUSH brush = CreateSolidBrush(kHighlightColour);
    HGDIOBJ oldBrush = SelectObject(m_window, brush);
    // Without a pen the polygon has no outline of its own.
    HGDIOBJ oldPen = SelectObject(m_window, GetStockObject(NULL_PEN));
    const int oldMix = SetROP2(m_window, R2_MASKPEN);
    Polygon(m_window, onWindow, 4);
    SetROP2(m_window, oldMix);
    SelectObject(m_window, oldPen);
    SelectObject(m_window, oldBrush);
    DeleteObject(brush);
}

void CVorlatixView::CopyToWindow(const CRect& displayed) {
    if (m_window == nullptr) {
        return;
    }
    // Clipped to the image, so the window's paper beyond it stays as it is.
    const int left = std::max<int>(displayed.left, 0);
    const int top = std::max<int>(displayed.top, 0);
    const int right = std::min<int>(displayed.right, m_displayed.cx);
    const int bottom = std::min<int>(displayed.bottom, m_displayed.cy);
    if (right <= left || bottom <= top) {
        return;
    }
    // Set bits are ink: they land as the background colour, black, and clear bits as the text colour.
    SetBkColor(m_window, RGB(0, 0, 0));
    SetTextColor(m_window, RGB(255, 255, 255));
    BitBlt(m_window, left - m_scroll.x, top - m_scroll.y, right - left, bottom - top, m_memDC, left, top,
           SRCCOPY);
}

// A position that holds no field draws nothing, since MapCorners refuses it.
void CVorlatixView::RedrawHighlight() {
    if (m_highlightPos == -1) {
        PaintGroup(m_groupFirst, m_groupLast);
    } else {
        PaintRegion(m_highlightPos);
    }
}
