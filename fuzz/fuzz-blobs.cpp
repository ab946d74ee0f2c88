// A field's pixels come from a scan: whatever they are, the bar-area search, which labels them with
// specks taken away and runs carried from row to row, must keep exactly the boxes that the full analysis
// keeps, and stay inside the rows it is given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "forms/CAcfBlobAnalyzer.h"

namespace {

constexpr double kFactors[] = {0.5, 1.0, 2.5, 4.0, 10.0};
constexpr int kMostRows = 256;

}  // namespace

// Layout: two bytes of width, a byte choosing the factor and the row alignment, then rows, each a count
// of repeats and the row's bytes, so that rows that repeat with a few changes, as a scan's do, are easy
// to reach.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) {
        return 0;
    }
    const int width = 1 + (data[0] | (data[1] << 8)) % 700;
    const double factor = kFactors[(data[2] & 0x7F) % std::size(kFactors)];
    const int alignment = (data[2] & 0x80) != 0 ? 8 : 32;
    const std::size_t stride = static_cast<std::size_t>((width + alignment - 1) / alignment * alignment / 8);
    std::vector<BYTE> rows;
    std::size_t at = 3;
    int height = 0;
    while (at + 1 + stride <= size && height < kMostRows) {
        const int repeats = 1 + data[at] % 16;
        for (int r = 0; r < repeats && height < kMostRows; ++r, ++height) {
            rows.insert(rows.end(), data + at + 1, data + at + 1 + stride);
        }
        at += 1 + stride;
    }
    if (height == 0) {
        return 0;
    }
    // Exactly the rows, so that a read past the last one is caught.
    std::vector<BYTE> image(rows.begin(), rows.end());
    CAcfBlobAnalyzer analyzer;
    if (!analyzer.Analyze(image.data(), 1, alignment, width, height, 0)) {
        std::abort();
    }
    RECT expected{};
    analyzer.KeepElongatedBounds(factor, expected);
    RECT bounds{};
    const LONG kept =
        CAcfBlobAnalyzer::ElongatedBounds(image.data(), 1, alignment, width, height, factor, bounds);
    if (kept != analyzer.GetBlobCount() || bounds.left != expected.left || bounds.top != expected.top ||
        bounds.right != expected.right || bounds.bottom != expected.bottom) {
        std::abort();
    }
    return 0;
}
