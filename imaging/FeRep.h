// The library's settings object, as its users see it: every operation acts on the current context.
#pragma once

#include <cstdint>

#include "imaging/FeContext.h"
#include "imaging/FeGeometry.h"
#include "imaging/FePixelType.h"
#include "platform/win/DynamicLibrary.h"

class FeRep {
  public:
    virtual ~FeRep() = default;
    // The current context's count of library users.
    virtual std::int32_t& refCount() = 0;
    // Opens a swap file of blocks of that many bytes for tile memory to page out to, with the mode as
    // its page-out preference: 1 when it is open, 0 when one is open already or it cannot be made. A
    // block size of 0 or less turns swap off: what lives only in the swap file comes back into memory
    // and the file closes; then it stores the mode and answers 1.
    virtual int setSwapFile(std::int32_t blockBytes, std::int32_t mode) = 0;
    // Gives every idle tile representation a swap copy; answers the tiles visited (0 without swap).
    virtual std::int32_t flushToSwap() = 0;
    // Sets the memory budget; answers the new high-water mark in words.
    virtual std::uint32_t setMemoryLimit(std::uint32_t bytes) = 0;
    // One page-out round over the tiles (urgent also takes pinned data), stopping once that many bytes
    // went (0: never stopping early); answers the bytes freed.
    virtual std::int64_t freeMemory(std::int64_t bytes, bool urgent) = 0;
    // Tracked tile memory in bytes.
    virtual std::uint64_t memoryInUse() = 0;
    // Installs the callback (null for none); answers the one it replaces.
    virtual FeProgressCallback setProgressCallback(FeProgressCallback callback) = 0;
    // Answers the kind name in force before the call, in a buffer that the next call overwrites; null
    // when the name is refused.
    virtual const char* setDefaultIOKind(const char* kind) = 0;
    virtual FePixelType setDefaultTileSize(FePixelType type, FePoint size) = 0;
    virtual FePoint defaultTileSize(FePixelType type) = 0;
    // The null-terminated format names of the reader (0) or writer (1) modules; the list stays valid
    // until a module is loaded or unloaded. Null for any other kind.
    virtual const char* const* formatNames(int kind) = 0;
    // Loads a plug-in format module, probed after the modules there (atEnd 1) or before them (0);
    // answers its handle, or null when it is no format module or cannot be loaded.
    virtual HMODULE loadModule(const char* path, int atEnd) = 0;
    // Answers the handle, or null when no module with it is registered.
    virtual HMODULE unloadModule(HMODULE module) = 0;
};
