// Converters from 8-bit palette indexes (input plane 0) to gray and to RGB, by the colours of the
// input's space, which the converter holds from construction.
#pragma once

#include <array>

#include "imaging/FePlaneConvert.h"

// The luma of the colour at each index (the index itself when the input space is no palette).
class FeIndexedToGrayPlaneConvert final : public FePlaneConvert {
  public:
    FeIndexedToGrayPlaneConvert(FeReadContext& owner, std::int32_t planeIndex, FeReadContext& input);

    void close() override;

  protected:
    FePlaneRowBuf* makeRow() override;

  private:
    std::unique_ptr<std::array<BYTE, 256>> grayTable_;
};

// (red, green, blue, 255) of the colour at each index.
class FeIndexedToInterRGBAPlaneConvert final : public FePlaneConvert {
  public:
    FeIndexedToInterRGBAPlaneConvert(FeReadContext& owner, std::int32_t planeIndex, FeReadContext& input);

  protected:
    FePlaneRowBuf* makeRow() override;

  private:
    CsSpace space_;
};

// Planar RGB: plane k (0 to 2) holds component k of the colour at each index, planes 1 and 2 reading
// the index row that plane 0 pulled; plane 3 (alpha) is 255 throughout.
class FeIndexedToRGBAPlaneConvert final : public FePlaneConvert {
  public:
    FeIndexedToRGBAPlaneConvert(FeReadContext& owner, std::int32_t planeIndex, FeReadContext& input);

  protected:
    FePlaneRowBuf* makeRow() override;

  private:
    CsSpace space_;
    const BYTE* indexes_ = nullptr;
};
