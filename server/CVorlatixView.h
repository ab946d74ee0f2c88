// The view of the server's window: the form it works on at the current display level, with its fields
// framed and labelled after a reference is opened, and the field or group that the user edits filled in
// yellow on a registered scan. The form image sits in a memory context; what the window shows is drawn
// through the same drawing layer onto a screen context of the window's size, which the window widget
// puts on the screen. Frames and labels go onto the window alone, so a repaint shows the bare image
// with the highlight until a call draws them again.
//
// Invalidating queues a repaint; drawing straight onto the window first carries out a repaint that is
// due, so that what a call draws is not painted over by the repaint it asked for itself. The frames and
// labels of a newly opened reference wait in the same way for the window's pixels to be wanted.
#pragma once

#include <functional>
#include <memory>

#include "forms/CAcfFieldList.h"
#include "platform/afx/CRect.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/win/WinTypes.h"
#include "server/FormViewPort.h"

class CAcfForm;
class CVorlatixDoc;

class CVorlatixView : public FormViewPort {
  public:
    static constexpr COLORREF kFieldColour = RGB(255, 0, 0);
    static constexpr COLORREF kCheckBoxColour = RGB(0, 200, 0);
    static constexpr COLORREF kSingleSelectColour = RGB(0, 0, 255);
    static constexpr COLORREF kGroupColour = RGB(255, 0, 255);
    static constexpr COLORREF kLabelColour = RGB(0, 200, 200);
    static constexpr COLORREF kHighlightColour = RGB(255, 255, 0);

    // The document must outlive the view.
    explicit CVorlatixView(CVorlatixDoc& doc);
    CVorlatixView(const CVorlatixView&) = delete;
    CVorlatixView& operator=(const CVorlatixView&) = delete;
    ~CVorlatixView() override;

    // What the document tells the view.
    void ForgetForms() override;
    void ShowReference(const CAcfRefForm& form, const CAcfFieldList& fields) override;
    void SetDocument(const CAcfDocForm& form) override;

    // The automation methods.
    void DisplayFormImage();
    void HighlightSelRgn(SHORT position);
    void HighlightSelGroup(SHORT position);
    void ScrollView(SHORT dx, SHORT dy) { ScrollByQuarters(dx, dy); }
    void ScrollViewX(SHORT dx) { ScrollByQuarters(dx, 0); }
    void ScrollViewY(SHORT dy) { ScrollByQuarters(0, dy); }
    void OnZoomIn();
    void OnZoomOut();

    // View operations.
    void SetFormImage(CAcfForm& form);
    void SetFieldList(const CAcfRefForm& form);
    void DrawFieldFrames();
    void RedrawFieldAreas();
    void HighlightRegion(int position);
    void HighlightGroup(int first, int last);
    void ScrollToHighlight();
    void ScrollByQuarters(int dx, int dy);
    // Repaints the window: the image, ink black on white paper, and the highlight of a scan.
    void OnDraw();

    // The window's side. The window's client area is `size`; the view draws nothing while it is empty.
    void SetClientSize(CSize size);
    void ScrollTo(CPoint position);
    // Carries out the repaint that is due, if one is.
    void UpdateWindow();
    // Called whenever the window must show something new: its pixels, scroll range or position.
    void SetChangeHandler(std::function<void()> changed) { m_changed = std::move(changed); }
    // The window's pixels as last drawn; FALSE while the client area is empty.
    BOOL GetWindowSurface(ScreenSurface& surface) const;

    CSize GetClientSize() const { return m_clientSize; }
    CPoint GetScrollPosition() const { return m_scroll; }
    CSize GetScrollSize() const { return m_scrollSize; }
    CSize GetPageSize() const { return m_pageSize; }
    CSize GetLineSize() const { return m_lineSize; }
    CSize GetDisplayedSize() const { return m_displayed; }
    double GetZoom() const { return m_zoom; }
    int GetDisplayLevel() const { return m_displayLevel; }
    int GetHighlightedPosition() const { return m_highlightPos; }
    CRect GetHighlightBounds() const { return m_highlight; }
    CRect GetMarkedBoxBounds() const { return m_marked; }
    const CAcfPackedFieldList* GetFieldCopy() const { return m_fieldCopy.get(); }

  private:
    CAcfForm* ShownForm() const;
    // One display level in or out; nothing at the last level.
    void Zoom(bool in);
    void SetScrollSizes(CSize total);
    void Invalidate();
    // OnDraw's drawing, with or without the highlight of a scan.
    void Repaint(bool withHighlight);
    void Changed() const;
    // The highlight drawing without the repaint that is due first, for OnDraw itself.
    void PaintRegion(int position);
    void PaintGroup(int first, int last);
    // The field's corners on the scan in displayed pixels: top left, top right, bottom right, bottom left.
    BOOL MapCorners(int position, POINT corners[4]) const;
    void FillHighlight(const POINT corners[4]);
    void CopyToWindow(const CRect& displayed);
    void RedrawHighlight();

    CVorlatixDoc& m_doc;
    HDC m_memDC = nullptr;
    HGDIOBJ m_initialBitmap = nullptr;
    CSize m_displayed{0, 0};
    double m_zoom = 1.0;
    int m_displayLevel = 0;
    std::unique_ptr<CAcfPackedFieldList> m_fieldCopy;
    CAcfRefForm* m_refForm = nullptr;
    CAcfDocForm* m_docForm = nullptr;
    CRect m_marked{0, 0, 0, 0};
    int m_highlightPos = 1;
    int m_groupFirst = 0;
    int m_groupLast = 0;
    CRect m_highlight{0, 0, 0, 0};

    // The window.
    HDC m_window = nullptr;
    CSize m_clientSize{0, 0};
    CPoint m_scroll{0, 0};
    CSize m_scrollSize{1000, 850};
    CSize m_pageSize{250, 212};
    CSize m_lineSize{10, 8};
    bool m_repaintDue = true;
    // Frames and labels asked for and not drawn yet.
    bool m_framesDue = false;
    std::function<void()> m_changed;
};
