#include "imaging/CsSystem.h"

#include <array>

#include "imaging/CsImp.h"
#include "imaging/CsPaletteImp.h"
#include "imaging/CsSpaceImp.h"

// The built-in spaces. Their handles are constant-initialised and empty, so no constructor of theirs runs
// in static initialisation to overwrite what a start-up counter in another file, run earlier, made; they
// release their bodies in their own static destructors.
class CsBuiltinSpaces {
  public:
    static CsSpace nonVisual;
    static CsSpace rgb;
    static CsSpace gray;
    static CsSpace bitonal;
};

constinit CsSpace CsBuiltinSpaces::nonVisual{CsSpace::Unbound{}};
constinit CsSpace CsBuiltinSpaces::rgb{CsSpace::Unbound{}};
constinit CsSpace CsBuiltinSpaces::gray{CsSpace::Unbound{}};
constinit CsSpace CsBuiltinSpaces::bitonal{CsSpace::Unbound{}};

namespace {

// A plain pointer without a destructor, for the same reason as the handles above.
constinit CsImp* colorSystem = nullptr;

}  // namespace

void csInitialize() {
    if (colorSystem != nullptr) {
        return;
    }
    colorSystem = new CsImp;
    if (CsBuiltinSpaces::nonVisual.rep() != nullptr) {
        return;
    }
    CsBuiltinSpaces::nonVisual = CsSpace(new CsSpaceImp("non-visual", CsKind::nonVisual, nullptr));
    CsBuiltinSpaces::rgb = CsSpace(new CsSpaceImp("uncalibrated RGB", CsKind::rgb, nullptr));
    CsBuiltinSpaces::gray = CsSpace(new CsSpaceImp("uncalibrated gray scale", CsKind::gray, nullptr));
    constexpr std::array<std::int32_t, 1> twoLevels{2};
    CsBuiltinSpaces::bitonal =
        newCsPaletteRamp(CsBuiltinSpaces::gray, twoLevels, 0, csBlack, csWhite, "default bi-tonal");
}

void csTerminate() {
    delete colorSystem;
    colorSystem = nullptr;
}

CsRep* csColorSystem() {
    return colorSystem;
}

const CsSpace& csNonVisualSpace() {
    return CsBuiltinSpaces::nonVisual;
}

const CsSpace& csRgbSpace() {
    return CsBuiltinSpaces::rgb;
}

const CsSpace& csGraySpace() {
    return CsBuiltinSpaces::gray;
}

const CsSpace& csBitonalSpace() {
    return CsBuiltinSpaces::bitonal;
}
