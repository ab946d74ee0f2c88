// A colour space gives the samples of a pixel their colour meaning. This is the interface of its counted
// bodies: the plain space (CsSpaceImp) and the palette (CsPaletteImp).
#pragma once

#include <cstdint>
#include <span>

#include "imaging/CsColor.h"

class CsSpace;

enum class CsKind : std::int32_t {
    nonVisual = 0,  // the samples carry no colour meaning
    bitonal = 1,
    palette = 2,  // the samples are indexes into a colour table
    gray = 3,
    rgb = 4,
};

class CsSpaceRep {
  public:
    virtual ~CsSpaceRep() = default;
    virtual std::int32_t& refCount() = 0;
    // Same unique identifier: a clone is another space, however alike.
    virtual bool equals(const CsSpaceRep& other) const = 0;
    // Taken from a process-wide counter that only grows, so no two bodies ever share one.
    virtual std::int32_t uniqueId() const = 0;
    // May be null.
    virtual const char* name() const = 0;
    virtual std::int32_t channelCount() const = 0;
    virtual void* extra() const = 0;
    virtual CsKind kind() const = 0;
    virtual bool isVisual() const = 0;
    virtual bool isSingleChannel() const = 0;
    virtual bool isPalette() const = 0;
    virtual bool isBitonal() const = 0;
    // The space a palette's entries are expressed in; the non-visual space for a plain space.
    virtual CsSpace baseSpace() const = 0;
    virtual std::int32_t entryCount() const = 0;
    virtual std::int32_t firstIndex() const = 0;
    // 0 explicit entries, 1 ramp, 3 colour cube.
    virtual std::int32_t paletteType() const = 0;
    // The levels of each channel of a ramp or cube (red, green, blue, alpha); empty for a plain space.
    virtual std::span<const std::int32_t> channelCounts() const = 0;
    // Component `channel` of the colour at `level` of a uniform palette.
    virtual std::int32_t channelValue(std::int32_t channel, std::int32_t level) const = 0;
    virtual CsColor colorAt(std::int32_t index) const = 0;
    // The whole table of a palette; empty for a plain space.
    virtual std::span<const CsColor> entries() const = 0;
    // Fills the destination with the entries from `index` on.
    virtual void getEntries(std::int32_t index, std::span<CsColor> destination) const = 0;
    virtual CsColor entry(std::int32_t index) const = 0;
    virtual void setEntries(std::int32_t index, std::span<const CsColor> source) = 0;
    virtual void setEntry(std::int32_t index, CsColor color) = 0;
    virtual void copyEntriesFrom(const CsSpaceRep& other) = 0;
    // A new body with count 1 and a new identifier, for a handle to adopt; null for a plain space.
    virtual CsSpaceRep* clone() const = 0;
};
