/*
 * Ties an analyzer's life to that of the library holding its code; a null module marks a built-in,
 * for which no library is released.
 */
#include "imagefiles/FeDictEntry.h"

#include <utility>

FeDictEntry::FeDictEntry(const char* service, const char* role, FeFileAnalyzerFactory factory,
                         std::unique_ptr<FeFileAnalyzer> analyzer, HMODULE module)
    : service_(service), role_(role), factory_(factory), analyzer_(std::move(analyzer)), module_(module) {}

FeDictEntry::~FeDictEntry() {
    unlink();
    analyzer_.reset();
    if (module_ != nullptr) {
        FreeLibrary(module_);
    }
}
