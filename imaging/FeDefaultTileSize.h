// The tile size (columns, rows) that an image of a pixel type gets when it asks for the default. The table
// is process-wide; the application never changes it.
#pragma once

#include "imaging/FeGeometry.h"
#include "imaging/FePixelType.h"

FePoint defaultTileSize(FePixelType type);

// Answers the pixel type, or type 0 when the entry is left as it was: type 0 has no tiles, and a size
// with a component below 1 or a tile of 2 GiB or more could never be allocated.
FePixelType setDefaultTileSize(FePixelType type, FePoint size);
