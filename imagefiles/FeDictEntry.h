// One registered format module: its service and role, the factory that made its analyzer, the analyzer
// itself (made once, serving every file of the format) and the plug-in library it came from, if any.
#pragma once

#include <memory>

#include "imagefiles/FeFileAnalyzer.h"
#include "imaging/FeList.h"
#include "platform/win/DynamicLibrary.h"

// The entry is the node of the registry's list.
class FeDictEntry final : public FeListNode {
  public:
    // Takes the analyzer and, when the module handle is not null, one reference to its library. The
    // names are not copied: the service is a constant and a plug-in's role is the library's own string,
    // both living as long as the entry.
    FeDictEntry(const char* service, const char* role, FeFileAnalyzerFactory factory,
                std::unique_ptr<FeFileAnalyzer> analyzer, HMODULE module);
    // Leaves the list, deletes the analyzer and only then releases the library: the analyzer's code
    // lives in it.
    ~FeDictEntry();
    FeDictEntry(const FeDictEntry&) = delete;
    FeDictEntry& operator=(const FeDictEntry&) = delete;

    static FeDictEntry* fromLink(FeListNode* link) { return static_cast<FeDictEntry*>(link); }

    const char* service() const { return service_; }
    const char* role() const { return role_; }
    FeFileAnalyzerFactory factory() const { return factory_; }
    FeFileAnalyzer* analyzer() const { return analyzer_.get(); }
    HMODULE module() const { return module_; }

  private:
    const char* service_;
    const char* role_;
    FeFileAnalyzerFactory factory_;
    std::unique_ptr<FeFileAnalyzer> analyzer_;
    HMODULE module_;
};
