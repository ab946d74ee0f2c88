// One-bit rows widened to one byte per pixel, eight pixels per lookup: entry b of the table holds the
// eight bytes that the packed byte b stands for, the leftmost pixel (the most significant bit) first.
#pragma once

#include <array>
#include <cstdint>

#include "platform/win/WinTypes.h"

class FeBitExpansion {
  public:
    FeBitExpansion(BYTE clearValue, BYTE setValue);

    const std::array<BYTE, 8>& operator[](BYTE packed) const { return table_[packed]; }
    // The first `width` pixels of the packed row, one byte each; the input holds (width + 7) / 8 bytes.
    void expand(const BYTE* packed, std::int32_t width, BYTE* out) const;

  private:
    std::array<std::array<BYTE, 8>, 256> table_;
};

// Bytes of a one-bit row of `width` pixels, unpadded.
constexpr std::int32_t bytesForBits(std::int32_t width) {
    return width > 0 ? static_cast<std::int32_t>((std::int64_t{width} + 7) >> 3) : 0;
}
