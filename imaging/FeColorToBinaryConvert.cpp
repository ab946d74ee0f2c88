/*
 * Turns rows of 8-bit values into packed bits while passing the rounding error on through two
 * error rows. makeRow gets the values from the subclass's pullValues, adds the error left by the
 * row before, thresholds, and leaves new error for the row after; the two error rows then swap
 * roles. Rows therefore have to be made in order from the top, and rewind restores the starting
 * state.
 */
#include "imaging/FeColorToBinaryConvert.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "imaging/FeBitExpansion.h"
#include "imaging/FeReadContext.h"

FeColorToBinaryConvert::ErrorParts FeColorToBinaryConvert::errorPartsOf(std::int32_t value) {
    const std::int32_t error = value <= 127 ? value : value - 255;
    // Integer division truncates toward zero, for negative errors too.
    const std::int32_t right = error * 7 / 16;
    const std::int32_t below = error * 5 / 16;
    const std::int32_t behind = error * 3 / 16;
    // The remainder absorbs what truncation lost, so the parts add up to the error: value 200 has
    // error -55, split into -24, -17, -10 and -4.
    return {right, below, behind, error - right - below - behind};
}

FeColorToBinaryConvert::FeColorToBinaryConvert(FeReadContext& owner, std::int32_t planeIndex,
                                               FeReadContext& input, bool needsValueRow)
    : FePlaneConvert(owner, planeIndex, input),
      valueRow_(needsValueRow ? static_cast<std::size_t>(width()) : 0),
      errorRowA_(static_cast<std::size_t>(width()) + 2),
      errorRowB_(static_cast<std::size_t>(width()) + 2),
      errorTable_(256) {
    for (std::int32_t v = 0; v < 256; ++v) {
        errorTable_[static_cast<std::size_t>(v)] = errorPartsOf(v);
    }
    allocateRow(bytesForBits(width()));
    startOver();
}

void FeColorToBinaryConvert::startOver() {
    // Only the row read first needs clearing; makeRow sets each cell of the other row before
    // adding to it.
    std::fill(errorRowA_.begin(), errorRowA_.end(), 0);
    previousRow_ = errorRowA_.data();
    nextRow_ = errorRowB_.data();
    rowCounter_ = 0;
}

void FeColorToBinaryConvert::rewind() {
    FePlaneConvert::rewind();
    // The error rows are built with two spare cells, so empty ones mean that close has run and
    // nothing is left to restart.
    if (!errorRowA_.empty()) {
        startOver();
    }
}

void FeColorToBinaryConvert::close() {
    valueRow_ = {};
    errorRowA_ = {};
    errorRowB_ = {};
    errorTable_ = {};
    previousRow_ = nullptr;
    nextRow_ = nullptr;
    FePlaneConvert::close();
}

FePlaneRowBuf* FeColorToBinaryConvert::makeRow() {
    const BYTE* values = pullValues();
    BYTE* bits = ownBytes();
    if (values == nullptr || bits == nullptr) {
        return nullptr;
    }
    const std::int32_t w = width();
    // The loop only sets bits, so the row has to start clear; this also leaves the pad bits 0.
    std::memset(bits, 0, static_cast<std::size_t>(bytesForBits(w)));
    const std::int32_t* above = previousRow_;
    std::int32_t* below = nextRow_;
    // Cell x + 1 holds the error of column x; cells 0 and w + 1 take what falls outside the image.
    const bool leftToRight = rowCounter_ % 2 == 0;
    const std::int32_t first = leftToRight ? 0 : w - 1;
    const std::int32_t step = leftToRight ? 1 : -1;
    // These two cells are added to before the loop assigns them, and may still hold error from two
    // rows back: cells 1 and 0 going right, w and w + 1 going left.
    below[first + 1] = 0;
    below[first + 1 - step] = 0;
    std::int32_t carry = 0;
    for (std::int32_t x = first; x >= 0 && x < w; x += step) {
        const std::int32_t cell = x + 1;
        // Clamping keeps the table index valid. Value 120 with 10 from above and carry 5 gives
        // 135, a set bit with error -120, so the next carry is -52.
        const std::int32_t value = std::clamp(values[x] + above[cell] + carry, 0, 255);
        if (value >= 128) {
            bits[x >> 3] = static_cast<BYTE>(bits[x >> 3] | (0x80 >> (x & 7)));
        }
        const ErrorParts& parts = errorTable_[static_cast<std::size_t>(value)];
        carry = parts[0];
        below[cell - step] += parts[2];
        below[cell] += parts[1];
        // This is the first touch of the cell in this row, so assigning replaces stale error
        // without a separate clearing pass.
        below[cell + step] = parts[3];
    }
    std::swap(previousRow_, nextRow_);
    ++rowCounter_;
    return ownRow();
}

const BYTE* FeGrayToBinaryPlaneConvert::pullValues() {
    return pullBytes(0, width());
}

// Tabulating the palette's grays once leaves a single lookup per pixel in pullValues.
FeIndexedToBinaryPlaneConvert::FeIndexedToBinaryPlaneConvert(FeReadContext& owner, std::int32_t planeIndex,
                                                             FeReadContext& input)
    : FeColorToBinaryConvert(owner, planeIndex, input, true),
      grayTable_(std::make_unique<std::array<BYTE, 256>>(makePaletteGrayTable(input.colorSpace()))) {}

void FeIndexedToBinaryPlaneConvert::close() {
    grayTable_.reset();
    FeColorToBinaryConvert::close();
}

const BYTE* FeIndexedToBinaryPlaneConvert::pullValues() {
    const BYTE* indexes = pullBytes(0, width());
    if (indexes == nullptr) {
        return nullptr;
    }
    std::transform(indexes, indexes + width(), valueRow(),
                   [this](BYTE index) { return (*grayTable_)[index]; });
    return valueRow();
}

const BYTE* FeRGBAToBinaryPlaneConvert::pullValues() {
    if (!pullEveryPlane(width()) || input().planeCount() < 3) {
        return nullptr;
    }
    BYTE* values = valueRow();
    for (std::int32_t x = 0; x < width(); ++x) {
        values[x] = lumaOf(pulled(0)[x], pulled(1)[x], pulled(2)[x]);
    }
    return values;
}

const BYTE* FeInterRGBAToBinaryPlaneConvert::pullValues() {
    // The product is taken in 64 bits, since four bytes per pixel can overflow a 32-bit integer in
    // a very wide row. The fourth byte does not enter the luma.
    const BYTE* pixels = pullBytes(0, 4 * std::int64_t{width()});
    if (pixels == nullptr) {
        return nullptr;
    }
    BYTE* values = valueRow();
    for (std::int32_t x = 0; x < width(); ++x) {
        values[x] = lumaOf(pixels[4 * x], pixels[4 * x + 1], pixels[4 * x + 2]);
    }
    return values;
}
