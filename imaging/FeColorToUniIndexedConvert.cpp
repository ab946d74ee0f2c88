/*
 * Dithers each row to palette indexes, one channel after another. The subclass's pullChannels
 * fills the channel rows, then makeRow looks up each sample in a table that levelTableOf built at
 * construction and adds the level's share to the output byte. The shares are weighted like digits,
 * so their sum is the palette index. Error passes down through two rows that swap after each row
 * made, so rows have to be made in order.
 */
#include "imaging/FeColorToUniIndexedConvert.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "imaging/FeReadContext.h"

namespace {

// A channel's level count; a palette without levels for it (explicit entries) has the one level at its
// first index.
std::int32_t levelsOf(const CsSpace& palette, std::int32_t channel) {
    const auto counts = palette.channelCounts();
    const auto c = static_cast<std::size_t>(channel);
    // At least one level keeps value.front() valid in levelTableOf and stops a zero count from
    // wiping out the weights of later channels.
    return c < counts.size() ? std::max(counts[c], 1) : 1;
}

}  // namespace

std::vector<FeColorToUniIndexedConvert::LevelEntry> FeColorToUniIndexedConvert::levelTableOf(
    const CsSpace& palette, std::int32_t channel) {
    const std::int32_t n = levelsOf(palette, channel);
    std::int32_t weight = 1;
    // Counts of 6, 6 and 6 give weights 1, 6 and 36, so levels 2, 3 and 4 add up to 2 + 18 + 144 =
    // 164.
    for (std::int32_t before = 0; before < channel; ++before) {
        weight *= levelsOf(palette, before);
    }
    // Only channel 0 adds the first index, so the sum over the channels contains it once.
    const std::int32_t base = channel == 0 ? palette.firstIndex() : 0;
    std::vector<std::int32_t> value(static_cast<std::size_t>(n));
    for (std::int32_t level = 0; level < n; ++level) {
        value[static_cast<std::size_t>(level)] = palette.channelValue(channel, level);
    }
    const std::int32_t lo = value.front();
    const std::int32_t hi = value.back();
    // Half a step between levels, taken as evenly spaced: six levels from 0 to 255 give 25.5. The
    // max avoids dividing by zero for a single level.
    const double half = (static_cast<double>(hi) - lo) / std::max(n - 1, 1) / 2;

    std::vector<LevelEntry> table(tablePositions);
    for (std::int32_t i = 0; i < tablePositions; ++i) {
        const std::int32_t f = std::clamp(i - 128, std::min(lo, hi), std::max(lo, hi));
        std::int32_t g = 0;
        while (g < n - 1 && value[static_cast<std::size_t>(g)] < f) {
            ++g;
        }
        // The level below is taken once f lies more than a quarter of a step under level g. A single
        // level has no step, and f already equals it.
        if (g > 0 && half > 0 && (value[static_cast<std::size_t>(g)] - f) / half >= 0.5) {
            --g;
        }
        // With levels 51 apart from 0, f = 90 stays at 102 since 12 / 25.5 is under 0.5, but f =
        // 89 drops to 51 and leaves an error of 38.
        const std::int32_t error = f - value[static_cast<std::size_t>(g)];
        const std::int32_t right = error * 7 / 16;
        const std::int32_t below = error * 5 / 16;
        const std::int32_t behind = error * 3 / 16;
        // The 128 is built into right so that the accumulator already carries the table's offset.
        // For an error of 38 the four parts are stored as 144, 11, 7 and 4.
        table[static_cast<std::size_t>(i)] = {base + g * weight, right + 128, below, behind,
                                              error - right - below - behind};
    }
    return table;
}

// The row sizes are computed from channelCount_ and errorRowA_, so those members must stay
// declared before the ones sized from them.
FeColorToUniIndexedConvert::FeColorToUniIndexedConvert(FeReadContext& owner, std::int32_t planeIndex,
                                                       FeReadContext& input, const CsSpace& palette)
    : FePlaneConvert(owner, planeIndex, input),
      palette_(palette),
      channelCount_(palette.rep()->isSingleChannel() ? 1 : 3),
      channelRows_(static_cast<std::size_t>(channelCount_) * static_cast<std::size_t>(width())),
      errorRowA_(static_cast<std::size_t>(channelCount_) * (static_cast<std::size_t>(width()) + 2)),
      errorRowB_(errorRowA_.size()) {
    for (std::int32_t c = 0; c < channelCount_; ++c) {
        levelTables_[static_cast<std::size_t>(c)] = levelTableOf(palette, c);
    }
    allocateRow(width());
    startOver();
}

void FeColorToUniIndexedConvert::startOver() {
    std::fill(errorRowA_.begin(), errorRowA_.end(), 0);
    previousRow_ = errorRowA_.data();
    nextRow_ = errorRowB_.data();
    rowCounter_ = 0;
}

void FeColorToUniIndexedConvert::rewind() {
    FePlaneConvert::rewind();
    if (!errorRowA_.empty()) {
        startOver();
    }
}

void FeColorToUniIndexedConvert::close() {
    channelRows_ = {};
    errorRowA_ = {};
    errorRowB_ = {};
    levelTables_ = {};
    previousRow_ = nullptr;
    nextRow_ = nullptr;
    FePlaneConvert::close();
}

void FeColorToUniIndexedConvert::setColor(std::int32_t x, BYTE red, BYTE green, BYTE blue) {
    if (channelCount_ == 1) {
        channelRow(0)[x] = lumaOf(red, green, blue);
        return;
    }
    channelRow(0)[x] = red;
    channelRow(1)[x] = green;
    channelRow(2)[x] = blue;
}

FePlaneRowBuf* FeColorToUniIndexedConvert::makeRow() {
    BYTE* out = ownBytes();
    // The buffer is tested first, so no input row is consumed when there is nowhere to write.
    if (out == nullptr || !pullChannels()) {
        return nullptr;
    }
    const std::int32_t w = width();
    // Each channel owns w + 2 neighbouring error cells: at width 10, channel 2 starts at cell 24.
    const std::int64_t stretch = std::int64_t{w} + 2;
    std::fill(out, out + w, BYTE{0});
    for (std::int32_t c = 0; c < channelCount_; ++c) {
        const BYTE* values = channelRow(c);
        const std::int32_t* above = previousRow_ + c * stretch;
        std::int32_t* below = nextRow_ + c * stretch;
        const LevelEntry* table = levelTables_[static_cast<std::size_t>(c)].data();
        // Cell x + 1 holds the error of column x; cells 0 and w + 1 take what falls outside the image.
        below[0] = 0;
        // Cells 0 and 1 are added to before the loop assigns them; later cells are first assigned
        // as below[x + 2], which replaces old error.
        below[1] = 0;
        std::int32_t accumulator = 128;
        for (std::int32_t x = 0; x < w; ++x) {
            // Positions stand for -128 to 383. Value 250 with 20 from above and an accumulator of
            // 138 gives position 408, that is 280, which the table holds to the channel's range.
            const std::int32_t position =
                std::clamp(values[x] + above[x + 1] + accumulator, 0, tablePositions - 1);
            const LevelEntry& entry = table[position];
            // Shares of earlier channels are already in out[x], which is why the row starts at
            // zero. The sum has to fit a byte, as the cast drops higher bits.
            out[x] = static_cast<BYTE>(out[x] + entry.index);
            below[x] += entry.behind;
            below[x + 1] += entry.below;
            below[x + 2] = entry.ahead;
            accumulator = entry.right;
        }
    }
    std::swap(previousRow_, nextRow_);
    ++rowCounter_;
    return ownRow();
}

bool FeGrayToUniIndexedPlaneConvert::pullChannels() {
    const BYTE* gray = pullBytes(0, width());
    if (gray == nullptr) {
        return false;
    }
    // Gray has equal red, green and blue, so the value is copied as it is and needs no luma step.
    for (std::int32_t c = 0; c < channelCount(); ++c) {
        std::copy(gray, gray + width(), channelRow(c));
    }
    return true;
}

bool FeRGBAToUniIndexedPlaneConvert::pullChannels() {
    if (!pullEveryPlane(width()) || input().planeCount() < 3) {
        return false;
    }
    for (std::int32_t x = 0; x < width(); ++x) {
        setColor(x, pulled(0)[x], pulled(1)[x], pulled(2)[x]);
    }
    return true;
}

bool FeInterRGBAToUniIndexedPlaneConvert::pullChannels() {
    const BYTE* pixels = pullBytes(0, 4 * std::int64_t{width()});
    if (pixels == nullptr) {
        return false;
    }
    for (std::int32_t x = 0; x < width(); ++x) {
        setColor(x, pixels[4 * x], pixels[4 * x + 1], pixels[4 * x + 2]);
    }
    return true;
}

FeIndexedToUniIndexedPlaneConvert::FeIndexedToUniIndexedPlaneConvert(FeReadContext& owner,
                                                                     std::int32_t planeIndex,
                                                                     FeReadContext& input,
                                                                     const CsSpace& palette)
    : FeColorToUniIndexedConvert(owner, planeIndex, input, palette), inputSpace_(input.colorSpace()) {}

bool FeIndexedToUniIndexedPlaneConvert::pullChannels() {
    const BYTE* indexes = pullBytes(0, width());
    if (indexes == nullptr) {
        return false;
    }
    for (std::int32_t x = 0; x < width(); ++x) {
        // The index is resolved through the space stored at construction, so what gets diffused is
        // the colour and not the index.
        const CsColor color = inputSpace_.colorAt(indexes[x]);
        setColor(x, color.red(), color.green(), color.blue());
    }
    return true;
}
