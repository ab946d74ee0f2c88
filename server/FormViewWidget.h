// The window widget of the form view: puts the view's window pixels on the screen and keeps its scroll
// bars and the view's scroll position and client size in step.
#pragma once

#include <QAbstractScrollArea>
#include <QImage>

#include "server/CVorlatixView.h"

class FormViewWidget : public QAbstractScrollArea {
  public:
    // The view must outlive the widget.
    explicit FormViewWidget(CVorlatixView& view, QWidget* parent = nullptr);
    ~FormViewWidget() override;

    // What the window shows now, with a repaint that is due carried out first.
    QImage Render();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

  private:
    // The size there is to scroll over: none while no form is shown.
    CSize ScrollableSize() const;
    // Shows each bar only when the image reaches past the client area in its direction.
    void ShowNeededBars();
    void SyncScrollBars();

    CVorlatixView& m_view;
    bool m_syncing = false;
};
