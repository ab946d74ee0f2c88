// Converters from one-bit rows: inversion, and expansion to one byte, one index or one RGB pixel per
// bit. Only plane 0 of the input is read.
#pragma once

#include "imaging/FeBitExpansion.h"
#include "imaging/FePlaneConvert.h"

// Every byte of the packed row inverted.
class FeBinaryPlaneInvert final : public FePlaneConvert {
  public:
    FeBinaryPlaneInvert(FeReadContext& owner, std::int32_t planeIndex, FeReadContext& input);

  protected:
    FePlaneRowBuf* makeRow() override;
};

// A set bit becomes 255, a clear bit 0.
class FeBinaryToGrayPlaneConvert final : public FePlaneConvert {
  public:
    FeBinaryToGrayPlaneConvert(FeReadContext& owner, std::int32_t planeIndex, FeReadContext& input);

  protected:
    FePlaneRowBuf* makeRow() override;

  private:
    FeBitExpansion expansion_;
};

// A set bit becomes index 1, a clear bit index 0.
class FeBinaryToUniIndexedPlaneConvert final : public FePlaneConvert {
  public:
    FeBinaryToUniIndexedPlaneConvert(FeReadContext& owner, std::int32_t planeIndex, FeReadContext& input);

  protected:
    FePlaneRowBuf* makeRow() override;

  private:
    FeBitExpansion expansion_;
};

// Planar RGB: plane 0 expands the bits to 255 and 0; planes 1 and 2 hand out plane 0's row of the same
// row again, and plane 3 (alpha) is 255 throughout.
class FeBinaryToRGBAPlaneConvert final : public FePlaneConvert {
  public:
    FeBinaryToRGBAPlaneConvert(FeReadContext& owner, std::int32_t planeIndex, FeReadContext& input);

  protected:
    FePlaneRowBuf* makeRow() override;

  private:
    FeBitExpansion expansion_;
};

// Interleaved RGB: (v, v, v, 255) with v 255 for a set bit and 0 for a clear one.
class FeBinaryToInterRGBAPlaneConvert final : public FePlaneConvert {
  public:
    FeBinaryToInterRGBAPlaneConvert(FeReadContext& owner, std::int32_t planeIndex, FeReadContext& input);

  protected:
    FePlaneRowBuf* makeRow() override;

  private:
    FeBitExpansion expansion_;
};
