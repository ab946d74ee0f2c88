// One plane of a read node: the producer of that plane's rows. The pass-through plane hands on the same
// plane of an input node, by pointer, for nodes that leave a plane as it is.
#pragma once

#include <cstdint>

#include "imaging/FePlaneRowBuf.h"

class Fef;
class FeReadContext;

class FePlaneReadCxt {
  public:
    // States of a plane context.
    static constexpr std::int32_t stateBuilt = 1;
    static constexpr std::int32_t stateOpen = 2;
    static constexpr std::int32_t stateClosed = 5;

    FePlaneReadCxt(Fef* owner, std::int32_t planeIndex) : owner_(owner), planeIndex_(planeIndex) {}
    virtual ~FePlaneReadCxt() = default;
    FePlaneReadCxt(const FePlaneReadCxt&) = delete;
    FePlaneReadCxt& operator=(const FePlaneReadCxt&) = delete;

    virtual void open(std::int32_t mode);
    virtual void rewind();
    // A context that frees buffers here also closes itself in its destructor unless already closed, so
    // deleting a chain releases everything.
    virtual void close();
    // The plane's next row, owned by this context (or, for a pass-through, by the input's) and valid
    // until its next readRow, rewind, close or deletion. Null when the plane has no row to give.
    virtual FePlaneRowBuf* readRow() = 0;
    virtual std::int32_t rowsRemaining() = 0;
    virtual std::int32_t state() = 0;

    Fef* owner() const { return owner_; }
    std::int32_t planeIndex() const { return planeIndex_; }

  private:
    Fef* owner_;
    std::int32_t planeIndex_;
};

class FePlaneReadCxtConnect final : public FePlaneReadCxt {
  public:
    // The input belongs to the owner node, which also opens and rewinds it.
    FePlaneReadCxtConnect(Fef* owner, std::int32_t planeIndex, FeReadContext* input)
        : FePlaneReadCxt(owner, planeIndex), input_(input) {}
    ~FePlaneReadCxtConnect() override;

    void close() override { state_ = stateClosed; }
    FePlaneRowBuf* readRow() override;
    std::int32_t rowsRemaining() override;
    std::int32_t state() override { return state_; }

  private:
    FeReadContext* input_;
    std::int32_t state_ = stateOpen;
};
