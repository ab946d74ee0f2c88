#include "forms/CAcfCheckBoxReco.h"

#include <vector>

#include <gtest/gtest.h>

#include "forms/CAcfCheckBoxImage.h"
#include "forms/CAcfRecognizerSet.h"

namespace {

// A 40 x 40 check box: a frame two pixels thick from 2 to 37, and ink filled into the rectangles given.
std::vector<BYTE> Box(const std::vector<CRect>& ink) {
    const std::size_t rowBytes = static_cast<std::size_t>(CAcfDataImage::RowBytesOf(40));
    std::vector<BYTE> bits(rowBytes * 40, 0);
    auto fill = [&](int left, int top, int right, int bottom) {
        for (int y = top; y <= bottom; ++y) {
            for (int x = left; x <= right; ++x) {
                bits[static_cast<std::size_t>(y) * rowBytes + x / 8] |= static_cast<BYTE>(0x80u >> (x % 8));
            }
        }
    };
    fill(2, 2, 37, 3);
    fill(2, 36, 37, 37);
    fill(2, 2, 3, 37);
    fill(36, 2, 37, 37);
    for (const CRect& r : ink) {
        fill(r.left, r.top, r.right, r.bottom);
    }
    return bits;
}

}  // namespace

// With the cut-out's inset the inner box is (13, 13, 26, 26): 14 x 14 pixels counted as its size, so
// more than 24.5 pixels of ink are a mark. Ink on the frame or outside the inner box does not count.
TEST(CAcfCheckBoxReco, ReadsMarkedWhenTheInnerBoxHoldsAnEighthInk) {
    struct Case {
        const char* what;
        std::vector<CRect> ink;  // inclusive corners
        const char* text;
    };
    const Case cases[] = {
        {"an empty box", {}, ""},
        {"25 pixels of ink", {CRect(15, 15, 19, 19)}, "Marked"},
        {"24 pixels of ink", {CRect(15, 15, 20, 18)}, ""},
        {"a filled box", {CRect(4, 4, 35, 35)}, "Marked"},
        {"ink beside the inner box only", {CRect(5, 5, 11, 34)}, ""},
    };
    for (const Case& c : cases) {
        CAcfCheckBoxImage image(1, Box(c.ink), 40, 40, 0.3);
        CAcfCheckBoxReco reco;
        ASSERT_TRUE(reco.CanRecognize(&image)) << c.what;
        EXPECT_EQ(reco.Recognize(&image), c.text) << c.what;

        CAcfRecognizerSet set;
        ASSERT_TRUE(set.AddCheckBoxRecognizer());
        EXPECT_EQ(set.Recognize(&image), c.text) << c.what;
        EXPECT_EQ(image.GetValue(), c.text) << c.what;
    }
}

TEST(CAcfCheckBoxReco, ServesCheckBoxImagesOnly) {
    CAcfCheckBoxReco reco;
    EXPECT_EQ(reco.GetName(), "BUILD_IN_OMR");
    EXPECT_EQ(reco.GetImageKind(), 2);
    CAcfDataImage kindOnly(2, 1, 40, 40, Box({CRect(4, 4, 35, 35)}));
    EXPECT_FALSE(reco.CanRecognize(&kindOnly));
    EXPECT_EQ(reco.Recognize(&kindOnly), "");
    EXPECT_FALSE(reco.CanRecognize(nullptr));
    EXPECT_EQ(reco.Recognize(nullptr), "");
}
