#include "platform/win/DynamicLibrary.h"

#include <dlfcn.h>

HMODULE LoadLibraryA(const char* fileName) {
    if (fileName == nullptr) {
        return nullptr;
    }
    return static_cast<HMODULE>(dlopen(fileName, RTLD_NOW | RTLD_LOCAL));
}

FARPROC GetProcAddress(HMODULE module, const char* procName) {
    if (module == nullptr || procName == nullptr) {
        return nullptr;
    }
    // A data pointer to a function pointer: what dlsym answers is a function's address for the names
    // asked here, and POSIX guarantees the conversion.
    return reinterpret_cast<FARPROC>(dlsym(module, procName));
}

BOOL FreeLibrary(HMODULE module) {
    if (module == nullptr) {
        return FALSE;
    }
    return dlclose(module) == 0 ? TRUE : FALSE;
}
