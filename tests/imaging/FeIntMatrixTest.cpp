/*
 * Checks how an integer matrix is filled, read through views of its rows, and refused when its
 * size is impossible.
 */
#include "imaging/FeIntMatrix.h"

#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

TEST(FeIntMatrix, CopiesTheValuesRowByRowOrStartsAtZero) {
    const std::int32_t values[] = {1, 2, 3, 4, 5, 6};
    FeIntMatrix matrix(2, 3, values);
    EXPECT_EQ(matrix.rows(), 2);
    EXPECT_EQ(matrix.columns(), 3);
    EXPECT_EQ(std::vector<std::int32_t>(matrix.row(1).begin(), matrix.row(1).end()),
              (std::vector<std::int32_t>{4, 5, 6}));
    // A row index outside the matrix gives an empty view, not an error.
    EXPECT_TRUE(matrix.row(2).empty());
    EXPECT_TRUE(matrix.row(-1).empty());

    // Rows and values() view the same storage, so this write shows up at index 0 * 3 + 2.
    matrix.row(0)[2] = 9;
    EXPECT_EQ(matrix.values()[2], 9);

    const FeIntMatrix zeros(3, 2);
    EXPECT_EQ(std::vector<std::int32_t>(zeros.values().begin(), zeros.values().end()),
              std::vector<std::int32_t>(6, 0));
}

TEST(FeIntMatrix, ImpossibleSizesRaiseOutOfMemory) {
    // The first two sizes both ask for 0x40000000 elements, whose 4 bytes each make 2^32 bytes, a
    // product that wraps to 0 in 32 bits.
    const std::vector<std::pair<std::int32_t, std::int32_t>> impossible = {
        {0x8000, 0x8000}, {0x40000000, 1}, {INT32_MAX, INT32_MAX}, {-1, 4}, {4, -1}};
    for (const auto& [rows, columns] : impossible) {
        SCOPED_TRACE(testing::Message() << rows << " x " << columns);
        EXPECT_THROW(FeIntMatrix(rows, columns), std::bad_alloc);
    }
    EXPECT_EQ(FeIntMatrix(0, 5).values().size(), 0u);
}
