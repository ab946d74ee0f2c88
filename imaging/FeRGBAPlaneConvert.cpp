/*
 * Converts RGB rows to gray and between planar and interleaved layouts, one output row per
 * makeRow. Converters that compute samples allocate a row at construction and refill it each time;
 * those that leave a plane unchanged return the input's row itself. The interleaved-to-planar
 * planes share a single pull: plane 0 keeps the pointer and the others read through it, so plane 0
 * must go first on each row.
 */
#include "imaging/FeRGBAPlaneConvert.h"

#include <algorithm>

#include "imaging/FeReadContext.h"

namespace {

// Widened before multiplying: a width of 600,000,000 needs 2,400,000,000 bytes, more than 32
// signed bits hold.
std::int64_t interleavedBytes(std::int32_t width) {
    return 4 * std::int64_t{width};
}

}  // namespace

FeRGBAToGrayPlaneConvert::FeRGBAToGrayPlaneConvert(FeReadContext& owner, std::int32_t planeIndex,
                                                   FeReadContext& input)
    : FePlaneConvert(owner, planeIndex, input) {
    allocateRow(width());
}

FePlaneRowBuf* FeRGBAToGrayPlaneConvert::makeRow() {
    BYTE* out = ownBytes();
    // The luma needs planes 0 to 2, so an input with fewer than three gives no row.
    if (!pullEveryPlane(width()) || input().planeCount() < 3 || out == nullptr) {
        return nullptr;
    }
    const BYTE* red = pulled(0);
    const BYTE* green = pulled(1);
    const BYTE* blue = pulled(2);
    for (std::int32_t x = 0; x < width(); ++x) {
        out[x] = lumaOf(red[x], green[x], blue[x]);
    }
    return ownRow();
}

FeInterRGBAToGrayPlaneConvert::FeInterRGBAToGrayPlaneConvert(FeReadContext& owner, std::int32_t planeIndex,
                                                             FeReadContext& input)
    : FePlaneConvert(owner, planeIndex, input) {
    allocateRow(width());
}

FePlaneRowBuf* FeInterRGBAToGrayPlaneConvert::makeRow() {
    const BYTE* in = pullBytes(0, interleavedBytes(width()));
    BYTE* out = ownBytes();
    if (in == nullptr || out == nullptr) {
        return nullptr;
    }
    for (std::int32_t x = 0; x < width(); ++x) {
        const BYTE* pixel = in + 4 * x;
        out[x] = lumaOf(pixel[0], pixel[1], pixel[2]);
    }
    return ownRow();
}

// Alpha is copied only when the smaller of the input's plane count and the owner's band count is
// 4; three planes into four bands gives 3, so byte 3 is filled with 255.
FeRGBAToInterRGBAPlaneConvert::FeRGBAToInterRGBAPlaneConvert(FeReadContext& owner, std::int32_t planeIndex,
                                                             FeReadContext& input)
    : FePlaneConvert(owner, planeIndex, input),
      copiesAlpha_(std::min(input.planeCount(), owner.pixelType().bands()) == 4) {
    // makeRow writes 4 bytes a pixel whatever the owner's pixel type, so a width of 10 needs 40
    // bytes even if the owner's row is shorter or its rowBytes answers 0.
    allocateRow(std::max<std::int64_t>(owner.rowBytes(), interleavedBytes(width())));
}

FePlaneRowBuf* FeRGBAToInterRGBAPlaneConvert::makeRow() {
    BYTE* out = ownBytes();
    if (!pullEveryPlane(width()) || input().planeCount() < 3 || out == nullptr) {
        return nullptr;
    }
    for (std::int32_t x = 0; x < width(); ++x) {
        BYTE* pixel = out + 4 * x;
        pixel[0] = pulled(0)[x];
        pixel[1] = pulled(1)[x];
        pixel[2] = pulled(2)[x];
        pixel[3] = copiesAlpha_ ? pulled(3)[x] : BYTE{255};
    }
    return ownRow();
}

FeRGB0ToRGBAPlaneConvert::FeRGB0ToRGBAPlaneConvert(FeReadContext& owner, std::int32_t planeIndex,
                                                   FeReadContext& input)
    : FePlaneConvert(owner, planeIndex, input) {
    // Only plane 3 needs memory; it is filled once because makeRow never writes to it.
    if (planeIndex == 3) {
        allocateFilledRow(width(), 255);
    }
}

FePlaneRowBuf* FeRGB0ToRGBAPlaneConvert::makeRow() {
    // Plane 3 pulls nothing, so its row comes back even when the input has run out.
    if (planeIndex() == 3) {
        return ownRow();
    }
    return pullBytes(planeIndex(), width()) != nullptr ? inputRow() : nullptr;
}

FePlaneRowBuf* FeRGBAToRGB0PlaneConvert::makeRow() {
    // No copy is made: the caller gets the input's row, valid only as long as the input keeps it.
    return pullBytes(planeIndex(), width()) != nullptr ? inputRow() : nullptr;
}

FeInterRGB0ToInterRGBAPlaneConvert::FeInterRGB0ToInterRGBAPlaneConvert(FeReadContext& owner,
                                                                       std::int32_t planeIndex,
                                                                       FeReadContext& input)
    : FePlaneConvert(owner, planeIndex, input) {
    allocateRow(interleavedBytes(width()));
}

FePlaneRowBuf* FeInterRGB0ToInterRGBAPlaneConvert::makeRow() {
    const BYTE* in = pullBytes(0, interleavedBytes(width()));
    BYTE* out = ownBytes();
    if (in == nullptr || out == nullptr) {
        return nullptr;
    }
    for (std::int32_t x = 0; x < width(); ++x) {
        out[4 * x] = in[4 * x];
        out[4 * x + 1] = in[4 * x + 1];
        out[4 * x + 2] = in[4 * x + 2];
        out[4 * x + 3] = 255;
    }
    return ownRow();
}

FeInterRGBAToRGBAPlaneConvert::FeInterRGBAToRGBAPlaneConvert(FeReadContext& owner, std::int32_t planeIndex,
                                                             FeReadContext& input)
    : FePlaneConvert(owner, planeIndex, input),
      fillsAlpha_(planeIndex == 3 && input.pixelType().bands() < 4) {
    // Without an alpha band byte 3 of a pixel holds no sample, so the 255s are written once here
    // and makeRow skips the copy.
    if (fillsAlpha_) {
        allocateFilledRow(width(), 255);
    } else {
        allocateRow(width());
    }
}

FePlaneRowBuf* FeInterRGBAToRGBAPlaneConvert::makeRow() {
    if (planeIndex() == 0) {
        pixels_ = pullBytes(0, interleavedBytes(width()));
    } else {
        // Fetched anew for each row; with no lead, or a lead whose pull failed, the pointer
        // becomes null rather than staying on an old row.
        const auto* lead = leadOfThisRow<FeInterRGBAToRGBAPlaneConvert>();
        pixels_ = lead != nullptr ? lead->pixels_ : nullptr;
    }
    BYTE* out = ownBytes();
    // The filled alpha plane passes this test too, so it ends together with the input although it
    // reads no samples.
    if (pixels_ == nullptr || out == nullptr) {
        return nullptr;
    }
    if (!fillsAlpha_) {
        for (std::int32_t x = 0; x < width(); ++x) {
            // For plane 1, pixel 2 is read from byte 9.
            out[x] = pixels_[4 * x + planeIndex()];
        }
    }
    return ownRow();
}
