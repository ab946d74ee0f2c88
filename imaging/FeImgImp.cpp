/*
 * Keeps an image's pixels as a grid of tiles and moves them in and out: in from a file, a filter's
 * rows, caller memory or another image, out through read contexts, pixel access, tile locks or a
 * file writer. Constructors that make a pixel array then call updateGeometry, which caches the
 * first plane, the size and the tile grid. The other methods rely on these caches and treat a
 * missing array or plane as an image without pixels. Since copies of an image share tiles, tile
 * fills and write locks call unshareTile before they change anything.
 */
#include "imaging/FeImgImp.h"

#include <algorithm>
#include <array>
#include <vector>

#include "imagefiles/FeAttributes.h"
#include "imagefiles/FeGenReader.h"
#include "imaging/CsSystem.h"
#include "imaging/FeChunkedPlaneArray.h"
#include "imaging/FeColorConversion.h"
#include "imaging/FeDefaultTileSize.h"
#include "imaging/FeDirection.h"
#include "imaging/FeLibrary.h"
#include "imaging/FePixArray.h"
#include "imaging/FePixArrayReadCxt.h"
#include "imaging/FePixArrayWriteCxt.h"
#include "imaging/FePixSel.h"
#include "imaging/FePolygon.h"
#include "imaging/FeReadContext.h"
#include "imaging/FeScanlineFill.h"
#include "imaging/IieRectCxt.h"

namespace {

// Images lay their tiles out in a grid of equal chunks, oriented as stored.
constexpr std::int32_t tiledLayout = 3;
// New arrays are made with this orientation, and it is the highest one that openAccess accepts.
constexpr std::int32_t storedOrientation = 1;
// Stands in for an unknown resolution and is also the lowest value accepted from a file.
constexpr std::int32_t defaultResolution = 72;

// The traversal code of a pixel array's orientation (0 to 8).
constexpr std::array<std::int32_t, 9> storageCodes = {0, 0, 6, 3, 5, 2, 7, 1, 4};

// Read flags for request r (rows) over storage code c (columns): 4 transposed, 2 rows bottom-up,
// 1 columns right to left.
constexpr std::array<std::array<std::int32_t, 8>, 8> readFlags = {{
    {0, 1, 2, 3, 4, 6, 5, 7},
    {1, 0, 3, 2, 6, 4, 7, 5},
    {2, 3, 0, 1, 5, 7, 4, 6},
    {3, 2, 1, 0, 7, 5, 6, 4},
    {4, 5, 6, 7, 0, 2, 1, 3},
    {5, 4, 7, 6, 2, 0, 3, 1},
    {6, 7, 4, 5, 1, 3, 0, 2},
    {7, 6, 5, 4, 3, 1, 2, 0},
}};

// The flags add up: a table entry of 5 is transposed with columns right to left and rows top down.
constexpr std::int32_t flagTransposed = 4;
constexpr std::int32_t flagBottomUp = 2;
constexpr std::int32_t flagRightToLeft = 1;

// The origin held to an image of `extent` (width, height), which must not be empty.
FePoint clampedOrigin(FePoint origin, FePoint extent) {
    // An extent of 0 would put the upper bound at -1, below the lower bound, which std::clamp does
    // not allow. In a 640 by 480 image the origin (-5, 900) becomes (0, 479).
    return FePoint(std::clamp(origin.x, 0, extent.x - 1), std::clamp(origin.y, 0, extent.y - 1));
}

// The far corner of `length` pixels from `start`, at least start and at most the last pixel.
std::int32_t farCorner(std::int32_t start, std::int32_t length, std::int32_t extent) {
    // Added in 64 bits so that a large length cannot overflow. Start 600 with length 100 in an
    // extent of 640 ends at 699 and is held to 639; length 0 ends at 599 and is raised to 600. The
    // start must already lie inside the extent, which clampedOrigin sees to.
    const std::int64_t end = std::int64_t{start} + length - 1;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(end, start, extent - 1));
}

// Null when no context is current or none is set in it; the loops that report progress then run
// without reporting.
FeProgressCallback progressCallback() {
    const FeContext* context = feCurrentContext();
    return context != nullptr ? context->progressCallback : nullptr;
}

// A failed read puts the value back to 0, so nothing the call may have left in it is used.
std::int32_t resolutionOf(const FeFileDesc& desc) {
    float x = 0;
    float y = 0;
    if (desc.getAttribute(ATTR_X_RESOLUTION, &x) == 0) {
        x = 0;
    }
    if (desc.getAttribute(ATTR_Y_RESOLUTION, &y) == 0) {
        y = 0;
    }
    // Resolutions come from the file: one that would not fit an int32 reads as unknown.
    constexpr float largest = 1.0e9F;
    // Only equal resolutions of 72 or more count: 299.6 both ways rounds to 300, while 300 by 600,
    // or a missing value, gives 72. A value that is not a number fails the comparisons and gives
    // 72 too.
    if (x >= static_cast<float>(defaultResolution) && x == y && x < largest) {
        return static_cast<std::int32_t>(x + 0.5F);
    }
    return defaultResolution;
}

}  // namespace

FeImgImp::FeImgImp() : fileDesc_(newEmptyFileDescWrite()) {}

// The reference count and the external flag are not taken from the source, so the copy starts out
// with its own. It also gets an empty file descriptor instead of the source's.
FeImgImp::FeImgImp(const FeImgImp& source)
    : FeImgRep(),
      pixelType_(source.pixelType_),
      colorSpace_(source.colorSpace_),
      fileDesc_(newEmptyFileDescWrite()),
      resolution_(source.resolution_) {
    if (source.pixels_ != nullptr) {
        pixels_ = std::make_unique<FePixArray>(*source.pixels_, pixelType_, colorSpace_);
        if (!pixels_->hasPlanes()) {
            pixels_.reset();
        }
    }
    updateGeometry();
}

FeImgImp::FeImgImp(FePoint size, FePixelType pixelType, const CsSpace& space, FePoint tileRequest)
    : pixelType_(pixelType),
      colorSpace_(space),
      fileDesc_(newEmptyFileDescWrite()),
      resolution_(defaultResolution) {
    // The size is (width, height) but the array wants (rows, columns): 640 by 480 becomes the cell
    // (480, 640).
    const FeCell whole(size.y, size.x);
    makePixels(whole, chunkSizeFor(tileRequest, whole));
    updateGeometry();
}

FeImgImp::FeImgImp(BYTE* memory, FePoint size, FePixelType pixelType, const CsSpace& space)
    : external_(true),
      pixelType_(pixelType),
      colorSpace_(space),
      fileDesc_(newEmptyFileDescWrite()),
      resolution_(defaultResolution) {
    const FeCell whole(size.y, size.x);
    if (memory != nullptr) {
        // The chunk is as large as the image, so that a single tile can stand on the caller's one
        // block of memory.
        makePixels(whole, whole);
    }
    updateGeometry();
    FeTile* tile = tileAt(FePoint(0, 0));
    // Caller memory can back exactly one tile. With any other outcome the array is dropped, and
    // updateGeometry must run again because plane_ still points into it.
    if (tile == nullptr || tileGrid_ != FePoint(1, 1)) {
        pixels_.reset();
        updateGeometry();
        return;
    }
    tile->attachBuffer(memory);
}

FeImgImp::FeImgImp(std::unique_ptr<Fef> source, FePoint tileRequest)
    : fileDesc_(newEmptyFileDescWrite()), resolution_(defaultResolution) {
    if (source == nullptr) {
        return;
    }
    // Type, space and size are read now, because the source is given away in the last step.
    pixelType_ = source->pixelType();
    colorSpace_ = source->colorSpace();
    const FeCell whole(source->size().y, source->size().x);
    makePixels(whole, chunkSizeFor(tileRequest, whole));
    updateGeometry();
    // A byte index of -1 writes whole pixels, and without points there is no clipping. If no pixel
    // array could be made, the fill still takes the source and deletes it.
    fillFrom(std::move(source), FePoint(0, 0), -1, nullptr, 0, FeFillColor{});
}

FeImgImp::FeImgImp(const FeFileDesc& desc, bool decodeNow, FePoint tileRequest) : fileDesc_(desc) {
    // The descriptor is kept even when this test fails, so it can still be asked about the file
    // when there are no pixels.
    if (desc.isValid() != 0 && desc.reader() != nullptr) {
        readFile(desc, decodeNow, tileRequest);
    }
}

FeImgImp::~FeImgImp() = default;

void FeImgImp::readFile(const FeFileDesc& desc, bool decodeNow, FePoint tileRequest) {
    FeGenReader& reader = *desc.reader();
    pixelType_ = desc.pixelType();
    colorSpace_ = desc.colorSpace();
    resolution_ = resolutionOf(desc);

    // Matters to a one-tile request only: a file stored as a single chunk already meets it and can
    // stay undecoded, while a file of several chunks has to be decoded into one tile.
    const bool singleChunk = reader.chunkGridSize(0, 0) == FeCell(1, 1);
    const FeCell whole = reader.imageSize(0);
    FeCell chunkSize;
    if (tileRequest == FePoint(-1, -1)) {
        // For the default request this size is used only if the file gets decoded; otherwise the
        // file's own chunks become the tiles.
        chunkSize = chunkSizeFor(tileRequest, whole);
    } else if (tileRequest == FePoint(0, 0)) {
        chunkSize = whole;
        decodeNow = decodeNow || !singleChunk;
    } else {
        chunkSize = chunkSizeFor(tileRequest, whole);
        decodeNow = true;
    }

    // Starts at 1 and returns to 1 when the attribute cannot be read, so only a module that
    // reports more than 1 forces decoding.
    std::uint32_t decodeAtLoad = 1;
    if (desc.getAttribute(ATTR_DECODE_AT_LOAD, &decodeAtLoad) == 0) {
        decodeAtLoad = 1;
    }
    if (decodeAtLoad > 1 || decodeNow) {
        std::unique_ptr<Fef> rows(reader.createFileContext());
        if (rows == nullptr) {
            return;
        }
        // The array and the cached size must exist before the fill, which clamps its target
        // against them.
        makePixels(whole, chunkSize);
        updateGeometry();
        // Calls fill directly because fillFrom is fixed to top row first; a reader that delivers
        // its last row first needs the rows placed in the opposite order.
        fill(std::move(rows), FePoint(0, 0), -1, nullptr, 0, FeFillColor{}, !reader.readsRowsBottomUp());
        return;
    }
    // No chunk size is passed: the array is laid over the reader's chunks, and updateGeometry then
    // takes the tile size and grid from what the array reports.
    pixels_ = std::make_unique<FePixArray>(reader, 0, pixelType_, colorSpace_);
    if (!pixels_->hasPlanes()) {
        pixels_.reset();
    }
    updateGeometry();
}

FeCell FeImgImp::chunkSizeFor(FePoint tileRequest, FeCell whole) const {
    if (tileRequest == FePoint(-1, -1)) {
        const FePoint tile = defaultTileSize(pixelType_);
        return FeCell(tile.y, tile.x);
    }
    if (tileRequest == FePoint(0, 0)) {
        return whole;
    }
    // The request is (width, height), so (256, 128) becomes chunks of 128 rows and 256 columns.
    return FeCell(tileRequest.y, tileRequest.x);
}

void FeImgImp::makePixels(FeCell extent, FeCell chunkSize) {
    // From here until updateGeometry runs, plane_ may point into the released array, so each
    // caller must call updateGeometry before using the plane or the sizes.
    pixels_.reset();
    if (extent.row <= 0 || extent.column <= 0 || !pixelType_.isValid()) {
        return;
    }
    pixels_ = std::make_unique<FePixArray>(extent, pixelType_, colorSpace_, tiledLayout, chunkSize,
                                           storedOrientation, false);
    if (!pixels_->hasPlanes()) {
        pixels_.reset();
    }
}

void FeImgImp::updateGeometry() {
    // Keeps the array and plane_ in step: if plane 0 is not a chunked plane, the array is dropped
    // too, so either both are set or neither is. Call this after each change of pixels_.
    plane_ = pixels_ != nullptr ? dynamic_cast<FeChunkedPlaneArray*>(pixels_->plane(0)) : nullptr;
    if (plane_ == nullptr) {
        pixels_.reset();
        size_ = tileSize_ = tileGrid_ = FePoint(0, 0);
        return;
    }
    const FeRect& image = pixels_->imageRect();
    const std::int32_t rows = rowCountOf(image);
    const std::int32_t columns = columnCountOf(image);
    const std::int32_t orientation = pixels_->orientation();
    // Orientations 0 and odd ones keep stored columns as x; the even ones from 2 on swap the axes.
    // An array of 480 rows and 640 columns is 640 by 480 in orientation 1, but 480 by 640 in
    // orientation 6.
    size_ = orientation == 0 || orientation % 2 == 1 ? FePoint(columns, rows) : FePoint(rows, columns);
    // Unlike the image size, the tile size and grid are not swapped; they stay in stored columns
    // and rows.
    tileSize_ = FePoint(plane_->chunkSize().column, plane_->chunkSize().row);
    tileGrid_ = FePoint(plane_->gridSize().column, plane_->gridSize().row);
}

FeTile* FeImgImp::tileAt(FePoint tile) const {
    if (plane_ == nullptr) {
        return nullptr;
    }
    // A cell may itself hold no tile, so callers need just one null test for no pixels, no cell
    // and no tile.
    const FeChunkCell* cell = plane_->cell(FeCell(tile.y, tile.x));
    return cell != nullptr ? cell->tile : nullptr;
}

int FeImgImp::writeTo(const FeFileDesc& desc) {
    // The descriptor has to accept size, pixel type and colour space, in that order, before a
    // writer is asked for; the first refusal ends the write with 0.
    if (pixels_ == nullptr || desc.setSize(size_) == 0 || desc.setPixelType(pixelType_) == 0 ||
        desc.setColorSpace(colorSpace_) == 0) {
        return 0;
    }
    std::unique_ptr<FeFileWriter> writer = desc.createWriter(*pixels_);
    return writer != nullptr ? writer->write() : 0;
}

std::unique_ptr<FeReadContext> FeImgImp::readRect(FePoint size, FePoint origin, std::int32_t orientation,
                                                  std::int32_t byteIndex) {
    if (pixels_ == nullptr) {
        return nullptr;
    }
    // A size of 0 or less on one axis means the full extent of that axis: (0, 100) asks for the
    // full width and 100 rows. The far corner is then cut at the image's edge.
    const std::int32_t w = size.x > 0 ? size.x : size_.x;
    const std::int32_t h = size.y > 0 ? size.y : size_.y;
    const FePoint start = clampedOrigin(origin, size_);
    const std::int32_t x0 = start.x;
    const std::int32_t y0 = start.y;
    const std::int32_t x1 = farCorner(x0, w, size_.x);
    const std::int32_t y1 = farCorner(y0, h, size_.y);

    // An orientation outside 0 to 8 is read as code 0, which needs no mirroring or swapping.
    const std::int32_t arrayOrientation = pixels_->orientation();
    const std::int32_t code = arrayOrientation >= 0 && arrayOrientation <= 8
                                  ? storageCodes[static_cast<std::size_t>(arrayOrientation)]
                                  : 0;
    // The cases turn image corners into array corners, row first. For a 640 by 480 image, x 10 to
    // 109 and y 20 to 69 under code 1 give rows 20 to 69 and columns 629 to 530. Mirrored corners
    // arrive in reverse order, which the FeRect constructor sorts out to 530 to 629.
    const std::int32_t wm = size_.x - 1;
    const std::int32_t hm = size_.y - 1;
    FeRect rect;
    switch (code) {
        case 1:
            rect = FeRect(y0, wm - x0, y1, wm - x1);
            break;
        case 2:
            rect = FeRect(hm - y0, x0, hm - y1, x1);
            break;
        case 3:
            rect = FeRect(hm - y0, wm - x0, hm - y1, wm - x1);
            break;
        case 4:
            rect = FeRect(x0, y0, x1, y1);
            break;
        case 5:
            rect = FeRect(x0, hm - y0, x1, hm - y1);
            break;
        case 6:
            rect = FeRect(wm - x0, y0, wm - x1, y1);
            break;
        case 7:
            rect = FeRect(wm - x0, hm - y0, wm - x1, hm - y1);
            break;
        default:
            rect = FeRect(y0, x0, y1, x1);
            break;
    }
    // Requests are 0 to 7; the low three bits are all a request can say.
    const std::int32_t flags =
        readFlags[static_cast<std::size_t>(orientation & 7)][static_cast<std::size_t>(code)];

    FePixelType type = pixelType_;
    CsSpace space = colorSpace_;
    // Reading one byte of each pixel gives 8-bit samples, so the type changes to match. One
    // channel of an RGB pixel is no longer a colour, hence the gray space; other spaces stay as
    // they are.
    if (byteIndex >= 0) {
        type = FePixelType(2);
        if (space == csRgbSpace()) {
            space = csGraySpace();
        }
    }
    // The context asks whether each direction is the natural one, the reverse of what the flags
    // say. Request 0 over storage code 1 has flag 1, so only the last of the three answers is
    // false.
    return pixels_->createReadContext(rect, type, space, (flags & flagTransposed) == 0,
                                      (flags & flagBottomUp) == 0, (flags & flagRightToLeft) == 0, byteIndex);
}

void FeImgImp::fillFrom(std::unique_ptr<Fef> source, FePoint origin, std::int32_t byteIndex,
                        const FePoint* points, std::int32_t pointCount, const FeFillColor& key) {
    fill(std::move(source), origin, byteIndex, points, pointCount, key, true);
}

void FeImgImp::fill(std::unique_ptr<Fef> source, FePoint origin, std::int32_t byteIndex,
                    const FePoint* points, std::int32_t pointCount, const FeFillColor& key,
                    bool rowsForward) {
    if (source == nullptr) {
        return;
    }
    // The node carries the source's rows and deletes the source with itself.
    std::unique_ptr<FeReadContext> node(source.release()->readContext());
    // An image without pixels has to leave here, since its zero size would break the clamping
    // below. The node owns the source by now, so an early return deletes both.
    if (pixels_ == nullptr || node == nullptr || node->size().x <= 0 || node->size().y <= 0) {
        return;
    }
    const FePoint start = clampedOrigin(origin, size_);
    // The target is cut to the image: a node 100 pixels wide placed at x 600 in a width of 640
    // writes columns 600 to 639.
    const FeRect target = cellRect(
        FeCell(start.y, start.x),
        FeCell(farCorner(start.y, node->size().y, size_.y), farCorner(start.x, node->size().x, size_.x)));

    // Taken from the source before any conversion, because it decides what the source is converted
    // to. With a byte index, one band becomes 8-bit gray to fill one byte of each pixel, and
    // several bands become RGB to fill three.
    const bool oneBand = node->pixelType().bands() == 1;
    FePixelType type = pixelType_;
    auto kind = static_cast<std::int32_t>(colorSpace_.kind());
    if (byteIndex >= 0) {
        type = FePixelType(oneBand ? 2 : 3);
        kind = static_cast<std::int32_t>(oneBand ? CsKind::gray : CsKind::rgb);
    }
    FeReadContext* converted = buildColorConversion(node.get(), type, kind, FALSE);
    if (converted == nullptr) {
        return;
    }
    // A different node has taken over the old one, so the old pointer is let go without deleting;
    // resetting directly would delete an input still in use.
    if (converted != node.get()) {
        static_cast<void>(node.release());
        node.reset(converted);
    }

    std::int32_t mode = FePixArrayWriteCxt::modeCopy;
    std::int32_t keyOrByteIndex = 0;
    if (byteIndex >= 0) {
        mode = oneBand ? FePixArrayWriteCxt::modeInsertByte : FePixArrayWriteCxt::modeInsertLow24;
        keyOrByteIndex = byteIndex;
    }
    // Tested after the byte index, so a key wins when both are given. The mode and the shared
    // argument change together, since the argument's meaning depends on the mode. The first key
    // value is the one passed on.
    if (key.count != 0) {
        mode = FePixArrayWriteCxt::modeTransparentKey;
        keyOrByteIndex = key.values[0];
    }
    std::unique_ptr<FePolygon> clip;
    // Fewer than three points enclose no area and leave the whole target unclipped. With the
    // target starting at (10, 20), the point (15, 25) becomes (5, 5).
    if (points != nullptr && pointCount > 2) {
        // The write context takes the polygon relative to the rectangle it writes.
        std::vector<FePolygon::Vertex> vertices;
        vertices.reserve(static_cast<std::size_t>(pointCount));
        for (std::int32_t i = 0; i < pointCount; ++i) {
            vertices.push_back(
                {static_cast<double>(points[i].x - start.x), static_cast<double>(points[i].y - start.y)});
        }
        clip = std::make_unique<FePolygon>(vertices);
    }

    // The writer gets a bare pointer to the polygon, which is declared earlier and so is destroyed
    // after the writer.
    std::unique_ptr<FePixArrayWriteCxt> writer =
        pixels_->createWriteContext(target, mode, 0, keyOrByteIndex, rowsForward, clip.get());
    if (writer == nullptr) {
        return;
    }
    writer->setSource(std::move(node));
    if (writer->open(FeWriteContext::modeRowByRow)) {
        const FeProgressCallback callback = progressCallback();
        // The callback hears how many rows are left after the current one: with 100 remaining it
        // gets 99. A non-zero answer stops the fill and leaves the rows already transferred in
        // place; a failed transfer stops it without a call.
        while (writer->rowsRemaining() > 0) {
            const std::int32_t remaining = writer->rowsRemaining();
            if (!writer->transferRow() || (callback != nullptr && callback(remaining - 1) != 0)) {
                break;
            }
        }
    }
    // Reached after a full run, a stopped one and a failed open alike.
    writer->close();
}

std::unique_ptr<IieCxt> FeImgImp::openReadAccess(FePoint size, bool padRows) {
    return openAccess(size, padRows, IieCxt::modeRead);
}

namespace {

// Inclusive corners of the rectangle a fill may not leave.
struct FillArea {
    // Held in 64 bits so that sums and differences with origins, sizes and offsets cannot
    // overflow.
    std::int64_t left, top, right, bottom;

    bool isEmpty() const { return right < left || bottom < top; }
};

FillArea fillAreaOf(FePoint image, FePoint size, FePoint origin) {
    // A size of (0, 0) means the whole image, whatever the origin. Otherwise the rectangle is cut
    // to the image: origin (-5, 10) with size 20 by 20 in a 100 by 100 image gives columns 0 to 14
    // and rows 10 to 29. One zero side gives an empty area.
    if (size == FePoint(0, 0)) {
        return {0, 0, std::int64_t{image.x} - 1, std::int64_t{image.y} - 1};
    }
    return {std::max<std::int64_t>(origin.x, 0), std::max<std::int64_t>(origin.y, 0),
            std::min<std::int64_t>(std::int64_t{origin.x} + size.x - 1, std::int64_t{image.x} - 1),
            std::min<std::int64_t>(std::int64_t{origin.y} + size.y - 1, std::int64_t{image.y} - 1)};
}

// Runs the seeding through one write access over the fill area, and answers the filled pixels' bounds.
template <class Seeding>
void flood(FeImgRep& image, FePixSel* selector, std::uint32_t value, FePoint& size, FePoint& origin,
           Seeding seeding) {
    const FillArea area = fillAreaOf(image.size(), size, origin);
    // The size is a request until here and a result from here on, so the area has to be worked out
    // first. Zero reports that nothing was filled, and the origin is then left as the caller gave
    // it.
    size = FePoint(0, 0);
    if (selector == nullptr || image.pixelType().bitsPerPixel() != 1 || area.isEmpty()) {
        return;
    }
    // Opened over the whole image rather than the area, so that the fill works in image
    // coordinates; the corners passed below keep it inside the area.
    std::unique_ptr<IieCxt> target = image.openWriteAccess(FePoint(0, 0), false);
    if (target == nullptr || target->bitsPerPixel() != 1) {
        return;
    }
    FeScanlineFill fill(*target, *selector, value, static_cast<std::int32_t>(area.left),
                        static_cast<std::int32_t>(area.top), static_cast<std::int32_t>(area.right),
                        static_cast<std::int32_t>(area.bottom));
    seeding(fill, area);
    if (fill.filledAny()) {
        origin = fill.filledOrigin();
        size = fill.filledSize();
    }
}

}  // namespace

void FeImgImp::fillFromMask(const FeImg& mask, FePoint offset, FePixSel* selector, std::uint32_t value,
                            FePoint& size, FePoint& origin) {
    std::unique_ptr<IieCxt> seeds = mask.rep()->pixelType().bitsPerPixel() == 1
                                        ? mask.rep()->openReadAccess(FePoint(0, 0), false)
                                        : nullptr;
    if (seeds == nullptr || seeds->bitsPerPixel() != 1) {
        size = FePoint(0, 0);
        return;
    }
    // Seeds are the mask pixels equal to the fill value, so filling with 0 starts from the mask's
    // 0 pixels.
    const std::uint32_t bit = value != 0 ? 1 : 0;
    flood(*this, selector, value, size, origin, [&](FeScanlineFill& fill, const FillArea& area) {
        // Only the mask pixels that stand for pixels of the area can seed a flood.
        const std::int64_t firstX = std::max<std::int64_t>(0, area.left - offset.x);
        // The offset is the mask's place in the image. With offset 30 and area columns 50 to 99,
        // mask columns 20 to 69 are walked, or fewer if the mask ends sooner. Without overlap the
        // loops do not run and the reported size stays zero.
        const std::int64_t lastX = std::min<std::int64_t>(seeds->size().x - 1, area.right - offset.x);
        const std::int64_t firstY = std::max<std::int64_t>(0, area.top - offset.y);
        const std::int64_t lastY = std::min<std::int64_t>(seeds->size().y - 1, area.bottom - offset.y);
        for (std::int64_t y = firstY; y <= lastY; ++y) {
            for (std::int64_t x = firstX; x <= lastX; ++x) {
                if (seeds->pixel(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)) == bit) {
                    fill.scanlineFill(static_cast<std::int32_t>(x + offset.x),
                                      static_cast<std::int32_t>(y + offset.y));
                }
            }
        }
    });
}

void FeImgImp::fillFromSeeds(const FePoint* points, std::int32_t count, FePixSel* selector,
                             std::uint32_t value, FePoint& size, FePoint& origin) {
    // A count of 0 is a valid request and needs no array, as it seeds from the area's border.
    if (count < 0 || (count > 0 && points == nullptr)) {
        size = FePoint(0, 0);
        return;
    }
    flood(*this, selector, value, size, origin, [&](FeScanlineFill& fill, const FillArea& area) {
        for (std::int32_t i = 0; i < count; ++i) {
            fill.scanlineFill(points[i].x, points[i].y);
        }
        if (count > 0) {
            return;
        }
        const auto seed = [&](std::int64_t x, std::int64_t y) {
            fill.scanlineFill(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
        };
        // Without points the flood works inwards from the area's edges: first the top and bottom
        // rows, then the left and right columns. The corners belong to both loops.
        for (std::int64_t x = area.left; x <= area.right; ++x) {
            seed(x, area.top);
            seed(x, area.bottom);
        }
        for (std::int64_t y = area.top; y <= area.bottom; ++y) {
            seed(area.left, y);
            seed(area.right, y);
        }
    });
}

std::unique_ptr<IieCxt> FeImgImp::openWriteAccess(FePoint size, bool padRows) {
    return openAccess(size, padRows, IieCxt::modeWrite);
}

std::unique_ptr<IieCxt> FeImgImp::openAccess(FePoint size, bool padRows, std::int32_t mode) {
    // Without a plane the depth is 0, which the test below refuses along with other unsupported
    // depths.
    const std::int32_t bits = plane_ != nullptr ? plane_->bitsPerPixel() : 0;
    // The contexts address the plane's rows and columns as the image's x and y, which holds for pixels
    // stored in their natural order.
    if (pixels_ == nullptr || pixels_->orientation() > storedOrientation ||
        (bits != 1 && bits != 8 && bits != 32)) {
        return nullptr;
    }
    // A size of 0 or less on either axis opens the whole image, where padRows plays no part.
    if (size.x <= 0 || size.y <= 0) {
        return std::make_unique<IieCxt>(*plane_, size_, pixelType_, colorSpace_, mode);
    }
    return newIieRectCxt(*plane_, size_, pixelType_, colorSpace_, mode, size, padRows);
}

void FeImgImp::fillAll(const FeFillColor& colour, FePoint size, FePoint origin) {
    // Fills the whole image or nothing: another origin or a partial size returns with the pixels
    // unchanged.
    if (origin != FePoint(0, 0) || !(size.isAtMost(0) || size == size_)) {
        return;
    }
    const FeProgressCallback callback = progressCallback();
    // Counts down the tiles still to come: a grid of 3 by 2 reports 5 down to 0. A non-zero answer
    // from the callback leaves the remaining tiles as they were.
    std::int32_t toFill = tileGrid_.x * tileGrid_.y;
    for (std::int32_t row = 0; row < tileGrid_.y; ++row) {
        for (std::int32_t column = 0; column < tileGrid_.x; ++column) {
            fillTile(FePoint(column, row), colour);
            --toFill;
            if (callback != nullptr && callback(toFill) != 0) {
                return;
            }
        }
    }
}

void FeImgImp::swapOutAll() {
    for (std::int32_t row = 0; row < tileGrid_.y; ++row) {
        for (std::int32_t column = 0; column < tileGrid_.x; ++column) {
            swapOutTile(FePoint(column, row));
        }
    }
}

std::int64_t FeImgImp::memoryUsed(int mode) const {
    // Summed in 64 bits, as the tiles of a large image together can pass the range of an int32.
    // Positions without a tile add nothing.
    std::int64_t bytes = 0;
    for (std::int32_t row = 0; row < tileGrid_.y; ++row) {
        for (std::int32_t column = 0; column < tileGrid_.x; ++column) {
            if (const FeTile* tile = tileAt(FePoint(column, row))) {
                bytes += tile->memoryUsed(mode);
            }
        }
    }
    return bytes;
}

BYTE* FeImgImp::lockTile(FePoint tile) {
    // This lock does not unshare the tile, so the bytes may belong to other images too and must
    // not be written through; lockTileForWrite is the way to change them.
    FeTile* found = tileAt(tile);
    return found != nullptr ? found->lock(FeTile::raw) : nullptr;
}

BYTE* FeImgImp::lockTileForWrite(FePoint tile, bool discard) {
    if (tileAt(tile) == nullptr) {
        return nullptr;
    }
    // Gives this image a tile of its own, so that a write does not show in images sharing the old
    // one. The flag says whether the old pixels are still wanted; a caller that overwrites the
    // whole tile can discard them.
    FeTile* own = plane_->unshareTile(FeCell(tile.y, tile.x), !discard);
    return own != nullptr ? own->lockForWrite(FeTile::raw, true) : nullptr;
}

void FeImgImp::unlockTile(FePoint tile) {
    // The tile is looked up again by position, so the grid must still hold the tile that was
    // locked.
    if (FeTile* found = tileAt(tile)) {
        found->unlock(FeTile::raw);
    }
}

bool FeImgImp::tileHasData(FePoint tile) const {
    const FeTile* found = tileAt(tile);
    return found != nullptr && found->hasData();
}

FePoint FeImgImp::tileOrigin(FePoint tile) const {
    if (tileAt(tile) == nullptr) {
        return FePoint(-1, -1);
    }
    // With tiles of 256 by 128, tile (2, 1) starts at pixel (512, 128).
    return FePoint(tile.x * tileSize_.x, tile.y * tileSize_.y);
}

FePoint FeImgImp::locate(FePoint pixel, FePoint* offset) const {
    // The tile size is tested as well because both results divide by it. On failure the caller's
    // offset is left untouched.
    if (pixels_ == nullptr || pixel.x < 0 || pixel.y < 0 || pixel.x >= size_.x || pixel.y >= size_.y ||
        tileSize_.x <= 0 || tileSize_.y <= 0) {
        return FePoint(-1, -1);
    }
    if (offset != nullptr) {
        *offset = FePoint(pixel.x % tileSize_.x, pixel.y % tileSize_.y);
    }
    // With tiles of 256 by 128, pixel (600, 130) lies in tile (2, 1) at offset (88, 2).
    return FePoint(pixel.x / tileSize_.x, pixel.y / tileSize_.y);
}

void FeImgImp::fillTile(FePoint tile, const FeFillColor& colour) {
    if (tileAt(tile) == nullptr) {
        return;
    }
    // The old pixels are not asked for, since the fill colour replaces the whole tile.
    if (FeTile* own = plane_->unshareTile(FeCell(tile.y, tile.x), false)) {
        own->setFill(colour);
    }
}

void FeImgImp::swapOutTile(FePoint tile) {
    if (FeTile* found = tileAt(tile)) {
        found->swapOutIdle();
    }
}

FeImgRep* FeImgImp::makeUnique() {
    // A sole holder needs no copy. A body over caller memory also stays as it is, so its handles
    // go on sharing it.
    if (count_ < 2 || external_) {
        return this;
    }
    // Gives up the caller's reference to this body; the new body's initial count takes its place.
    // The count was at least 2, so this body stays alive for its other holders. The caller must
    // not count down again without first counting up, as FeImg::makeUnique does.
    --count_;
    return new FeImgImp(*this);
}
