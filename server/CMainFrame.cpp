/*
 * Builds the main window around the form view and decides when it may close. Toolbar and menu
 * share one set of actions, so the toolbar is made first and the menu then places the same
 * objects; their triggers go to the view, the help finder or a modal dialog. The close guard rests
 * on two flags that the client sets through the port: closing goes through when the client asked
 * for it or has no book open, and is otherwise refused with a message.
 */
#include "server/CMainFrame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QShowEvent>
#include <QStatusBar>
#include <QVBoxLayout>

#include "server/AppIcons.h"
#include "server/COptionsSheet.h"
#include "server/ServerStrings.h"

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About Vorlatix"));
    auto* icon = new QLabel(this);
    icon->setPixmap(AppIcons::Application().pixmap(64, 64));
    icon->setAlignment(Qt::AlignTop);
    auto* name = new QLabel(QStringLiteral("Vorlatix"), this);
    QFont large = name->font();
    large.setBold(true);
    // Scaled from the label's own font, so the name follows the user's font size: 10 points become
    // 15.
    large.setPointSizeF(large.pointSizeF() * 1.5);
    name->setFont(large);
    auto* texts = new QVBoxLayout;
    texts->addWidget(name);
    texts->addWidget(new QLabel(QStringLiteral("Form Document Server"), this));
    texts->addWidget(new QLabel(QStringLiteral("Version " VORLATIX_VERSION), this));
    texts->addWidget(new QLabel(QStringLiteral("Made by Halvorsten"), this));
    texts->addStretch();
    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    top->addWidget(icon);
    top->addLayout(texts);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
    // As large as its texts need, and no larger.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

CMainFrame::CMainFrame(CVorlatixDoc& doc, CVorlatixView& view, SettingsStore& settings, Prompter& prompter,
                       HelpShell& helpShell)
    : m_doc(doc),
      m_view(view),
      m_prompter(prompter),
      m_helpFinder(settings, prompter, helpShell),
      m_viewWidget(new FormViewWidget(view, this)) {
    setCentralWidget(m_viewWidget);
    CreateToolBar();
    // Must follow CreateToolBar: the menu adds the actions made there and asks m_toolBar for its
    // toggle action, and both are null until then.
    CreateMenu();
    statusBar()->hide();
    TitleChanged();
    // Room for a good part of a form until the client places the window.
    if (const QScreen* shown = QGuiApplication::primaryScreen()) {
        // On a screen with 1920 x 1040 available this gives 1440 x 780.
        resize(shown->availableGeometry().size() * 3 / 4);
    }
}

// The pictures are drawn from their files when the window first shows: a hidden server, which most
// never show, starts without loading them.
void CMainFrame::showEvent(QShowEvent* event) {
    // A window can be shown many times, after each hide or by SetWndPos; the flag lets only the
    // first one load the pictures.
    if (!m_iconsSet) {
        m_iconsSet = true;
        QApplication::setWindowIcon(AppIcons::Application());
        setWindowIcon(AppIcons::Application());
        m_zoomIn->setIcon(AppIcons::Command("zoom-in"));
        m_zoomOut->setIcon(AppIcons::Command("zoom-out"));
        m_options->setIcon(AppIcons::Command("options"));
        m_helpTopics->setIcon(AppIcons::Command("help"));
        m_unhandled->setIcon(AppIcons::Command("turn-over"));
    }
    QMainWindow::showEvent(event);
}

QAction* CMainFrame::Command(const char* text, const char* tip) {
    auto* action = new QAction(QString::fromUtf8(text), this);
    // Without a tip, Qt derives the tooltip from the action's text.
    if (tip != nullptr) {
        action->setToolTip(QString::fromUtf8(tip));
    }
    return action;
}

void CMainFrame::CreateToolBar() {
    m_zoomIn = Command("Zoom&In", "ZoomIn");
    m_zoomIn->setStatusTip(QStringLiteral("ZoomIn"));
    connect(m_zoomIn, &QAction::triggered, this, [this] { m_view.OnZoomIn(); });
    m_zoomOut = Command("Zoom&Out", "ZoomOut");
    m_zoomOut->setStatusTip(QStringLiteral("ZoomOut"));
    connect(m_zoomOut, &QAction::triggered, this, [this] { m_view.OnZoomOut(); });
    m_options = Command("&Options...", "Registration Options");
    m_options->setStatusTip(QStringLiteral("Set form registration options"));
    connect(m_options, &QAction::triggered, this, [this] { OnOptions(); });
    m_helpTopics = Command("&Help Topics", "Help Topics");
    m_helpTopics->setStatusTip(QStringLiteral("List Help topics"));
    connect(m_helpTopics, &QAction::triggered, this, [this] { OnHelpFinder(); });
    // A command that nothing handles: its button stays disabled.
    m_unhandled = new QAction(QString(), this);
    m_unhandled->setEnabled(false);

    m_toolBar = addToolBar(QStringLiteral("Toolbar"));
    m_toolBar->setObjectName(QStringLiteral("toolbar"));
    m_toolBar->setIconSize(QSize(16, 15));
    m_toolBar->addAction(m_zoomIn);
    m_toolBar->addAction(m_zoomOut);
    m_toolBar->addSeparator();
    m_toolBar->addAction(m_options);
    m_toolBar->addSeparator();
    m_toolBar->addAction(m_unhandled);
    m_toolBar->addAction(m_helpTopics);
}

void CMainFrame::CreateMenu() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    // Loading and printing are for the client to drive; the user cannot reach them.
    auto disabled = [file](const char* text, QKeySequence keys) {
        // The action belongs to the File menu. Its shortcut is still displayed but does not fire
        // while the action is disabled; an empty key sequence means no shortcut.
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
    // Goes through close() and so through closeEvent: Exit is refused like the title bar's button
    // while the client's book is open.
    connect(exit, &QAction::triggered, this, &QWidget::close);

    QMenu* viewMenu = menuBar()->addMenu(QStringLiteral("&View"));
    viewMenu->addAction(m_zoomIn);
    viewMenu->addAction(m_zoomOut);
    viewMenu->addSeparator();
    // Qt's own action for the toolbar, whose check mark follows the toolbar's visibility however
    // that changes.
    QAction* toolBar = m_toolBar->toggleViewAction();
    toolBar->setText(QStringLiteral("&Toolbar"));
    viewMenu->addAction(toolBar);
    QAction* statusBarShown = viewMenu->addAction(QStringLiteral("&Status Bar"));
    // Starts unchecked, which agrees with the constructor hiding the bar; the first click
    // therefore shows it.
    statusBarShown->setCheckable(true);
    connect(statusBarShown, &QAction::toggled, statusBar(), &QWidget::setVisible);

    // The same command without its toolbar picture, which the menu bar would show in place of the text.
    QAction* options = menuBar()->addAction(m_options->text());
    options->setStatusTip(m_options->statusTip());
    connect(options, &QAction::triggered, this, [this] { OnOptions(); });

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->addAction(m_helpTopics);
    QAction* about = help->addAction(QStringLiteral("&About Vorlatix..."));
    connect(about, &QAction::triggered, this, [this] { OnAppAbout(); });
}

// With the title "Survey" the caption is "Survey - " followed by kFrameTitle; an empty title puts
// kUntitled in front instead.
void CMainFrame::TitleChanged() {
    const std::string& title = m_doc.GetTitle();
    setWindowTitle(QString::fromStdString(title.empty() ? ServerStrings::kUntitled : title) +
                   QStringLiteral(" - ") + QString::fromUtf8(ServerStrings::kFrameTitle));
}

// Sets the flags at once but queues the close, so the client's call returns before closeEvent and
// the closed handler run from the event loop.
void CMainFrame::CloseFromClient() {
    m_closeFromClient = true;
    m_clientBookOpen = false;
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void CMainFrame::SetWndPos() {
    // The screen's own geometry, rather than what a maximised window happens to measure.
    const QRect area =
        (screen() != nullptr ? screen() : QGuiApplication::primaryScreen())->availableGeometry();
    show();
    // Measured after show(), because a window that was never shown has no frame yet and the
    // decoration would come out as zero.
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    const QSize decoration(frame.width() - client.width(), frame.height() - client.height());
    // resize() sets the size without the frame while move() places the frame's corner, hence the
    // subtraction. With 1920 x 1040 available and a decoration of 16 x 39, the inside becomes 1904
    // x 481 and the whole window 1920 x 520, the upper half of the screen.
    resize(area.width() - decoration.width(), area.height() / 2 - decoration.height());
    move(area.topLeft());
    raise();
    activateWindow();
}

void CMainFrame::OnOptions() {
    // Modal and gone on return; the sheet itself writes to the document when accepted, so the
    // result of exec() is not needed.
    COptionsSheet sheet(m_doc, this);
    sheet.exec();
}

void CMainFrame::OnAppAbout() {
    CAboutDlg about(this);
    about.exec();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // Either condition is enough: a client's request passes even if the book is marked open again
    // before the queued close arrives.
    if (m_closeFromClient || !m_clientBookOpen) {
        event->accept();
        // The handler is optional, and calling an empty std::function would throw.
        if (m_closed) {
            m_closed();
        }
        return;
    }
    // An ignored close event leaves the window open, so the user comes back to it after the
    // message.
    event->ignore();
    m_prompter.ShowMessage(ServerStrings::kBookOpenMessage);
}
