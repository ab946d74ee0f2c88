// Read nodes for the conversion tests: a source that hands out rows given in advance, in any pixel type,
// colour space and layout, and a node that holds converters of the caller's choice over one input.
// Both count themselves in the counters of FeTestNodes.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "imaging/FeReadContext.h"
#include "tests/imaging/FeTestNodes.h"

namespace fetest {

using Row = std::vector<BYTE>;
// rows[r] of one plane.
using PlaneRows = std::vector<Row>;

// Hands out its rows one after the other, each from a row buffer of the row's length; rewinding starts
// again at the top.
class RowPlane final : public FePlaneReadCxt {
  public:
    RowPlane(Fef* owner, std::int32_t plane, PlaneRows rows, std::int32_t bitOffset)
        : FePlaneReadCxt(owner, plane), rows_(std::move(rows)), bitOffset_(bitOffset) {
        const std::size_t length = rows_.empty() ? 0 : rows_.front().size();
        memory_.resize(length + 1);
        row_ = std::make_unique<FePlaneRowBuf>(memory_.data(), bitOffset, FALSE,
                                               static_cast<std::int32_t>(memory_.size()), 1);
    }

    void rewind() override { next_ = 0; }
    FePlaneRowBuf* readRow() override {
        if (next_ >= rows_.size()) {
            return nullptr;
        }
        const Row& row = rows_[next_++];
        if (bitOffset_ == 0) {
            std::copy(row.begin(), row.end(), memory_.begin());
        } else {
            // The row's bits start bitOffset_ bits into the buffer.
            std::fill(memory_.begin(), memory_.end(), BYTE{0});
            for (std::size_t i = 0; i < row.size() * 8; ++i) {
                const std::size_t at = i + static_cast<std::size_t>(bitOffset_);
                if ((row[i / 8] >> (7 - i % 8)) & 1) {
                    memory_[at / 8] = static_cast<BYTE>(memory_[at / 8] | (0x80 >> (at % 8)));
                }
            }
        }
        return row_.get();
    }
    std::int32_t rowsRemaining() override { return static_cast<std::int32_t>(rows_.size() - next_); }
    std::int32_t state() override { return stateOpen; }

  private:
    PlaneCounter counter_;
    PlaneRows rows_;
    std::int32_t bitOffset_;
    std::size_t next_ = 0;
    std::vector<BYTE> memory_;
    std::unique_ptr<FePlaneRowBuf> row_;
};

// planes[p] are the rows of plane p; more than one plane makes the node planar. The rows of a one-bit
// plane may start `bitOffset` bits into their buffer, as rows served in place from a chunk can.
class RowSource final : public FeReadContext {
  public:
    RowSource(std::int32_t width, FePixelType type, const CsSpace& space, std::vector<PlaneRows> planes,
              std::int32_t bitOffset = 0)
        : FeReadContext(0) {
        const auto rows = planes.empty() ? 0 : static_cast<std::int32_t>(planes.front().size());
        setup(FeCell(rows, width), type, space, planes.size() > 1 ? TRUE : FALSE);
        for (std::int32_t p = 0; p < planeCount() && p < static_cast<std::int32_t>(planes.size()); ++p) {
            setPlane(p, std::make_unique<RowPlane>(this, p, std::move(planes[static_cast<std::size_t>(p)]),
                                                   bitOffset));
        }
    }

  private:
    NodeCounter counter_;
};

using ConverterFactory = std::function<std::unique_ptr<FePlaneReadCxt>(
    FeReadContext& owner, std::int32_t plane, FeReadContext& input)>;

// A node over one input whose every plane is made by the factory, in plane order.
class ConvertNode final : public FeReadContext {
  public:
    ConvertNode(std::unique_ptr<FeReadContext> input, FePixelType type, const CsSpace& space, BOOL planar,
                const ConverterFactory& make)
        : FeReadContext(1) {
        setup(input->extent(), type, space, planar);
        FeReadContext& in = *input;
        setInput(0, std::move(input));
        for (std::int32_t p = 0; p < planeCount(); ++p) {
            setPlane(p, make(*this, p, in));
        }
    }

  private:
    NodeCounter counter_;
};

template <class Converter, class... Extra>
ConverterFactory factoryOf(const Extra&... extra) {
    return [=](FeReadContext& owner, std::int32_t plane, FeReadContext& input) {
        return std::make_unique<Converter>(owner, plane, input, extra...);
    };
}

// Every row of the node, each as its planes pulled in plane order, `bytes` bytes of each; stops at the
// first plane that gives no row.
inline std::vector<std::vector<Row>> pullRows(FeReadContext& node, std::int32_t bytes) {
    std::vector<std::vector<Row>> rows;
    while (node.planeRowsRemaining(0) > 0) {
        std::vector<Row> planes;
        for (std::int32_t p = 0; p < node.planeCount(); ++p) {
            FePlaneRowBuf* row = node.pullPlaneRow(p);
            if (row == nullptr || row->readRow() == nullptr) {
                return rows;
            }
            planes.emplace_back(row->readRow(), row->readRow() + bytes);
        }
        rows.push_back(std::move(planes));
    }
    return rows;
}

// Plane 0 of every row.
inline PlaneRows pullPlane0(FeReadContext& node, std::int32_t bytes) {
    PlaneRows rows;
    for (auto& planes : pullRows(node, bytes)) {
        rows.push_back(std::move(planes.front()));
    }
    return rows;
}

}  // namespace fetest
