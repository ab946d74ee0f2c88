#include "imaging/FeColorConversion.h"

#include <memory>
#include <optional>

#include "imaging/CsSystem.h"
#include "imaging/FeImageColorConvert.h"
#include "imaging/FefLut.h"

namespace {

// The space that a request of the kind asks for, given the node's space; none for a palette request
// over a space that has no palette.
std::optional<CsSpace> targetSpace(const CsSpace& own, std::int32_t kind) {
    switch (kind) {
        case static_cast<std::int32_t>(CsKind::nonVisual):
            return csNonVisualSpace();
        case static_cast<std::int32_t>(CsKind::bitonal):
            return own.kind() == CsKind::bitonal ? own : csBitonalSpace();
        case static_cast<std::int32_t>(CsKind::palette):
            if (own.kind() == CsKind::bitonal || own.kind() == CsKind::palette) {
                return own;
            }
            return std::nullopt;
        case static_cast<std::int32_t>(CsKind::gray):
            return own.kind() == CsKind::gray ? own : csGraySpace();
        case static_cast<std::int32_t>(CsKind::rgb):
            return own.kind() == CsKind::rgb ? own : csRgbSpace();
        default:
            return own;
    }
}

// A table of 256 entries, one component, each the palette's first or last index.
FeIntMatrix* firstOrLastTable(const CsSpace& palette, std::int32_t lastFirstEntry) {
    auto* table = new FeIntMatrix(256, 1);
    const std::int32_t first = palette.firstIndex();
    const std::int32_t last = first + palette.entryCount() - 1;
    for (std::int32_t entry = 0; entry < 256; ++entry) {
        table->row(entry)[0] = entry <= lastFirstEntry ? first : last;
    }
    return table;
}

// A look-up-table node over the element's read node, relabelled with the palette; null when the table
// cannot serve the element's samples.
Fef* lutOnto(Fef* element, FeIntMatrix* table, const CsSpace& palette) {
    std::unique_ptr<FeIntMatrix> owned(table);
    FeReadContext* lut = newFefLut(element, owned.get(), TRUE);
    if (lut == nullptr) {
        return nullptr;
    }
    owned.release();
    lut->setColorSpace(palette);
    return lut;
}

}  // namespace

FePixelType defaultPixelTypeFor(const CsSpace& space) {
    return pixelTypeOfSpace(space, false);
}

FeReadContext* buildColorConversion(FeReadContext* node, FePixelType type, std::int32_t kind, BOOL planar) {
    if (node == nullptr) {
        return nullptr;
    }
    const bool wantsPlanar = planar != FALSE && type.bands() > 1;
    const CsSpace own = node->colorSpace();
    const std::optional<CsSpace> target = targetSpace(own, kind);
    if (!target || !type.accepts(*target)) {
        return nullptr;
    }
    const bool sameLayout = (node->planeCount() > 1) == wantsPlanar;
    if (type == node->pixelType() && *target == own && sameLayout) {
        return node;
    }
    if ((kind == static_cast<std::int32_t>(CsKind::nonVisual) || own.kind() == CsKind::nonVisual) &&
        type == node->pixelType() && sameLayout) {
        node->setColorSpace(*target);
        return node;
    }
    if (own.kind() == CsKind::bitonal && target->kind() == CsKind::bitonal && type.code() == 2 &&
        node->pixelType().code() == 1) {
        constexpr std::int32_t bitAsByte[] = {0, 1};
        return new FefLut(std::unique_ptr<FeReadContext>(node->readContext()),
                          new FeIntMatrix(2, 1, bitAsByte), TRUE);
    }
    if (!FeImageColorConvert::canConvert(*node, type, *target)) {
        return nullptr;
    }
    return new FeImageColorConvert(std::unique_ptr<FeReadContext>(node), type, *target,
                                   wantsPlanar ? TRUE : FALSE);
}

Fef* convertToColorSpace(Fef* element, const CsSpace& target, FePixelType type) {
    if (element == nullptr || element->readContext() == nullptr) {
        return nullptr;
    }
    if (!type.isValid()) {
        type = defaultPixelTypeFor(target);
    }
    const bool toPalette = target.kind() == CsKind::palette;
    if (toPalette && type.code() == 2) {
        const CsSpace own = element->colorSpace();
        if (element->pixelType().code() == 1) {
            // A clear bit becomes the palette's first entry, a set bit its last.
            return lutOnto(element, firstOrLastTable(target, 0), target);
        }
        // Indexes already: only the meaning of the samples changes.
        if (element->pixelType() == type && own.kind() == CsKind::nonVisual) {
            element->setColorSpace(target);
            return element;
        }
        if (element->pixelType() == type && own == target) {
            return element;
        }
        if (own.entryCount() == 2) {
            // Samples up to the first index take the palette's first entry, larger ones its last.
            return lutOnto(element, firstOrLastTable(target, own.firstIndex()), target);
        }
    }
    FeReadContext* node = element->readContext();
    FeReadContext* converted =
        buildColorConversion(node, type, static_cast<std::int32_t>(target.kind()), node->planeCount() > 1);
    if (toPalette && converted != nullptr) {
        converted->setColorSpace(target);
    }
    return converted;
}
