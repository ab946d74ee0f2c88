#include "server/FormViewWidget.h"

#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace {

// The image borrows the surface's pixels without copying them, so it may be used only while the
// surface stays as it is.
QImage ImageOf(const ScreenSurface& surface) {
    return QImage(reinterpret_cast<const uchar*>(surface.pixels), surface.width, surface.height,
                  surface.strideBytes, QImage::Format_RGB32);
}

}  // namespace

FormViewWidget::FormViewWidget(CVorlatixView& view, QWidget* parent)
    : QAbstractScrollArea(parent), m_view(view) {
    // No bars until there is something to scroll; ShowNeededBars decides as the image's size changes.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    resize(800, 600);
    m_view.SetChangeHandler([this] {
        SyncScrollBars();
        viewport()->update();
    });
    // The size the client area gets once the hidden window is laid out.
    const QSize client = maximumViewportSize();
    m_view.SetClientSize(CSize(client.width(), client.height()));
}

FormViewWidget::~FormViewWidget() {
    // The handler holds this widget's pointer and the view lives longer, so it is taken out before
    // the widget goes.
    m_view.SetChangeHandler(nullptr);
}

QImage FormViewWidget::Render() {
    m_view.UpdateWindow();
    ScreenSurface surface{};
    if (!m_view.GetWindowSurface(surface)) {
        return QImage();
    }
    // A deep copy, so the caller's image does not depend on the view's buffer.
    return ImageOf(surface).copy();
}

void FormViewWidget::paintEvent(QPaintEvent*) {
    m_view.UpdateWindow();
    ScreenSurface surface{};
    if (!m_view.GetWindowSurface(surface)) {
        return;
    }
    QPainter painter(viewport());
    painter.drawImage(0, 0, ImageOf(surface));
}

void FormViewWidget::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    const QSize client = viewport()->size();
    m_view.SetClientSize(CSize(client.width(), client.height()));
}

void FormViewWidget::scrollContentsBy(int, int) {
    // Bar changes made by SyncScrollBars also arrive here; they came from the view and must not be
    // sent back to it.
    if (!m_syncing) {
        m_view.ScrollTo(CPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()));
    }
}

CSize FormViewWidget::ScrollableSize() const {
    // Before the first form the view keeps its starting scroll sizes, but there is nothing to scroll.
    const CSize displayed = m_view.GetDisplayedSize();
    return displayed.cx > 0 && displayed.cy > 0 ? m_view.GetScrollSize() : CSize(0, 0);
}

// Qt's own as-needed bars are laid out a turn of the event loop later, and the new client size would then
// repaint the window over the frames a call has just drawn. Deciding here resizes the client area at
// once, before anything is drawn on it.
void FormViewWidget::ShowNeededBars() {
    const CSize total = ScrollableSize();
    const int barWidth = verticalScrollBar()->sizeHint().width();
    const int barHeight = horizontalScrollBar()->sizeHint().height();
    // The room without any bar: Qt leaves out of it the bars that are on now.
    QSize room = maximumViewportSize();
    if (verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn) {
        room.rwidth() += barWidth;
    }
    if (horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn) {
        room.rheight() += barHeight;
    }
    bool across = total.cx > room.width();
    bool down = total.cy > room.height();
    // One bar takes room from the other direction.
    if (across && !down) {
        down = total.cy > room.height() - barHeight;
    } else if (down && !across) {
        across = total.cx > room.width() - barWidth;
    }
    setHorizontalScrollBarPolicy(across ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(down ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void FormViewWidget::SyncScrollBars() {
    if (m_syncing) {
        return;
    }
    m_syncing = true;
    ShowNeededBars();
    const CSize total = ScrollableSize();
    const CSize client = m_view.GetClientSize();
    const CSize page = m_view.GetPageSize();
    const CSize line = m_view.GetLineSize();
    const CPoint position = m_view.GetScrollPosition();
    horizontalScrollBar()->setRange(0, std::max(0, total.cx - client.cx));
    horizontalScrollBar()->setPageStep(std::max(1, page.cx));
    horizontalScrollBar()->setSingleStep(std::max(1, line.cx));
    horizontalScrollBar()->setValue(position.x);
    verticalScrollBar()->setRange(0, std::max(0, total.cy - client.cy));
    verticalScrollBar()->setPageStep(std::max(1, page.cy));
    verticalScrollBar()->setSingleStep(std::max(1, line.cy));
    verticalScrollBar()->setValue(position.y);
    m_syncing = false;
}
