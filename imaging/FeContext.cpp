#include "imaging/FeContext.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <type_traits>

#include "imagefiles/FeDict.h"
#include "imagefiles/FePlaneCodecTable.h"
#include "imaging/FeSwapFile.h"

// fromLink turns a node back into its context, which is sound only for a standard-layout class whose
// first member is the node.
static_assert(std::is_standard_layout_v<FeContext>);
static_assert(offsetof(FeContext, link) == 0);

FeContext::FeContext(FeList& contexts) {
    auto codecs = std::make_unique<FePlaneCodecTable>();
    registerAllPlaneCodecs(*codecs);
    auto modules = std::make_unique<FeFileDict>();
    planeCodecs = codecs.release();
    fileModules = modules.release();
    setDefaultIOKind(feDefaultIOKind);
    contexts.pushBack(link);
}

FeContext::~FeContext() {
    dropFormatNames();
    // Codecs first: a plug-in's codecs live in the table but their code in the plug-in, which the
    // registry unloads.
    delete planeCodecs;
    delete fileModules;
    delete swapFile;
    tileRing.clear();
    link.unlink();
}

FeContext* FeContext::fromLink(FeListNode* node) {
    return reinterpret_cast<FeContext*>(node);
}

std::uint32_t FeContext::setMemoryBudget(std::uint32_t bytes) {
    limitWords = bytes / 4;
    highWaterWords = static_cast<std::uint32_t>(std::uint64_t{limitWords} * 3 / 2);
    return highWaterWords;
}

void FeContext::dropFormatNames() {
    delete[] readerNames;
    readerNames = nullptr;
    delete[] writerNames;
    writerNames = nullptr;
}

bool FeContext::setDefaultIOKind(std::string_view kind) {
    if (kind.size() >= ioKind.size()) {
        return false;
    }
    ioKind.fill('\0');
    std::copy(kind.begin(), kind.end(), ioKind.begin());
    return true;
}
