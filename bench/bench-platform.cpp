// The settings file is read once per value when an automation object starts and written once per value
// when it ends; this keeps an eye on what a start costs.
#include <string>

#include <benchmark/benchmark.h>

#include "platform/win/SettingsDocument.h"

namespace {

const std::string kOptions =
    "[Options]\nAutoOrient=1\nAutoScale=1\nMaxSkew=3\nOMRThreshold=-2\nWarningLevel=1\n"
    "[Settings]\nHelpPath=\"/usr/share/doc/vorlatix\"\n";

void ParseOptions(benchmark::State& state) {
    for (auto _ : state) {
        auto document = SettingsDocument::Parse(kOptions);
        benchmark::DoNotOptimize(document);
    }
}

}  // namespace

BENCHMARK(ParseOptions)->Name("BM_ParseSettings/ours");
