// Windows dynamic-library calls over the dynamic loader: a library is loaded with every symbol bound at
// once and kept to itself, so that two plug-ins exporting the same names never see each other's.
#pragma once

#include "platform/win/WinTypes.h"

struct HINSTANCE__;
using HMODULE = HINSTANCE__*;
using HINSTANCE = HMODULE;
using FARPROC = void (*)();

// Null when the library cannot be loaded. Loading a library that is already loaded answers the same
// handle and counts it up: every load is matched by one FreeLibrary.
HMODULE LoadLibraryA(const char* fileName);
// The address of an exported symbol, null when the library has none by that name (or the handle is
// null). The caller casts it to the symbol's own type.
FARPROC GetProcAddress(HMODULE module, const char* procName);
// Counts the library down and unloads it with its last reference; FALSE for a null handle or a failure.
BOOL FreeLibrary(HMODULE module);

inline HMODULE LoadLibrary(const char* fileName) {
    return LoadLibraryA(fileName);
}
