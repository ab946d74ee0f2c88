/*
 * Keeps the current context's dictionary of format modules: registers the built-in ones, loads and
 * unloads plug-in libraries, and searches it for an analyzer. A search takes the first entry that
 * serves the role and identifies the file or name, so dictionary order decides when several would.
 * The lists of format names are cached in the context, and whatever changes the dictionary here
 * also drops them.
 */
#include "imagefiles/FeFileModules.h"

#include "imagefiles/FeBuiltinAnalyzers.h"

#include <cstring>

#include "imagefiles/FeDict.h"
#include "imagefiles/FeFileAccess.h"
#include "imaging/FeLibrary.h"

namespace {

constexpr int maxListedFormats = 64;

FeFileDict* currentModules() {
    FeContext* context = feCurrentContext();
    return context != nullptr ? context->fileModules : nullptr;
}

bool sameName(const char* a, const char* b) {
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

bool servesRole(const FeDictEntry& entry, const char* role) {
    return sameName(entry.role(), role) || sameName(entry.role(), feFileReaderWriterRole);
}

const char** buildFormatList(FeDict& modules, const char* role) {
    // One slot more than the limit, all zeroed, so the list ends with null even when 64 names fill
    // it. Further formats are left out.
    auto* names = new const char* [maxListedFormats + 1] {};
    int count = 0;
    for (FeDictEntry* entry = modules.findFirst(feFileService); entry != nullptr && count < maxListedFormats;
         entry = modules.findNext()) {
        if (servesRole(*entry, role)) {
            names[count++] = entry->analyzer()->formatName();
        }
    }
    return names;
}

}  // namespace

FeFileAnalyzer* findFileAnalyzer(const char* role, FeFileAccess* access, const char* hint) {
    FeFileDict* modules = currentModules();
    if (modules == nullptr) {
        return nullptr;
    }
    // findNext takes no position, so the dictionary itself holds the place: another search started
    // inside the loop would disturb this one.
    for (FeDictEntry* entry = modules->findFirst(feFileService); entry != nullptr;
         entry = modules->findNext()) {
        if (!servesRole(*entry, role)) {
            continue;
        }
        if (access != nullptr) {
            // Each candidate must see the file from its start, wherever the previous identify left
            // the position.
            access->seek(0, 0);
        }
        if (entry->analyzer()->identify(access, hint) != 0) {
            return entry->analyzer();
        }
    }
    return nullptr;
}

const char* const* listFileFormats(int kind) {
    FeContext* context = feCurrentContext();
    if (context == nullptr || (kind != 0 && kind != 1)) {
        return nullptr;
    }
    // A reference to the context's own slot, so the assignment below fills the cache and later
    // calls return the same array until the names are dropped.
    const char**& names = kind == 0 ? context->readerNames : context->writerNames;
    if (names == nullptr) {
        names = buildFormatList(*context->fileModules, kind == 0 ? feFileReaderRole : feFileWriterRole);
    }
    return names;
}

HMODULE loadFileModule(const char* path, int atEnd) {
    FeContext* context = feCurrentContext();
    if (context == nullptr) {
        return nullptr;
    }
    const HMODULE module = LoadLibraryA(path);
    if (module == nullptr) {
        return nullptr;
    }
    FeFileDict& modules = *context->fileModules;
    if (modules.findByModule(module) != nullptr) {
        // The loader counted the library up once more; the entry holds the one reference it needs.
        FreeLibrary(module);
        return module;
    }
    if (modules.registerIfFileModule(module, atEnd) == nullptr) {
        // The library loaded but was not taken as a file module, so the reference LoadLibraryA
        // counted is given back.
        FreeLibrary(module);
        return nullptr;
    }
    context->dropFormatNames();
    return module;
}

HMODULE unloadFileModule(HMODULE module) {
    FeContext* context = feCurrentContext();
    if (context == nullptr || !context->fileModules->removeModule(module)) {
        return nullptr;
    }
    // The cached lists hold formatName pointers, which may lie inside the library just removed.
    context->dropFormatNames();
    return module;
}

void clearFileModules() {
    if (FeContext* context = feCurrentContext()) {
        context->dropFormatNames();
        context->fileModules->clear();
    }
}

void registerBuiltinFileModules() {
    FeFileDict* modules = currentModules();
    if (modules == nullptr) {
        return;
    }
    for (FeFileAnalyzerFactory reader : {newFeTIFFAnalyzer, newFeBMPAnalyzer, newFePCXAnalyzer}) {
        modules->registerFileFactory(feFileReaderRole, reader, 1);
    }
    for (FeFileAnalyzerFactory writer : {newFeBMPWrAnalyzer, newFeTIFFWrAnalyzer, newFePCXWrAnalyzer}) {
        modules->registerFileFactory(feFileWriterRole, writer, 1);
    }
    // A list cached before this would lack the built-in formats. The context cannot be null here,
    // as its dictionary was found above.
    feCurrentContext()->dropFormatNames();
}
