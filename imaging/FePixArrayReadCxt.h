// The read node over a rectangle of a pixel array: one plane context per plane of the array, each
// delivering its plane of the rectangle in the node's direction. The node's rows are the output rows:
// a transposed node has as many rows as the rectangle has columns.
#pragma once

#include <cstdint>

#include "imaging/FeDirection.h"
#include "imaging/FeReadContext.h"

class FePixArray;

class FePixArrayReadCxt final : public FeReadContext {
  public:
    // The rectangle is in plane coordinates. With one plane the byte index goes to it; with several it
    // applies to none.
    FePixArrayReadCxt(FePixArray& array, const FeRect& rect, FePixelType pixelType, const CsSpace& colorSpace,
                      bool notTransposed, bool rowsForward, bool columnsForward, std::int32_t byteIndex);
    // The plane contexts go first, while an adopted array still exists, then the array.
    ~FePixArrayReadCxt() override;

    BOOL isSameType() const override;
    void adoptArray() override { ownsArray_ = true; }

    // Whether every plane of the array gave a context.
    bool isComplete() const;
    FePixArray& array() const { return array_; }
    const FeDirection& direction() const { return direction_; }
    const FeCell& startCorner() const { return start_; }
    const FeCell& endCorner() const { return end_; }
    const FeRect& requestedRect() const { return requested_; }
    const FeRect& readRect() const { return readRect_; }
    bool ownsArray() const { return ownsArray_; }

  private:
    FePixArray& array_;
    FeRect requested_;
    FeRect readRect_;
    FeDirection direction_;
    FeCell start_;
    FeCell end_;
    bool ownsArray_ = false;
};
