#include "imaging/FeFilter.h"

#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/CsSystem.h"
#include "imaging/FeInit.h"
#include "imaging/FePlaneRowBuf.h"

// The library is brought up by each test: no source file of this program may hold a start-up counter.

namespace {

// A one-bit bitmap presented as a source, as an application presents its own bitmaps: rows of 4-byte
// words, row r filled with the byte r + 1.
class BitmapFilter final : public FeFilter {
  public:
    BitmapFilter(std::int32_t width, std::int32_t height, bool* deleted)
        : bits_(static_cast<std::size_t>(rowBytesOf(width) * height)), deleted_(deleted) {
        const std::int32_t stride = rowBytesOf(width);
        for (std::int32_t r = 0; r < height; ++r) {
            std::fill_n(bits_.begin() + r * stride, stride, static_cast<BYTE>(r + 1));
        }
        setImageFormat(FePoint(width, height), FePixelType(1), csBitonalSpace());
        rows_ = std::make_unique<FePlaneRowBuf>(bits_.data(), 0, FALSE, stride, height);
    }
    ~BitmapFilter() override { *deleted_ = true; }

    FePlaneRowBuf* produceRow() override {
        ++produced;
        if (produced > 1) {
            rows_->nextRow();
        }
        return rows_.get();
    }
    void restart() override { ++restarts; }

    int produced = 0;
    int restarts = 0;

  private:
    static std::int32_t rowBytesOf(std::int32_t width) { return (width + 31) / 32 * 4; }

    std::vector<BYTE> bits_;
    std::unique_ptr<FePlaneRowBuf> rows_;
    bool* deleted_;
};

}  // namespace

TEST(FeFilter, AFilterPipelineHandsOutItsRowsTopRowFirstAndCountsThemDown) {
    const FeInit library;
    bool deleted = false;
    auto* filter = new BitmapFilter(100, 3, &deleted);
    FeReadContext* node = filter->readContext();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(filter->size(), FePoint(100, 3));
    EXPECT_EQ(filter->rowBytes(), 16);
    EXPECT_EQ(node->rowBytes(), 16);
    EXPECT_EQ(filter->pixelType().code(), 1);
    EXPECT_EQ(filter->colorSpace().kind(), CsKind::bitonal);
    EXPECT_EQ(filter->inputCount(), 0);
    EXPECT_EQ(filter->pullInputRow(0), nullptr);

    EXPECT_EQ(node->rowsRemaining(), 3);
    for (BYTE r = 1; r <= 3; ++r) {
        const BYTE* row = node->nextRowData();
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row[0], r);
        EXPECT_EQ(row[15], r);
        EXPECT_EQ(filter->rowsRemaining(), 3 - r);
    }
    EXPECT_EQ(filter->produced, 3);
    // Beyond the last row the filter is not asked again.
    EXPECT_EQ(node->pullPlaneRow(0), nullptr);
    EXPECT_EQ(filter->produced, 3);

    // A rewind gives the full height back and asks the filter to restart once.
    node->rewind();
    EXPECT_EQ(node->rowsRemaining(), 3);
    EXPECT_EQ(filter->restarts, 1);

    // The pipeline owns the node, and deleting it takes the filter.
    delete node;
    EXPECT_TRUE(deleted);
}

TEST(FeFilter, DeletingTheFilterTakesItsNodeAndPlane) {
    const FeInit library;
    bool deleted = false;
    auto* filter = new BitmapFilter(8, 2, &deleted);
    EXPECT_NE(filter->nextRowData(), nullptr);
    delete filter;
    EXPECT_TRUE(deleted);
}

namespace {

// A filter of one input that passes its input's rows on.
class PassOnFilter final : public FeFilter {
  public:
    PassOnFilter() : FeFilter(1) { setImageFormat(FePoint(100, 3), FePixelType(2), csGraySpace()); }
    FePlaneRowBuf* produceRow() override { return pullInputRow(0); }
};

}  // namespace

TEST(FeFilter, AConvertedInputDeliversTheElementsRowsInTheWantedTypeAndTakesItOver) {
    const FeInit library;
    bool deleted = false;
    {
        PassOnFilter filter;
        auto* bitmap = new BitmapFilter(100, 3, &deleted);
        EXPECT_EQ(filter.setConvertedInput(1, bitmap, FePixelType(2), csGraySpace()), FALSE);
        // An 8-bit pixel cannot carry RGB: no conversion, and the bitmap stays the caller's.
        EXPECT_EQ(filter.setConvertedInput(0, bitmap, FePixelType(2), csRgbSpace()), FALSE);
        ASSERT_EQ(filter.setConvertedInput(0, bitmap, FePixelType(2), csGraySpace()), TRUE);
        FeReadContext* input = filter.input(0);
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(input->pixelType().code(), 2);
        EXPECT_EQ(input->colorSpace().kind(), CsKind::gray);
        EXPECT_EQ(filter.inputRowsRemaining(0), 3);
        // Row 0 of the bitmap is the byte 1 repeated: seven clear bits, then a set one.
        const BYTE* row = filter.nextRowData();
        ASSERT_NE(row, nullptr);
        EXPECT_NE(row[0], row[7]);
        EXPECT_EQ(row[0], row[6]);
        EXPECT_FALSE(deleted);
    }
    EXPECT_TRUE(deleted);
}
