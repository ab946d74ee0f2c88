/*
 * Gathers one writer per plane for a rectangle, all given the same mode, second value and key. A
 * plane that cannot take the mode leaves its writer null; isComplete then answers false and
 * FePixArray drops the context.
 */
#include "imaging/FePixArrayWriteCxt.h"

#include "imaging/FePixArray.h"

FePixArrayWriteCxt::FePixArrayWriteCxt(FePixArray& array, const FeRect& rect, std::int32_t mode,
                                       std::int32_t secondValue, std::int32_t keyOrByteIndex,
                                       bool rowsForward, const FePolygon* polygon)
    : FeWriteContext(static_cast<std::uint32_t>(array.planeCount()),
                     rect.isEmpty() ? FeCell(0, 0) : FeCell(rowCountOf(rect), columnCountOf(rect)), 0),
      array_(array),
      requested_(rect),
      writeRect_(rect.intersect(array.validRect())),
      direction_(true, rowsForward, true),
      start_(direction_.startCorner(rect)),
      end_(direction_.endCorner(rect)),
      writeMode_(mode),
      secondValue_(secondValue),
      keyOrByteIndex_(keyOrByteIndex),
      polygon_(polygon) {
    // Unlike in the read node, the key or byte index goes to each plane even when there are
    // several.
    for (std::int32_t i = 0; i < array.planeCount(); ++i) {
        if (FePlaneArray* plane = array.plane(i)) {
            setWriter(static_cast<std::uint32_t>(i),
                      plane->createWriteContext(this, mode, secondValue, keyOrByteIndex, i));
        }
    }
}

// An empty rectangle has no rows to write, yet it too needs a writer from each plane to count as
// complete.
bool FePixArrayWriteCxt::isComplete() const {
    if (writerCount() != static_cast<std::uint32_t>(array_.planeCount())) {
        return false;
    }
    for (std::uint32_t i = 0; i < writerCount(); ++i) {
        if (writer(i) == nullptr) {
            return false;
        }
    }
    return true;
}
