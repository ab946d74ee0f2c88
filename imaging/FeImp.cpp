/*
 * Routes process-wide settings calls to where the state is kept: the current context for the
 * count, memory budget, progress callback and I/O kind, and free functions for swapping, tile
 * sizes, format names and file modules. The context is looked up afresh in each call that uses it,
 * so no context pointer is kept here.
 */
#include "imaging/FeImp.h"

#include <array>
#include <cstring>
#include <string_view>

#include "imagefiles/FeFileModules.h"
#include "imaging/FeDefaultTileSize.h"
#include "imaging/FeLibrary.h"
#include "imaging/FeTileMemory.h"

namespace {

// The previous kind name that setDefaultIOKind answers; it outlives the call, so it cannot be a local.
std::array<char, feIOKindSize> previousIOKind{};

}  // namespace

// The count belongs to the context, so the reference must not outlive it. Without a context the
// spare count is zeroed on every call, discarding whatever was added through an earlier reference.
std::int32_t& FeImp::refCount() {
    FeContext* context = feCurrentContext();
    if (context == nullptr) {
        detachedCount_ = 0;
        return detachedCount_;
    }
    return context->count;
}

int FeImp::setSwapFile(std::int32_t blockBytes, std::int32_t mode) {
    if (feCurrentContext() == nullptr) {
        return 0;
    }
    if (blockBytes <= 0) {
        turnSwapOff();
    }
    return openSwapFile(blockBytes, mode);
}

std::int32_t FeImp::flushToSwap() {
    return swapOutIdleTiles();
}

std::uint32_t FeImp::setMemoryLimit(std::uint32_t bytes) {
    FeContext* context = feCurrentContext();
    return context == nullptr ? 0 : context->setMemoryBudget(bytes);
}

std::int64_t FeImp::freeMemory(std::int64_t bytes, bool urgent) {
    return releaseMemory(bytes, urgent);
}

std::uint64_t FeImp::memoryInUse() {
    FeContext* context = feCurrentContext();
    return context == nullptr ? 0 : context->memoryInUseBytes();
}

FeProgressCallback FeImp::setProgressCallback(FeProgressCallback callback) {
    FeContext* context = feCurrentContext();
    if (context == nullptr) {
        return nullptr;
    }
    FeProgressCallback previous = context->progressCallback;
    context->progressCallback = callback;
    return previous;
}

const char* FeImp::setDefaultIOKind(const char* kind) {
    FeContext* context = feCurrentContext();
    if (context == nullptr || kind == nullptr) {
        return nullptr;
    }
    const std::array<char, feIOKindSize> inForce = context->ioKind;
    // The length is capped at feIOKindSize, so a longer name is not read past that many
    // characters.
    if (!context->setDefaultIOKind(std::string_view(kind, strnlen(kind, feIOKindSize)))) {
        return nullptr;
    }
    // Written only after the new kind is accepted, so a refused one leaves the earlier answer
    // intact. The next accepted call overwrites this buffer, and with it the name a caller still
    // points to.
    previousIOKind = inForce;
    return previousIOKind.data();
}

FePixelType FeImp::setDefaultTileSize(FePixelType type, FePoint size) {
    // The :: is needed: without it the name would find this member, which would call itself
    // endlessly.
    return ::setDefaultTileSize(type, size);
}

FePoint FeImp::defaultTileSize(FePixelType type) {
    return ::defaultTileSize(type);
}

const char* const* FeImp::formatNames(int kind) {
    return listFileFormats(kind);
}

// The module calls drop the cached format names themselves when they change the registry.
HMODULE FeImp::loadModule(const char* path, int atEnd) {
    return loadFileModule(path, atEnd);
}

HMODULE FeImp::unloadModule(HMODULE module) {
    return unloadFileModule(module);
}
