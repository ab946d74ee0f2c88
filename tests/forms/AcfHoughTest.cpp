#include "forms/AcfHough.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A one-bit page kept in memory order, bottom row first, rows padded to 32 bits like an AcfDib's.
class RuledPage {
  public:
    RuledPage(int width, int height)
        : width_(width),
          height_(height),
          stride_((width + 31) / 32 * 4),
          bits_(static_cast<std::size_t>(stride_) * height, 0) {}

    int Width() const { return width_; }
    int Height() const { return height_; }
    const std::vector<BYTE>& Rows() const { return bits_; }
    std::vector<BYTE>& Rows() { return bits_; }

    void Set(int x, int y) {
        if (x >= 0 && x < width_ && y >= 0 && y < height_) {
            bits_[static_cast<std::size_t>(y) * stride_ + x / 8] |= static_cast<BYTE>(0x80u >> (x % 8));
        }
    }

    // A rule from column `from` to `to` whose upper edge (in a page stored bottom row first) is the line
    // x cos(90 + skew) + y sin(90 + skew) = distance, drawn `thickness` rows down from that edge.
    void HorizontalRule(int distance, double skew, int thickness, int from, int to) {
        const double theta = (90.0 + skew) * std::numbers::pi / 180.0;
        for (int x = from; x <= to; ++x) {
            const int top = static_cast<int>(std::ceil((distance - x * std::cos(theta)) / std::sin(theta)));
            for (int t = 0; t < thickness; ++t) {
                Set(x, top - t);
            }
        }
    }

    // A rule from row `from` to `to` whose right edge is y cos(90 - skew) + x sin(90 - skew) = distance:
    // the same turn of the page as HorizontalRule's skew.
    void VerticalRule(int distance, double skew, int thickness, int from, int to) {
        const double theta = (90.0 - skew) * std::numbers::pi / 180.0;
        for (int y = from; y <= to; ++y) {
            const int right = static_cast<int>(std::ceil((distance - y * std::cos(theta)) / std::sin(theta)));
            for (int t = 0; t < thickness; ++t) {
                Set(right - t, y);
            }
        }
    }

    std::unique_ptr<AcfDib> ToDib() const {
        std::vector<BYTE> topFirst(bits_.size());
        for (int y = 0; y < height_; ++y) {
            std::copy_n(bits_.begin() + static_cast<std::ptrdiff_t>(y) * stride_, stride_,
                        topFirst.begin() + static_cast<std::ptrdiff_t>(height_ - 1 - y) * stride_);
        }
        auto dib = std::make_unique<AcfDib>();
        EXPECT_TRUE(dib->FromBits(width_, height_, topFirst.data(), stride_));
        return dib;
    }

  private:
    int width_;
    int height_;
    int stride_;
    std::vector<BYTE> bits_;
};

// The accumulator computed the slow way, one sine and cosine per vote, reading every pixel on its own.
AcfHoughAccumulator ReferenceAccumulator(const RuledPage& page, int direction, int span, double step) {
    const int width = page.Width();
    const int height = page.Height();
    const int stride = (width + 31) / 32 * 4;
    auto ink = [&](int x, int y) {
        return x < width && ((page.Rows()[static_cast<std::size_t>(y) * stride + x / 8] >> (7 - x % 8)) & 1);
    };
    const double k = 0.017453292519940516;
    const int along = direction == kAcfHorizontal ? width : height;
    const int across = direction == kAcfHorizontal ? height : width;
    const double half = span / 2.0;
    AcfHoughAccumulator reference;
    reference.halfColumns = static_cast<int>(half / step);
    reference.columns = 2 * reference.halfColumns + 1;
    reference.offset = static_cast<int>(std::sin(half * k) * along);
    reference.rows =
        reference.offset + static_cast<int>(std::sin(half * k) * along + std::cos(half * k) * across);
    reference.span = span;
    reference.step = step;
    reference.counts.assign(static_cast<std::size_t>(reference.rows) * reference.columns, 0);
    const int rowMargin = std::max(1, static_cast<int>(0.005 * height));
    const int byteMargin = (static_cast<int>(0.005 * width) + 7) / 8;
    const int usedBytes = (width + 7) / 8;
    for (int y = rowMargin; y <= height - rowMargin - 1; ++y) {
        for (int x = byteMargin * 8; x < (usedBytes - byteMargin) * 8; ++x) {
            const bool edge = ink(x, y) && (direction == kAcfHorizontal ? !ink(x, y + 1) : !ink(x + 1, y));
            if (!edge) {
                continue;
            }
            for (int l = 0; l < reference.columns; ++l) {
                const double theta = (90.0 - (reference.halfColumns - l) * step) * k;
                const double value = direction == kAcfHorizontal ? x * std::cos(theta) + y * std::sin(theta)
                                                                 : y * std::cos(theta) + x * std::sin(theta);
                const int row = reference.offset + static_cast<int>(value);
                EXPECT_TRUE(row >= 0 && row < reference.rows);
                ++reference.counts[static_cast<std::size_t>(row) * reference.columns + l];
            }
        }
    }
    return reference;
}

// An accumulator of the given shape whose counters are 0 except the listed (row, column, count).
struct Spike {
    int row;
    int column;
    int count;
};

AcfHoughAccumulator SpikedAccumulator(int rows, int offset, std::initializer_list<Spike> spikes) {
    AcfHoughAccumulator accumulator;
    accumulator.rows = rows;
    accumulator.columns = 3;
    accumulator.halfColumns = 1;
    accumulator.offset = offset;
    accumulator.span = 2;
    accumulator.step = 1.0;  // columns at 89, 90 and 91 degrees
    accumulator.counts.assign(static_cast<std::size_t>(rows) * 3, 0);
    for (const Spike& spike : spikes) {
        accumulator.counts[static_cast<std::size_t>(spike.row) * 3 + spike.column] = spike.count;
    }
    return accumulator;
}

std::vector<LONG> Distances(const AcfLineList& lines) {
    std::vector<LONG> distances;
    for (const AcfLine& line : lines) {
        distances.push_back(line.distance);
    }
    return distances;
}

AcfLine LineAt(LONG distance, double angle = 90.0, LONG state = 0) {
    AcfLine line;
    line.distance = distance;
    line.angle = angle;
    line.state = state;
    return line;
}

}  // namespace

TEST(AcfHough, AccumulatorVotesAreThoseOfTheDirectFormula) {
    struct Case {
        int width;
        int height;
        int span;
        double step;
    };
    // 96 and 100 are narrower than 200 pixels, so no byte margin: the last used byte is scanned, and for
    // 96 it is the last byte of the row. Rows are read eight bytes at a time, and 60 ends its padded last
    // byte at the end of the first eight.
    const Case cases[] = {{625, 884, 6, 0.25}, {96, 130, 6, 0.25},  {100, 77, 4, 0.5},
                          {37, 300, 10, 0.3},  {250, 260, 0, 0.25}, {60, 90, 6, 0.25}};
    std::mt19937 random(2116);
    for (const Case& c : cases) {
        RuledPage page(c.width, c.height);
        for (int i = 0; i < c.width * c.height / 12; ++i) {
            page.Set(static_cast<int>(random() % c.width), static_cast<int>(random() % c.height));
        }
        page.HorizontalRule(c.height / 2, 1.3, 2, 0, c.width - 1);
        page.VerticalRule(c.width - 1, 0.0, 1, 0, c.height - 1);
        // Ink in the padding beyond the width must read as paper.
        RuledPage padded = page;
        const int stride = (c.width + 31) / 32 * 4;
        for (int y = 0; y < c.height; ++y) {
            for (int byte = c.width / 8; byte < stride; ++byte) {
                padded.Rows()[static_cast<std::size_t>(y) * stride + byte] |=
                    static_cast<BYTE>(byte * 8 >= c.width ? 0xFF : 0xFFu >> (c.width % 8));
            }
        }
        for (int direction : {kAcfHorizontal, kAcfVertical}) {
            const AcfHoughAccumulator expected = ReferenceAccumulator(page, direction, c.span, c.step);
            const auto actual =
                HoughAccumulate(padded.Rows().data(), 1, c.width, c.height, direction, c.span, c.step);
            ASSERT_NE(actual, nullptr) << c.width;
            EXPECT_EQ(actual->rows, expected.rows) << c.width;
            EXPECT_EQ(actual->columns, expected.columns) << c.width;
            EXPECT_EQ(actual->offset, expected.offset) << c.width;
            EXPECT_EQ(actual->halfColumns, expected.halfColumns) << c.width;
            EXPECT_TRUE(actual->counts == expected.counts)
                << c.width << "x" << c.height << " direction " << direction;
        }
        // One pass for both directions votes as each direction on its own.
        const AcfHoughPair both =
            HoughAccumulateBoth(padded.Rows().data(), 1, c.width, c.height, c.span, c.step);
        ASSERT_NE(both.horizontal, nullptr) << c.width;
        ASSERT_NE(both.vertical, nullptr) << c.width;
        EXPECT_TRUE(both.horizontal->counts ==
                    ReferenceAccumulator(page, kAcfHorizontal, c.span, c.step).counts)
            << c.width << "x" << c.height;
        EXPECT_TRUE(both.vertical->counts == ReferenceAccumulator(page, kAcfVertical, c.span, c.step).counts)
            << c.width << "x" << c.height;
    }
}

TEST(AcfHough, UnusableArgumentsGiveNoAccumulator) {
    const RuledPage page(64, 64);
    const BYTE* rows = page.Rows().data();
    struct Case {
        const BYTE* rows;
        int bits;
        int width;
        int height;
        int direction;
        int span;
        double step;
    };
    const Case cases[] = {
        {nullptr, 1, 64, 64, 1, 6, 0.25},
        {rows, 8, 8, 64, 1, 6, 0.25},
        {rows, 1, 0, 64, 1, 6, 0.25},
        {rows, 1, 64, -1, 1, 6, 0.25},
        {rows, 1, 64, 64, 3, 6, 0.25},
        {rows, 1, 64, 64, 1, -2, 0.25},
        {rows, 1, 64, 64, 1, 181, 0.25},
        {rows, 1, 64, 64, 1, 6, 0.0},
        {rows, 1, 64, 64, 1, 6, -0.25},
        {rows, 1, 64, 64, 1, 6, std::numeric_limits<double>::quiet_NaN()},
        {rows, 1, 64, 64, 1, 6, std::numeric_limits<double>::infinity()},
        {rows, 1, 64, 64, 1, 6, 1e-12},  // billions of columns
        {rows, 1, 1 << 16, 1 << 16, 1, 6, 0.25},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HoughAccumulate(c.rows, c.bits, c.width, c.height, c.direction, c.span, c.step), nullptr)
            << c.bits << " " << c.width << "x" << c.height << " " << c.direction << " " << c.span << " "
            << c.step;
    }
    EXPECT_EQ(HoughFromDib(AcfDib(), kAcfHorizontal, 6, 0.25), nullptr);
}

TEST(AcfHough, ZeroSpanGivesOneColumnAtNinetyDegrees) {
    RuledPage page(300, 400);
    page.HorizontalRule(250, 0.0, 1, 20, 280);
    const auto accumulator = HoughFromDib(*page.ToDib(), kAcfHorizontal, 0, 0.25);
    ASSERT_NE(accumulator, nullptr);
    EXPECT_EQ(accumulator->columns, 1);
    EXPECT_EQ(accumulator->offset, 0);
    EXPECT_EQ(accumulator->rows, 400);
    EXPECT_EQ(accumulator->AngleOf(0), 90.0);
    EXPECT_EQ(accumulator->At(250, 0), 261);
    AcfLineSet set;
    ASSERT_TRUE(DetectFormLines(*page.ToDib(), 0, 0.25, set));
    ASSERT_EQ(set.HorizontalCount(), 1);
    EXPECT_EQ(set.horizontal[0].distance, 250);
    EXPECT_EQ(set.horizontal[0].angle, 90.0);
}

// Pages with known rules, straight and turned within the largest skew, are measured at the rules' upper
// and right edges: the angle within one step and the distance, taken at the detected angle through the
// middle of the rule, within a pixel and what the angle's error moves the rule's ends.
TEST(AcfHough, DetectsRenderedRulesAtTheirEdges) {
    struct Case {
        int width;
        int height;
        double skew;
        int thickness;
        std::vector<int> horizontal;  // upper edges where the rules meet column 0
        std::vector<int> vertical;    // right edges where the rules meet row 0
    };
    const Case cases[] = {
        {625, 884, 0.0, 1, {100, 180, 260, 400, 560, 700, 800}, {60, 200, 340, 480, 560}},
        {625, 884, 1.25, 2, {100, 250, 400, 550, 700}, {80, 250, 420, 560}},
        {625, 884, -2.5, 3, {120, 260, 400, 540, 680}, {90, 230, 370, 510}},
        {625, 884, 3.0, 4, {80, 240, 400, 560, 720}, {60, 200, 340, 480}},
        {625, 884, -0.6, 2, {100, 250, 400, 550, 700}, {80, 250, 420, 560}},
        {1245, 1761, 1.9, 3, {200, 500, 800, 1100, 1400}, {150, 450, 750, 1050}},
        {180, 240, 0.0, 2, {40, 90, 140, 190}, {30, 80, 130}},
        // Narrower than 200 pixels, so the rows are scanned to their last byte. Rules this short are kept
        // straight: over 150 pixels three rows of the peak window hold a rule turned by a degree, and the
        // 2 % suppression distance is three rows, so a turned rule's shadow some degrees off survives.
        {190, 150, 0.0, 3, {30, 60, 90, 120}, {40, 100, 160}},
    };
    for (const Case& c : cases) {
        const int marginX = c.width / 20;
        const int marginY = c.height / 20;
        RuledPage page(c.width, c.height);
        for (int distance : c.horizontal) {
            page.HorizontalRule(distance, c.skew, c.thickness, marginX, c.width - 1 - marginX);
        }
        for (int distance : c.vertical) {
            page.VerticalRule(distance, c.skew, c.thickness, marginY, c.height - 1 - marginY);
        }
        AcfLineSet set;
        ASSERT_TRUE(DetectFormLines(*page.ToDib(), 6, 0.25, set)) << c.width << " skew " << c.skew;
        EXPECT_EQ(set.kind, 5);
        for (int direction : {kAcfHorizontal, kAcfVertical}) {
            const bool horizontal = direction == kAcfHorizontal;
            const std::vector<int>& expected = horizontal ? c.horizontal : c.vertical;
            const AcfLineList& lines = set.Lines(direction);
            const double angle = horizontal ? 90.0 + c.skew : 90.0 - c.skew;
            ASSERT_EQ(lines.size(), expected.size())
                << c.width << " skew " << c.skew << " direction " << direction;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const AcfLine& line = lines[i];
                EXPECT_LE(std::abs(line.angle - angle), 0.25) << c.width << " skew " << c.skew;
                // The edge point in the middle of the rule, measured with the detected angle.
                const double drawn = angle * std::numbers::pi / 180.0;
                const double found = line.angle * std::numbers::pi / 180.0;
                const double middle = (horizontal ? c.width : c.height) / 2.0;
                const double across = std::ceil((expected[i] - middle * std::cos(drawn)) / std::sin(drawn));
                const double distance = middle * std::cos(found) + across * std::sin(found);
                // Half a rule turned by the angle's error moves the peak that far from the middle.
                const double tolerance = 1.0 + middle * std::abs(std::sin(found - drawn));
                EXPECT_LE(std::abs(line.distance - distance), tolerance)
                    << c.width << " skew " << c.skew << " direction " << direction << " rule " << expected[i];
                EXPECT_EQ(line.state, 0);
            }
        }
    }
}

TEST(AcfHough, PeakSuppressionKeepsTheStrongerAndOnATieTheEarlier) {
    // 1000 rows across: rows of one angle stand side by side more than near = 5 rows apart, rows of two
    // angles more than far = 20. Each peak is a counter with a 1 on either side, so that its row alone is
    // the strongest of its neighbourhood, at the peak's strength.
    struct Case {
        const char* what;
        std::vector<Spike> peaks;
        int threshold;
        std::vector<LONG> rows;
    };
    const Case cases[] = {
        {"a lone peak", {{20, 1, 10}}, 1, {20}},
        {"below the threshold", {{20, 1, 10}}, 11, {}},
        {"same angle within near, equal", {{20, 1, 10}, {24, 1, 10}}, 1, {20}},
        {"same angle within near, later stronger", {{20, 1, 10}, {24, 1, 12}}, 1, {24}},
        {"same angle at near", {{20, 1, 10}, {25, 1, 10}}, 1, {20}},
        {"same angle beyond near", {{20, 1, 10}, {26, 1, 10}}, 1, {20, 26}},
        {"other angle at far, equal", {{20, 1, 10}, {40, 0, 10}}, 1, {20}},
        {"other angle at far, later stronger", {{20, 1, 10}, {40, 0, 12}}, 1, {40}},
        {"other angle beyond far", {{20, 1, 10}, {41, 0, 10}}, 1, {20, 41}},
        // The stronger row of another angle replaces the second of two rows of one angle; the second pass
        // then drops the first, which the first pass never compared with it.
        {"second pass", {{20, 1, 10}, {27, 1, 10}, {31, 0, 20}}, 1, {31}},
        {"row 1 replaces row 0", {{1, 1, 10}}, 1, {1}},
    };
    const int offset = 4;
    for (const Case& c : cases) {
        AcfHoughAccumulator accumulator = SpikedAccumulator(60, offset, {});
        for (const Spike& peak : c.peaks) {
            accumulator.counts[static_cast<std::size_t>(peak.row - 1) * 3 + peak.column] += 1;
            accumulator.counts[static_cast<std::size_t>(peak.row) * 3 + peak.column] += peak.count - 2;
            accumulator.counts[static_cast<std::size_t>(peak.row + 1) * 3 + peak.column] += 1;
        }
        const AcfLineList lines = FindPeakLines(accumulator, 1000, 1000, c.threshold, kAcfHorizontal);
        std::vector<LONG> expected;
        for (LONG row : c.rows) {
            expected.push_back(row - offset);
        }
        EXPECT_EQ(Distances(lines), expected) << c.what;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].mark, 0);
            EXPECT_EQ(lines[i].state, 0);
        }
    }
    // Row 0 stands as the last kept row, so no peak there, nor its shadow on row 1, is ever kept.
    EXPECT_TRUE(FindPeakLines(SpikedAccumulator(60, 0, {{0, 1, 10}}), 1000, 1000, 1, kAcfHorizontal).empty());

    AcfHoughAccumulator twoAngles = SpikedAccumulator(60, 0, {{20, 1, 10}, {41, 0, 10}});
    const AcfLineList lines = FindPeakLines(twoAngles, 1000, 1000, 1, kAcfHorizontal);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].angle, 90.0);
    EXPECT_EQ(lines[1].angle, 89.0);
}

TEST(AcfHough, ModeAngleTakesTheFirstSeenOnATie) {
    struct Case {
        std::vector<double> angles;
        double mode;
    };
    const Case cases[] = {
        {{89.5, 90, 90, 89.5}, 89.5},
        {{90, 89.75, 89.75}, 89.75},
        {{91.25}, 91.25},
        {{90, 90.25, 90.5}, 90},
        {{}, 90},
    };
    for (const Case& c : cases) {
        AcfLineList lines;
        for (double angle : c.angles) {
            AppendLine(lines, LineAt(0, angle));
        }
        EXPECT_EQ(ModeAngle(lines), c.mode) << c.angles.size();
    }
}

TEST(AcfHough, PeaksAtOneAngleAreStrictAndSkipTheBorderRows) {
    struct Case {
        const char* what;
        std::initializer_list<Spike> spikes;
        double angle;
        int threshold;
        std::vector<LONG> rows;
    };
    // 30 rows: the search looks at rows 2 to 27.
    const Case cases[] = {
        {"second row", {{1, 1, 9}}, 90, 1, {}},
        {"third row", {{2, 1, 9}}, 90, 1, {2}},
        {"third row from the end", {{27, 1, 9}}, 90, 1, {27}},
        {"second row from the end", {{28, 1, 9}}, 90, 1, {}},
        {"sum equal to the threshold", {{10, 1, 9}}, 90, 9, {}},
        {"sum above the threshold", {{10, 1, 9}, {12, 1, 1}}, 90, 9, {10}},
        {"neighbour as strong", {{10, 1, 9}, {12, 1, 9}}, 90, 1, {}},
        {"the search resumes five rows on", {{10, 1, 9}, {14, 1, 8}}, 90, 1, {10}},
        {"a peak five rows on", {{10, 1, 9}, {15, 1, 8}}, 90, 1, {10, 15}},
        {"another column", {{10, 0, 9}, {20, 1, 9}}, 89, 1, {10}},
        {"an angle outside the band", {{10, 1, 9}}, 95, 1, {}},
        {"an angle that is not a number", {{10, 1, 9}}, std::numeric_limits<double>::quiet_NaN(), 1, {}},
    };
    for (const Case& c : cases) {
        const AcfHoughAccumulator accumulator = SpikedAccumulator(30, 3, c.spikes);
        const AcfLineList lines =
            FindPeakLinesAtAngle(accumulator, 1000, 1000, c.threshold, kAcfHorizontal, c.angle);
        std::vector<LONG> expected;
        for (LONG row : c.rows) {
            expected.push_back(row - 3);
        }
        EXPECT_EQ(Distances(lines), expected) << c.what;
        for (const AcfLine& line : lines) {
            EXPECT_EQ(line.angle, c.angle);
        }
    }
}

TEST(AcfHough, SortedInsertionRefusesLinesWithinTheMinimumDistance) {
    struct Case {
        LONG distance;
        BOOL inserted;
        std::vector<LONG> after;
    };
    const Case cases[] = {
        {5, TRUE, {5, 10, 20, 30}},   {7, FALSE, {10, 20, 30}},     {13, FALSE, {10, 20, 30}},
        {14, TRUE, {10, 14, 20, 30}}, {17, FALSE, {10, 20, 30}},    {20, FALSE, {10, 20, 30}},
        {33, FALSE, {10, 20, 30}},    {34, TRUE, {10, 20, 30, 34}},
    };
    for (const Case& c : cases) {
        AcfLineList lines = {LineAt(10), LineAt(20), LineAt(30)};
        EXPECT_EQ(InsertLineSorted(lines, LineAt(c.distance), 3), c.inserted) << c.distance;
        EXPECT_EQ(Distances(lines), c.after) << c.distance;
    }
    AcfLineList empty;
    EXPECT_TRUE(InsertLineSorted(empty, LineAt(-7), 3));
    EXPECT_EQ(Distances(empty), std::vector<LONG>{-7});
    EXPECT_TRUE(FreeLineList(empty));
    EXPECT_FALSE(FreeLineList(empty));
}

TEST(AcfHough, EndPointsTruncateTowardZero) {
    constexpr LONG kMax = std::numeric_limits<LONG>::max();
    struct Case {
        int direction;
        LONG distance;
        double angle;
        LONG x1, y1, x2, y2;
    };
    const Case cases[] = {
        {kAcfHorizontal, 40, 90, 0, 40, 99, 40},
        {kAcfVertical, 40, 90, 40, 0, 40, 199},
        // 40 / sin 60 = 46.19; minus 100 / tan 60 = 57.74 gives -11.55.
        {kAcfHorizontal, 40, 60, 0, 46, 99, -11},
        // 40 / sin 120 = 46.19; minus 200 / tan 120 = -115.47 gives 161.66.
        {kAcfVertical, 40, 120, 46, 0, 161, 199},
        // Angles that no detection gives, as a damaged file may hold them, end in range.
        {kAcfHorizontal, 40, 0, 0, kMax, 99, 0},
        {kAcfVertical, 40, std::numeric_limits<double>::quiet_NaN(), 0, 0, 0, 199},
    };
    for (const Case& c : cases) {
        AcfLineList lines = {LineAt(c.distance, c.angle), LineAt(c.distance, c.angle)};
        EXPECT_EQ(ComputeLineEndpoints(lines, 100, 200, c.direction), 2);
        const AcfLine& line = lines[1];
        EXPECT_EQ(line.x1, c.x1) << c.angle;
        EXPECT_EQ(line.y1, c.y1) << c.angle;
        EXPECT_EQ(line.x2, c.x2) << c.angle;
        EXPECT_EQ(line.y2, c.y2) << c.angle;
    }
}

TEST(AcfHough, CrossLinesAreRefusedWithinHalfAPercentOfAnotherLine) {
    // 625 x 884: lines across are refused within 3 columns. The cosine of 90 degrees is 6.1e-17 in
    // doubles: 100 - 300 * 6.1e-17 is the double just below 100, which truncates to 99, while at 500 the
    // difference is below half a unit in the last place and the distance stays 500.
    struct Case {
        int secondLeftEnd;
        std::vector<LONG> vertical;
    };
    const Case cases[] = {
        {102, {99, 500}},
        {103, {99, 500}},
        {104, {99, 103, 500}},
    };
    for (const Case& c : cases) {
        RuledPage page(625, 884);
        page.HorizontalRule(300, 0.0, 2, 100, 500);
        page.HorizontalRule(600, 0.0, 2, c.secondLeftEnd, 500);
        // A rule whose line was itself synthesised: it gives no line across.
        page.HorizontalRule(750, 0.0, 2, 200, 400);
        const auto image = page.ToDib();
        const AcfLineList source = {LineAt(300), LineAt(600), LineAt(750, 90.0, 1)};
        AcfLineList vertical;
        AddCrossLines(*image, 625, 884, kAcfHorizontal, vertical, source);
        EXPECT_EQ(Distances(vertical), c.vertical) << c.secondLeftEnd;
        for (const AcfLine& line : vertical) {
            EXPECT_EQ(line.angle, 90.0);
            EXPECT_EQ(line.state, 1);
            EXPECT_EQ(line.mark, 0);
        }
    }
}

TEST(AcfHough, CrossLinesFollowATurnedSourceLineToItsEnds) {
    // A rule turned by one degree climbs nine rows from column 100 to 500, more than the band of 4 rows
    // either side of where a level line would be looked for. Across it: (x - cos 91 * 300) / sin 91.
    RuledPage page(625, 884);
    page.HorizontalRule(300, 1.0, 2, 100, 500);
    AcfLineList vertical;
    AddCrossLines(*page.ToDib(), 625, 884, kAcfHorizontal, vertical, {LineAt(300, 91.0)});
    EXPECT_EQ(Distances(vertical), (std::vector<LONG>{105, 505}));
    for (const AcfLine& line : vertical) {
        EXPECT_EQ(line.angle, 89.0);
    }
}

TEST(AcfHough, CrossLinesFromDamagedAnglesReadNothingOutsideTheImage) {
    RuledPage page(120, 150);
    page.HorizontalRule(75, 0.0, 1, 0, 119);
    page.VerticalRule(60, 0.0, 1, 0, 149);
    const auto image = page.ToDib();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const AcfLineList source = {LineAt(75, 0.0), LineAt(75, 180.0), LineAt(75, nan),
                                LineAt(-2000000000, 45.0)};
    for (int direction : {kAcfHorizontal, kAcfVertical}) {
        AcfLineList target;
        AddCrossLines(*image, 120, 150, direction, target, source);
        for (std::size_t i = 1; i < target.size(); ++i) {
            EXPECT_LT(target[i - 1].distance, target[i].distance);
        }
    }
}

// At the A4 fit zoom a level rule under about 690 pixels puts all its votes of the 90.25-degree column into
// three rows too, below the edge since that column's cosine is negative. The peak strengths tie, the
// earlier row wins, and the rule is measured there: stored lines carry the same measure.
TEST(AcfHough, ShortLevelRuleTiesWithTheNextColumn) {
    RuledPage page(625, 884);
    page.HorizontalRule(401, 0.0, 2, 100, 500);
    page.HorizontalRule(601, 0.0, 2, 100, 500);
    AcfLineSet set;
    ASSERT_TRUE(DetectFormLines(*page.ToDib(), 6, 0.25, set));
    ASSERT_EQ(set.HorizontalCount(), 2);
    EXPECT_EQ(set.horizontal[0].distance, 399);
    EXPECT_EQ(set.horizontal[1].distance, 599);
    EXPECT_EQ(set.horizontal[0].angle, 90.25);
}

TEST(AcfHough, DetectionKindsAndCrossLines) {
    // 1245 x 1761, the fit-zoom size of a form twice as large as A4 at 300 dpi. Horizontal rules from
    // column 100 to 1100, vertical rules from row 100 to 1600; their ends give the cross lines, within a
    // pixel (see the test above).
    struct Case {
        const char* what;
        std::vector<int> horizontal;
        std::vector<int> vertical;
        LONG kind;
        std::vector<LONG> horizontalFound;  // state 0
        std::vector<LONG> verticalFound;
        std::vector<LONG> horizontalCrossing;  // state 1, within a pixel
        std::vector<LONG> verticalCrossing;
    };
    const Case cases[] = {
        {"horizontal only", {401, 801, 1201}, {}, 0, {401, 801, 1201}, {}, {}, {100, 1100}},
        {"a single rule, only its upper edge", {801}, {}, 0, {801}, {}, {}, {100, 1100}},
        {"vertical only", {}, {300, 600, 900}, 1, {}, {300, 600, 900}, {100, 1600}, {}},
        {"one vertical among horizontals", {401, 801, 1201}, {600}, 2, {401, 801, 1201}, {}, {}, {100, 1100}},
        {"one horizontal among verticals", {801}, {300, 600, 900}, 3, {}, {300, 600, 900}, {100, 1600}, {}},
        {"one of each", {801}, {600}, 4, {801}, {600}, {100, 1600}, {100, 1100}},
        {"several of each", {401, 801, 1201}, {300, 600, 900}, 5, {401, 801, 1201}, {300, 600, 900}, {}, {}},
    };
    for (const Case& c : cases) {
        RuledPage page(1245, 1761);
        for (int distance : c.horizontal) {
            page.HorizontalRule(distance, 0.0, 2, 100, 1100);
        }
        for (int distance : c.vertical) {
            page.VerticalRule(distance, 0.0, 2, 100, 1600);
        }
        AcfLineSet set;
        set.width = 2480;
        set.zoom = 0.25;
        ASSERT_TRUE(DetectFormLines(*page.ToDib(), 6, 0.25, set)) << c.what;
        EXPECT_EQ(set.kind, c.kind) << c.what;
        EXPECT_EQ(set.width, 2480);
        EXPECT_EQ(set.zoom, 0.25);
        for (int direction : {kAcfHorizontal, kAcfVertical}) {
            const bool horizontal = direction == kAcfHorizontal;
            std::vector<LONG> found;
            std::vector<LONG> crossing;
            for (const AcfLine& line : set.Lines(direction)) {
                EXPECT_EQ(line.angle, 90.0) << c.what;
                (line.state == 0 ? found : crossing).push_back(line.distance);
                // Lines at exactly 90 degrees run straight across the image.
                EXPECT_EQ(horizontal ? line.y2 : line.x2, horizontal ? line.y1 : line.x1) << c.what;
                EXPECT_EQ(horizontal ? line.x2 : line.y2, horizontal ? 1244 : 1760) << c.what;
            }
            EXPECT_EQ(found, horizontal ? c.horizontalFound : c.verticalFound) << c.what << " " << direction;
            const std::vector<LONG>& expected = horizontal ? c.horizontalCrossing : c.verticalCrossing;
            ASSERT_EQ(crossing.size(), expected.size()) << c.what << " " << direction;
            for (std::size_t i = 0; i < crossing.size(); ++i) {
                EXPECT_LE(std::abs(crossing[i] - expected[i]), 1) << c.what << " " << direction;
            }
        }
    }
}

TEST(AcfHough, NoLineLeavesTheSetAlone) {
    AcfLineSet set;
    set.kind = 4;
    set.horizontal = {LineAt(5)};
    const AcfLineSet before = set;
    EXPECT_FALSE(DetectFormLines(*RuledPage(625, 884).ToDib(), 6, 0.25, set));
    EXPECT_FALSE(DetectFormLines(AcfDib(), 6, 0.25, set));
    EXPECT_EQ(set, before);
}
