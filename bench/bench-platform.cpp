// The settings file is read once per value when an automation object starts and written once per value
// when it ends; this keeps an eye on what a start costs.
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/win/SettingsDocument.h"

namespace {

const std::string kOptions =
    "[Options]\nAutoOrient=1\nAutoScale=1\nMaxSkew=3\nOMRThreshold=-2\nWarningLevel=1\n"
    "[Settings]\nHelpPath=\"/usr/share/doc/vorlatix\"\n";

void ParseOptions(benchmark::State& state) {
    // Every value read as written and the text written back as it was, or the timing is of something else.
    std::vector<SettingsDocument::Problem> problems;
    const std::optional<SettingsDocument> parsed = SettingsDocument::Parse(kOptions, &problems);
    auto has = [&parsed](const char* section, const char* name, const SettingsValue& value) {
        const SettingsValue* found = parsed->Find(section, name);
        return found != nullptr && *found == value;
    };
    if (!parsed || !problems.empty() || !has("Options", "AutoOrient", DWORD{1}) ||
        !has("Options", "MaxSkew", DWORD{3}) || !has("Options", "OMRThreshold", static_cast<DWORD>(-2)) ||
        !has("Options", "WarningLevel", DWORD{1}) ||
        !has("Settings", "HelpPath", std::string("/usr/share/doc/vorlatix")) ||
        parsed->Serialize() != kOptions) {
        state.SkipWithError("the settings text was not read as written");
        return;
    }
    for (auto _ : state) {
        auto document = SettingsDocument::Parse(kOptions);
        benchmark::DoNotOptimize(document);
    }
}

}  // namespace

BENCHMARK(ParseOptions)->Name("BM_ParseSettings/ours");
