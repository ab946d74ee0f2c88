/*
 * Turns a rectangle and a direction into output dimensions, then collects one reader from each
 * plane. A plane that refuses leaves its slot null, which isComplete reports, so it has to be
 * asked before the node is used.
 */
#include "imaging/FePixArrayReadCxt.h"

#include <algorithm>

#include "imaging/FePixArray.h"

FePixArrayReadCxt::FePixArrayReadCxt(FePixArray& array, const FeRect& rect, FePixelType pixelType,
                                     const CsSpace& colorSpace, bool notTransposed, bool rowsForward,
                                     bool columnsForward, std::int32_t byteIndex)
    : FeReadContext(0),
      array_(array),
      requested_(rect),
      readRect_(rect.intersect(array.validRect())),
      direction_(notTransposed, rowsForward, columnsForward),
      start_(direction_.startCorner(rect)),
      end_(direction_.endCorner(rect)) {
    const FeCell size = rect.isEmpty() ? FeCell(0, 0) : FeCell(rowCountOf(rect), columnCountOf(rect));
    // Transposing swaps the output size: a rectangle of 10 rows by 20 columns gives 20 rows of 10.
    setup(notTransposed ? size : FeCell(size.column, size.row), pixelType, colorSpace,
          array.planeCount() > 1 ? TRUE : FALSE);
    // The node's plane count can differ from the array's. The loop stops at the smaller one and
    // isComplete then answers false.
    const std::int32_t planes = std::min(array.planeCount(), planeCount());
    for (std::int32_t i = 0; i < planes; ++i) {
        if (FePlaneArray* plane = array.plane(i)) {
            setPlane(i, plane->createReadContext(this, i, array.planeCount() == 1 ? byteIndex : -1));
        }
    }
}

FePixArrayReadCxt::~FePixArrayReadCxt() {
    if (!ownsArray_) {
        return;
    }
    // Left to the base class, the plane contexts would go only after this body, when the array is
    // already deleted.
    for (std::int32_t i = 0; i < planeCount(); ++i) {
        setPlane(i, nullptr);
    }
    // An adopted array must have come from new and have no other owner.
    delete &array_;
}

BOOL FePixArrayReadCxt::isSameType() const {
    return pixelType() == array_.pixelType() ? TRUE : FALSE;
}

bool FePixArrayReadCxt::isComplete() const {
    if (planeCount() != array_.planeCount()) {
        return false;
    }
    for (std::int32_t i = 0; i < planeCount(); ++i) {
        if (plane(i) == nullptr) {
            return false;
        }
    }
    return true;
}
