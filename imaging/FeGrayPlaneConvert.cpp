/*
 * Turns rows of 8-bit gray into RGB rows, interleaved at four bytes per pixel or as separate
 * planes. The interleaved converter writes out each pixel. The planar one copies nothing: colour
 * planes share the input's row, and the alpha row is filled once, in the constructor.
 */
#include "imaging/FeGrayPlaneConvert.h"

#include <algorithm>

#include "imaging/FeReadContext.h"

FeGrayToInterRGBAPlaneConvert::FeGrayToInterRGBAPlaneConvert(FeReadContext& owner, std::int32_t planeIndex,
                                                             FeReadContext& input)
    : FePlaneConvert(owner, planeIndex, input) {
    // makeRow writes four bytes per pixel whatever the owner's row length says, so the buffer
    // holds at least that many: 400 for a width of 100.
    allocateRow(std::max<std::int64_t>(owner.rowBytes(), 4 * std::int64_t{width()}));
}

FePlaneRowBuf* FeGrayToInterRGBAPlaneConvert::makeRow() {
    const BYTE* in = pullBytes(0, width());
    BYTE* out = ownBytes();
    if (in == nullptr || out == nullptr) {
        return nullptr;
    }
    for (std::int32_t x = 0; x < width(); ++x) {
        BYTE* pixel = out + 4 * x;
        pixel[0] = in[x];
        pixel[1] = in[x];
        pixel[2] = in[x];
        pixel[3] = 255;
    }
    return ownRow();
}

FeGrayToRGBAPlaneConvert::FeGrayToRGBAPlaneConvert(FeReadContext& owner, std::int32_t planeIndex,
                                                   FeReadContext& input)
    : FePlaneConvert(owner, planeIndex, input) {
    if (planeIndex == 3) {
        allocateFilledRow(width(), 255);
    }
}

FePlaneRowBuf* FeGrayToRGBAPlaneConvert::makeRow() {
    if (planeIndex() == 3) {
        return ownRow();
    }
    if (planeIndex() != 0) {
        const auto* lead = leadOfThisRow<FeGrayToRGBAPlaneConvert>();
        return lead != nullptr ? lead->handedOut() : nullptr;
    }
    return pullBytes(0, width()) != nullptr ? inputRow() : nullptr;
}
