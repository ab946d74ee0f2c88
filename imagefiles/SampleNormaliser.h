// Turns the samples of a decoded file row into the library's pixel layout, in place: one-bit rows with
// black as 0 are inverted, samples of 2 to 7 bits are spread to a byte each (gray levels scaled to the
// full 0..255 range), gray bytes with white as 0 are inverted and 24-bit RGB is widened to 32 bits.
#pragma once

#include <array>
#include <cstdint>

#include "imaging/CsSpaceRep.h"
#include "platform/win/WinTypes.h"

class SampleNormaliser {
  public:
    enum class Operation { none, invertBits, invertBytes, expandSamples, expandRgbTo32 };

    // Chooses the operation for samples of `bitsPerPixel` bits. whiteIsZero says the file stores white
    // as 0; the chunk flag is kept for the callers that record it.
    void setup(std::int32_t bitsPerPixel, bool whiteIsZero, std::int32_t chunkFlag, CsKind kind);
    // For rows that are already as the file stores them (an encoder's input packed by its caller):
    // nothing to do, both sides of `bitsPerPixel` bits.
    void setupAsStored(std::int32_t bitsPerPixel);
    // Normalises the first `pixels` pixels of the row. The row must hold `pixels` pixels of outputBits.
    void apply(BYTE* row, std::int32_t pixels) const;

    Operation operation() const { return operation_; }
    std::int32_t inputBits() const { return inputBits_; }
    std::int32_t outputBits() const { return outputBits_; }
    bool whiteIsZero() const { return whiteIsZero_; }
    std::int32_t chunkFlag() const { return chunkFlag_; }
    bool hasLevelTable() const { return hasLevels_; }

  private:
    void expandSamples(BYTE* row, std::int32_t pixels) const;

    Operation operation_ = Operation::none;
    // Indexed by the sample value of a narrow gray sample; the widest such sample has 7 bits.
    std::array<BYTE, 128> levels_{};
    bool hasLevels_ = false;
    std::int32_t outputBits_ = 8;
    std::int32_t inputBits_ = 8;
    bool whiteIsZero_ = false;
    std::int32_t chunkFlag_ = 1;
};
