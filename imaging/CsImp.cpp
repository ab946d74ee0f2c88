/*
 * The callback slot is never null, so setCallback's result can be passed back later; notify
 * ignores the slot.
 */
#include "imaging/CsImp.h"

void csNoOp(void*, std::int32_t, std::int32_t, std::int32_t, void*) {}

void CsImp::notify(void*, std::int32_t, std::int32_t, std::int32_t, void*) {}

CsCallback CsImp::setCallback(CsCallback callback) {
    CsCallback previous = callback_;
    callback_ = callback != nullptr ? callback : csNoOp;
    return previous;
}
