// The rows of an open image file as a pipeline source, read one at a time from the generic reader when
// an image is decoded whole at load. The front object and its node delete each other, as a filter and
// its node do (FeFilter.h).
//
// Chunk access of the reader is begun at construction and ended exactly once, whichever of the two is
// deleted first, so that the file is suspended again when the rows are done. The reader is not owned and
// must outlive the context.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/FeNodeFront.h"
#include "imaging/FePlaneReadCxt.h"
#include "imaging/FeReadContext.h"
#include "imaging/Fef.h"

class FeGenReader;
class FfeFileCxt;

class FeFileCxt final : public FeNodeFront {
  public:
    // size is (width, height).
    FeFileCxt(FeGenReader* reader, FePoint size, FePixelType pixelType, const CsSpace& space);
    ~FeFileCxt() override;
    FeFileCxt(const FeFileCxt&) = delete;
    FeFileCxt& operator=(const FeFileCxt&) = delete;

    FeGenReader* reader() const { return reader_; }

  private:
    friend class FfeFileCxt;

    void endChunkAccess();

    FeGenReader* reader_;
    FfeFileCxt* node_;
    bool chunksBegun_ = false;
};

class FfeFileCxt final : public FeReadContext {
  public:
    explicit FfeFileCxt(FeFileCxt* owner);
    // Deleted first (as a pipeline's source), it ends the reader's chunk access and deletes its front
    // object.
    ~FfeFileCxt() override;

    FeFileCxt* owner() const { return owner_; }

  private:
    friend class FeFileCxt;

    void setFormat(FeCell extent, FePixelType pixelType, const CsSpace& space, FeGenReader* reader);

    FeFileCxt* owner_;
};

class FePlaneCxt final : public FePlaneReadCxt {
  public:
    // Rows remaining start at the node's height; the row buffer is one row of the node's rowBytes.
    FePlaneCxt(FeFileCxt* owner, FeGenReader* reader, FeReadContext& node);

    void open(std::int32_t) override { state_ = stateOpen; }
    // A file context cannot go back: rewind leaves the counter and the reader where they are.
    void rewind() override {}
    void close() override {}
    // The next row of the file, in its one row buffer; null after the last row, so that the reader is
    // never asked for a row beyond the image.
    FePlaneRowBuf* readRow() override;
    std::int32_t rowsRemaining() override { return rowsRemaining_; }
    std::int32_t state() override { return state_; }

  private:
    FeGenReader* reader_;
    std::int32_t rowsRemaining_;
    std::int32_t state_ = stateBuilt;
    std::unique_ptr<FePlaneRowBuf> row_;
};
