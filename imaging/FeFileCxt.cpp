/*
 * Feeds a file's rows into a pipeline. The front object begins the reader's chunk access and
 * builds the node, whose plane 0 has the reader fill one reused buffer at each pull. Front and
 * node point at each other, and whichever is deleted first cuts both links before deleting its
 * partner.
 */
#include "imaging/FeFileCxt.h"

#include "imagefiles/FeGenReader.h"

FeFileCxt::FeFileCxt(FeGenReader* reader, FePoint size, FePixelType pixelType, const CsSpace& space)
    : reader_(reader) {
    reader_->beginChunks();
    chunksBegun_ = true;
    auto node = std::make_unique<FfeFileCxt>(this);
    node->setFormat(FeCell(size.y, size.x), pixelType, space, reader_);
    node_ = node.release();
    showNode(node_);
}

FeFileCxt::~FeFileCxt() {
    endChunkAccess();
    if (node_ != nullptr) {
        FfeFileCxt* node = node_;
        node_ = nullptr;
        // The node's destructor deletes its owner, so with this link left in place the front would
        // be deleted twice.
        node->owner_ = nullptr;
        delete node;
    }
}

void FeFileCxt::endChunkAccess() {
    if (chunksBegun_) {
        chunksBegun_ = false;
        reader_->endChunks();
    }
}

FfeFileCxt::FfeFileCxt(FeFileCxt* owner) : FeReadContext(0), owner_(owner) {}

FfeFileCxt::~FfeFileCxt() {
    if (owner_ != nullptr) {
        FeFileCxt* owner = owner_;
        owner_ = nullptr;
        owner->node_ = nullptr;
        delete owner;
    }
}

void FfeFileCxt::setFormat(FeCell extent, FePixelType pixelType, const CsSpace& space, FeGenReader* reader) {
    // Setup comes first because the plane's constructor reads the extent and the row bytes from
    // this node.
    setup(extent, pixelType, space, FALSE);
    setPlane(0, std::make_unique<FePlaneCxt>(owner_, reader, *this));
}

FePlaneCxt::FePlaneCxt(FeFileCxt* owner, FeGenReader* reader, FeReadContext& node)
    : FePlaneReadCxt(owner, 0),
      reader_(reader),
      rowsRemaining_(node.extent().row),
      row_(newFePlaneRowBuf(node.rowBytes(), nullptr)) {}

FePlaneRowBuf* FePlaneCxt::readRow() {
    if (rowsRemaining_ <= 0 || row_ == nullptr) {
        return nullptr;
    }
    --rowsRemaining_;
    reader_->readRow(*row_);
    return row_.get();
}
