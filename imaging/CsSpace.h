// The handle of a colour space. Copies share the body; two handles are the same space when their bodies
// have the same unique identifier.
#pragma once

#include <cstdint>
#include <span>

#include "imaging/CsColor.h"
#include "imaging/CsSpaceRep.h"
#include "imaging/FeHandle.h"

struct CsSameSpace {
    bool operator()(const CsSpaceRep& a, const CsSpaceRep& b) const { return a.equals(b); }
};

class CsSpace : public FeHandle<CsSpaceRep, CsSameSpace> {
  public:
    // The non-visual space, counted up.
    CsSpace();
    // Adopts a body fresh from its constructor (or from clone).
    explicit CsSpace(CsSpaceRep* adopted) : FeHandle(adopted) {}

    CsKind kind() const { return rep()->kind(); }
    std::int32_t channelCount() const { return rep()->channelCount(); }
    bool isPalette() const { return rep()->isPalette(); }
    std::int32_t entryCount() const { return rep()->entryCount(); }
    std::int32_t firstIndex() const { return rep()->firstIndex(); }
    std::span<const CsColor> entries() const { return rep()->entries(); }
    CsColor entry(std::int32_t index) const { return rep()->entry(index); }
    CsColor colorAt(std::int32_t index) const { return rep()->colorAt(index); }
    std::span<const std::int32_t> channelCounts() const { return rep()->channelCounts(); }
    std::int32_t channelValue(std::int32_t channel, std::int32_t level) const {
        return rep()->channelValue(channel, level);
    }

    bool operator==(const CsSpace& other) const { return rep()->equals(*other.rep()); }

  private:
    // The process-wide handles of the built-in spaces start empty by constant initialisation: no
    // constructor of theirs runs in static initialisation, so it cannot overwrite the body that another
    // file's start-up counter may already have given them.
    struct Unbound {};
    constexpr explicit CsSpace(Unbound) : FeHandle(nullptr) {}

    friend class CsBuiltinSpaces;
};
