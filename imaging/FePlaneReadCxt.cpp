/*
 * Gives plane contexts open, rewind and close that do nothing, and lets the pass-through plane
 * draw rows and counts from its input node.
 */
#include "imaging/FePlaneReadCxt.h"

#include "imaging/FeReadContext.h"

void FePlaneReadCxt::open(std::int32_t) {}

void FePlaneReadCxt::rewind() {}

void FePlaneReadCxt::close() {}

FePlaneReadCxtConnect::~FePlaneReadCxtConnect() {
    if (state_ != stateClosed) {
        FePlaneReadCxtConnect::close();
    }
}

FePlaneRowBuf* FePlaneReadCxtConnect::readRow() {
    // Going through the node also marks it as reading.
    return input_ != nullptr ? input_->pullPlaneRow(planeIndex()) : nullptr;
}

std::int32_t FePlaneReadCxtConnect::rowsRemaining() {
    return input_ != nullptr ? input_->planeRowsRemaining(planeIndex()) : 0;
}
