/*
 * Holds an image's pixels as up to four plane arrays and opens read and write contexts over
 * rectangles of them. The planes come from fresh allocation, an open file or another array's
 * tiles. A request arrives relative to the valid rectangle's corner, is shifted to plane
 * coordinates and checked against that rectangle, then goes to a context that asks each plane for
 * its part. A context refers back to the array, so the array must outlive it unless a read context
 * adopts it.
 */
#include "imaging/FePixArray.h"

#include <vector>

#include "imagefiles/FeFileReader.h"
#include "imaging/FeChunkedPlaneArray.h"
#include "imaging/FePixArrayReadCxt.h"
#include "imaging/FePixArrayWriteCxt.h"

FePixArray::FePixArray(FeCell size, FePixelType& pixelType, CsSpace& colorSpace, std::int32_t layoutKind,
                       FeCell chunkSize, std::int32_t orientation, bool planar)
    : imageRect_(cellRect(FeCell(0, 0), FeCell(0, 0))),
      validRect_(imageRect_),
      orientation_(orientation),
      planar_(planar),
      pixelType_(pixelType),
      colorSpace_(colorSpace) {
    // Allocation waits for the body because allocatePlanes reads planar_ and pixelType_, which
    // must be initialised by then.
    if (size != FeCell(0, 0)) {
        allocatePlanes(size, layoutKind, chunkSize);
    }
}

FePixArray::FePixArray(FeFileReader& reader, std::int32_t page, FePixelType& pixelType, CsSpace& colorSpace)
    : pixelType_(pixelType), colorSpace_(colorSpace) {
    const FeCell size = reader.imageSize(page);
    imageRect_ = cellRect(FeCell(0, 0), FeCell(size.row - 1, size.column - 1));
    validRect_ = emptyCellRect();
    const std::int32_t polygons = reader.clipPolygonCount(page);
    for (std::int32_t i = 0; i < polygons; ++i) {
        const std::int32_t length = reader.clipPolygonLength(page, i);
        const FePoint* points = reader.clipPolygon(page, i);
        if (points != nullptr && length > 0) {
            region_.addPolygon(std::span<const FePoint>(points, static_cast<std::size_t>(length)));
        }
    }
    // Region points are (x, y) = (column, row); a region reaching past the image is held to it.
    validRect_ = region_.polygonCount() > 0 ? cellRect(FeCell(region_.boundMin().y, region_.boundMin().x),
                                                       FeCell(region_.boundMax().y, region_.boundMax().x))
                                                  .intersect(imageRect_)
                                            : imageRect_;
    // Both members are references, so these assignments overwrite the owner's objects. They
    // precede the plane, which is handed this array and can read the type through it.
    pixelType_ = reader.pixelType();
    colorSpace_ = reader.colorSpace();
    // An image without rows or columns keeps a null plane 0, so hasPlanes answers false and no
    // context can be opened on it.
    if (size.row > 0 && size.column > 0) {
        planes_[0] = newFeChunkedPlaneArrayFromSource(this, reader, page, 0);
    }
}

FePixArray::FePixArray(const FePixArray& source, FePixelType& pixelType, CsSpace& colorSpace)
    : imageRect_(source.imageRect_),
      validRect_(source.validRect_),
      orientation_(source.orientation_),
      planeCount_(source.planeCount_),
      planar_(source.planar_),
      region_(source.region_),
      pixelType_(pixelType),
      colorSpace_(colorSpace) {
    for (std::int32_t i = 0; i < planeCount_; ++i) {
        // A plane that is missing or of another class stays null in the copy, and hasPlanes then
        // answers false for it.
        if (const auto* plane = dynamic_cast<const FeChunkedPlaneArray*>(source.plane(i))) {
            planes_[static_cast<std::size_t>(i)] = std::make_unique<FeChunkedPlaneArray>(this, *plane);
        }
    }
}

FePixArray::~FePixArray() = default;

void FePixArray::allocatePlanes(FeCell size, std::int32_t layoutKind, FeCell chunkSize) {
    // The far corner is the last cell: 10 rows by 20 columns give (0, 0) to (9, 19).
    imageRect_ = cellRect(FeCell(0, 0), FeCell(size.row - 1, size.column - 1));
    validRect_ = imageRect_;
    // A planar array with 3 bands gets 3 planes and one with 6 bands gets 4; an array that is not
    // planar gets 1 whatever its bands.
    planeCount_ = planar_ ? std::clamp(pixelType_.bands(), 1, maxPlanes) : 1;
    for (std::int32_t i = 0; i < planeCount_; ++i) {
        planes_[static_cast<std::size_t>(i)] = newFeChunkedPlaneArray(this, size, layoutKind, chunkSize);
    }
}

bool FePixArray::hasPlanes() const {
    for (std::int32_t i = 0; i < planeCount_; ++i) {
        if (planes_[static_cast<std::size_t>(i)] == nullptr) {
            return false;
        }
    }
    return true;
}

FePlaneArray* FePixArray::plane(std::int32_t i) const {
    return i >= 0 && i < planeCount_ ? planes_[static_cast<std::size_t>(i)].get() : nullptr;
}

void FePixArray::resizeValidRect(FeCell extent) {
    const FeCell corner = topLeftOf(validRect_);
    validRect_ = cellRect(corner, FeCell(corner.row + extent.row, corner.column + extent.column));
}

FeRect FePixArray::planeRect(const FeRect& relative) const {
    // In cell points x is the row and y the column. With the corner at (2, 5), a relative (0, 0)
    // to (3, 4) becomes (2, 5) to (5, 9).
    const FeCell corner = topLeftOf(validRect_);
    FeRect rect = relative;
    rect.first = FePoint(relative.first.x + corner.row, relative.first.y + corner.column);
    rect.second = FePoint(relative.second.x + corner.row, relative.second.y + corner.column);
    return rect;
}

// The contexts index the chunk grid by the corners of the request, so a request must lie inside the
// valid rectangle; an empty one reads or writes nothing.
bool FePixArray::liesInside(const FeRect& rect) const {
    return rect.isEmpty() || (!validRect_.isEmpty() && rect.intersect(validRect_) == rect);
}

std::unique_ptr<FePixArrayReadCxt> FePixArray::createReadContext(const FeRect& rect, FePixelType pixelType,
                                                                 const CsSpace& colorSpace,
                                                                 bool notTransposed, bool rowsForward,
                                                                 bool columnsForward,
                                                                 std::int32_t byteIndex) {
    // An empty request is not shifted. It still needs the planes: with one missing the answer is
    // null, not a node without rows.
    const FeRect request = rect.isEmpty() ? emptyCellRect() : planeRect(rect);
    if (!hasPlanes() || !liesInside(request)) {
        return nullptr;
    }
    auto node = std::make_unique<FePixArrayReadCxt>(*this, request, pixelType, colorSpace, notTransposed,
                                                    rowsForward, columnsForward, byteIndex);
    // A node lacking a plane context is destroyed here. It has not adopted the array, so the array
    // survives the refusal.
    return node->isComplete() ? std::move(node) : nullptr;
}

std::unique_ptr<FePixArrayWriteCxt> FePixArray::createWriteContext(const FeRect& rect, std::int32_t mode,
                                                                   std::int32_t secondValue,
                                                                   std::int32_t keyOrByteIndex,
                                                                   bool rowsForward,
                                                                   const FePolygon* polygon) {
    // The request is shifted and checked as for reading; the polygon is passed on unshifted, being
    // relative to the rectangle itself.
    const FeRect request = rect.isEmpty() ? emptyCellRect() : planeRect(rect);
    if (!hasPlanes() || !liesInside(request)) {
        return nullptr;
    }
    auto context = std::make_unique<FePixArrayWriteCxt>(*this, request, mode, secondValue, keyOrByteIndex,
                                                        rowsForward, polygon);
    return context->isComplete() ? std::move(context) : nullptr;
}
