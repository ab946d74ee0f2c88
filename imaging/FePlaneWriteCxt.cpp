/*
 * Finds a plane's source through the owning write context; opening does nothing.
 */
#include "imaging/FePlaneWriteCxt.h"

#include "imaging/FeWriteContext.h"

void FePlaneWriteCxt::open(std::int32_t) {}

FePlaneReadCxt* FePlaneWriteCxt::sourcePlane() const {
    return owner_ != nullptr ? owner_->sourcePlaneOf(planeIndex_) : nullptr;
}
