/*
 * Keeps the whole matrix in one vector, row after row, and hands out rows as spans into it, so a
 * span is good only while the matrix lives.
 */
#include "imaging/FeIntMatrix.h"

#include <algorithm>
#include <cstddef>
#include <new>

namespace {

constexpr std::int64_t kMaxValues = 0x40000000;

std::size_t checkedValueCount(std::int32_t rows, std::int32_t columns) {
    // Multiplying in 64 bits keeps the range test meaningful: 65536 x 65536 does not fit in 32
    // bits. The signs are tested apart because -2 x -3 gives a plausible 6.
    const std::int64_t count = std::int64_t{rows} * columns;
    if (rows < 0 || columns < 0 || count >= kMaxValues) {
        throw std::bad_alloc();
    }
    return static_cast<std::size_t>(count);
}

}  // namespace

FeIntMatrix::FeIntMatrix(std::int32_t rows, std::int32_t columns, const std::int32_t* values)
    : rows_(rows), columns_(columns), values_(checkedValueCount(rows, columns)) {
    if (values != nullptr) {
        std::copy_n(values, values_.size(), values_.begin());
    }
}

std::span<const std::int32_t> FeIntMatrix::row(std::int32_t index) const {
    if (index < 0 || index >= rows_) {
        return {};
    }
    // With 3 columns, row 2 starts at value 6.
    return std::span<const std::int32_t>(values_).subspan(static_cast<std::size_t>(index) * columns_,
                                                          static_cast<std::size_t>(columns_));
}

std::span<std::int32_t> FeIntMatrix::row(std::int32_t index) {
    if (index < 0 || index >= rows_) {
        return {};
    }
    return std::span<std::int32_t>(values_).subspan(static_cast<std::size_t>(index) * columns_,
                                                    static_cast<std::size_t>(columns_));
}
