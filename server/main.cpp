// vorlatix-server: one automation object per process, served over JSON-RPC on stdin and stdout.
#include <csignal>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "platform/automation/RpcServer.h"
#include "platform/win/SettingsStore.h"
#include "server/CVorlatixDoc.h"
#include "server/Prompter.h"
#include "server/VorlatixDispatch.h"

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

    SettingsStore settings(SettingsStore::DefaultPath(CVorlatixDoc::kRegistryKey, "Vorlatix"));
    StreamPrompter prompter(std::cerr);
    auto doc = std::make_unique<CVorlatixDoc>(settings, prompter);
    const DispatchTable table = MakeVorlatixDispatchTable(*doc);
    RpcDispatcher dispatcher(table, std::cerr);
    RpcServer server(dispatcher, std::cin, std::cout);
    server.Run();
    // Releasing the object: its options go back to the settings before the process ends.
    doc.reset();
    return 0;
}
