/*
 * Turns a subclass's produceRow into a pipeline source. A pull on the node's plane 0 reaches
 * readRow, which counts the row and calls the filter, and a filter with inputs can pull its own
 * source rows from their plane 0. The destructor that runs first, filter's or node's, clears both
 * links before deleting its partner.
 */
#include "imaging/FeFilter.h"

#include <memory>

#include "imaging/FeColorConversion.h"

FeFilter::FeFilter(std::int32_t inputCount) : node_(new FfeFilter(inputCount, this)) {
    showNode(node_);
}

FeFilter::~FeFilter() {
    if (node_ != nullptr) {
        FfeFilter* node = node_;
        node_ = nullptr;
        node->owner_ = nullptr;
        delete node;
    }
}

std::int32_t FeFilter::inputCount() const {
    return node_->inputCount();
}

FeReadContext* FeFilter::input(std::int32_t i) const {
    return node_->input(i);
}

std::int32_t FeFilter::inputRowsRemaining(std::int32_t i) const {
    FeReadContext* node = input(i);
    return node != nullptr ? node->planeRowsRemaining(0) : 0;
}

FePlaneRowBuf* FeFilter::pullInputRow(std::int32_t i) const {
    FeReadContext* node = input(i);
    return node != nullptr ? node->pullPlaneRow(0) : nullptr;
}

BOOL FeFilter::setConvertedInput(std::int32_t i, Fef* element, FePixelType pixelType, const CsSpace& space) {
    // The null test stands before inputCount, which goes through node_.
    if (node_ == nullptr || element == nullptr || i < 0 || i >= inputCount()) {
        return FALSE;
    }
    FeReadContext* converted = buildColorConversion(element->readContext(), pixelType,
                                                    static_cast<std::int32_t>(space.kind()), FALSE);
    return converted != nullptr ? node_->takeInput(i, converted) : FALSE;
}

void FeFilter::setImageFormat(FePoint size, FePixelType pixelType, const CsSpace& space) {
    // Width and height swap places: a size of (640, 480) becomes row 480, column 640.
    node_->setFormat(FeCell(size.y, size.x), pixelType, space);
}

FfeFilter::FfeFilter(std::int32_t inputCount, FeFilter* owner) : FeReadContext(inputCount), owner_(owner) {}

FfeFilter::~FfeFilter() {
    if (owner_ != nullptr) {
        FeFilter* owner = owner_;
        owner_ = nullptr;
        // Keeps the filter's destructor from deleting this node again.
        owner->node_ = nullptr;
        delete owner;
    }
}

void FfeFilter::setFormat(FeCell extent, FePixelType pixelType, const CsSpace& space) {
    setup(extent, pixelType, space, FALSE);
    setPlane(0, std::make_unique<FePlaneFilter>(owner_));
}

FePlaneFilter::FePlaneFilter(FeFilter* filter)
    : FePlaneReadCxt(filter, 0), filter_(filter), rowsRemaining_(filter->size().y) {}

void FePlaneFilter::rewind() {
    // The count returns to the full height whatever restart does, so a filter read twice must
    // override restart.
    rowsRemaining_ = filter_->size().y;
    filter_->restart();
    state_ = stateOpen;
}

FePlaneRowBuf* FePlaneFilter::readRow() {
    if (rowsRemaining_ <= 0) {
        return nullptr;
    }
    // Counted before the call, so a filter of height 3 sees 2 rows remaining while it makes its
    // first.
    --rowsRemaining_;
    return filter_->produceRow();
}
