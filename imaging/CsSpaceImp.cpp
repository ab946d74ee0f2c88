#include "imaging/CsSpaceImp.h"

#include "imaging/CsSpace.h"
#include "imaging/CsSystem.h"

namespace {

// Constant-initialised, so that the built-in spaces made in the first static initialiser that brings the
// colour system up take identifiers 1 to 4.
constinit std::int32_t nextSpaceId = 1;

std::int32_t channelCountOf(CsKind kind) {
    switch (kind) {
        case CsKind::nonVisual:
            return 0;
        case CsKind::rgb:
            return 3;
        default:
            return 1;
    }
}

}  // namespace

CsSpaceImp::CsSpaceImp(const char* name, CsKind kind, void* extra)
    : id_(nextSpaceId++), kind_(kind), channelCount_(channelCountOf(kind)), extra_(extra) {
    if (name != nullptr) {
        name_.emplace(name);
    }
}

CsSpaceImp::CsSpaceImp(const CsSpaceImp& other)
    : CsSpaceRep(),
      id_(nextSpaceId++),
      kind_(other.kind_),
      name_(other.name_),
      channelCount_(other.channelCount_),
      extra_(other.extra_) {}

CsSpace CsSpaceImp::baseSpace() const {
    return csNonVisualSpace();
}
