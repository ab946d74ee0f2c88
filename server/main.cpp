// vorlatix-server: one automation object per process, served over JSON-RPC on stdin and stdout behind
// a hidden window; started by hand, the window with an empty document.
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include <QApplication>
#include <QLoggingCategory>

#include "platform/automation/RpcDispatcher.h"
#include "platform/win/SettingsStore.h"
#include "server/CMainFrame.h"
#include "server/CVorlatixDoc.h"
#include "server/CVorlatixView.h"
#include "server/DesktopHelpShell.h"
#include "server/StartMode.h"
#include "server/StdioSession.h"
#include "server/TerminationSignals.h"
#include "server/VorlatixDispatch.h"
#include "server/WaitCursor.h"
#include "server/WindowPrompter.h"

namespace {

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// A platform the user chose counts as a display.
bool HasDisplay() {
    return IsSet("QT_QPA_PLATFORM") || IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY");
}

// Without a display the window is drawn off screen, so a hidden server runs on a headless machine as
// it does with a screen. A platform the user chose stays.
void ChoosePlatform() {
    if (!HasDisplay()) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
}

// The error output of a hidden server is the client's log of failed calls: the window system's notes
// about its own set-up stay out of it unless someone asks for them with QT_LOGGING_RULES.
void QuietFrameworkNotes() {
    if (!IsSet("QT_LOGGING_RULES")) {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::cout << "vorlatix-server " VORLATIX_VERSION "\n";
        return 0;
    }
    const StartMode mode = ParseStartMode(std::span<const char* const>(argv + 1, argv + argc));
    if (mode == StartMode::Window && !HasDisplay()) {
        std::cerr << "vorlatix-server: no display to open the window on; start with -Automation to serve a "
                     "client\n";
        return 2;
    }
    // A client that goes away mid-answer must end the session through the write failing, not a signal.
    std::signal(SIGPIPE, SIG_IGN);
    // SIGTERM, SIGINT and SIGHUP end the session at once: the answer in hand goes out if the client takes
    // it, the rest is dropped, and the object is released as at the end of input.
    int terminationSignalled = -1;
    if (mode == StartMode::Automation) {
        terminationSignalled = TerminationSignals::Install();
        ChoosePlatform();
    }
    QuietFrameworkNotes();
    QApplication application(argc, argv);

    SettingsStore settings(SettingsStore::DefaultPath(CVorlatixDoc::kRegistryKey, "Vorlatix"));
    // What writers killed before their rename left goes now, not only at a later write that may never come.
    settings.RemoveAbandonedTempFiles();
    CVorlatixDoc::RemoveAbandonedSavedImages();
    WindowPrompter prompter(std::cerr);
    auto doc = std::make_unique<CVorlatixDoc>(settings, prompter);
    doc->SetDiagnostics(&std::cerr);
    WaitCursor waitCursor;
    doc->SetBusyCursor(&waitCursor);
    CVorlatixView view(*doc);
    doc->SetView(&view);
    DesktopHelpShell helpShell;
    // Hidden under automation until a call shows it.
    CMainFrame frame(*doc, view, settings, prompter, helpShell);
    frame.SetClosedHandler([] { QCoreApplication::exit(0); });
    prompter.SetWindow(&frame);
    helpShell.SetOwner(&frame);
    const DispatchTable table = MakeVorlatixDispatchTable(*doc, view, frame);
    RpcDispatcher dispatcher(table, std::cerr);
    std::optional<StdioSession> session;
    if (mode == StartMode::Automation) {
        // The end of the session releases the object whatever the close guard says: a client that is
        // gone can never let the window close. Ending every loop closes a box that is up, as its default
        // button would, and any box a later call opens gives way at once.
        session.emplace(dispatcher, STDIN_FILENO, STDOUT_FILENO, terminationSignalled,
                        [](RpcServer::EndReason) { QCoreApplication::exit(0); });
    } else {
        frame.show();
    }
    QApplication::exec();
    // Releasing the object: its options go back to the settings before the process ends.
    prompter.SetWindow(nullptr);
    doc->SetView(nullptr);
    doc->SetBusyCursor(nullptr);
    view.ForgetForms();
    doc.reset();
    return 0;
}
