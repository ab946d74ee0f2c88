// The format modules of the current library context: finding the analyzer for a file or a format name,
// listing the format names, and loading and unloading plug-in modules. Without a context every
// operation answers null and does nothing.
#pragma once

#include "imagefiles/FeFileAnalyzer.h"
#include "platform/win/DynamicLibrary.h"

class FeFileAccess;

// The analyzer of the first module of the role (or of the reader/writer role) that takes the file or
// the hint, probing in registry order; each probe starts with the access at offset 0. Null when none.
FeFileAnalyzer* findFileAnalyzer(const char* role, FeFileAccess* access, const char* hint);

// The format names of the reader (kind 0) or writer (kind 1) modules in registry order, at most 64,
// ending with null; the list stays the context's until a module is loaded or unloaded. Null for any
// other kind.
const char* const* listFileFormats(int kind);

// Loads the library and registers it when it is a format module: at the back (atEnd 1, probed after
// the modules already there) or at the front (0). Answers the library's handle, or null when it cannot
// be loaded or is not a format module; a library that is not one is unloaded again at once. Loading a
// registered module again answers its handle and leaves it registered once, loaded once.
HMODULE loadFileModule(const char* path, int atEnd);
// Deletes the module's entry and releases its library; answers the handle, or null when no module with
// it is registered.
HMODULE unloadFileModule(HMODULE module);
// Deletes every entry.
void clearFileModules();
// Appends the built-in readers (TIFF, BMP, PCX) and then the built-in writers (BMP, TIFF, PCX).
void registerBuiltinFileModules();
