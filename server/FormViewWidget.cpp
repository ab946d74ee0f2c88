#include "server/FormViewWidget.h"

#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace {

QImage ImageOf(const ScreenSurface& surface) {
    return QImage(reinterpret_cast<const uchar*>(surface.pixels), surface.width, surface.height,
                  surface.strideBytes, QImage::Format_RGB32);
}

}  // namespace

FormViewWidget::FormViewWidget(CVorlatixView& view, QWidget* parent)
    : QAbstractScrollArea(parent), view_(view) {
    // Bars that are always there keep the client area one size while the image's size changes.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    resize(800, 600);
    view_.SetChangeHandler([this] {
        SyncScrollBars();
        viewport()->update();
    });
    // The size the client area gets once the hidden window is laid out.
    const QSize client = maximumViewportSize();
    view_.SetClientSize(CSize(client.width(), client.height()));
}

FormViewWidget::~FormViewWidget() {
    view_.SetChangeHandler(nullptr);
}

QImage FormViewWidget::Render() {
    view_.UpdateWindow();
    ScreenSurface surface{};
    if (!view_.GetWindowSurface(surface)) {
        return QImage();
    }
    return ImageOf(surface).copy();
}

void FormViewWidget::paintEvent(QPaintEvent*) {
    view_.UpdateWindow();
    ScreenSurface surface{};
    if (!view_.GetWindowSurface(surface)) {
        return;
    }
    QPainter painter(viewport());
    painter.drawImage(0, 0, ImageOf(surface));
}

void FormViewWidget::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    const QSize client = viewport()->size();
    view_.SetClientSize(CSize(client.width(), client.height()));
}

void FormViewWidget::scrollContentsBy(int, int) {
    if (!syncing_) {
        view_.ScrollTo(CPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()));
    }
}

void FormViewWidget::SyncScrollBars() {
    syncing_ = true;
    const CSize total = view_.GetScrollSize();
    const CSize client = view_.GetClientSize();
    const CSize page = view_.GetPageSize();
    const CSize line = view_.GetLineSize();
    const CPoint position = view_.GetScrollPosition();
    horizontalScrollBar()->setRange(0, std::max(0, total.cx - client.cx));
    horizontalScrollBar()->setPageStep(std::max(1, page.cx));
    horizontalScrollBar()->setSingleStep(std::max(1, line.cx));
    horizontalScrollBar()->setValue(position.x);
    verticalScrollBar()->setRange(0, std::max(0, total.cy - client.cy));
    verticalScrollBar()->setPageStep(std::max(1, page.cy));
    verticalScrollBar()->setSingleStep(std::max(1, line.cy));
    verticalScrollBar()->setValue(position.y);
    syncing_ = false;
}
