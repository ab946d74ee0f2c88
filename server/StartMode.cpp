/*
 * Looks through the arguments for one automation switch, wherever it stands, and falls back to the
 * window.
 */
#include "server/StartMode.h"

#include <algorithm>

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    // Folds only A to Z, so the result does not depend on the locale.
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

bool IsAutomationSwitch(std::string_view argument) {
    // Needs its own test: the code below strips one dash, which would leave "-automation".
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

StartMode ParseStartMode(std::span<const char* const> arguments) {
    const bool automation = std::any_of(arguments.begin(), arguments.end(), [](const char* argument) {
        // Null entries are skipped, since a string_view cannot be built from one.
        return argument != nullptr && IsAutomationSwitch(argument);
    });
    return automation ? StartMode::Automation : StartMode::Window;
}
