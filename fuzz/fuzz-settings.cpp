// Any text of the size limit without NUL bytes is read, and survives a rewrite: what the store writes back
// it reads back the same, with the same complaints on the same lines, also after values are set into it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/win/SettingsDocument.h"

namespace {

// The complaints without the text of their lines, which a rewrite writes in its own form for a value.
std::vector<std::pair<std::size_t, std::string>> Complaints(
    const std::vector<SettingsDocument::Problem>& problems) {
    std::vector<std::pair<std::size_t, std::string>> complaints;
    for (const SettingsDocument::Problem& problem : problems) {
        complaints.emplace_back(problem.line, problem.reason);
    }
    return complaints;
}

void CheckReadBack(const SettingsDocument& document, const std::vector<SettingsDocument::Problem>* problems) {
    std::string written = document.Serialize();
    if (written.size() > SettingsDocument::kMaxTextSize) {
        return;
    }
    std::vector<SettingsDocument::Problem> reproblems;
    auto reread = SettingsDocument::Parse(written, &reproblems);
    if (!reread || !(*reread == document) || reread->Serialize() != written ||
        (problems != nullptr && Complaints(*problems) != Complaints(reproblems))) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<SettingsDocument::Problem> problems;
    auto document = SettingsDocument::Parse(text, &problems);
    const bool refusable =
        text.size() > SettingsDocument::kMaxTextSize || text.find('\0') != std::string_view::npos;
    if (!document) {
        if (!refusable) {
            std::abort();
        }
        return 0;
    }
    CheckReadBack(*document, &problems);
    const auto skew = static_cast<DWORD>(size);
    document->Set("Options", "MaxSkew", SettingsValue(skew));
    document->Set("Fuzz", "Added", SettingsValue(std::string(text.substr(0, 16))));
    const SettingsValue* found = document->Find("options", "maxskew");
    if (found == nullptr || *found != SettingsValue(skew)) {
        std::abort();
    }
    CheckReadBack(*document, nullptr);
    document->Remove("Options", "MaxSkew");
    if (document->Find("Options", "MaxSkew") != nullptr) {
        std::abort();
    }
    CheckReadBack(*document, nullptr);
    return 0;
}
