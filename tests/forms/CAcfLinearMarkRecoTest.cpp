#include "forms/CAcfLinearMarkReco.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "forms/CAcfLinearMarkImage.h"
#include "forms/CAcfRecognizerSet.h"
#include "tools/RunProgram.h"

namespace {

// A linear-mark field 600 x 60: a two-pixel line from column 30 to 570 on rows 30 and 31, end ticks
// rising above it only, and a mark three pixels wide across the line at `markColumn` (none when
// negative). Short runs count at their last column, so the mark lies at markColumn + 2.
CAcfLinearMarkImage Field(int markColumn) {
    const int width = 600;
    const std::size_t rowBytes = static_cast<std::size_t>(CAcfDataImage::RowBytesOf(width));
    std::vector<BYTE> bits(rowBytes * 60, 0);
    auto fill = [&](int left, int top, int right, int bottom) {
        for (int y = top; y <= bottom; ++y) {
            for (int x = left; x <= right; ++x) {
                bits[static_cast<std::size_t>(y) * rowBytes + x / 8] |= static_cast<BYTE>(0x80u >> (x % 8));
            }
        }
    };
    fill(30, 30, 570, 31);
    fill(30, 22, 31, 29);
    fill(569, 22, 570, 29);
    if (markColumn >= 0) {
        fill(markColumn, 20, markColumn + 2, 42);
    }
    return CAcfLinearMarkImage(1, width, 60, bits);
}

// Gives the process numeric conventions with a decimal comma while it lives: an installed locale's,
// else those of one compiled into a temporary folder. The whole process, as a library that formats
// with printf would see them.
class CommaNumerics {
  public:
    CommaNumerics() : previous_(std::setlocale(LC_NUMERIC, nullptr)) {
        for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR"}) {
            if (std::setlocale(LC_NUMERIC, name) != nullptr) {
                return;
            }
        }
        const auto compiled = folder_.Path("de_DE.utf8");
        if (RunProgram({"localedef", "-i", "de_DE", "-f", "UTF-8", compiled.string()}, folder_.Path("out")) ==
            0) {
            setenv("LOCPATH", folder_.Path("").c_str(), 1);
            std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
            unsetenv("LOCPATH");
        }
    }
    ~CommaNumerics() { std::setlocale(LC_NUMERIC, previous_.c_str()); }

    bool Active() const { return std::localeconv()->decimal_point == std::string(","); }

  private:
    std::string previous_;
    TempFolder folder_;
};

}  // namespace

// The line runs from 30 to 570, so a mark at column m lies at (m - 30) / 540.
TEST(CAcfLinearMarkReco, ReadsThePositionWithThreeDecimals) {
    struct Case {
        int markColumn;
        const char* text;
    };
    const Case cases[] = {
        {163, "0.250"},                                  // 135 / 540
        {298, "0.500"}, {433, "0.750"}, {188, "0.296"},  // 160 / 540 = 0.29629...
        {198, "0.315"},                                  // 170 / 540 = 0.31481...
        {-1, ""},
    };
    for (const Case& c : cases) {
        CAcfLinearMarkImage image = Field(c.markColumn);
        CAcfRecognizerSet set;
        ASSERT_TRUE(set.AddLinearMarkRecognizer());
        EXPECT_EQ(set.Recognize(&image), c.text) << c.markColumn;
        EXPECT_EQ(image.GetValue(), c.text) << c.markColumn;
    }
}

TEST(CAcfLinearMarkReco, FormatsTheEndsAndRounds) {
    struct Case {
        double position;
        const char* text;
    };
    const Case cases[] = {
        {0.0, "0.000"}, {1.0, "1.000"}, {0.0004, "0.000"}, {0.9996, "1.000"}, {0.1235, "0.123"}};
    for (const Case& c : cases) {
        EXPECT_EQ(CAcfLinearMarkReco::FormatPosition(c.position), c.text) << c.position;
        char printed[32];
        std::snprintf(printed, sizeof printed, "%.3f", c.position);
        EXPECT_EQ(CAcfLinearMarkReco::FormatPosition(c.position), printed) << c.position;
    }
}

TEST(CAcfLinearMarkReco, KeepsTheDecimalPointUnderACommaLocale) {
    CAcfLinearMarkImage image = Field(298);
    CAcfRecognizerSet set;
    ASSERT_TRUE(set.AddLinearMarkRecognizer());
    const CommaNumerics comma;
    if (!comma.Active()) {
        GTEST_SKIP() << "no locale with a decimal comma could be installed or compiled";
    }
    char printed[32];
    std::snprintf(printed, sizeof printed, "%.3f", 0.5);
    EXPECT_STREQ(printed, "0,500");
    EXPECT_EQ(set.Recognize(&image), "0.500");
}

TEST(CAcfLinearMarkReco, ServesLinearMarkImagesOnly) {
    CAcfLinearMarkReco reco;
    EXPECT_EQ(reco.GetName(), "BUILD_IN_LMR");
    EXPECT_EQ(reco.GetImageKind(), 7);
    CAcfDataImage kindOnly(7, 1, 600, 60);
    EXPECT_FALSE(reco.CanRecognize(&kindOnly));
    EXPECT_EQ(reco.Recognize(&kindOnly), "");
    EXPECT_EQ(reco.Recognize(nullptr), "");
}
