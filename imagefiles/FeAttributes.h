// The attribute vocabulary through which format modules, the generic reader and the generic writer speak
// about a file. Codes below 0x4000 are TIFF tag numbers with their TIFF meaning; the rest are ours. A
// value travels through a pointer to one 32-bit slot holding an unsigned integer, a 32-bit float or a
// pointer, as noted per code; 16-bit tag values are widened to 32 bits.
#pragma once

#include <cstdint>

enum FeAttribute : std::int32_t {
    ATTR_IMAGE_WIDTH = 256,        // integer
    ATTR_IMAGE_LENGTH = 257,       // integer
    ATTR_BITS_PER_SAMPLE = 258,    // integer
    ATTR_COMPRESSION = 259,        // get: const char* name; set: index into the writer's list;
                                   // query: const char* const* list ending with an empty name
    ATTR_PHOTOMETRIC = 262,        // integer: 0 white is zero, 1 black is zero, 2 RGB, 3 palette
    ATTR_FILL_ORDER = 266,         // integer
    ATTR_ORIENTATION = 274,        // integer: 1 top-down, 4 stored bottom-up
    ATTR_SAMPLES_PER_PIXEL = 277,  // integer
    ATTR_ROWS_PER_STRIP = 278,     // integer
    ATTR_STRIP_BYTE_COUNTS = 279,  // const std::uint32_t*: one byte count per chunk
    ATTR_X_RESOLUTION = 282,       // float, pixels per unit
    ATTR_Y_RESOLUTION = 283,       // float
    ATTR_PLANAR_CONFIG = 284,      // integer
    ATTR_RESOLUTION_UNIT = 296,    // integer: 2 inch, 3 centimetre
    ATTR_PREDICTOR = 317,          // integer
    ATTR_COLOR_MAP = 320,          // pointer to the colour map, laid out by the palette codes below
    ATTR_TILE_WIDTH = 322,         // integer
    ATTR_TILE_LENGTH = 323,        // integer (rows per strip for strips)
    ATTR_TILE_BYTE_COUNTS = 325,   // pointer
    ATTR_EXTRA_SAMPLES = 338,      // integer
    ATTR_PALETTE_BITS = 0x4102,    // integer: bits per colour-map component
    ATTR_PALETTE_ORDER = 0x410A,   // integer: 1 R,G,B; 2 B,G,R
    ATTR_PALETTE_LAYOUT = 0x411C,  // integer: 1 interleaved triplets; 2 three separate arrays
    ATTR_STRIPPED = 0x41F4,        // integer: 1 edge chunks cut at the image edge, 0 full-size tiles
    ATTR_ROW_STRIDE = 0x41F8,      // integer: bytes per row of the rows the module delivers
    ATTR_DECODE_AT_LOAD = 0x41FA,  // integer: above 1 asks for the whole file at load
    ATTR_WANTS_RGBX = 0x41FD,      // integer: a writer takes three-sample rows as four-byte pixels
};

// Puts a get or query answer into the caller's slot; 1, so that a case can return it directly.
template <typename T>
int feAnswerAttribute(void* value, T v) {
    *static_cast<T*>(value) = v;
    return 1;
}

// The unsigned integer a set passes in its slot.
inline std::uint32_t feAttributeInteger(const void* value) {
    return *static_cast<const std::uint32_t*>(value);
}
