// The write context over a rectangle of a pixel array: one plane writer per plane of the array, each
// storing the rows of the matching plane of the source node into its plane. Rows go forward or
// backward; columns always forward.
#pragma once

#include <cstdint>

#include "imaging/FeDirection.h"
#include "imaging/FeWriteContext.h"

class FePixArray;
class FePolygon;

class FePixArrayWriteCxt final : public FeWriteContext {
  public:
    // Write modes.
    static constexpr std::int32_t modeCopy = 1;
    static constexpr std::int32_t modeTransparentKey = 3;
    static constexpr std::int32_t modeInsertByte = 4;
    static constexpr std::int32_t modeInsertLow24 = 6;

    // The rectangle is in plane coordinates; the polygon, when given, is the caller's and must outlive
    // the context. Its vertices are (column, row) relative to the rectangle's top-left corner.
    FePixArrayWriteCxt(FePixArray& array, const FeRect& rect, std::int32_t mode, std::int32_t secondValue,
                       std::int32_t keyOrByteIndex, bool rowsForward, const FePolygon* polygon);

    // Whether every plane of the array gave a writer.
    bool isComplete() const;
    FePixArray& array() const { return array_; }
    const FeDirection& direction() const { return direction_; }
    const FeCell& startCorner() const { return start_; }
    const FeCell& endCorner() const { return end_; }
    const FeRect& requestedRect() const { return requested_; }
    const FeRect& writeRect() const { return writeRect_; }
    const FePolygon* polygon() const { return polygon_; }
    std::int32_t writeMode() const { return writeMode_; }
    std::int32_t secondValue() const { return secondValue_; }
    std::int32_t keyOrByteIndex() const { return keyOrByteIndex_; }

  private:
    FePixArray& array_;
    FeRect requested_;
    FeRect writeRect_;
    FeDirection direction_;
    FeCell start_;
    FeCell end_;
    std::int32_t writeMode_;
    std::int32_t secondValue_;
    std::int32_t keyOrByteIndex_;
    const FePolygon* polygon_;
};
