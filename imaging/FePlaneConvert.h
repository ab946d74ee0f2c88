// The common part of the plane converters of a conversion node: each one makes the rows of one plane
// of the node from rows it pulls from the node's input. They keep a row of their own, made once at
// construction, or hand the input's row on; they never allocate per row.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "imaging/CsSpace.h"
#include "imaging/FePlaneReadCxt.h"
#include "platform/win/WinTypes.h"

class FeReadContext;

// Gray from red, green and blue, rounded half up; every colour-to-gray conversion of the library uses
// it, so that a palette lookup and a direct conversion of the same colour agree.
inline BYTE lumaOf(std::int32_t red, std::int32_t green, std::int32_t blue) {
    return static_cast<BYTE>((0.299 * red + 0.587 * green) + 0.114 * blue + 0.5);
}

// Gray of every index: the luma of the colour at the index for a palette, the index itself otherwise.
std::array<BYTE, 256> makePaletteGrayTable(const CsSpace& space);

class FePlaneConvert : public FePlaneReadCxt {
  public:
    // The owner is the conversion node that holds this converter as plane `planeIndex`; the input is
    // the owner's input. Both outlive the converter.
    FePlaneConvert(FeReadContext& owner, std::int32_t planeIndex, FeReadContext& input);

    // Null after close, and when the input has no row or a row too short for this plane's width.
    FePlaneRowBuf* readRow() final;
    void rewind() override;
    void close() override;
    // The input's rows of the same plane, or of plane 0 when the input has fewer planes.
    std::int32_t rowsRemaining() override;
    std::int32_t state() override { return state_; }

  protected:
    // This plane's row, made from the input.
    virtual FePlaneRowBuf* makeRow() = 0;

    FeReadContext& node() const { return node_; }
    FeReadContext& input() const { return input_; }
    std::int32_t width() const { return width_; }

    // A length that does not fit an int32 leaves the converter without a row: it then gives none.
    void allocateRow(std::int64_t bytes);
    // Allocates the row and sets every byte of it, for planes whose rows never change.
    void allocateFilledRow(std::int64_t bytes, BYTE value);
    FePlaneRowBuf* ownRow() const { return row_.get(); }
    BYTE* ownBytes() const { return row_ != nullptr ? row_->writeRow() : nullptr; }

    // The next row of the input's plane, as bytes of which at least `bytes` are there to read; null
    // otherwise. The bytes stay valid until that plane is pulled again.
    const BYTE* pullBytes(std::int32_t plane, std::int64_t bytes);
    // The next one-bit row of the input's plane 0, starting at a byte: a row that starts inside a byte
    // is first copied into a row of this converter's.
    const BYTE* pullBits();
    // Every plane of the input for this row, in plane order, each at least `bytes` long; false when one
    // is missing.
    bool pullEveryPlane(std::int64_t bytes);
    const BYTE* pulled(std::int32_t plane) const { return pulled_[static_cast<std::size_t>(plane)]; }
    FePlaneRowBuf* inputRow() const { return inputRow_; }

    // Plane 0 of the node, when it is a `Lead` and has already made the row that this plane is about to
    // make: the planes that reuse plane 0's work of a row ask it. Null when the consumer pulled this
    // plane before plane 0.
    template <class Lead>
    Lead* leadOfThisRow() const {
        auto* lead = dynamic_cast<Lead*>(leadPlane());
        return lead != nullptr && lead->rowsMade_ > rowsMade_ ? lead : nullptr;
    }
    // The row plane 0 handed out last.
    FePlaneRowBuf* handedOut() const { return handedOut_; }

  private:
    FePlaneReadCxt* leadPlane() const;

    FeReadContext& node_;
    FeReadContext& input_;
    std::int32_t width_;
    std::int32_t state_ = stateOpen;
    std::unique_ptr<FePlaneRowBuf> row_;
    std::unique_ptr<BYTE[]> alignedBits_;
    FePlaneRowBuf* inputRow_ = nullptr;
    std::array<const BYTE*, 4> pulled_{};
    std::int32_t rowsMade_ = 0;
    FePlaneRowBuf* handedOut_ = nullptr;
};
