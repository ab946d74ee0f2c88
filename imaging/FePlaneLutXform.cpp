/*
 * Maps plane rows through a table that the constructors reduce to a quick lookup: 256 values for
 * byte samples, or two output bytes wrapped in a bit expansion for one-bit samples. Each makeRow
 * then pulls an input row, translates it into the row its constructor allocated and returns that
 * row.
 */
#include "imaging/FePlaneLutXform.h"

#include <algorithm>
#include <cstring>

#include "imaging/FeReadContext.h"

namespace {

std::int32_t valueAt(const FeIntMatrix& table, std::int32_t entry, std::int32_t component) {
    const auto values = table.row(entry);
    return component >= 0 && static_cast<std::size_t>(component) < values.size()
               ? values[static_cast<std::size_t>(component)]
               : 0;
}

}  // namespace

FePlaneLutXform::FePlaneLutXform(FeReadContext& owner, FeReadContext& input, std::int32_t planeIndex,
                                 const FeIntMatrix& table)
    : FePlaneConvert(owner, planeIndex, input), column_(256) {
    // The outer max matters when columns() is 0: the inner min gives -1 and the component still
    // becomes 0.
    const std::int32_t component = std::max(0, std::min(planeIndex, table.columns() - 1));
    for (std::int32_t entry = 0; entry < 256; ++entry) {
        column_[static_cast<std::size_t>(entry)] = valueAt(table, entry, component);
    }
    allocateRow(width());
}

FePlaneRowBuf* FePlaneLutXform::makeRow() {
    const BYTE* in = pullBytes(planeIndex(), width());
    BYTE* out = ownBytes();
    if (in == nullptr || out == nullptr) {
        return nullptr;
    }
    for (std::int32_t x = 0; x < width(); ++x) {
        // A byte index cannot leave the 256 entries; the cast keeps the low byte, so 300 is stored
        // as 44.
        out[x] = static_cast<BYTE>(column_[in[x]]);
    }
    return ownRow();
}

FePlaneBinLutXform::FePlaneBinLutXform(FeReadContext& owner, FeReadContext& input, std::int32_t planeIndex,
                                       const FeIntMatrix& table)
    : FePlaneConvert(owner, planeIndex, input),
      packedLength_(bytesForBits(width())),
      expansion_(static_cast<BYTE>(valueAt(table, 0, 0)), static_cast<BYTE>(valueAt(table, 1, 0))) {
    // Whole groups of eight: a width of 10 takes 2 packed bytes and a row of 16.
    allocateRow(8 * std::int64_t{packedLength_});
}

FePlaneRowBuf* FePlaneBinLutXform::makeRow() {
    const BYTE* in = pullBits();
    BYTE* out = ownBytes();
    if (in == nullptr || out == nullptr) {
        return nullptr;
    }
    for (std::int32_t i = 0; i < packedLength_; ++i) {
        std::memcpy(out + 8 * i, expansion_[in[i]].data(), 8);
    }
    return ownRow();
}
