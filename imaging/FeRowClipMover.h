// Row movers that copy only the pixels inside a clip polygon. The write context begins each row of the
// clip before it calls the mover and steps it afterwards; the mover advances the clip's walk as it
// goes, so a row moved in several pieces continues where the previous piece stopped.
#pragma once

#include "imaging/FeBitMover.h"

template <int BitsPerPixel>
class FeRowClipMoverPixels final : public FeBitMover {
  public:
    FeRowClipMoverPixels(int count, FePolygonClip* clip) : count_(count), clip_(clip) {}
    void move(BitAddress src, BitAddress dst) override;

  private:
    int count_;
    FePolygonClip* clip_;
};

using FeRowClipMoverBit = FeRowClipMoverPixels<1>;
using FeRowClipMoverByte = FeRowClipMoverPixels<8>;
using FeRowClipMover32 = FeRowClipMoverPixels<32>;
