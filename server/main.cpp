// vorlatix-server: one automation object per process, served over JSON-RPC on stdin and stdout behind
// a hidden window; started by hand, the window with an empty document.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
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
#include "server/AppIcons.h"
#include "server/CMainFrame.h"
#include "server/CVorlatixDoc.h"
#include "server/CVorlatixView.h"
#include "server/DesktopHelpShell.h"
#include "server/StartMode.h"
#include "server/StdioSession.h"
#include "server/VorlatixDispatch.h"
#include "server/WaitCursor.h"
#include "server/WindowPrompter.h"

namespace {

const int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

// What the input becomes when a signal asks the server to end.
int g_endOfInput = -1;

// Puts the end of input in place of the client's stream: the event loop finds standard input ready and
// its next read sees the end, so the call being handled is answered (as are calls already taken into the
// input buffer) and the session then ends as when the client closes its side, releasing the object.
// Nothing here but dup2, which a signal handler may call.
void EndInputOnSignal(int) {
    const int savedErrno = errno;
    ::dup2(g_endOfInput, STDIN_FILENO);
    errno = savedErrno;
}

// SIGTERM, SIGINT and SIGHUP end the session the way the end of input does; without /dev/null they keep
// ending the process at once.
void EndInputOnTerminationSignals() {
    g_endOfInput = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (g_endOfInput < 0) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = EndInputOnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kTerminationSignals) {
        ::sigaction(signal, &action, nullptr);
    }
}

// Threads that the window system starts must not take the termination signals: the end of input they
// put in place has to wake the loop that reads the input.
void SetTerminationSignalsBlocked(bool blocked) {
    sigset_t mask;
    sigemptyset(&mask);
    for (int signal : kTerminationSignals) {
        sigaddset(&mask, signal);
    }
    ::pthread_sigmask(blocked ? SIG_BLOCK : SIG_UNBLOCK, &mask, nullptr);
}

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
    if (mode == StartMode::Automation) {
        EndInputOnTerminationSignals();
        ChoosePlatform();
    }
    QuietFrameworkNotes();
    SetTerminationSignalsBlocked(true);
    QApplication application(argc, argv);
    SetTerminationSignalsBlocked(false);
    QApplication::setWindowIcon(AppIcons::Application());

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
        // The end of the client's input releases the object whatever the close guard says: a client
        // that is gone can never let the window close.
        session.emplace(dispatcher, STDIN_FILENO, std::cout,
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
