// The registry of format modules: an ordered list of entries, probed front to back, with one search in
// progress at a time (the service searched for and the entry last answered).
#pragma once

#include <cstring>

#include "imagefiles/FeDictEntry.h"
#include "imagefiles/FeFileAnalyzer.h"
#include "imaging/FeList.h"
#include "platform/win/DynamicLibrary.h"

class FeDict {
  public:
    // The plug-in exports looked up by name.
    static constexpr const char* identifyExport = "moduleIdentify";
    static constexpr const char* factoryExport = "newFeFileAnalyzer";

    FeDict() = default;
    // Deletes every entry, releasing the plug-in libraries.
    virtual ~FeDict();
    FeDict(const FeDict&) = delete;
    FeDict& operator=(const FeDict&) = delete;

    // The first entry of the service (exact comparison), or null; starts the registry's one search.
    virtual FeDictEntry* findFirst(const char* service);
    // The entry of the searched service after the one last answered, or null.
    virtual FeDictEntry* findNext();

    FeDictEntry* findByModule(HMODULE module) const;

    // Registers the factory that the library exports under `factoryName`, made into the entry's
    // analyzer at once, at the back (atEnd 1) or the front (0). Nothing is registered when an entry
    // already has the handle, the export is missing or the factory makes no analyzer; null then. On
    // success the entry holds the caller's reference to the library.
    FeDictEntry* registerModule(HMODULE module, const char* service, const char* role,
                                const char* factoryName, int atEnd);
    // The same for a built-in factory; null when it makes no analyzer.
    FeDictEntry* registerFactory(const char* service, const char* role, FeFileAnalyzerFactory factory,
                                 int atEnd);
    FeDictEntry* registerFileFactory(const char* role, FeFileAnalyzerFactory factory, int atEnd);
    // Registers the library when it identifies itself as a format module of one of the three roles;
    // the entry then holds the caller's reference. Null when it is not one (the reference stays the
    // caller's), or when the handle is null.
    FeDictEntry* registerIfFileModule(HMODULE module, int atEnd);

    // Deletes the entry of the handle (releasing its library); false when none has it.
    bool removeModule(HMODULE module);
    void clear();

    std::int32_t count() const { return entries_.count(); }

  private:
    FeDictEntry* nextOfService(FeListNode* node);
    void insert(FeDictEntry& entry, int atEnd);

    FeList entries_;
    const char* searchService_ = nullptr;
    FeDictEntry* searchEntry_ = nullptr;
};

// The registry that a library context holds.
class FeFileDict final : public FeDict {};
