/*
 * A node in a tree of row sources that owns its planes and its input nodes. setup fixes the extent
 * and the plane count against which setPlane checks its index, so it comes first. Opening and
 * rewinding spread from the node to its planes and then its inputs, while rows are pulled on
 * demand through the planes. state_ records the progress from set up to open to reading.
 */
#include "imaging/FeReadContext.h"

#include <algorithm>
#include <limits>

#include "imaging/CsSystem.h"

FeReadContext::FeReadContext(std::int32_t inputCount)
    : inputCount_(std::clamp(inputCount, 0, maxInputs)), colorSpace_(csNonVisualSpace()) {}

FeReadContext::~FeReadContext() {
    // Planes go first because they may hold plain pointers to the inputs, as the pass-through
    // plane does.
    for (auto& plane : planes_) {
        plane.reset();
    }
    for (auto& input : inputs_) {
        input.reset();
    }
}

void FeReadContext::setup(FeCell extent, FePixelType pixelType, const CsSpace& space, BOOL planar) {
    // Negative extents become 0 because rowBytes casts the column count to unsigned, where -1
    // would be over four billion.
    extent_ = FeCell(std::max(0, extent.row), std::max(0, extent.column));
    pixelType_ = pixelType;
    colorSpace_ = space;
    // Four bands of 8 bits make four planes of 8 bits when planar, otherwise one plane of 32.
    planeCount_ = planar ? std::min(pixelType.bands(), maxPlanes) : 1;
    bitsPerPlane_ = planar ? pixelType.bitsPerSample() : pixelType.bitsPerPixel();
    state_ = stateSetUp;
}

BOOL FeReadContext::setPlane(std::int32_t i, std::unique_ptr<FePlaneReadCxt> plane) {
    if (i < 0 || i >= planeCount_) {
        return FALSE;
    }
    planes_[static_cast<std::size_t>(i)] = std::move(plane);
    return TRUE;
}

BOOL FeReadContext::setInput(std::int32_t i, std::unique_ptr<FeReadContext> input) {
    if (i < 0 || i >= inputCount_) {
        return FALSE;
    }
    inputs_[static_cast<std::size_t>(i)] = std::move(input);
    return TRUE;
}

FePlaneReadCxt* FeReadContext::plane(std::int32_t i) const {
    return i >= 0 && i < planeCount_ ? planes_[static_cast<std::size_t>(i)].get() : nullptr;
}

FeReadContext* FeReadContext::input(std::int32_t i) const {
    return i >= 0 && i < inputCount_ ? inputs_[static_cast<std::size_t>(i)].get() : nullptr;
}

const FePoint& FeReadContext::size() {
    // Columns become x and rows y; the reference points at a member that the next call overwrites.
    sizePoint_ = FePoint(extent_.column, extent_.row);
    return sizePoint_;
}

std::int32_t FeReadContext::rowBytes() const {
    const std::uint64_t bytes = ::rowBytes(static_cast<std::uint32_t>(extent_.column),
                                           static_cast<std::uint32_t>(pixelType_.bitsPerPixel()));
    // A row too long for 32 signed bits is answered as 0, so callers must not take 0 to mean an
    // empty image.
    return bytes <= std::numeric_limits<std::int32_t>::max() ? static_cast<std::int32_t>(bytes) : 0;
}

void FeReadContext::open(std::int32_t mode) {
    openMode_ = mode;
    for (std::int32_t i = 0; i < planeCount_; ++i) {
        if (FePlaneReadCxt* p = plane(i)) {
            p->open(mode);
        }
    }
    state_ = stateOpen;
    if (hasInner()) {
        if (FeReadContext* node = inner()) {
            node->open(mode);
        }
    }
    for (std::int32_t i = 0; i < inputCount_; ++i) {
        if (FeReadContext* node = input(i)) {
            node->open(mode);
        }
    }
}

void FeReadContext::close() {}

void FeReadContext::rewind() {
    for (std::int32_t i = 0; i < planeCount_; ++i) {
        if (FePlaneReadCxt* p = plane(i)) {
            p->rewind();
        }
    }
    state_ = stateOpen;
    for (std::int32_t i = 0; i < inputCount_; ++i) {
        if (FeReadContext* node = input(i)) {
            node->rewind();
        }
    }
}

FePlaneRowBuf* FeReadContext::pullPlaneRow(std::int32_t i) {
    FePlaneReadCxt* p = plane(i);
    if (p == nullptr) {
        return nullptr;
    }
    // Set before the read, so the node counts as reading even if the plane then has no row.
    state_ = stateReading;
    return p->readRow();
}

std::int32_t FeReadContext::planeRowsRemaining(std::int32_t i) {
    FePlaneReadCxt* p = plane(i);
    return p != nullptr ? std::max(0, p->rowsRemaining()) : 0;
}

BYTE* FeReadContext::nextRowData() {
    // Opens on first use, but only from the set-up state.
    if (state_ == stateSetUp) {
        open(defaultOpenMode);
    }
    // An exhausted source starts over: with 3 rows, the fourth call gives the first row again, so
    // callers must count rows rather than wait for null.
    if (rowsRemaining() == 0) {
        rewind();
        // A source that cannot restart (file rows, application filters) still has nothing to give.
        if (rowsRemaining() == 0) {
            return nullptr;
        }
    }
    // Only plane 0 is read, which is the whole pixel row only when the layout is not planar.
    FePlaneRowBuf* row = pullPlaneRow(0);
    return row != nullptr ? row->bitAddress(0).pointer() : nullptr;
}
