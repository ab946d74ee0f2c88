// Rows x columns of 32-bit integers, row by row: the coefficient tables of colour conversion.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

class FeIntMatrix {
  public:
    // `values`, when given, holds rows x columns integers row by row; without it every value is 0. A
    // negative size, or one whose integers would take 4 GiB or more, cannot be allocated and raises
    // std::bad_alloc like any failed allocation.
    FeIntMatrix(std::int32_t rows, std::int32_t columns, const std::int32_t* values = nullptr);

    std::int32_t rows() const { return rows_; }
    std::int32_t columns() const { return columns_; }
    std::span<const std::int32_t> values() const { return values_; }

    // Empty for a row outside the matrix.
    std::span<const std::int32_t> row(std::int32_t index) const;
    std::span<std::int32_t> row(std::int32_t index);

  private:
    std::int32_t rows_;
    std::int32_t columns_;
    std::vector<std::int32_t> values_;
};
