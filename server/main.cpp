// vorlatix-server: one automation object per process, served over JSON-RPC on stdin and stdout.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include <QApplication>
#include <QLoggingCategory>

#include "platform/automation/RpcDispatcher.h"
#include "platform/win/SettingsStore.h"
#include "server/CVorlatixDoc.h"
#include "server/CVorlatixView.h"
#include "server/FormViewWidget.h"
#include "server/Prompter.h"
#include "server/StdioSession.h"
#include "server/VorlatixDispatch.h"
#include "server/WaitCursor.h"

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

const int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

// What the input becomes when a signal asks the server to end.
int g_endOfInput = -1;

// Puts the end of input in place of the client's stream: the read in progress (restarted after the
// handler) or the next one sees the end, so the call being handled is answered (as are calls already
// taken into the input buffer) and the session then ends as when the client closes its side, releasing
// the object. Nothing here but dup2, which a signal handler may call.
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

// Without a display the window is drawn off screen, so a hidden server runs on a headless machine as
// it does with a screen. A platform the user chose stays.
void ChoosePlatform() {
    if (!IsSet("QT_QPA_PLATFORM") && !IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY")) {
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

bool IsAutomationSwitch(std::string_view argument) {
    if (EqualsIgnoringCase(argument, "--automation")) {
        return true;
    }
    if (argument.size() < 2 || (argument[0] != '-' && argument[0] != '/')) {
        return false;
    }
    const std::string_view name = argument.substr(1);
    return EqualsIgnoringCase(name, "Automation") || EqualsIgnoringCase(name, "Embedding");
}

}  // namespace

int main(int argc, char** argv) {
    bool automation = false;
    for (int i = 1; i < argc; ++i) {
        automation = automation || IsAutomationSwitch(argv[i]);
    }
    if (!automation) {
        std::cerr
            << "vorlatix-server: the window is not built yet; start with -Automation to serve a client\n";
        return 2;
    }
    // A client that goes away mid-answer must end the session through the write failing, not a signal.
    std::signal(SIGPIPE, SIG_IGN);
    EndInputOnTerminationSignals();
    ChoosePlatform();
    QuietFrameworkNotes();
    SetTerminationSignalsBlocked(true);
    QApplication application(argc, argv);
    SetTerminationSignalsBlocked(false);

    SettingsStore settings(SettingsStore::DefaultPath(CVorlatixDoc::kRegistryKey, "Vorlatix"));
    StreamPrompter prompter(std::cerr);
    auto doc = std::make_unique<CVorlatixDoc>(settings, prompter);
    doc->SetDiagnostics(&std::cerr);
    WaitCursor waitCursor;
    doc->SetBusyCursor(&waitCursor);
    CVorlatixView view(*doc);
    doc->SetView(&view);
    // Hidden under automation until a call shows it.
    FormViewWidget window(view);
    const DispatchTable table = MakeVorlatixDispatchTable(*doc, view);
    RpcDispatcher dispatcher(table, std::cerr);
    StdioSession session(dispatcher, STDIN_FILENO, std::cout,
                         [](RpcServer::EndReason) { QCoreApplication::exit(0); });
    QApplication::exec();
    // Releasing the object: its options go back to the settings before the process ends.
    doc->SetView(nullptr);
    doc->SetBusyCursor(nullptr);
    view.ForgetForms();
    doc.reset();
    return 0;
}
