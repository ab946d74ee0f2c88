#include "forms/AcfPixelEntries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr std::int64_t kOne = std::int64_t{1} << 32;

// The pixel of a fixed-point position, rounded down.
std::int64_t PixelOf(std::int64_t position) {
    return position >> 32;
}

// The first column after `column` whose position, walking from `start` at column `first`, lies in
// another pixel than the one at `column`: the plain answer, worked out from the pixel's edge.
std::int64_t NextEntry(std::int64_t start, std::int64_t step, std::int64_t first, std::int64_t column) {
    const std::int64_t pixel = PixelOf(start + (column - first) * step);
    if (step > 0) {
        const std::int64_t toEdge = (pixel + 1) * kOne - start;
        return first + (toEdge + step - 1) / step;
    }
    return first + (start - pixel * kOne) / -step + 1;
}

// Walks `entries` entries from each start and compares every one with the plain answer.
void ExpectEntries(std::int64_t step, const std::vector<std::int64_t>& starts, int entries) {
    const AxisStep axis(step);
    for (const std::int64_t start : starts) {
        SCOPED_TRACE(::testing::Message() << "step " << step << ", from " << start);
        constexpr std::int64_t kFirst = 1;
        PixelEntries walk(axis, start, kFirst);
        std::int64_t expected = NextEntry(start, step, kFirst, kFirst);
        for (int i = 0; i < entries; ++i) {
            ASSERT_EQ(walk.Next(), expected) << "entry " << i;
            ASSERT_NE(PixelOf(start + (expected - kFirst) * step),
                      PixelOf(start + (expected - 1 - kFirst) * step));
            walk.Enter();
            expected = NextEntry(start, step, kFirst, expected);
        }
    }
}

}  // namespace

// Steps of a few units of 2^-32 enter a pixel once in billions of steps, and their fraction past the
// edge takes every value below the step, the quotient's remainder among them, so the rule for the longer
// count is met exactly at its boundary.
TEST(AcfPixelEntries, TinyStepsEnterWhereThePlainWalkDoesFromEveryFractionNearAnEdge) {
    for (std::int64_t size = 1; size <= 40; ++size) {
        std::vector<std::int64_t> starts;
        for (std::int64_t fraction = 0; fraction < size; ++fraction) {
            starts.push_back(100 * kOne + fraction);
            starts.push_back(101 * kOne - 1 - fraction);
        }
        ExpectEntries(size, starts, 60);
        ExpectEntries(-size, starts, 60);
    }
}

// The steps of the cut-out: down the page and the shortfall from a whole pixel along the row, at skews
// of scanned pages and beyond, and the extremes of a step under one pixel.
TEST(AcfPixelEntries, StepsOfSkewedRowsEnterWhereThePlainWalkDoes) {
    std::vector<std::int64_t> steps{kOne - 1, -(kOne - 1), kOne / 2, -(kOne / 2), kOne / 3, 3, -7};
    for (const double degrees : {0.001, 0.3, 1.5, 3.0, 7.0, 25.0, 59.9}) {
        const double radians = degrees * std::numbers::pi / 180.0;
        const auto down = static_cast<std::int64_t>(std::floor(std::sin(radians) * 4294967296.0));
        const auto along = static_cast<std::int64_t>(std::floor(std::cos(radians) * 4294967296.0));
        steps.insert(steps.end(), {down, -down, along - kOne});
    }
    std::mt19937_64 random(1729);
    std::vector<std::int64_t> starts{40 * kOne, 41 * kOne - 1, 40 * kOne + kOne / 2};
    for (int i = 0; i < 20; ++i) {
        starts.push_back(40 * kOne + static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(kOne)));
    }
    for (const std::int64_t step : steps) {
        ExpectEntries(step, starts, 400);
    }
}

TEST(AcfPixelEntries, AStepOfNothingNeverEntersAnotherPixel) {
    PixelEntries walk(AxisStep(0), 5 * kOne + 17, 1);
    EXPECT_EQ(walk.Next(), std::numeric_limits<std::int64_t>::max());
}
