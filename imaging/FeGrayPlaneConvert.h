// Converters from 8-bit gray rows (input plane 0) to RGB, and the placeholder of the gray-to-gray code.
#pragma once

#include "imaging/FePlaneConvert.h"

// The gray-to-gray code names no work: no pixel type has 4-bit samples, and the same gray space on both
// sides is reused unconverted before a converter is ever chosen. It hands out no row.
class FeGray4To8PlaneConvert final : public FePlaneConvert {
  public:
    FeGray4To8PlaneConvert(FeReadContext& owner, std::int32_t planeIndex, FeReadContext& input)
        : FePlaneConvert(owner, planeIndex, input) {}

    std::int32_t rowsRemaining() override { return 0; }

  protected:
    FePlaneRowBuf* makeRow() override { return nullptr; }
};

// (g, g, g, 255) per pixel.
class FeGrayToInterRGBAPlaneConvert final : public FePlaneConvert {
  public:
    FeGrayToInterRGBAPlaneConvert(FeReadContext& owner, std::int32_t planeIndex, FeReadContext& input);

  protected:
    FePlaneRowBuf* makeRow() override;
};

// Planar RGB: planes 0 to 2 are the gray row itself, which plane 0 pulls and planes 1 and 2 hand out
// again; plane 3 (alpha) is 255 throughout.
class FeGrayToRGBAPlaneConvert final : public FePlaneConvert {
  public:
    FeGrayToRGBAPlaneConvert(FeReadContext& owner, std::int32_t planeIndex, FeReadContext& input);

  protected:
    FePlaneRowBuf* makeRow() override;
};
