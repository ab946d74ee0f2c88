// A naive model of one plane for the chunked plane tests: pixels held one value each, put into and taken
// out of a chunked plane array tile by tile, and a read node that serves the model's rows, so that what
// the contexts do can be compared pixel by pixel.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/BitAddress.h"
#include "imaging/ChunkAccessor.h"
#include "imaging/CsSystem.h"
#include "imaging/FeChunkedPlaneArray.h"
#include "imaging/FeReadContext.h"
#include "imaging/FeTile.h"

namespace fetest {

inline std::uint32_t pixelAt(BitAddress row, std::int32_t j, std::int32_t bits) {
    const BitAddress at = row.advanced(std::int64_t{j} * bits);
    if (bits == 1) {
        return at.readBits(1);
    }
    std::uint32_t value = 0;
    for (std::int32_t b = 0; b < bits / 8; ++b) {
        value |= std::uint32_t{at.pointer()[b]} << (8 * b);
    }
    return value;
}

inline void setPixel(BitAddress row, std::int32_t j, std::int32_t bits, std::uint32_t value) {
    const BitAddress at = row.advanced(std::int64_t{j} * bits);
    if (bits == 1) {
        at.writeBits(1, value & 1);
        return;
    }
    for (std::int32_t b = 0; b < bits / 8; ++b) {
        at.pointer()[b] = static_cast<BYTE>(value >> (8 * b));
    }
}

struct PlaneModel {
    std::int32_t rows = 0;
    std::int32_t columns = 0;
    std::int32_t bits = 8;
    std::vector<std::uint32_t> values;

    PlaneModel(std::int32_t r, std::int32_t c, std::int32_t b, std::uint32_t seed)
        : rows(r), columns(c), bits(b), values(static_cast<std::size_t>(r * c)) {
        const std::uint32_t mask = b == 32 ? 0xFFFFFFFFu : (1u << b) - 1;
        std::uint32_t x = seed * 2654435761u + 12345u;
        for (auto& v : values) {
            x = x * 1103515245u + 12345u;
            v = (x >> 7 ^ x << 9) & mask;
        }
    }
    std::uint32_t& at(std::int32_t r, std::int32_t c) {
        return values[static_cast<std::size_t>(r * columns + c)];
    }
    std::uint32_t at(std::int32_t r, std::int32_t c) const {
        return values[static_cast<std::size_t>(r * columns + c)];
    }
};

// Every pixel of the model into the plane, through write locks on the tiles.
inline void storeModel(FeChunkedPlaneArray& array, const PlaneModel& model) {
    for (std::int32_t r = 0; r < model.rows; ++r) {
        for (std::int32_t c = 0; c < model.columns; ++c) {
            const FeCell index = array.chunkIndexOf(FeCell(r, c));
            FeChunkCell* cell = array.cell(index);
            ChunkAccessor accessor(*array.unshareTile(index, true), topLeftOf(cell->rect), true);
            setPixel(accessor.address(FeCell(r, c)), 0, model.bits, model.at(r, c));
        }
    }
}

inline PlaneModel loadModel(FeChunkedPlaneArray& array, std::int32_t rows, std::int32_t columns) {
    PlaneModel model(rows, columns, array.bitsPerPixel(), 0);
    for (std::int32_t r = 0; r < rows; ++r) {
        for (std::int32_t c = 0; c < columns; ++c) {
            FeChunkCell* cell = array.cell(array.chunkIndexOf(FeCell(r, c)));
            ChunkAccessor accessor(*cell->tile, topLeftOf(cell->rect), false);
            model.at(r, c) = pixelAt(accessor.address(FeCell(r, c)), 0, model.bits);
        }
    }
    return model;
}

inline FePixelType pixelTypeOfBits(std::int32_t bits) {
    return FePixelType(bits == 1 ? 1 : bits == 8 ? 2 : 3);
}

// Serves the model's rows top to bottom, each in a row of its own.
class ModelPlane final : public FePlaneReadCxt {
  public:
    ModelPlane(Fef* owner, const PlaneModel& model)
        : FePlaneReadCxt(owner, 0),
          model_(model),
          row_(static_cast<std::int32_t>(rowBytes(static_cast<std::uint32_t>(model.columns),
                                                  static_cast<std::uint32_t>(model.bits))),
               1) {}
    FePlaneRowBuf* readRow() override {
        if (next_ >= model_.rows) {
            return nullptr;
        }
        for (std::int32_t c = 0; c < model_.columns; ++c) {
            setPixel(row_.bitAddress(0), c, model_.bits, model_.at(next_, c));
        }
        ++next_;
        return &row_;
    }
    std::int32_t rowsRemaining() override { return model_.rows - next_; }
    std::int32_t state() override { return stateOpen; }

  private:
    PlaneModel model_;
    FePlaneRowBuf row_;
    std::int32_t next_ = 0;
};

class ModelNode final : public FeReadContext {
  public:
    explicit ModelNode(const PlaneModel& model) : FeReadContext(0) {
        setup(FeCell(model.rows, model.columns), pixelTypeOfBits(model.bits), csGraySpace(), FALSE);
        setPlane(0, std::make_unique<ModelPlane>(this, model));
    }
};

// The pin count of every tile of the plane, row after row.
inline std::vector<std::int32_t> pinCounts(const FeChunkedPlaneArray& array) {
    std::vector<std::int32_t> pins;
    for (std::int32_t i = 0; i < array.gridSize().row; ++i) {
        for (std::int32_t j = 0; j < array.gridSize().column; ++j) {
            pins.push_back(array.cell(FeCell(i, j))->tile->pinCount(FeTile::raw));
        }
    }
    return pins;
}

}  // namespace fetest
