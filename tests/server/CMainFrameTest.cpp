// The main window on Qt's offscreen platform: the start modes, the menu and toolbar, the close guard and
// the placement that a client asks for.
#include "server/CMainFrame.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server/COptionsSheet.h"
#include "server/ServerStrings.h"
#include "server/StartMode.h"
#include "server/VorlatixDispatch.h"
#include "tests/server/OffscreenApp.h"
#include "tests/server/RefFixture.h"
#include "tests/server/ScanFixture.h"

namespace {

// Keeps the messages in order instead of showing them, so that a test can compare their exact
// texts. Each view is copied into a string, since the characters behind it need not outlive the
// call.
class RecordingPrompter : public Prompter {
  public:
    void ShowMessage(std::string_view text) override { messages.emplace_back(text); }
    std::vector<std::string> messages;
};

// Plays a machine where no viewer opens and a user who picks no file, so that the help command
// runs through to its last message without a dialog.
class NoHelpShell : public HelpShell {
  public:
    bool OpenViewer(const std::string&) override { return false; }
    std::optional<std::string> PickHelpFile() override { return std::nullopt; }
};

// Members are built in the order they are declared, and that order matters: the application comes
// first because Qt needs one before a widget exists, and the frame comes last because it takes
// references to the document, view, settings, prompter and shell above it.
struct FrameRig {
    explicit FrameRig(const TempFolder& folder)
        : settings(folder.Path("Vorlatix.ini").string()),
          doc(settings, prompter),
          view(doc),
          frame(doc, view, settings, prompter, shell) {
        doc.SetView(&view);
    }
    // The view is declared after the document and so is destroyed before it. Detaching it here,
    // before the members go, keeps the document from holding a pointer to a dead view.
    ~FrameRig() { doc.SetView(nullptr); }

    QApplication& application = TheApplication();
    SettingsStore settings;
    RecordingPrompter prompter;
    CVorlatixDoc doc;
    CVorlatixView view;
    NoHelpShell shell;
    CMainFrame frame;
};

// A separator becomes "-", so one comparison of lists pins the places of the separators as well as
// the texts.
QStringList TextsOf(const QList<QAction*>& actions) {
    QStringList texts;
    for (const QAction* action : actions) {
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return texts;
}

// Something was drawn: an icon whose file did not load gives a transparent picture.
bool HasOpaquePixels(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

TEST(StartModeTest, ASwitchAfterASlashOrADashStartsHiddenAndAnythingElseOpensTheWindow) {
    struct Case {
        std::vector<const char*> arguments;
        StartMode mode;
    };
    // Upper and lower case are alike, and the switch need not come first: "form.ref" followed by
    // "-Embedding" still starts hidden. A bare word, a lone dash or a shortened switch opens the
    // window. The double dash counts before "automation" but not before "embedding".
    const Case cases[] = {
        {{}, StartMode::Window},
        {{"-Automation"}, StartMode::Automation},
        {{"/automation"}, StartMode::Automation},
        {{"-EMBEDDING"}, StartMode::Automation},
        {{"/Embedding"}, StartMode::Automation},
        {{"--automation"}, StartMode::Automation},
        {{"form.ref", "-Embedding"}, StartMode::Automation},
        {{"Automation"}, StartMode::Window},
        {{"-Automate"}, StartMode::Window},
        {{"-"}, StartMode::Window},
        {{"--embedding"}, StartMode::Window},
    };
    for (const Case& c : cases) {
        // The first case has no arguments, so the failure text must not index into its list.
        EXPECT_EQ(ParseStartMode(c.arguments), c.mode) << (c.arguments.empty() ? "" : c.arguments[0]);
    }
}

TEST(CMainFrameTest, HasTheMenuTheToolbarAndAHiddenStatusBar) {
    TheApplication();
    TempFolder folder{"vorlatix-frame"};
    FrameRig rig(folder);
    CMainFrame& frame = rig.frame;
    EXPECT_FALSE(frame.isVisible());
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Untitle - Halvorsten Vorlatix Server"));
    EXPECT_EQ(TextsOf(frame.menuBar()->actions()), QStringList({"&File", "&View", "&Options...", "&Help"}));
    const QList<QAction*> top = frame.menuBar()->actions();
    const QList<QAction*> file = top[0]->menu()->actions();
    EXPECT_EQ(TextsOf(file), QStringList({"&New", "&Open...", "-", "&Print...", "Print Pre&view",
                                          "P&rint Setup...", "-", "Recent File", "-", "E&xit"}));
    // Positions count the separators at 2, 6 and 8, so 5 is the print setup and 7 the recent file
    // entry. An entry added to the menu shifts these numbers and the 9 of Exit below.
    for (int i : {0, 1, 3, 4, 5, 7}) {
        EXPECT_FALSE(file[i]->isEnabled()) << i;
    }
    EXPECT_TRUE(file[9]->isEnabled());
    EXPECT_EQ(file[0]->shortcut(), QKeySequence(QKeySequence::New));
    EXPECT_EQ(TextsOf(top[1]->menu()->actions()),
              QStringList({"Zoom&In", "Zoom&Out", "-", "&Toolbar", "&Status Bar"}));
    EXPECT_EQ(TextsOf(top[3]->menu()->actions()), QStringList({"&Help Topics", "&About Vorlatix..."}));

    const QList<QAction*> buttons = frame.ToolBar().actions();
    // Stops the test here on a wrong size, because the indexes up to 6 below would reach past a
    // shorter list.
    ASSERT_EQ(buttons.size(), 7);
    QStringList tips;
    for (const QAction* button : buttons) {
        tips << (button->isSeparator() ? QStringLiteral("-") : button->toolTip());
    }
    EXPECT_EQ(tips[0], "ZoomIn");
    EXPECT_EQ(tips[1], "ZoomOut");
    EXPECT_EQ(tips[2], "-");
    EXPECT_EQ(tips[3], "Registration Options");
    EXPECT_EQ(tips[4], "-");
    EXPECT_FALSE(buttons[5]->isEnabled());
    EXPECT_EQ(tips[6], "Help Topics");
    // Both places hold the same action object, so enabling or triggering one does the same to the
    // other.
    EXPECT_EQ(buttons[6], top[3]->menu()->actions()[0]);

    frame.show();
    // Once shown, every button has a picture that draws at the toolbar's size, the disabled one too.
    for (int i : {0, 1, 3, 5, 6}) {
        // Entries 2 and 4 are the separators and are left out, as they carry no picture.
        const QIcon icon = buttons[i]->icon();
        ASSERT_FALSE(icon.isNull()) << i;
        const QImage drawn = icon.pixmap(frame.ToolBar().iconSize()).toImage();
        ASSERT_FALSE(drawn.isNull()) << i;
        EXPECT_TRUE(HasOpaquePixels(drawn)) << i;
    }
    EXPECT_FALSE(frame.windowIcon().isNull());
    EXPECT_TRUE(HasOpaquePixels(frame.windowIcon().pixmap(32, 32).toImage()));
    // A child of a hidden window counts as not visible whatever its own state, so these two checks
    // tell something only after show().
    EXPECT_FALSE(frame.statusBar()->isVisible());
    EXPECT_TRUE(frame.ToolBar().isVisible());
    // The document holds the title and the frame reads it again when told that it changed. The
    // extension is dropped on the way: "Book1.xls" shows as "Book1".
    rig.doc.SetServerTitle("Book1.xls");
    frame.TitleChanged();
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Book1 - Halvorsten Vorlatix Server"));
    // With no client book open the close guard has no reason to refuse the close.
    frame.SetClientOpen(false);
    frame.close();
}

TEST(CMainFrameTest, TheZoomCommandsDoWhatTheClientsZoomMethodsDo) {
    TheApplication();
    TempFolder folder{"vorlatix-frame"};
    const std::string ref = MakeScanFormRef(folder);
    ASSERT_FALSE(ref.empty());
    FrameRig rig(folder);
    ASSERT_TRUE(rig.doc.OpenRefForm(ref.c_str()));
    const QList<QAction*> buttons = rig.frame.ToolBar().actions();
    const int start = rig.view.GetDisplayLevel();
    // Button 1 is ZoomOut, and it raises the display level by one: a higher level means a smaller
    // picture. ZoomIn from the View menu then takes the level back to where it started, which also
    // shows that the menu and the toolbar work on the same view.
    buttons[1]->trigger();
    EXPECT_EQ(rig.view.GetDisplayLevel(), start + 1);
    const QList<QAction*> viewMenu = rig.frame.menuBar()->actions()[1]->menu()->actions();
    viewMenu[0]->trigger();
    EXPECT_EQ(rig.view.GetDisplayLevel(), start);
}

TEST(CMainFrameTest, TheCloseGuardKeepsTheWindowWhileTheClientsBookIsOpen) {
    TheApplication();
    struct Case {
        bool fromClient;
        bool bookOpen;
        bool closes;
    };
    // Of the four pairings just one keeps the window: a book is open and the close did not come
    // from the client. A close from the client goes through even with the book open.
    const Case cases[] = {
        {false, false, true},
        {true, false, true},
        {true, true, true},
        {false, true, false},
    };
    for (const Case& c : cases) {
        TempFolder folder{"vorlatix-frame"};
        // A new rig for each case starts with no recorded messages and both flags as the frame
        // sets them, so nothing carries over from the case before.
        FrameRig rig(folder);
        int closedCalls = 0;
        rig.frame.SetClosedHandler([&closedCalls] { ++closedCalls; });
        rig.frame.show();
        rig.frame.SetFromClient(c.fromClient);
        rig.frame.SetClientOpen(c.bookOpen);
        EXPECT_EQ(rig.frame.close(), c.closes) << c.fromClient << c.bookOpen;
        EXPECT_EQ(rig.frame.isVisible(), !c.closes);
        // The closed handler runs once for a close that goes through and not at all for a refused
        // one, so an owner may end the session from it.
        EXPECT_EQ(closedCalls, c.closes ? 1 : 0);
        if (c.closes) {
            EXPECT_TRUE(rig.prompter.messages.empty());
        } else {
            EXPECT_EQ(
                rig.prompter.messages,
                std::vector<std::string>{
                    "You have data entry book open. Use \\\"Vorlatix--Start--Shut Down\\\" menu in Excel."});
        }
    }
}

TEST(CMainFrameTest, EveryMethodOfTheWindowsTableIsBuilt) {
    TheApplication();
    TempFolder folder{"vorlatix-frame"};
    FrameRig rig(folder);
    const DispatchTable table = MakeVorlatixDispatchTable(rig.doc, rig.view, rig.frame);
    // The number of methods is pinned, so adding or removing one means changing it here too.
    ASSERT_EQ(table.Entries().size(), 93u);
    for (const DispatchEntry& entry : table.Entries()) {
        // An entry whose handler is empty would have a name that clients can look up but nothing
        // to run.
        EXPECT_TRUE(entry.handler) << entry.name;
    }
}

TEST(CMainFrameTest, CloseAppClosesTheWindowWithoutAMessageWhileTheBookIsOpen) {
    TheApplication();
    TempFolder folder{"vorlatix-frame"};
    FrameRig rig(folder);
    const DispatchTable table = MakeVorlatixDispatchTable(rig.doc, rig.view, rig.frame);
    rig.frame.show();
    rig.frame.SetClientOpen(true);
    AutomationCall call({});
    // The method marks the close as the client's and clears the open book before the window goes,
    // which is why the guard neither refuses nor shows its message.
    table.Find("CloseApp")->handler(call);
    EXPECT_TRUE(rig.frame.IsCloseFromClient());
    EXPECT_FALSE(rig.frame.IsClientBookOpen());
    EXPECT_TRUE(call.EndsSession());
    // Pending events run before the window is looked at, so that a close that was queued rather
    // than done at once is seen as well.
    QApplication::processEvents();
    EXPECT_FALSE(rig.frame.isVisible());
    EXPECT_TRUE(rig.prompter.messages.empty());
}

TEST(CMainFrameTest, SetWndPosPutsTheWindowAtTheTopLeftWithHalfTheScreensHeight) {
    TheApplication();
    TempFolder folder{"vorlatix-frame"};
    FrameRig rig(folder);
    // Starts from another size and place, so that the final geometry can only come from SetWndPos.
    rig.frame.resize(300, 200);
    rig.frame.move(50, 70);
    rig.frame.SetWndPos();
    QApplication::processEvents();
    const QRect area = rig.frame.screen()->availableGeometry();
    EXPECT_TRUE(rig.frame.isVisible());
    // The frame geometry includes the title bar and borders, unlike geometry(). The half is a
    // whole-number division: an area 800 wide and 601 high would give 800 x 300.
    EXPECT_EQ(rig.frame.frameGeometry(), QRect(0, 0, area.width(), area.height() / 2));
    rig.frame.close();
}

TEST(CMainFrameTest, TheOptionsCommandsOpenTheSheetAndHelpTopicsLooksForTheHelpFile) {
    TheApplication();
    TempFolder folder{"vorlatix-frame"};
    FrameRig rig(folder);
    rig.frame.show();
    // Options sits on the menu bar itself, with no menu below it, so entry 2 is triggered
    // directly.
    QAction* menuOptions = rig.frame.menuBar()->actions()[2];
    QAction* toolOptions = rig.frame.ToolBar().actions()[3];
    for (QAction* options : {menuOptions, toolOptions}) {
        QString caption;
        // The sheet is modal: it is looked at and cancelled from inside its own loop.
        QTimer::singleShot(0, [&caption] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                // The list of top-level windows also holds the frame and hidden windows, so both
                // the type and the visibility are checked before one is rejected.
                if (auto* sheet = dynamic_cast<COptionsSheet*>(window);
                    sheet != nullptr && sheet->isVisible()) {
                    caption = sheet->windowTitle();
                    sheet->reject();
                }
            }
        });
        // The timer has to be set before this call, which returns only after the sheet has closed.
        // The caption is captured by reference and still exists then. If no sheet opened, it stays
        // empty and the comparison fails.
        options->trigger();
        EXPECT_EQ(caption, QStringLiteral("Options"));
    }
    rig.frame.ToolBar().actions()[6]->trigger();
    // The question, answered No, then where the file was looked for.
    EXPECT_EQ(
        rig.prompter.messages,
        (std::vector<std::string>{
            "Can not find the /Vorlatix.chm file. Do you want to try to find this file yourself?",
            "Can not find the /Vorlatix.chm file. Check to see that the file exists on your disk. If it "
            "doesn't, you need to reinstall it."}));
    rig.frame.close();
}

TEST(CMainFrameTest, TheAboutBoxNamesTheServerAndHasAnOkButton) {
    TheApplication();
    CAboutDlg about;
    QStringList texts;
    bool icon = false;
    for (const QLabel* label : about.findChildren<QLabel*>()) {
        texts << label->text();
        // One label with a picture is enough; the labels with text give a null pixmap.
        icon = icon || !label->pixmap().isNull();
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("Vorlatix")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Form Document Server")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Version " VORLATIX_VERSION)));
    EXPECT_TRUE(texts.contains(QStringLiteral("Made by Halvorsten")));
    EXPECT_TRUE(icon);
    EXPECT_EQ(about.findChild<QDialogButtonBox*>()->standardButtons(), QDialogButtonBox::Ok);
}

TEST(CMainFrameTest, TheClientsFrameMethodsReachTheWindow) {
    TheApplication();
    TempFolder folder{"vorlatix-frame"};
    FrameRig rig(folder);
    const DispatchTable table = MakeVorlatixDispatchTable(rig.doc, rig.view, rig.frame);
    // The arguments are taken by value, so they live until the handler has returned.
    auto call = [&table](const char* method, std::vector<AutomationValue> args) {
        AutomationCall c(args);
        table.Find(method)->handler(c);
    };
    call("SetClientOpen", {AutomationValue::Bool(TRUE)});
    call("SetFromClient", {AutomationValue::Bool(TRUE)});
    EXPECT_TRUE(rig.frame.IsClientBookOpen());
    EXPECT_TRUE(rig.frame.IsCloseFromClient());
    call("SetFromClient", {AutomationValue::Bool(FALSE)});
    EXPECT_FALSE(rig.frame.IsCloseFromClient());
    call("SetServerTitle", {AutomationValue::String("Book1.xls")});
    // Here the title follows without a call to TitleChanged by the test: the method in the table
    // takes care of that.
    EXPECT_EQ(rig.frame.windowTitle(), QStringLiteral("Book1 - Halvorsten Vorlatix Server"));
    // Setting flags and the title leaves the window hidden; SetWndPos is the call that brings it
    // up.
    EXPECT_FALSE(rig.frame.isVisible());
    call("SetWndPos", {});
    EXPECT_TRUE(rig.frame.isVisible());
    // The flags now say that a book is open and the close is not the client's, the one pairing
    // that the guard refuses. Clearing the first lets the close through.
    rig.frame.SetClientOpen(false);
    rig.frame.close();
}
