#include "server/CMainFrame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>

#include "server/COptionsSheet.h"
#include "server/ServerStrings.h"

namespace {

// A toolbar button's picture: its sign drawn on a button of the toolbar's size.
QIcon Glyph(const QString& sign) {
    QPixmap pixmap(16, 15);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(13);
    painter.setFont(font);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, sign);
    return QIcon(pixmap);
}

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About Vorlatix"));
    auto* layout = new QVBoxLayout(this);
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
    layout->addWidget(icon);
    layout->addWidget(new QLabel(QStringLiteral("Vorlatix"), this));
    layout->addWidget(new QLabel(QStringLiteral("Form Document Server"), this));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

CMainFrame::CMainFrame(CVorlatixDoc& doc, CVorlatixView& view, SettingsStore& settings, Prompter& prompter,
                       HelpShell& helpShell)
    : doc_(doc),
      view_(view),
      prompter_(prompter),
      helpFinder_(settings, prompter, helpShell),
      viewWidget_(new FormViewWidget(view, this)) {
    setCentralWidget(viewWidget_);
    CreateToolBar();
    CreateMenu();
    statusBar()->hide();
    TitleChanged();
    // Room for a good part of a form until the client places the window.
    if (const QScreen* shown = QGuiApplication::primaryScreen()) {
        resize(shown->availableGeometry().size() * 3 / 4);
    }
}

QAction* CMainFrame::Command(const char* text, const char* tip) {
    auto* action = new QAction(QString::fromUtf8(text), this);
    if (tip != nullptr) {
        action->setToolTip(QString::fromUtf8(tip));
    }
    return action;
}

void CMainFrame::CreateToolBar() {
    zoomIn_ = Command("Zoom&In", "ZoomIn");
    zoomIn_->setStatusTip(QStringLiteral("ZoomIn"));
    zoomIn_->setIcon(Glyph(QStringLiteral("+")));
    connect(zoomIn_, &QAction::triggered, this, [this] { view_.OnZoomIn(); });
    zoomOut_ = Command("Zoom&Out", "ZoomOut");
    zoomOut_->setStatusTip(QStringLiteral("ZoomOut"));
    zoomOut_->setIcon(Glyph(QStringLiteral("-")));
    connect(zoomOut_, &QAction::triggered, this, [this] { view_.OnZoomOut(); });
    options_ = Command("&Options...", "Registration Options");
    options_->setStatusTip(QStringLiteral("Set form registration options"));
    options_->setIcon(Glyph(QStringLiteral("O")));
    connect(options_, &QAction::triggered, this, [this] { OnOptions(); });
    helpTopics_ = Command("&Help Topics", "Help Topics");
    helpTopics_->setStatusTip(QStringLiteral("List Help topics"));
    helpTopics_->setIcon(Glyph(QStringLiteral("?")));
    connect(helpTopics_, &QAction::triggered, this, [this] { OnHelpFinder(); });
    // A command that nothing handles: its button stays disabled.
    auto* unhandled = new QAction(Glyph(QStringLiteral("U")), QString(), this);
    unhandled->setEnabled(false);

    toolBar_ = addToolBar(QStringLiteral("Toolbar"));
    toolBar_->setObjectName(QStringLiteral("toolbar"));
    toolBar_->setIconSize(QSize(16, 15));
    toolBar_->addAction(zoomIn_);
    toolBar_->addAction(zoomOut_);
    toolBar_->addSeparator();
    toolBar_->addAction(options_);
    toolBar_->addSeparator();
    toolBar_->addAction(unhandled);
    toolBar_->addAction(helpTopics_);
}

void CMainFrame::CreateMenu() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    // Loading and printing are for the client to drive; the user cannot reach them.
    auto disabled = [this, file](const char* text, QKeySequence keys) {
        QAction* action = file->addAction(QString::fromUtf8(text));
        action->setShortcut(keys);
        action->setEnabled(false);
    };
    disabled("&New", QKeySequence::New);
    disabled("&Open...", QKeySequence::Open);
    file->addSeparator();
    disabled("&Print...", QKeySequence::Print);
    disabled("Print Pre&view", QKeySequence());
    disabled("P&rint Setup...", QKeySequence());
    file->addSeparator();
    disabled("Recent File", QKeySequence());
    file->addSeparator();
    QAction* exit = file->addAction(QStringLiteral("E&xit"));
    connect(exit, &QAction::triggered, this, &QWidget::close);

    QMenu* viewMenu = menuBar()->addMenu(QStringLiteral("&View"));
    viewMenu->addAction(zoomIn_);
    viewMenu->addAction(zoomOut_);
    viewMenu->addSeparator();
    QAction* toolBar = toolBar_->toggleViewAction();
    toolBar->setText(QStringLiteral("&Toolbar"));
    viewMenu->addAction(toolBar);
    QAction* statusBarShown = viewMenu->addAction(QStringLiteral("&Status Bar"));
    statusBarShown->setCheckable(true);
    connect(statusBarShown, &QAction::toggled, statusBar(), &QWidget::setVisible);

    // The same command without its toolbar picture, which the menu bar would show in place of the text.
    QAction* options = menuBar()->addAction(options_->text());
    options->setStatusTip(options_->statusTip());
    connect(options, &QAction::triggered, this, [this] { OnOptions(); });

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->addAction(helpTopics_);
    QAction* about = help->addAction(QStringLiteral("&About Vorlatix..."));
    connect(about, &QAction::triggered, this, [this] { OnAppAbout(); });
}

void CMainFrame::TitleChanged() {
    const std::string& title = doc_.GetTitle();
    setWindowTitle(QString::fromStdString(title.empty() ? ServerStrings::kUntitled : title) +
                   QStringLiteral(" - ") + QString::fromUtf8(ServerStrings::kFrameTitle));
}

void CMainFrame::CloseFromClient() {
    closeFromClient_ = true;
    clientBookOpen_ = false;
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void CMainFrame::SetWndPos() {
    // The screen's own geometry, rather than what a maximised window happens to measure.
    const QRect area =
        (screen() != nullptr ? screen() : QGuiApplication::primaryScreen())->availableGeometry();
    show();
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    const QSize decoration(frame.width() - client.width(), frame.height() - client.height());
    resize(area.width() - decoration.width(), area.height() / 2 - decoration.height());
    move(area.topLeft());
    raise();
    activateWindow();
}

void CMainFrame::OnOptions() {
    COptionsSheet sheet(doc_, this);
    sheet.exec();
}

void CMainFrame::OnAppAbout() {
    CAboutDlg about(this);
    about.exec();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (closeFromClient_ || !clientBookOpen_) {
        event->accept();
        if (closed_) {
            closed_();
        }
        return;
    }
    event->ignore();
    prompter_.ShowMessage(ServerStrings::kBookOpenMessage);
}
