// Error diffusion to one bit per pixel: serpentine Floyd-Steinberg over 8-bit values. The subclasses
// only say which values a row has (gray, palette gray, or the luma of RGB); the base dithers them. Each
// pixel's error goes 7/16 to the next pixel in scan order, 3/16, 5/16 and the remainder to the pixels
// below and behind, below, and below and ahead.
#pragma once

#include <array>
#include <vector>

#include "imaging/FePlaneConvert.h"

class FeColorToBinaryConvert : public FePlaneConvert {
  public:
    // Error parts (7/16, 5/16, 3/16, remainder) of a value: its error against black (values up to 127)
    // or white, each part truncated toward zero.
    using ErrorParts = std::array<std::int32_t, 4>;
    static ErrorParts errorPartsOf(std::int32_t value);

    // Every pass over the image starts from no error, so a rewound node gives the same rows again.
    void rewind() override;
    void close() override;

  protected:
    // needsValueRow: whether the subclass computes its values into a row of the converter's.
    FeColorToBinaryConvert(FeReadContext& owner, std::int32_t planeIndex, FeReadContext& input,
                           bool needsValueRow);

    // The 8-bit values of the next input row (width of them), or null when the input has none.
    virtual const BYTE* pullValues() = 0;
    BYTE* valueRow() { return valueRow_.data(); }

  private:
    FePlaneRowBuf* makeRow() final;
    void startOver();

    std::int32_t rowCounter_ = 0;
    std::vector<BYTE> valueRow_;
    std::vector<std::int32_t> errorRowA_;
    std::vector<std::int32_t> errorRowB_;
    std::int32_t* previousRow_ = nullptr;
    std::int32_t* nextRow_ = nullptr;
    std::vector<ErrorParts> errorTable_;
};

// The gray row of input plane 0 itself.
class FeGrayToBinaryPlaneConvert final : public FeColorToBinaryConvert {
  public:
    FeGrayToBinaryPlaneConvert(FeReadContext& owner, std::int32_t planeIndex, FeReadContext& input)
        : FeColorToBinaryConvert(owner, planeIndex, input, false) {}

  protected:
    const BYTE* pullValues() override;
};

// The gray of each palette index of input plane 0.
class FeIndexedToBinaryPlaneConvert final : public FeColorToBinaryConvert {
  public:
    FeIndexedToBinaryPlaneConvert(FeReadContext& owner, std::int32_t planeIndex, FeReadContext& input);

    void close() override;

  protected:
    const BYTE* pullValues() override;

  private:
    std::unique_ptr<std::array<BYTE, 256>> grayTable_;
};

// The luma of planes 0, 1 and 2 of a planar input; every input plane is pulled.
class FeRGBAToBinaryPlaneConvert final : public FeColorToBinaryConvert {
  public:
    FeRGBAToBinaryPlaneConvert(FeReadContext& owner, std::int32_t planeIndex, FeReadContext& input)
        : FeColorToBinaryConvert(owner, planeIndex, input, true) {}

  protected:
    const BYTE* pullValues() override;
};

// The luma of bytes 0, 1 and 2 of each interleaved pixel.
class FeInterRGBAToBinaryPlaneConvert final : public FeColorToBinaryConvert {
  public:
    FeInterRGBAToBinaryPlaneConvert(FeReadContext& owner, std::int32_t planeIndex, FeReadContext& input)
        : FeColorToBinaryConvert(owner, planeIndex, input, true) {}

  protected:
    const BYTE* pullValues() override;
};
