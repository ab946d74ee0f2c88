/*
 * Moves rectangles between an image and a caller's buffer, one image row at a time, on top of the
 * clipped spans of the base context. Reading copies the columns inside the image first and then
 * makes up those on either side from the edge modes; writing drops whatever falls outside. The bit
 * stride fixed at construction places each buffer row, so padded and unpadded layouts share the
 * same loops. Contexts come from newIieRectCxt, which checks the size limits that the constructor
 * takes for granted.
 */
#include "imaging/IieRectCxt.h"

#include <algorithm>
#include <limits>

#include "imaging/BitAddress.h"
#include "imaging/FeChunkedPlaneArray.h"
#include "imaging/Fef.h"
#include "imaging/FefRect.h"

namespace {

// The coordinate inside 0 to last that an edge mode gives a coordinate outside it. Mirror and wrap
// repeat with their period, so that a rectangle larger than the image still reads only the image;
// replicate, and any mode without a meaning of its own, hold the coordinate to the edge.
std::int32_t mapInside(std::int64_t a, std::int32_t mode, std::int32_t last) {
    if (a >= 0 && a <= last) {
        return static_cast<std::int32_t>(a);
    }
    // The edge pixel is not repeated: with last = 4 the period is 8, so -1 becomes 7 and then 1,
    // and 5 becomes 3. An image one pixel wide or high would give a period of 0, so it goes to the
    // clamp below.
    if (mode == FeCxt::edgeMirror && last > 0) {
        const std::int64_t period = std::int64_t{last} * 2;
        std::int64_t m = a % period;
        m = m < 0 ? m + period : m;
        return static_cast<std::int32_t>(m > last ? period - m : m);
    }
    if (mode == FeCxt::edgeWrap) {
        const std::int64_t period = std::int64_t{last} + 1;
        const std::int64_t m = a % period;
        // The remainder takes the sign of a, so negative ones are moved up by a period: with last
        // = 4, -1 gives 4 and 7 gives 2.
        return static_cast<std::int32_t>(m < 0 ? m + period : m);
    }
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(a, 0, last));
}

std::int64_t strideBitsOf(FePoint rectSize, std::int32_t bits, bool padRows) {
    const std::int64_t rowBits = std::int64_t{rectSize.x} * bits;
    // Ten one-bit pixels give a stride of 32 bits padded and 10 unpadded, so unpadded one-bit rows
    // can start in the middle of a byte.
    return padRows ? (rowBits + 31) / 32 * 32 : rowBits;
}

}  // namespace

std::int64_t IieRectCxt::bufferBytes(FePoint rectSize, std::int32_t bits, bool padRows) {
    // Each row is rounded up to bytes even when rows are not padded: 10 x 3 one-bit pixels give 2
    // x 3 = 6 bytes, although the packed rows fill only 30 bits. Padded, the same rectangle takes
    // 4 x 3 = 12.
    std::int64_t row = (std::int64_t{rectSize.x} * bits + 7) / 8;
    if (padRows) {
        row = (row + 3) / 4 * 4;
    }
    // Saturates, so that a size no context can take is never mistaken for a small one.
    if (rectSize.y > 0 && row > std::numeric_limits<std::int64_t>::max() / rectSize.y) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return row * rectSize.y;
}

// The byte count is narrowed to 32 bits without a check, so the size must already have passed
// newIieRectCxt. The base is constructed first, which is why bitsPerPixel() can be used for the
// stride.
IieRectCxt::IieRectCxt(FeChunkedPlaneArray& plane, FePoint imageSize, FePixelType pixelType,
                       const CsSpace& space, std::int32_t mode, FePoint rectSize, bool padRows)
    : IieCxt(plane, imageSize, pixelType, space, mode),
      rectSize_(rectSize),
      padRows_(padRows),
      strideBits_(strideBitsOf(rectSize, bitsPerPixel(), padRows)),
      rectBytes_(static_cast<std::int32_t>(bufferBytes(rectSize, bitsPerPixel(), padRows))) {}

void IieRectCxt::setEdgeModes(std::int32_t xMode, std::int32_t yMode, std::uint32_t xFill,
                              std::uint32_t yFill) {
    xMode_ = xMode;
    yMode_ = yMode;
    xFill_ = xFill;
    yFill_ = yFill;
}

// Answers whether some part of the rectangle lay outside the image; false also stands for a null
// buffer.
bool IieRectCxt::getRect(std::int32_t x, std::int32_t y, BYTE* buffer) {
    if (buffer == nullptr) {
        return false;
    }
    const std::int32_t bits = bitsPerPixel();
    const std::int32_t lastColumn = size().x - 1;
    const std::int32_t lastRow = size().y - 1;
    const std::int32_t width = rectSize_.x;
    // Rectangle columns before `left` lie left of the image, those from `right` on right of it.
    const auto left = static_cast<std::int32_t>(std::clamp<std::int64_t>(-std::int64_t{x}, 0, width));
    // For a rectangle 10 wide at x = -3 on an image 5 wide, left is 3 and right is 8, so columns 3
    // to 7 come from the image. The lower bound `left` keeps the two ranges from overlapping when
    // the rectangle misses the image altogether.
    const auto right =
        static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{lastColumn} - x + 1, left, width));
    bool outside = left > 0 || right < width;
    for (std::int32_t r = 0; r < rectSize_.y; ++r) {
        const BitAddress row(buffer, r * strideBits_);
        // Rows of 8 and 32 bits start on whole bytes; a one-bit row's offset into its first byte counts
        // as columns.
        const auto store = [&](std::int32_t i, std::uint32_t value) {
            storePixel(row.pointer(), bits == 1 ? row.bit() + std::int64_t{i} : i, bits, value);
        };
        const std::int64_t wanted = std::int64_t{y} + r;
        const bool rowOutside = wanted < 0 || wanted > lastRow;
        outside = outside || rowOutside;
        // The row's fill value is used for the full width, so in the corners yFill_ wins over the
        // x mode.
        if (rowOutside && yMode_ == edgeConstant) {
            for (std::int32_t i = 0; i < width; ++i) {
                store(i, yFill_);
            }
            continue;
        }
        const std::int32_t imageRow = mapInside(wanted, yMode_, lastRow);
        // Writes only columns left to right - 1 of the buffer row; the two loops below fill the
        // rest.
        copySpan(x, imageRow, width, row, false);
        const auto made = [&](std::int32_t i) {
            return xMode_ == edgeConstant
                       ? xFill_
                       : pixel(mapInside(std::int64_t{x} + i, xMode_, lastColumn), imageRow);
        };
        for (std::int32_t i = 0; i < left; ++i) {
            store(i, made(i));
        }
        for (std::int32_t i = right; i < width; ++i) {
            store(i, made(i));
        }
    }
    return outside;
}

void IieRectCxt::fillRect(std::int32_t x, std::int32_t y, std::uint32_t value) {
    for (std::int32_t r = 0; r < rectSize_.y; ++r) {
        const std::int64_t row = std::int64_t{y} + r;
        // The row is tested in 64 bits before it is narrowed, since y + r may pass the 32-bit
        // range. Columns are clipped in fill.
        if (row >= 0 && row < size().y) {
            fill(x, static_cast<std::int32_t>(row), rectSize_.x, value);
        }
    }
}

void IieRectCxt::putRect(std::int32_t x, std::int32_t y, const BYTE* buffer) {
    if (buffer == nullptr) {
        return;
    }
    for (std::int32_t r = 0; r < rectSize_.y; ++r) {
        const std::int64_t row = std::int64_t{y} + r;
        // A skipped row still uses up its place in the buffer: with y = -2, buffer row 2 goes to
        // image row 0.
        if (row >= 0 && row < size().y) {
            copySpan(x, static_cast<std::int32_t>(row), rectSize_.x,
                     BitAddress(const_cast<BYTE*>(buffer), r * strideBits_), true);
        }
    }
}

void IieRectCxt::putRectRow(std::int32_t x, std::int32_t y, const BYTE* row) {
    if (row != nullptr) {
        copySpan(x, y, rectSize_.x, BitAddress(const_cast<BYTE*>(row)), true);
    }
}

void IieRectCxt::putRectFrom(std::int32_t x, std::int32_t y, Fef& source) {
    const std::int32_t bits = bitsPerPixel();
    if (mode() != modeWrite || source.pixelType().bitsPerPixel() != bits) {
        return;
    }
    // The source's rows must hold what is read from them: one rectangle row each, or the whole
    // rectangle in one row.
    const std::int64_t needed = padRows_ ? (std::int64_t{rectSize_.x} * bits + 7) / 8
                                         : (std::int64_t{rectSize_.x} * rectSize_.y * bits + 7) / 8;
    // For 10 x 3 one-bit pixels a row must hold 2 bytes when padded, or 4 when all 30 bits come in
    // one row. A source with shorter rows is refused before a row is taken from it.
    if (source.rowBytes() < needed) {
        return;
    }
    if (!padRows_) {
        putRect(x, y, source.nextRowData());
        return;
    }
    for (std::int32_t r = 0; r < rectSize_.y; ++r) {
        // A row is taken from the source even when its image row lies outside, which keeps the
        // later rows in step. If the source ends early, the remaining image rows keep their
        // pixels.
        const BYTE* row = source.nextRowData();
        if (row == nullptr) {
            return;
        }
        const std::int64_t imageRow = std::int64_t{y} + r;
        if (imageRow >= 0 && imageRow < size().y) {
            putRectRow(x, static_cast<std::int32_t>(imageRow), row);
        }
    }
}

std::unique_ptr<FefRect> IieRectCxt::newRectFilter(std::int32_t x, std::int32_t y) {
    // The filter reads through this context when rows are asked for, so the edge modes in force at
    // that time apply.
    return std::make_unique<FefRect>(*this, x, y);
}

std::unique_ptr<IieRectCxt> newIieRectCxt(FeChunkedPlaneArray& plane, FePoint imageSize,
                                          FePixelType pixelType, const CsSpace& space, std::int32_t mode,
                                          FePoint rectSize, bool padRows) {
    const std::int32_t bits = plane.bitsPerPixel();
    constexpr std::int64_t largest = std::numeric_limits<std::int32_t>::max();
    // An unpadded rectangle is presented to a pipeline as one row of width x height pixels.
    if (rectSize.x <= 0 || rectSize.y <= 0 || IieRectCxt::bufferBytes(rectSize, bits, padRows) > largest ||
        std::int64_t{rectSize.x} * rectSize.y > largest) {
        return nullptr;
    }
    switch (bits) {
        case 1:
            return std::make_unique<IieRect1Cxt>(plane, imageSize, pixelType, space, mode, rectSize, padRows);
        case 8:
            return std::make_unique<IieRect8Cxt>(plane, imageSize, pixelType, space, mode, rectSize, padRows);
        case 32:
            return std::make_unique<IieRect32Cxt>(plane, imageSize, pixelType, space, mode, rectSize,
                                                  padRows);
        default:
            return nullptr;
    }
}
