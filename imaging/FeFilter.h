// An application filter: an image source that the application writes. A subclass declares the format of
// its rows once (setImageFormat) and hands out one row at a time (produceRow); the filter's read node
// does everything else a pipeline asks of a source.
//
// The filter and its node delete each other: a pipeline built on the node takes the filter with it when
// its head is deleted, and deleting the filter takes the node (which must then be in no pipeline).
#pragma once

#include <cstdint>

#include "imaging/FeNodeFront.h"
#include "imaging/FePlaneReadCxt.h"
#include "imaging/FeReadContext.h"
#include "imaging/Fef.h"

class FfeFilter;

class FeFilter : public FeNodeFront {
  public:
    // A node with that many inputs (0 for a filter that makes its rows itself).
    explicit FeFilter(std::int32_t inputCount = 0);
    ~FeFilter() override;
    FeFilter(const FeFilter&) = delete;
    FeFilter& operator=(const FeFilter&) = delete;

    // A row buffer whose current row holds the next row of the image, top row first, rowBytes long; it
    // stays the filter's and valid until the next call.
    virtual FePlaneRowBuf* produceRow() = 0;
    // Back to the top row; a filter that cannot restart leaves this as it is.
    virtual void restart() {}

    std::int32_t inputCount() const;
    FeReadContext* input(std::int32_t i) const;
    std::int32_t inputRowsRemaining(std::int32_t i) const;
    // The next row of plane 0 of input i; null without such an input.
    FePlaneRowBuf* pullInputRow(std::int32_t i) const;
    // Input i becomes the element's rows converted to the pixel type and the space's kind, interleaved;
    // the node takes the element over (its read node, which deletes the element with itself). FALSE,
    // with the element still the caller's, when the node has no input i or no conversion exists.
    BOOL setConvertedInput(std::int32_t i, Fef* element, FePixelType pixelType, const CsSpace& space);

  protected:
    // Declares (width, height), pixel type and colour space, one interleaved plane; called once by the
    // subclass's constructor, before any row is asked for.
    void setImageFormat(FePoint size, FePixelType pixelType, const CsSpace& space);

  private:
    friend class FfeFilter;

    FfeFilter* node_;
};

// The read node of a filter; its one plane hands out the filter's rows.
class FfeFilter final : public FeReadContext {
  public:
    FfeFilter(std::int32_t inputCount, FeFilter* owner);
    // Deleted first (as a pipeline's source), it deletes its filter too.
    ~FfeFilter() override;

    FeFilter* owner() const { return owner_; }

  private:
    friend class FeFilter;

    void setFormat(FeCell extent, FePixelType pixelType, const CsSpace& space);
    BOOL takeInput(std::int32_t i, FeReadContext* input) {
        return setInput(i, std::unique_ptr<FeReadContext>(input));
    }

    FeFilter* owner_;
};

class FePlaneFilter final : public FePlaneReadCxt {
  public:
    // Rows remaining start at the filter's height, so the node must be set up first.
    explicit FePlaneFilter(FeFilter* filter);

    void open(std::int32_t) override { state_ = stateOpen; }
    // Back to the full height; asks the filter to restart.
    void rewind() override;
    void close() override {}
    // Null once every row was handed out: a filter is never asked beyond its last row.
    FePlaneRowBuf* readRow() override;
    std::int32_t rowsRemaining() override { return rowsRemaining_; }
    std::int32_t state() override { return state_; }

  private:
    FeFilter* filter_;
    std::int32_t rowsRemaining_;
    std::int32_t state_ = stateBuilt;
};
