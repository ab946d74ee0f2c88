// The conversion node: a read node over one input that changes the pixel type, colour space or plane
// layout of the input's rows, with one plane converter per plane of its own. Which converters it holds
// follows from the kinds of the two colour spaces (the conversion code) and the two layouts.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/FeReadContext.h"

class FeImageColorConvert final : public FeReadContext {
  public:
    // The converter family for rows of an input kind made into rows of an output kind; 0 when there is
    // none (a non-visual input, or a kind outside the five).
    static std::int32_t conversionCode(std::int32_t inputKind, std::int32_t outputKind);
    static std::int32_t conversionCode(CsKind inputKind, CsKind outputKind) {
        return conversionCode(static_cast<std::int32_t>(inputKind), static_cast<std::int32_t>(outputKind));
    }
    // Whether a node over the input with this pixel type and space would have a converter for
    // every plane, each reading samples laid out as the input's pixel type lays them out and writing
    // samples of the node's pixel type: anything else would hand out rows of the wrong length.
    static bool canConvert(const FeReadContext& input, FePixelType type, const CsSpace& space);

    // The node owns its input. A request that canConvert refuses makes a node without planes, which
    // hands out no rows.
    FeImageColorConvert(std::unique_ptr<FeReadContext> input, FePixelType type, const CsSpace& space,
                        BOOL planar);

  private:
    std::unique_ptr<FePlaneReadCxt> converterFor(std::int32_t code, std::int32_t plane, FeReadContext& input);
};
