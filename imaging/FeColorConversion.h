// Putting a conversion on top of a pipeline: the decision whether a read node can be used as it is,
// only relabelled, widened through a look-up table, or must be converted, and the building of the node
// that does it.
#pragma once

#include <cstdint>

#include "imaging/FeReadContext.h"

// The pixel type a space calls for, without alpha: bi-tonal 1, palette and gray 2, RGB 3, non-visual 0.
FePixelType defaultPixelTypeFor(const CsSpace& space);

// Rows of the node in the pixel type, the colour-space kind (0 to 4; any other value keeps the node's
// space) and, for a pixel type of several bands, the planar layout. Answers the node itself when it
// serves already (relabelled when only its space is wrong and the node or the request is non-visual),
// or a new node that owns the given one. Null when no conversion exists: the kind is palette and the
// node's space is neither bi-tonal nor a palette, the pixel type cannot carry the space, or no
// converter reads the node's samples and writes the pixel type; the node is then untouched and still
// the caller's.
FeReadContext* buildColorConversion(FeReadContext* node, FePixelType type, std::int32_t kind, BOOL planar);

// The element's rows in the target space with the pixel type (0: the space's default). For a palette
// target and 8-bit indexes, one-bit and two-entry sources are mapped onto the palette's first and last
// entries. Answers the element itself, its read node, or a new node that owns the element's read node;
// null, leaving the element to the caller, when no conversion exists.
Fef* convertToColorSpace(Fef* element, const CsSpace& target, FePixelType type);
