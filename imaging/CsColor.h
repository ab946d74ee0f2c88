// A colour packed in one 32-bit word: red in the low byte, then green, blue and alpha.
#pragma once

#include <bit>
#include <cstdint>

// Palette tables are copied straight into rows of 4-byte pixels, whose bytes are red, green, blue and
// alpha in that order; the packing matches that memory order only on a little-endian host.
static_assert(std::endian::native == std::endian::little, "CsColor's packing needs a little-endian host");

class CsColor {
  public:
    constexpr CsColor() = default;
    constexpr explicit CsColor(std::uint32_t packed) : value_(packed) {}
    // Opaque: alpha 255.
    constexpr CsColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
        : value_(red | (std::uint32_t{green} << 8) | (std::uint32_t{blue} << 16) | 0xFF000000u) {}

    constexpr std::uint32_t value() const { return value_; }
    constexpr std::uint8_t red() const { return channel(0); }
    constexpr std::uint8_t green() const { return channel(1); }
    constexpr std::uint8_t blue() const { return channel(2); }
    constexpr std::uint8_t alpha() const { return channel(3); }
    // Channels 0 to 3 are red, green, blue and alpha; any other reads 0.
    constexpr std::uint8_t channel(std::int32_t index) const {
        return index >= 0 && index < 4 ? static_cast<std::uint8_t>(value_ >> (8 * index)) : 0;
    }

    constexpr bool operator==(const CsColor&) const = default;

  private:
    std::uint32_t value_ = 0;
};

inline constexpr CsColor csBlack(0, 0, 0);
inline constexpr CsColor csWhite(255, 255, 255);
