// The settings object: one per process while the library is up. It holds nothing of its own; without a
// current context, the operations that need one do nothing and answer 0 or null.
#pragma once

#include <cstdint>

#include "imaging/FeRep.h"

class FeImp final : public FeRep {
  public:
    std::int32_t& refCount() override;
    int setSwapFile(std::int32_t blockBytes, std::int32_t mode) override;
    std::int32_t flushToSwap() override;
    std::uint32_t setMemoryLimit(std::uint32_t bytes) override;
    std::int64_t freeMemory(std::int64_t bytes, bool urgent) override;
    std::uint64_t memoryInUse() override;
    FeProgressCallback setProgressCallback(FeProgressCallback callback) override;
    const char* setDefaultIOKind(const char* kind) override;
    FePixelType setDefaultTileSize(FePixelType type, FePoint size) override;
    FePoint defaultTileSize(FePixelType type) override;
    const char* const* formatNames(int kind) override;
    HMODULE loadModule(const char* path, int atEnd) override;
    HMODULE unloadModule(HMODULE module) override;

  private:
    // What refCount answers without a context: a count that reads 0 and that nothing else sees.
    std::int32_t detachedCount_ = 0;
};
