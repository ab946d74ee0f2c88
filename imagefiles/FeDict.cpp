/*
 * Fills the registry and walks it. Every successful registration makes one heap-allocated entry
 * that owns its analyzer and is linked in by insert(); removeModule() and clear() delete entries
 * again. A library is first asked what it is, then goes through registerModule(), while a built-in
 * factory goes through registerFactory(). findFirst() sets the service and the place from which
 * findNext() moves on, so two searches cannot be interleaved.
 */
#include "imagefiles/FeDict.h"

#include <memory>

namespace {

// A null name matches nothing, not even another null, so a module that answers null for its
// service or role is turned away.
bool sameName(const char* a, const char* b) {
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

bool isFileRole(const char* role) {
    return sameName(role, feFileReaderRole) || sameName(role, feFileWriterRole) ||
           sameName(role, feFileReaderWriterRole);
}

}  // namespace

FeDict::~FeDict() {
    clear();
}

FeDictEntry* FeDict::findFirst(const char* service) {
    // Only the pointer is kept, so the caller's string must stay alive until the last findNext()
    // of this search.
    searchService_ = service;
    searchEntry_ = nextOfService(entries_.first());
    return searchEntry_;
}

FeDictEntry* FeDict::findNext() {
    if (searchEntry_ == nullptr) {
        return nullptr;
    }
    searchEntry_ = nextOfService(searchEntry_->next());
    return searchEntry_;
}

// The search begins at `node` itself, which is why findNext() passes the successor of the last
// answer.
FeDictEntry* FeDict::nextOfService(FeListNode* node) {
    for (; node != nullptr; node = node->next()) {
        FeDictEntry* entry = FeDictEntry::fromLink(node);
        if (sameName(entry->service(), searchService_)) {
            return entry;
        }
    }
    return nullptr;
}

FeDictEntry* FeDict::findByModule(HMODULE module) const {
    // Built-in entries hold a null handle, so without this test a null would match the first of
    // them.
    if (module == nullptr) {
        return nullptr;
    }
    for (FeListNode* node = entries_.first(); node != nullptr; node = node->next()) {
        FeDictEntry* entry = FeDictEntry::fromLink(node);
        if (entry->module() == module) {
            return entry;
        }
    }
    return nullptr;
}

FeDictEntry* FeDict::registerModule(HMODULE module, const char* service, const char* role,
                                    const char* factoryName, int atEnd) {
    if (module == nullptr || findByModule(module) != nullptr) {
        return nullptr;
    }
    const auto factory = reinterpret_cast<FeFileAnalyzerFactory>(GetProcAddress(module, factoryName));
    if (factory == nullptr) {
        return nullptr;
    }
    std::unique_ptr<FeFileAnalyzer> analyzer(factory());
    if (analyzer == nullptr) {
        return nullptr;
    }
    auto* entry = new FeDictEntry(service, role, factory, std::move(analyzer), module);
    insert(*entry, atEnd);
    return entry;
}

FeDictEntry* FeDict::registerFactory(const char* service, const char* role, FeFileAnalyzerFactory factory,
                                     int atEnd) {
    if (factory == nullptr) {
        return nullptr;
    }
    std::unique_ptr<FeFileAnalyzer> analyzer(factory());
    if (analyzer == nullptr) {
        return nullptr;
    }
    auto* entry = new FeDictEntry(service, role, factory, std::move(analyzer), nullptr);
    insert(*entry, atEnd);
    return entry;
}

FeDictEntry* FeDict::registerFileFactory(const char* role, FeFileAnalyzerFactory factory, int atEnd) {
    return registerFactory(feFileService, role, factory, atEnd);
}

FeDictEntry* FeDict::registerIfFileModule(HMODULE module, int atEnd) {
    if (module == nullptr) {
        return nullptr;
    }
    const auto identify = reinterpret_cast<FeModuleIdentify>(GetProcAddress(module, identifyExport));
    // identify(0) names the service and identify(1) the role; both are checked before the factory
    // is looked up, so an unrelated library makes no analyzer.
    if (identify == nullptr || !sameName(identify(0), feFileService)) {
        return nullptr;
    }
    const char* role = identify(1);
    if (!isFileRole(role)) {
        return nullptr;
    }
    return registerModule(module, feFileService, role, factoryExport, atEnd);
}

bool FeDict::removeModule(HMODULE module) {
    FeDictEntry* entry = findByModule(module);
    if (entry == nullptr) {
        return false;
    }
    // The search must not keep a pointer to a deleted entry; findNext() then answers null even if
    // later entries would match.
    if (entry == searchEntry_) {
        searchEntry_ = nullptr;
    }
    delete entry;
    return true;
}

void FeDict::clear() {
    searchEntry_ = nullptr;
    while (FeListNode* node = entries_.popBack()) {
        delete FeDictEntry::fromLink(node);
    }
}

void FeDict::insert(FeDictEntry& entry, int atEnd) {
    if (atEnd != 0) {
        entries_.pushBack(entry);
    } else {
        entries_.pushFront(entry);
    }
}
