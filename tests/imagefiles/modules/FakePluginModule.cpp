// A format module as a plug-in library: it takes the files that start with "PLUG" and counts its
// analyzers, so that a test can see the analyzer go before the library does.
#include <cstring>

#include "imagefiles/FeFileAccess.h"
#include "imagefiles/FeFileAnalyzer.h"

namespace {

int analyzersAlive = 0;

class PluginAnalyzer final : public FeFileAnalyzer {
  public:
    PluginAnalyzer() { ++analyzersAlive; }
    ~PluginAnalyzer() override { --analyzersAlive; }
    PluginAnalyzer(const PluginAnalyzer&) = delete;
    PluginAnalyzer& operator=(const PluginAnalyzer&) = delete;

    int identify(FeFileAccess* access, const char* hint) override {
        if (hint != nullptr && std::strcmp(hint, "PLUG") != 0) {
            return 0;
        }
        char start[4] = {};
        if (access == nullptr || access->read(start, 4) != 4) {
            return 0;
        }
        return std::memcmp(start, "PLUG", 4) == 0 ? 2 : 0;
    }
    const char* formatName() const override { return "PLUG"; }
    const char* longName() const override { return "Plug-in format"; }
};

}  // namespace

extern "C" const char* moduleIdentify(int which) {
    return which == 0 ? "Form Image File Service" : "Form Image File Reader";
}

extern "C" FeFileAnalyzer* newFeFileAnalyzer() {
    return new PluginAnalyzer;
}

extern "C" int pluginAnalyzersAlive() {
    return analyzersAlive;
}
