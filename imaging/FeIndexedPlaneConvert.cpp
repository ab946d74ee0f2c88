/*
 * Turns rows of 8-bit palette indexes into gray, interleaved RGBA or planar RGBA, one row per
 * makeRow call. Colour rows look each index up in the converter's own copy of the input's space,
 * while gray goes through a table built once. When the index row or the output buffer is missing,
 * the converting paths answer null instead of a row.
 */
#include "imaging/FeIndexedPlaneConvert.h"

#include <algorithm>

#include "imaging/FeReadContext.h"

FeIndexedToGrayPlaneConvert::FeIndexedToGrayPlaneConvert(FeReadContext& owner, std::int32_t planeIndex,
                                                         FeReadContext& input)
    : FePlaneConvert(owner, planeIndex, input),
      grayTable_(std::make_unique<std::array<BYTE, 256>>(makePaletteGrayTable(input.colorSpace()))) {
    allocateRow(width());
}

// makeRow reads through the table, so no gray row may be asked for after this.
void FeIndexedToGrayPlaneConvert::close() {
    grayTable_.reset();
    FePlaneConvert::close();
}

FePlaneRowBuf* FeIndexedToGrayPlaneConvert::makeRow() {
    const BYTE* in = pullBytes(0, width());
    BYTE* out = ownBytes();
    if (in == nullptr || out == nullptr) {
        return nullptr;
    }
    std::transform(in, in + width(), out, [this](BYTE index) { return (*grayTable_)[index]; });
    return ownRow();
}

FeIndexedToInterRGBAPlaneConvert::FeIndexedToInterRGBAPlaneConvert(FeReadContext& owner,
                                                                   std::int32_t planeIndex,
                                                                   FeReadContext& input)
    : FePlaneConvert(owner, planeIndex, input), space_(input.colorSpace()) {
    // The width is widened before multiplying: 600,000,000 pixels need 2,400,000,000 bytes, more
    // than 32 signed bits hold. The owner's row size wins when it is larger than the pixels need.
    allocateRow(std::max<std::int64_t>(owner.rowBytes(), 4 * std::int64_t{width()}));
}

FePlaneRowBuf* FeIndexedToInterRGBAPlaneConvert::makeRow() {
    const BYTE* in = pullBytes(0, width());
    BYTE* out = ownBytes();
    if (in == nullptr || out == nullptr) {
        return nullptr;
    }
    for (std::int32_t x = 0; x < width(); ++x) {
        const CsColor color = space_.colorAt(in[x]);
        BYTE* pixel = out + 4 * x;
        pixel[0] = color.red();
        pixel[1] = color.green();
        pixel[2] = color.blue();
        pixel[3] = 255;
    }
    return ownRow();
}

FeIndexedToRGBAPlaneConvert::FeIndexedToRGBAPlaneConvert(FeReadContext& owner, std::int32_t planeIndex,
                                                         FeReadContext& input)
    : FePlaneConvert(owner, planeIndex, input), space_(input.colorSpace()) {
    if (planeIndex == 3) {
        // Alpha does not depend on the indexes, so the row is filled once here and makeRow hands
        // it out again without pulling input.
        allocateFilledRow(width(), 255);
    } else {
        allocateRow(width());
    }
}

FePlaneRowBuf* FeIndexedToRGBAPlaneConvert::makeRow() {
    if (planeIndex() == 3) {
        return ownRow();
    }
    if (planeIndex() == 0) {
        indexes_ = pullBytes(0, width());
    } else {
        const auto* lead = leadOfThisRow<FeIndexedToRGBAPlaneConvert>();
        // Planes 1 and 2 borrow plane 0's pointer, not a copy of the indexes, so plane 0 must have
        // pulled this row first; with no lead there is no row.
        indexes_ = lead != nullptr ? lead->indexes_ : nullptr;
    }
    BYTE* out = ownBytes();
    if (indexes_ == nullptr || out == nullptr) {
        return nullptr;
    }
    for (std::int32_t x = 0; x < width(); ++x) {
        // If index 7 is the colour (10, 20, 30), plane 0 stores 10, plane 1 stores 20 and plane 2
        // stores 30 at that pixel.
        out[x] = space_.colorAt(indexes_[x]).channel(planeIndex());
    }
    return ownRow();
}
