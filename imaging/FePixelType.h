// The memory layout of a pixel, named by a small code. The colour meaning of the samples belongs to the
// colour space; a pixel type says only how many samples there are and how they are packed.
#pragma once

#include <array>
#include <cstdint>

class CsSpace;

class FePixelType {
  public:
    static constexpr std::int32_t codeCount = 5;

    constexpr FePixelType() = default;
    // Codes come from file headers, so one outside the table reads as 0 ("not a valid pixel type")
    // rather than indexing past it.
    constexpr explicit FePixelType(std::int32_t code) : code_(code >= 0 && code < codeCount ? code : 0) {}

    constexpr std::int32_t code() const { return code_; }
    constexpr bool isValid() const { return code_ != 0; }
    constexpr std::int32_t bands() const { return layout().bands; }
    constexpr std::int32_t bitsPerSample() const { return layout().bitsPerSample; }
    constexpr std::int32_t bitsPerPixel() const { return layout().bitsPerPixel; }
    // A negative count -n means n samples (or pixels) share one byte.
    constexpr std::int32_t bytesPerSample() const { return layout().bytesPerSample; }
    constexpr std::int32_t bytesPerPixel() const { return layout().bytesPerPixel; }
    constexpr const char* name() const { return layout().name; }

    // A pixel array with one plane stores whole pixels; with several, each plane holds one band.
    constexpr std::int32_t bitsPerPixelOfPlane(std::int32_t planeCount) const {
        return planeCount == 1 ? bitsPerPixel() : bitsPerSample();
    }

    // Whether pixels of this type can carry the space's colours as they are (isPixelTypeCompatible).
    bool accepts(const CsSpace& space) const;

    constexpr bool operator==(const FePixelType&) const = default;

  private:
    struct Layout {
        std::int32_t bands;
        std::int32_t bitsPerSample;
        std::int32_t bitsPerPixel;
        std::int32_t bytesPerSample;
        std::int32_t bytesPerPixel;
        const char* name;
    };
    // Code 3 keeps red, green, blue and an unused byte in 32 bits; code 4 the same with alpha; code 1
    // packs eight pixels a byte, the leftmost in the most significant bit.
    static constexpr std::array<Layout, codeCount> layouts{{
        {0, 0, 0, 0, 0, "not a valid pixel type"},
        {1, 1, 1, -8, -8, "boolean 1 bit packed"},
        {1, 8, 8, 1, 1, "unsigned 8 bit 1 band"},
        {3, 8, 32, 1, 4, "unsigned 8 bit 3 band"},
        {4, 8, 32, 1, 4, "unsigned 8 bit 4 band"},
    }};

    constexpr const Layout& layout() const { return layouts[static_cast<std::size_t>(code_)]; }

    std::int32_t code_ = 0;
};

// Bytes of one stored row, padded to whole 32-bit words. Widths come from files, so the product is taken
// in 64 bits: the answer is exact for every 32-bit width, and a caller refuses a row that does not fit the
// sizes it works with.
constexpr std::uint64_t rowBytes(std::uint32_t width, std::uint32_t bitsPerPixel) {
    return ((std::uint64_t{width} * bitsPerPixel + 31) >> 3) & ~std::uint64_t{3};
}

// The pixel type that a colour space calls for; an RGB space takes the 4-band type when alpha is wanted.
FePixelType pixelTypeOfSpace(const CsSpace& space, bool withAlpha);

// Whether pixels of the type can carry the space's colours as they are, without conversion.
bool isPixelTypeCompatible(FePixelType type, const CsSpace& space);
