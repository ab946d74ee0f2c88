// What the TIFF reader and writer share about libtiff: handles opened through our file access (64-bit
// offsets, messages kept away from the terminal, allocations bounded), and the tags whose values move
// between libtiff and the 32-bit attribute slot. libtiff's tag calls are variadic and take each tag's
// own C type, so only tags whose type is known here are ever passed to them.
#pragma once

#include <tiffio.h>

#include <cstdint>

class FeFileAccess;

// A libtiff handle over an access that is already open. Mode "r" reads the header and the first
// directory, "w" starts a new little-endian file. Closing the handle closes the access. Null on failure.
TIFF* feOpenTiff(FeFileAccess& access, bool writing);

// Reads a known tag into the slot at `value`: integers widened to 32 bits, rationals as a float. 0 for a
// tag that is not set or whose type is not known here.
int feGetTiffTag(TIFF* tiff, std::int32_t tag, void* value);
// Writes a known tag from the slot: the integer (or float for rationals) converted to the tag's type.
// 0 for a tag whose type is not known here, or a value that does not fit it.
int feSetTiffTag(TIFF* tiff, std::int32_t tag, const void* value);
