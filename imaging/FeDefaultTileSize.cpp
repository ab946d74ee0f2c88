#include "imaging/FeDefaultTileSize.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace {

// 16 KiB tiles for one-bit and gray pixels, 64 KiB for the 32-bit ones. Constant-initialised, so that an
// image made in another file's static initialiser already finds it filled in.
constinit std::array<FePoint, FePixelType::codeCount> tileSizes{{
    {0, 0},
    {512, 256},
    {128, 128},
    {128, 128},
    {128, 128},
}};

std::size_t slot(FePixelType type) {
    return static_cast<std::size_t>(type.code());
}

}  // namespace

FePoint defaultTileSize(FePixelType type) {
    return tileSizes[slot(type)];
}

FePixelType setDefaultTileSize(FePixelType type, FePoint size) {
    if (!type.isValid() || size.x < 1 || size.y < 1) {
        return FePixelType();
    }
    const std::uint64_t bytes =
        rowBytes(static_cast<std::uint32_t>(size.x), static_cast<std::uint32_t>(type.bitsPerPixel())) *
        static_cast<std::uint64_t>(size.y);
    if (bytes > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
        return FePixelType();
    }
    tileSizes[slot(type)] = size;
    return type;
}
