// A palette space: the samples are indexes into a table of exactly 256 colours, of which the entries
// first to last are in use. Palettes come from file headers, so every index and count is clipped to the
// table: writes outside it are dropped and reads outside it answer black.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "imaging/CsSpace.h"
#include "imaging/CsSpaceImp.h"

class CsPaletteImp final : public CsSpaceImp {
  public:
    static constexpr std::int32_t tableSize = 256;

    // Explicit entries: `count` entries in use from `firstIndex`, filled from `entries` as far as it
    // reaches (black beyond). Two entries from index 0 make a bi-tonal space.
    CsPaletteImp(const CsSpace& base, std::int32_t count, std::int32_t firstIndex,
                 std::span<const CsColor> entries, const char* name);
    // A ramp (over a one-channel base) or a colour cube (over a three-channel base) from one colour to
    // another, with `levels` levels of red, green and blue (a ramp uses the first for all three).
    CsPaletteImp(const CsSpace& base, std::span<const std::int32_t> levels, std::int32_t firstIndex,
                 CsColor from, CsColor to, const char* name);
    CsPaletteImp(const CsPaletteImp& other) = default;
    CsPaletteImp& operator=(const CsPaletteImp&) = delete;

    bool isSingleChannel() const override;
    bool isPalette() const override { return true; }
    bool isBitonal() const override { return first_ == 0 && last_ == 1; }
    CsSpace baseSpace() const override { return base_; }
    std::int32_t entryCount() const override { return last_ - first_ + 1; }
    std::int32_t firstIndex() const override { return first_; }
    std::int32_t paletteType() const override { return type_; }
    std::span<const std::int32_t> channelCounts() const override { return levels_; }
    std::int32_t channelValue(std::int32_t channel, std::int32_t level) const override;
    CsColor colorAt(std::int32_t index) const override { return entry(index); }
    std::span<const CsColor> entries() const override { return table_; }
    void getEntries(std::int32_t index, std::span<CsColor> destination) const override;
    CsColor entry(std::int32_t index) const override;
    void setEntries(std::int32_t index, std::span<const CsColor> source) override;
    void setEntry(std::int32_t index, CsColor color) override;
    void copyEntriesFrom(const CsSpaceRep& other) override;
    CsSpaceRep* clone() const override { return new CsPaletteImp(*this); }

  private:
    enum GrayCache : std::int32_t { grayUnknown = 0, allGray = 1, notAllGray = 2 };

    // Keeps the part of [first, first + count) that lies in the table; an empty part leaves
    // last = first - 1.
    void setRange(std::int64_t first, std::int64_t count);
    // Widens the range in use to [low, high], which lies in the table; a widened palette holds explicit
    // entries.
    void widenRange(std::int32_t low, std::int32_t high);

    mutable GrayCache grayCache_ = grayUnknown;
    std::int32_t first_ = 0;
    std::int32_t last_ = -1;
    std::int32_t type_ = 0;
    std::array<std::int32_t, 4> levels_{};
    CsSpace base_;
    std::array<CsColor, tableSize> table_{};
};

CsSpace newCsPalette(const CsSpace& base, std::int32_t count, std::int32_t firstIndex,
                     std::span<const CsColor> entries, const char* name);
CsSpace newCsPaletteRamp(const CsSpace& base, std::span<const std::int32_t> levels, std::int32_t firstIndex,
                         CsColor from, CsColor to, const char* name);
