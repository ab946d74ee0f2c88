/*
 * Tests an array whose valid rectangle can shrink and grow back within the image, and a temporary
 * array that takes its rows from a model node; rectangles have inclusive corners, so six by nine
 * cells end at (5, 8).
 */
#include "imaging/FePixArray.h"

#include <memory>

#include <gtest/gtest.h>

#include "imaging/CsInit.h"
#include "imaging/FeInit.h"
#include "imaging/FePixArrayReadCxt.h"
#include "imaging/FeTempArray.h"
#include "tests/imaging/PlaneModel.h"

namespace {

const CsInit colourSystem;

class PixArrayTest : public testing::Test {
  protected:
    const FeInit library_;
    FePixelType type_{2};
    CsSpace space_ = csGraySpace();
};

}  // namespace

TEST_F(PixArrayTest, ResizingTheValidRectangleKeepsItsCorner) {
    FePixArray pixels(FeCell(6, 9), type_, space_, 3, FeCell(4, 4), 1, false);
    EXPECT_EQ(pixels.validRect(), cellRect(FeCell(0, 0), FeCell(5, 8)));
    pixels.resizeValidRect(FeCell(2, 3));
    EXPECT_EQ(pixels.validRect(), cellRect(FeCell(0, 0), FeCell(2, 3)));
    // Column 3 lies outside the valid rectangle, which now ends at column 2, so the request gives
    // null although the image itself still has that column.
    EXPECT_EQ(
        pixels.createReadContext(cellRect(FeCell(0, 0), FeCell(3, 3)), type_, space_, true, true, true, -1),
        nullptr);
    pixels.resizeValidRect(FeCell(5, 8));
    EXPECT_EQ(pixels.validRect(), pixels.imageRect());
}

TEST_F(PixArrayTest, ATemporaryArrayHoldsEveryRowOfItsNode) {
    const fetest::PlaneModel model(7, 30, 8, 4);
    FeTempArray temporary(std::make_unique<fetest::ModelNode>(model));
    EXPECT_EQ(temporary.pixelType(), FePixelType(2));
    EXPECT_EQ(temporary.imageRect(), cellRect(FeCell(0, 0), FeCell(6, 29)));
    auto* plane = static_cast<FeChunkedPlaneArray*>(temporary.plane(0));
    ASSERT_NE(plane, nullptr);
    // The chunk is far larger than the 7 by 30 node, so the array takes its chunk size from
    // elsewhere than the image size.
    EXPECT_EQ(plane->chunkSize(), FeCell(128, 128));
    EXPECT_EQ(fetest::loadModel(*plane, 7, 30).values, model.values);
}
