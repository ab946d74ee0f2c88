#include "imaging/FeLibrary.h"

#include <memory>

#include "imagefiles/FeFileModules.h"
#include "imaging/FeImg.h"
#include "imaging/FeImp.h"
#include "imaging/FeTileMemory.h"

namespace {

// Plain pointers, constant-initialised, with no destructors of their own: start-up counters run in other
// files' static initialisers and destructors, before and after this file's, and must always find these
// in a defined state. feInitialize and feTerminate own what they point to.
constinit FeList* contextList = nullptr;
constinit FeImp* settings = nullptr;
constinit FeContext* currentContext = nullptr;

}  // namespace

std::int32_t feInitialize(std::uint32_t limitBytes, std::int32_t swapBlockBytes, bool registerBuiltins) {
    if (settings == nullptr) {
        auto list = std::make_unique<FeList>();
        settings = new FeImp;
        contextList = list.release();
        feMakeNullImage();
    }
    FeListNode* first = contextList->first();
    currentContext = first != nullptr ? FeContext::fromLink(first) : nullptr;
    if (currentContext == nullptr) {
        currentContext = new FeContext(*contextList);
        settings->setMemoryLimit(limitBytes);
        if (swapBlockBytes != 0) {
            settings->setSwapFile(swapBlockBytes, 0);
        }
        if (registerBuiltins) {
            registerBuiltinFileModules();
        }
    }
    return ++currentContext->count;
}

void feTerminate() {
    if (currentContext == nullptr) {
        return;
    }
    delete currentContext;
    currentContext = nullptr;
    if (contextList->count() > 0) {
        return;
    }
    delete settings;
    settings = nullptr;
    delete contextList;
    contextList = nullptr;
}

std::uint32_t feConfigure(std::uint32_t limitBytes, std::int32_t, std::int32_t swapBlockBytes) {
    if (settings == nullptr) {
        return 0;
    }
    const std::uint32_t mark = settings->setMemoryLimit(limitBytes);
    if (swapBlockBytes == 0) {
        return mark;
    }
    return static_cast<std::uint32_t>(settings->setSwapFile(swapBlockBytes, 0));
}

FeContext* feCurrentContext() {
    return currentContext;
}

FeRep* feSettings() {
    return settings;
}
