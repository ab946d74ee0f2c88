/*
 * Builds palette tables from explicit entries, a ramp or a colour cube, and then serves lookups
 * and edits on them. Both constructors clip the requested range with setRange first and fill only
 * the slots that survive. Lookups are bounded by the whole table, not by the range in use. The
 * editing methods clip to the table too, then call widenRange so that the written slots count as
 * in use, and reset the cached gray answer, which isSingleChannel works out again on demand.
 */
#include "imaging/CsPaletteImp.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdlib>

namespace {

// Far beyond any table index, and small enough that a sum of a few of these cannot overflow.
constexpr std::int64_t kIndexBound = std::int64_t{1} << 40;

// The product, held to within ±kIndexBound: the products of level counts and levels here only ever decide
// whether an index falls in the table, so a product that large means "outside" either way.
std::int64_t boundedProduct(std::int64_t a, std::int64_t b) {
    if (a == 0 || b == 0) {
        return 0;
    }
    const bool negative = (a < 0) != (b < 0);
    // Dividing the bound instead of multiplying the operands detects a large product before it can
    // overflow; the zero test above keeps the divisor non-zero.
    if (std::llabs(a) > kIndexBound / std::llabs(b)) {
        return negative ? -kIndexBound : kIndexBound;
    }
    return a * b;
}

// A missing level count reads as 0, which makes the ramp or cube empty.
std::int32_t levelAt(std::span<const std::int32_t> levels, std::size_t channel) {
    return channel < levels.size() ? levels[channel] : 0;
}

bool startsBitonal(std::int32_t firstIndex, std::int32_t count) {
    return firstIndex == 0 && count == 2;
}

}  // namespace

CsPaletteImp::CsPaletteImp(const CsSpace& base, std::int32_t count, std::int32_t firstIndex,
                           std::span<const CsColor> entries, const char* name)
    : CsSpaceImp(name, startsBitonal(firstIndex, count) ? CsKind::bitonal : CsKind::palette,
                 base.rep()->extra()),
      base_(base) {
    // Two entries from index 0 also count as a one-channel ramp of two levels, so channelValue(0,
    // 1) reads entry 1.
    if (startsBitonal(firstIndex, count)) {
        type_ = 1;
        levels_ = {2, 0, 0, 0};
    }
    setRange(firstIndex, count);
    for (std::int32_t index = first_; index <= last_; ++index) {
        // The offset is taken from the unclipped firstIndex: with firstIndex -3, table entry 0
        // receives entries[3], and the first three are dropped.
        const auto source = static_cast<std::size_t>(std::int64_t{index} - firstIndex);
        if (source < entries.size()) {
            table_[static_cast<std::size_t>(index)] = entries[source];
        }
    }
}

// The base's channel count selects the layout: 1 gives a ramp, 3 a cube, and any other count
// leaves size 0 and so an empty palette.
CsPaletteImp::CsPaletteImp(const CsSpace& base, std::span<const std::int32_t> levels, std::int32_t firstIndex,
                           CsColor from, CsColor to, const char* name)
    : CsSpaceImp(name, CsKind::palette, base.rep()->extra()), type_(base.channelCount()), base_(base) {
    std::array<std::int64_t, 3> channelLevels{};
    std::int64_t size = 0;
    if (type_ == 1) {
        const std::int32_t n = levelAt(levels, 0);
        levels_ = {n, 0, 0, 0};
        channelLevels = {n, n, n};
        size = std::max(n, 0);
        if (startsBitonal(firstIndex, n)) {
            // The base class was constructed as a plain palette because the level count had not
            // been read yet; a two-level ramp from index 0 changes kind here.
            setKind(CsKind::bitonal);
        }
    } else if (type_ == 3) {
        levels_ = {levelAt(levels, 0), levelAt(levels, 1), levelAt(levels, 2), 0};
        channelLevels = {levels_[0], levels_[1], levels_[2]};
        // Each count is tested by itself because two negative counts would multiply to a positive
        // size.
        if (levels_[0] > 0 && levels_[1] > 0 && levels_[2] > 0) {
            size = boundedProduct(boundedProduct(levels_[0], levels_[1]), levels_[2]);
        }
    }
    setRange(firstIndex, size);
    if (entryCount() <= 0) {
        return;
    }

    // Each component runs from the from-colour's to the to-colour's over the channel's levels, rounded
    // half up. A single level has no step: it holds the from-colour.
    std::array<double, 3> start{};
    std::array<double, 3> step{};
    for (std::size_t c = 0; c < 3; ++c) {
        const auto channel = static_cast<std::int32_t>(c);
        // The added half turns the later truncation into rounding: 0 to 255 over three levels has
        // step 127.5, so the levels give 0, 128 and 255.
        start[c] = from.channel(channel) + 0.5;
        if (channelLevels[c] > 1) {
            step[c] = (static_cast<double>(to.channel(channel)) - from.channel(channel)) /
                      static_cast<double>(channelLevels[c] - 1);
        }
    }
    // Entries run from the first index with red varying fastest, then green, then blue.
    for (std::int32_t index = first_; index <= last_; ++index) {
        // Positions count from the unclipped first index, so clipping cuts colours off without
        // shifting the rest.
        const std::int64_t position = std::int64_t{index} - firstIndex;
        std::array<std::int64_t, 3> level{position, position, position};
        if (type_ == 3) {
            // In a 6 by 6 by 6 cube, position 45 is red 45 % 6 = 3, green 7 % 6 = 1 and blue 45 /
            // 36 = 1.
            level = {position % channelLevels[0], position / channelLevels[0] % channelLevels[1],
                     position / (channelLevels[0] * channelLevels[1])};
        }
        std::array<std::uint8_t, 3> component{};
        for (std::size_t c = 0; c < 3; ++c) {
            component[c] =
                static_cast<std::uint8_t>(std::trunc(start[c] + static_cast<double>(level[c]) * step[c]));
        }
        table_[static_cast<std::size_t>(index)] = CsColor(component[0], component[1], component[2]);
    }
}

bool CsPaletteImp::isSingleChannel() const {
    if (grayCache_ == grayUnknown) {
        const auto inUse = std::span<const CsColor>(table_).subspan(static_cast<std::size_t>(first_),
                                                                    static_cast<std::size_t>(entryCount()));
        // Alpha is not compared, and an empty range counts as all gray.
        grayCache_ = std::all_of(inUse.begin(), inUse.end(),
                                 [](CsColor c) { return c.red() == c.green() && c.green() == c.blue(); })
                         ? allGray
                         : notAllGray;
    }
    return grayCache_ == allGray;
}

std::int32_t CsPaletteImp::channelValue(std::int32_t channel, std::int32_t level) const {
    if (channel < 0 || channel > 3) {
        return 0;
    }
    // Channel c of a uniform palette steps through the entries by the product of the level counts of the
    // channels before it.
    std::int64_t stride = 1;
    for (std::int32_t before = 0; before < channel; ++before) {
        stride = boundedProduct(stride, levels_[static_cast<std::size_t>(before)]);
    }
    // With levels {6, 6, 6} and first_ 0, channel 2 has stride 36, so its level 3 reads entry 108.
    const std::int64_t index = first_ + boundedProduct(level, stride);
    if (index < 0 || index >= tableSize) {
        return csBlack.channel(channel);
    }
    return table_[static_cast<std::size_t>(index)].channel(channel);
}

void CsPaletteImp::getEntries(std::int32_t index, std::span<CsColor> destination) const {
    for (std::size_t i = 0; i < destination.size(); ++i) {
        // The sum is 64 bits wide, so an index near the int32 limit cannot wrap back into the
        // table.
        const std::int64_t source = index + static_cast<std::int64_t>(i);
        destination[i] =
            source >= 0 && source < tableSize ? table_[static_cast<std::size_t>(source)] : csBlack;
    }
}

CsColor CsPaletteImp::entry(std::int32_t index) const {
    return index >= 0 && index < tableSize ? table_[static_cast<std::size_t>(index)] : csBlack;
}

// Clips the target range and skips the matching source entries: five colours at index -2 write
// entries 0 to 2 from source[2] to source[4]. An empty or wholly outside source returns before the
// range, type or cache changes.
void CsPaletteImp::setEntries(std::int32_t index, std::span<const CsColor> source) {
    const std::int64_t low = std::max<std::int64_t>(index, 0);
    const std::int64_t high =
        std::min<std::int64_t>(index + static_cast<std::int64_t>(source.size()) - 1, tableSize - 1);
    if (low > high) {
        return;
    }
    for (std::int64_t target = low; target <= high; ++target) {
        table_[static_cast<std::size_t>(target)] = source[static_cast<std::size_t>(target - index)];
    }
    widenRange(static_cast<std::int32_t>(low), static_cast<std::int32_t>(high));
    grayCache_ = grayUnknown;
}

void CsPaletteImp::setEntry(std::int32_t index, CsColor color) {
    if (index < 0 || index >= tableSize) {
        return;
    }
    table_[static_cast<std::size_t>(index)] = color;
    widenRange(index, index);
    grayCache_ = grayUnknown;
}

// Copies the other space's entries in use to the same indexes here; the remaining entries keep
// their colours. A space without entries changes nothing, and the size test keeps subspan within
// the other table.
void CsPaletteImp::copyEntriesFrom(const CsSpaceRep& other) {
    const std::span<const CsColor> table = other.entries();
    const std::int32_t first = other.firstIndex();
    const std::int32_t count = other.entryCount();
    if (count <= 0 || first < 0 ||
        static_cast<std::size_t>(first) + static_cast<std::size_t>(count) > table.size()) {
        return;
    }
    setEntries(first, table.subspan(static_cast<std::size_t>(first), static_cast<std::size_t>(count)));
}

// First -3 with count 5 keeps entries 0 and 1. First 300 gives first_ 256 and last_ 255, an empty
// range; the lower clamp of low - 1 stops entryCount from going negative.
void CsPaletteImp::setRange(std::int64_t first, std::int64_t count) {
    const std::int64_t low = std::clamp<std::int64_t>(first, 0, tableSize);
    const std::int64_t high = std::clamp<std::int64_t>(first + count - 1, low - 1, tableSize - 1);
    first_ = static_cast<std::int32_t>(low);
    last_ = static_cast<std::int32_t>(high);
}

// Entries between the old range and the new one come into use with whatever the table holds:
// writing entry 5 of a 0 to 1 palette makes the range 0 to 5.
void CsPaletteImp::widenRange(std::int32_t low, std::int32_t high) {
    const bool empty = entryCount() <= 0;
    bool widened = false;
    // An empty range needs its own test because it may sit at first_ 256 and last_ 255, where no
    // valid high exceeds last_.
    if (empty || low < first_) {
        first_ = low;
        widened = true;
    }
    if (empty || high > last_) {
        last_ = high;
        widened = true;
    }
    if (widened) {
        // The entries no longer form the ramp, cube or two-colour table they were built as.
        type_ = 0;
        setKind(CsKind::palette);
    }
}

CsSpace newCsPalette(const CsSpace& base, std::int32_t count, std::int32_t firstIndex,
                     std::span<const CsColor> entries, const char* name) {
    // The new body starts with a count of 1, which the returned handle takes over.
    return CsSpace(new CsPaletteImp(base, count, firstIndex, entries, name));
}

CsSpace newCsPaletteRamp(const CsSpace& base, std::span<const std::int32_t> levels, std::int32_t firstIndex,
                         CsColor from, CsColor to, const char* name) {
    return CsSpace(new CsPaletteImp(base, levels, firstIndex, from, to, name));
}
