// The read node of the pull pipeline: an image element with up to four plane contexts, which produce its
// rows, and up to four input nodes, so that nodes chain into a pipeline whose head the consumer holds.
// A node owns its planes and its inputs: deleting the head deletes the whole chain.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "imaging/FePlaneReadCxt.h"
#include "imaging/Fef.h"

// Two (lower, upper) pairs of a node's valid rectangle.
using FeExtentRecord = std::array<std::int32_t, 4>;

class FeReadContext : public Fef {
  public:
    static constexpr std::int32_t maxPlanes = 4;
    static constexpr std::int32_t maxInputs = 4;

    // Node states.
    static constexpr std::int32_t stateConstructed = 0;
    static constexpr std::int32_t stateSetUp = 1;
    static constexpr std::int32_t stateOpen = 2;
    static constexpr std::int32_t stateReading = 3;

    // The mode that nextRowData opens a node with when nobody opened it.
    static constexpr std::int32_t defaultOpenMode = 1;

    // A count outside 0 to 4 is held to that range.
    explicit FeReadContext(std::int32_t inputCount);
    // Planes first, then inputs: a plane may still look at an input while it goes.
    ~FeReadContext() override;
    FeReadContext(const FeReadContext&) = delete;
    FeReadContext& operator=(const FeReadContext&) = delete;

    const FePoint& size() override;
    FePixelType pixelType() const override { return pixelType_; }
    const CsSpace& colorSpace() const override { return colorSpace_; }
    void setColorSpace(const CsSpace& space) override { colorSpace_ = space; }
    // The row length of the whole pixel rounded up to 32-bit words, also for a planar node; 0 when that
    // length does not fit an int32.
    std::int32_t rowBytes() const override;
    // Opens a node that was set up and never opened; past the last row rewinds and starts again at the
    // top. Null when the source cannot restart or a plane gives no row.
    BYTE* nextRowData() override;
    void rewind() override;
    std::int32_t rowsRemaining() override { return planeRowsRemaining(0); }
    FeReadContext* readContext() override { return this; }

    virtual void open(std::int32_t mode);
    // The node's resources go with its destructor; consumers call this before they delete the chain.
    virtual void close();
    virtual BOOL isSameType() const { return FALSE; }
    virtual BOOL hasInner() const { return FALSE; }
    virtual FeReadContext* inner() const { return nullptr; }
    virtual FeExtentRecord validExtent() const { return FeExtentRecord{}; }
    virtual void adoptArray() {}

    // Plane i's next row; marks the node as reading. It neither opens nor rewinds the node: converters
    // pull their inputs through it. Null for a plane the node does not have.
    FePlaneRowBuf* pullPlaneRow(std::int32_t i);
    // 0 for a plane the node does not have.
    std::int32_t planeRowsRemaining(std::int32_t i);

    FePlaneReadCxt* plane(std::int32_t i) const;
    FeReadContext* input(std::int32_t i) const;
    std::int32_t planeCount() const { return planeCount_; }
    std::int32_t inputCount() const { return inputCount_; }
    std::int32_t state() const { return state_; }
    std::int32_t openMode() const { return openMode_; }
    std::int32_t bitsPerPlane() const { return bitsPerPlane_; }
    const FeCell& extent() const { return extent_; }

  protected:
    // extent is (rows, columns); a negative count reads as 0. A planar node has one plane per band.
    void setup(FeCell extent, FePixelType pixelType, const CsSpace& space, BOOL planar);
    // The input's extent, unchanged, for a node that keeps its input's size.
    void copyNodeSize(const FeReadContext& input) { extent_ = input.extent_; }
    // The node owns what it is given; an index outside the plane (input) count is refused and the
    // context (node) deleted.
    BOOL setPlane(std::int32_t i, std::unique_ptr<FePlaneReadCxt> plane);
    BOOL setInput(std::int32_t i, std::unique_ptr<FeReadContext> input);

  private:
    FeCell extent_;
    std::array<std::unique_ptr<FePlaneReadCxt>, maxPlanes> planes_;
    std::int32_t planeCount_ = 0;
    std::int32_t state_ = stateConstructed;
    std::array<std::unique_ptr<FeReadContext>, maxInputs> inputs_;
    std::int32_t inputCount_;
    FePoint sizePoint_;
    FePixelType pixelType_;
    CsSpace colorSpace_;
    std::int32_t bitsPerPlane_ = 0;
    std::int32_t openMode_ = 2;
};
