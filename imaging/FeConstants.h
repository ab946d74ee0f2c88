// Values that the library's parts share. They are compile-time constants, so they hold from the first
// static initialiser of any source file to the end of the process.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/FeGeometry.h"

// The two special points: the origin, and the tile-size request for the pixel type's default tile.
inline constexpr FePoint fePointZero(0, 0);
inline constexpr FePoint fePointMinusOne(-1, -1);

// The memory budget that every user of the library starts it with: 8 MiB of tile data.
inline constexpr std::uint32_t feDefaultLimitBytes = 0x800000;

// Tile memory is counted in 4-byte words. These are a context's values before a budget is set.
inline constexpr std::uint32_t feInitialLimitWords = 0x800000;
inline constexpr std::uint32_t feInitialHighWaterWords = 0xC00000;

inline constexpr std::int32_t feInitialSwapBlockBytes = 0x4000;

// Room for a file-access kind name and its terminator.
inline constexpr std::size_t feIOKindSize = 16;
inline constexpr char feDefaultIOKind[] = "stdio";
