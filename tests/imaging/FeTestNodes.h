// Small read nodes for the pipeline tests: a source whose rows are known in advance, a converter that
// adds a constant to every sample, and a node that passes its input's planes on. Every node and plane
// context counts itself, so a test can see that deleting a chain left none alive.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/CsSystem.h"
#include "imaging/FeReadContext.h"

namespace fetest {

inline std::int32_t liveNodes = 0;
inline std::int32_t livePlanes = 0;

// Sample j of row r of plane p in every test source.
inline BYTE sampleOf(std::int32_t plane, std::int32_t row, std::int32_t j) {
    return static_cast<BYTE>(plane * 64 + row * 8 + j);
}

struct PlaneCounter {
    PlaneCounter() { ++livePlanes; }
    ~PlaneCounter() { --livePlanes; }
    PlaneCounter(const PlaneCounter&) = delete;
    PlaneCounter& operator=(const PlaneCounter&) = delete;
};

// Hands out `rows` rows of `bytes` bytes through its one output row, which close frees.
class SourcePlane final : public FePlaneReadCxt {
  public:
    SourcePlane(Fef* owner, std::int32_t plane, std::int32_t rows, std::int32_t bytes, bool restartable)
        : FePlaneReadCxt(owner, plane),
          rows_(rows),
          restartable_(restartable),
          row_(std::make_unique<FePlaneRowBuf>(bytes, 1)) {}
    ~SourcePlane() override {
        if (state_ != stateClosed) {
            SourcePlane::close();
        }
    }

    void open(std::int32_t mode) override {
        openMode = mode;
        ++opens;
        state_ = stateOpen;
    }
    void rewind() override {
        if (restartable_) {
            next_ = 0;
        }
    }
    void close() override {
        row_.reset();
        state_ = stateClosed;
    }
    FePlaneRowBuf* readRow() override {
        if (row_ == nullptr || next_ >= rows_) {
            return nullptr;
        }
        BYTE* out = row_->writeRow();
        for (std::int32_t j = 0; j < row_->rowLength(); ++j) {
            out[j] = sampleOf(planeIndex(), next_, j);
        }
        ++next_;
        return row_.get();
    }
    std::int32_t rowsRemaining() override { return rows_ - next_; }
    std::int32_t state() override { return state_; }

    std::int32_t openMode = -1;
    std::int32_t opens = 0;

  private:
    PlaneCounter counter_;
    std::int32_t rows_;
    bool restartable_;
    std::int32_t next_ = 0;
    std::int32_t state_ = stateBuilt;
    std::unique_ptr<FePlaneRowBuf> row_;
};

struct NodeCounter {
    NodeCounter() { ++liveNodes; }
    ~NodeCounter() { --liveNodes; }
    NodeCounter(const NodeCounter&) = delete;
    NodeCounter& operator=(const NodeCounter&) = delete;
};

// An 8-bit source of `rows` rows `width` pixels wide: one band, or three bands planar when `bands` is 3.
class SourceNode final : public FeReadContext {
  public:
    SourceNode(std::int32_t rows, std::int32_t width, std::int32_t bands, bool restartable = true)
        : FeReadContext(0) {
        const bool planar = bands > 1;
        setup(FeCell(rows, width), FePixelType(planar ? 3 : 2), planar ? csRgbSpace() : csGraySpace(),
              planar ? TRUE : FALSE);
        for (std::int32_t p = 0; p < planeCount(); ++p) {
            setPlane(p, std::make_unique<SourcePlane>(this, p, rows, width, restartable));
        }
    }
    SourcePlane* sourcePlane(std::int32_t p) const { return static_cast<SourcePlane*>(plane(p)); }

    using FeReadContext::setInput;
    using FeReadContext::setPlane;

  private:
    NodeCounter counter_;
};

// Adds a constant to every sample of the same plane of its input, into a row of its own.
class AddPlane final : public FePlaneReadCxt {
  public:
    AddPlane(FeReadContext* owner, std::int32_t plane, std::int32_t bytes, BYTE add)
        : FePlaneReadCxt(owner, plane), node_(owner), add_(add), row_(bytes, 1) {}

    FePlaneRowBuf* readRow() override {
        FePlaneRowBuf* in = node_->input(0)->pullPlaneRow(planeIndex());
        if (in == nullptr) {
            return nullptr;
        }
        row_.copyRow(*in);
        BYTE* out = row_.writeRow();
        for (std::int32_t j = 0; j < row_.rowLength(); ++j) {
            out[j] = static_cast<BYTE>(out[j] + add_);
        }
        return &row_;
    }
    std::int32_t rowsRemaining() override { return node_->input(0)->planeRowsRemaining(planeIndex()); }
    std::int32_t state() override { return stateOpen; }

  private:
    PlaneCounter counter_;
    FeReadContext* node_;
    BYTE add_;
    FePlaneRowBuf row_;
};

// A node over one input with its input's size and type; each plane adds `add`, or, with `add` 0, is a
// pass-through.
class StepNode final : public FeReadContext {
  public:
    StepNode(std::unique_ptr<FeReadContext> input, BYTE add) : FeReadContext(1) {
        setup(input->extent(), input->pixelType(), input->colorSpace(), input->planeCount() > 1);
        copyNodeSize(*input);
        FeReadContext* in = input.get();
        setInput(0, std::move(input));
        for (std::int32_t p = 0; p < planeCount(); ++p) {
            if (add == 0) {
                setPlane(p, std::make_unique<FePlaneReadCxtConnect>(this, p, in));
            } else {
                setPlane(p, std::make_unique<AddPlane>(this, p, extent().column, add));
            }
        }
    }

  private:
    NodeCounter counter_;
};

}  // namespace fetest
