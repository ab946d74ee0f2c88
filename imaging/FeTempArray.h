// A pixel array filled at once from a read node, with a pixel type and colour space of its own.
#pragma once

#include <memory>

#include "imaging/FePixArray.h"

class FeReadContext;

class FeTempArray final : public FePixArray {
  public:
    // Takes the node's type, space and size, default tiles, and pumps every row of the node into the
    // array; the node is deleted with the write context that read it.
    explicit FeTempArray(std::unique_ptr<FeReadContext> node);

  private:
    FePixelType ownPixelType_;
    CsSpace ownColorSpace_;
};
