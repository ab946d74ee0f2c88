// The library's settings object, as its users see it: every operation acts on the current context.
#pragma once

#include <cstdint>

#include "imaging/FeContext.h"
#include "imaging/FeGeometry.h"
#include "imaging/FePixelType.h"

class FeRep {
  public:
    virtual ~FeRep() = default;
    // The current context's count of library users.
    virtual std::int32_t& refCount() = 0;
    // Sets the memory budget; answers the new high-water mark in words.
    virtual std::uint32_t setMemoryLimit(std::uint32_t bytes) = 0;
    // Tracked tile memory in bytes.
    virtual std::uint64_t memoryInUse() = 0;
    // Installs the callback (null for none); answers the one it replaces.
    virtual FeProgressCallback setProgressCallback(FeProgressCallback callback) = 0;
    // Answers the kind name in force before the call, in a buffer that the next call overwrites; null
    // when the name is refused.
    virtual const char* setDefaultIOKind(const char* kind) = 0;
    virtual FePixelType setDefaultTileSize(FePixelType type, FePoint size) = 0;
    virtual FePoint defaultTileSize(FePixelType type) = 0;
};
