/*
 * Maps colour spaces to pixel types and tells which types can hold a space's colours.
 */
#include "imaging/FePixelType.h"

#include "imaging/CsSpace.h"

FePixelType pixelTypeOfSpace(const CsSpace& space, bool withAlpha) {
    switch (space.kind()) {
        case CsKind::bitonal:
            return FePixelType(1);
        case CsKind::palette:
        case CsKind::gray:
            return FePixelType(2);
        case CsKind::rgb:
            return FePixelType(withAlpha ? 4 : 3);
        // Code 0 is the invalid type, so callers can test the result with isValid.
        default:
            return FePixelType(0);
    }
}

bool isPixelTypeCompatible(FePixelType type, const CsSpace& space) {
    const std::int32_t code = type.code();
    switch (space.kind()) {
        case CsKind::nonVisual:
            return true;
        case CsKind::bitonal:
            // Wider than pixelTypeOfSpace, which picks only code 1 for a bitonal space: eight-bit
            // pixels are accepted too.
            return code == 1 || code == 2;
        case CsKind::palette:
        case CsKind::gray:
            return code == 2;
        case CsKind::rgb:
            return code == 3 || code == 4;
        default:
            return false;
    }
}

bool FePixelType::accepts(const CsSpace& space) const {
    return isPixelTypeCompatible(*this, space);
}
