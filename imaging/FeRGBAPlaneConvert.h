// Converters from RGB rows: to gray by luma, and between the interleaved layout (4 bytes a pixel: red,
// green, blue, then alpha or a byte without a sample) and the planar one (a plane of bytes per band).
#pragma once

#include "imaging/FePlaneConvert.h"

// Gray from planes 0, 1 and 2 of a planar input; every input plane is pulled, alpha unused.
class FeRGBAToGrayPlaneConvert final : public FePlaneConvert {
  public:
    FeRGBAToGrayPlaneConvert(FeReadContext& owner, std::int32_t planeIndex, FeReadContext& input);

  protected:
    FePlaneRowBuf* makeRow() override;
};

// Gray from bytes 0, 1 and 2 of each interleaved pixel.
class FeInterRGBAToGrayPlaneConvert final : public FePlaneConvert {
  public:
    FeInterRGBAToGrayPlaneConvert(FeReadContext& owner, std::int32_t planeIndex, FeReadContext& input);

  protected:
    FePlaneRowBuf* makeRow() override;
};

// Planar to interleaved: bytes 0 to 2 from planes 0 to 2, byte 3 from plane 3 when both sides have
// alpha, else 255.
class FeRGBAToInterRGBAPlaneConvert final : public FePlaneConvert {
  public:
    FeRGBAToInterRGBAPlaneConvert(FeReadContext& owner, std::int32_t planeIndex, FeReadContext& input);

  protected:
    FePlaneRowBuf* makeRow() override;

  private:
    bool copiesAlpha_;
};

// Planar, three planes to four: planes 0 to 2 hand the input's planes on, plane 3 is 255 throughout.
class FeRGB0ToRGBAPlaneConvert final : public FePlaneConvert {
  public:
    FeRGB0ToRGBAPlaneConvert(FeReadContext& owner, std::int32_t planeIndex, FeReadContext& input);

  protected:
    FePlaneRowBuf* makeRow() override;
};

// Planar, four planes to three: planes 0 to 2 hand the input's planes on; alpha is not read.
class FeRGBAToRGB0PlaneConvert final : public FePlaneConvert {
  public:
    FeRGBAToRGB0PlaneConvert(FeReadContext& owner, std::int32_t planeIndex, FeReadContext& input)
        : FePlaneConvert(owner, planeIndex, input) {}

  protected:
    FePlaneRowBuf* makeRow() override;
};

// Interleaved to interleaved with alpha: bytes 0 to 2 copied, byte 3 set to 255.
class FeInterRGB0ToInterRGBAPlaneConvert final : public FePlaneConvert {
  public:
    FeInterRGB0ToInterRGBAPlaneConvert(FeReadContext& owner, std::int32_t planeIndex, FeReadContext& input);

  protected:
    FePlaneRowBuf* makeRow() override;
};

// Interleaved to planar: plane k holds byte k of each pixel; plane 0 pulls the row and planes 1 to 3
// read the row plane 0 pulled. Plane 3 of an input without alpha is 255.
class FeInterRGBAToRGBAPlaneConvert final : public FePlaneConvert {
  public:
    FeInterRGBAToRGBAPlaneConvert(FeReadContext& owner, std::int32_t planeIndex, FeReadContext& input);

  protected:
    FePlaneRowBuf* makeRow() override;

  private:
    bool fillsAlpha_;
    const BYTE* pixels_ = nullptr;
};
