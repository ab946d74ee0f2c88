// The cut-out's sampler at the four edges of the scan: a field placed across an edge either fails or
// gives exactly the bits that a plain sampler gives, one pixel at a time, by the same rule.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "forms/AcfTruncate.h"
#include "forms/CAcfDocForm.h"
#include "tools/PbmImage.h"

namespace {

using Placement = CAcfDocForm::Placement;

// Rows of 128 bytes: the bitmap's block holds 62 bytes of headers before its bottom row, so a read of
// row -1 near the left lies before the block, where the address sanitizer sees it.
constexpr LONG kWidth = 1024;
constexpr LONG kHeight = 160;
constexpr LONG kAwayFromTheLeft = 200;
constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

// Random ink, so that a pixel read from the wrong place shows.
PbmImage RandomScan() {
    PbmImage scan;
    scan.width = kWidth;
    scan.height = kHeight;
    scan.rows.resize(static_cast<std::size_t>(scan.RowLength() * kHeight));
    std::mt19937 random(417);
    for (BYTE& byte : scan.rows) {
        byte = static_cast<BYTE>(random());
    }
    return scan;
}

bool OnScan(LONG x, LONG y) {
    return x >= 0 && x < kWidth && y >= 0 && y < kHeight;
}

std::int64_t Fixed(double value) {
    return static_cast<std::int64_t>(std::floor(value * 4294967296.0));
}

struct Cut {
    bool cutOut = true;
    std::vector<BYTE> bits;
};

// The sampler's rule, a pixel at a time: each row one step down the page from the one before, the first
// and last rows blank; in every other row, column c (the first and last columns blank from a width of 8
// on) takes the pixel under the row's first sampled position moved by c - first fixed-point steps. A row
// refuses the field when one of its samples falls outside the scan, or the position of an end column,
// plus one half truncated toward zero, does.
Cut PerPixel(const PbmImage& scan, const Placement& placement, double skewRadians) {
    const double sine = std::sin(skewRadians);
    const double cosine = std::cos(skewRadians);
    const LONG rowBytes = CAcfDataImage::RowBytesOf(placement.width);
    Cut cut;
    cut.bits.assign(static_cast<std::size_t>(rowBytes * placement.height), 0);
    const LONG first = placement.width >= 8 ? 1 : 0;
    double x0 = placement.x;
    double y0 = placement.y;
    for (LONG r = 0; r < placement.height; ++r) {
        x0 += sine;
        y0 -= cosine;
        if (r == 0 || r == placement.height - 1) {
            continue;
        }
        const double lastColumn = placement.width;
        if (!OnScan(Truncated(x0 + cosine + 0.5), Truncated(y0 + sine + 0.5)) ||
            !OnScan(Truncated(x0 + lastColumn * cosine + 0.5), Truncated(y0 + lastColumn * sine + 0.5))) {
            cut.cutOut = false;
        }
        const std::int64_t startX = Fixed(x0 + (first + 1) * cosine + 0.5);
        const std::int64_t startY = Fixed(y0 + (first + 1) * sine + 0.5);
        for (LONG c = first; c < placement.width - 1; ++c) {
            const auto x = static_cast<LONG>((startX + (c - first) * Fixed(cosine)) >> 32);
            const auto y = static_cast<LONG>((startY + (c - first) * Fixed(sine)) >> 32);
            if (!OnScan(x, y)) {
                cut.cutOut = false;
                continue;
            }
            // The scan's rows are counted from the bottom.
            const BYTE byte =
                scan.rows[static_cast<std::size_t>((kHeight - 1 - y) * scan.RowLength() + x / 8)];
            if ((byte >> (7 - x % 8)) & 1) {
                cut.bits[static_cast<std::size_t>(r * rowBytes + c / 8)] |=
                    static_cast<BYTE>(0x80u >> (c % 8));
            }
        }
    }
    return cut;
}

// Samples the placement as the cut-out does and as the plain sampler does: the same answer and, where it
// cuts out, the same bits (a fatal failure otherwise). Answers whether it cut out.
bool SamplesAsPerPixel(const CAcfDocForm& document, const PbmImage& scan, const Placement& placement,
                       double skew) {
    const Cut expected = PerPixel(scan, placement, skew);
    std::vector<BYTE> bits(expected.bits.size(), 0);
    const bool cutOut = document.Sample(placement, skew, bits);
    [&] {
        ASSERT_EQ(cutOut, expected.cutOut);
        if (cutOut) {
            ASSERT_EQ(bits, expected.bits);
        }
    }();
    return cutOut;
}

// Fields are moved across one edge a whole pixel at a time. A skew moves each further row (across the
// side edges) or column (across the bottom and top) by sin 2 degrees, about 1/29 pixel, so where it
// leans the far end toward the edge the sizes walk the outermost sample across the edge in steps well
// under an eighth of a pixel.
struct EdgeSweep {
    const char* edge;
    std::vector<LONG> widths;
    std::vector<LONG> heights;
    Placement (*place)(LONG shift, LONG width, LONG height);
};

std::vector<LONG> Range(LONG from, LONG to) {
    std::vector<LONG> values;
    for (LONG v = from; v <= to; ++v) {
        values.push_back(v);
    }
    return values;
}

// Every placement of the sweep, with no skew and a small one either way; the first mismatch ends it.
void Sweep(const CAcfDocForm& document, const PbmImage& scan, const EdgeSweep& sweep) {
    bool someCutOut = false;
    bool someRefused = false;
    for (const double degrees : {0.0, 2.0, -2.0}) {
        const double skew = degrees * kRadiansPerDegree;
        for (LONG shift = -4; shift <= 4; ++shift) {
            for (const LONG width : sweep.widths) {
                for (const LONG height : sweep.heights) {
                    const Placement placement = sweep.place(shift, width, height);
                    SCOPED_TRACE(::testing::Message() << "skew " << degrees << ", at " << placement.x << ", "
                                                      << placement.y << ", " << width << " x " << height);
                    const bool cutOut = SamplesAsPerPixel(document, scan, placement, skew);
                    if (::testing::Test::HasFatalFailure()) {
                        return;
                    }
                    someCutOut = someCutOut || cutOut;
                    someRefused = someRefused || !cutOut;
                }
            }
        }
    }
    EXPECT_TRUE(someCutOut && someRefused) << "the sweep does not cross its edge";
}

}  // namespace

TEST(CAcfDocFormSample, AFieldAcrossAnEdgeFailsOrGivesThePerPixelBits) {
    const PbmImage scan = RandomScan();
    const AcfLineSet noLines;
    CAcfRefInfo reference("Vorlatix3.6:Edges", noLines);
    CAcfDocForm document(reference);
    ASSERT_TRUE(document.LoadImageBits(scan.width, scan.height, scan.rows.data(), scan.RowLength()));

    const std::vector<LONG> narrowAndWide{1, 2, 7, 8, 9, 33};
    const std::vector<LONG> lowAndHigh{3, 4, 9};
    const EdgeSweep sweeps[] = {
        {"left", narrowAndWide, Range(3, 40),
         [](LONG shift, LONG width, LONG height) {
             return Placement{shift, kHeight / 2, width, height};
         }},
        {"right", narrowAndWide, Range(3, 40),
         [](LONG shift, LONG width, LONG height) {
             return Placement{kWidth - width + shift, kHeight / 2, width, height};
         }},
        {"bottom", Range(1, 40), lowAndHigh,
         [](LONG shift, LONG width, LONG height) {
             return Placement{kAwayFromTheLeft, height + shift, width, height};
         }},
        {"top", Range(1, 40), lowAndHigh,
         [](LONG shift, LONG width, LONG height) {
             return Placement{kAwayFromTheLeft, kHeight + shift, width, height};
         }},
    };
    for (const EdgeSweep& sweep : sweeps) {
        SCOPED_TRACE(std::string(sweep.edge) + " edge");
        Sweep(document, scan, sweep);
    }
}

TEST(CAcfDocFormSample, NeedsAScanAndRoomForTheRows) {
    const AcfLineSet noLines;
    CAcfRefInfo reference("Vorlatix3.6:Edges", noLines);
    CAcfDocForm document(reference);
    const Placement placement{10, 20, 8, 5};
    std::vector<BYTE> bits(static_cast<std::size_t>(CAcfDataImage::RowBytesOf(8) * 5), 0);
    EXPECT_FALSE(document.Sample(placement, 0.0, bits)) << "no scan";
    const PbmImage scan = RandomScan();
    ASSERT_TRUE(document.LoadImageBits(scan.width, scan.height, scan.rows.data(), scan.RowLength()));
    EXPECT_TRUE(document.Sample(placement, 0.0, bits));
    std::vector<BYTE> tooShort(bits.size() - 1, 0);
    EXPECT_FALSE(document.Sample(placement, 0.0, tooShort));
    EXPECT_FALSE(document.Sample(placement, std::nan(""), bits));
}

// Inside the scan the sampler takes whole runs of a row at once; the runs end where the walk changes
// row or falls back on a column, which depends on the skew, the sub-pixel start and the length, so all
// of them vary. Steep skews, whose steps along the row are half a pixel or less, and turned ones take
// the pixel-at-a-time path, and the unskewed row the row mover.
TEST(CAcfDocFormSample, TheWordWalkGivesThePerPixelBitsAtEverySkewAndOffset) {
    const PbmImage scan = RandomScan();
    const AcfLineSet noLines;
    CAcfRefInfo reference("Vorlatix3.6:Walk", noLines);
    CAcfDocForm document(reference);
    ASSERT_TRUE(document.LoadImageBits(scan.width, scan.height, scan.rows.data(), scan.RowLength()));
    std::mt19937 random(2133);
    std::uniform_int_distribution<LONG> width(1, 700);
    std::uniform_int_distribution<LONG> height(3, 40);
    std::uniform_int_distribution<LONG> left(0, 300);
    std::uniform_int_distribution<LONG> bottom(50, 110);
    const double skews[] = {0.0,  0.001, -0.001, 0.3,  -0.3, 1.5,  -1.5,  3.0,
                            -7.0, 25.0,  -45.0,  59.9, 60.1, 75.0, 180.0, -170.0};
    int cutOut = 0;
    for (const double degrees : skews) {
        for (int trial = 0; trial < 40; ++trial) {
            const Placement placement{left(random), bottom(random), width(random), height(random)};
            SCOPED_TRACE(::testing::Message()
                         << "skew " << degrees << ", at " << placement.x << ", " << placement.y << ", "
                         << placement.width << " x " << placement.height);
            const double skew = degrees * kRadiansPerDegree;
            const Cut expected = PerPixel(scan, placement, skew);
            std::vector<BYTE> bits(expected.bits.size(), 0);
            ASSERT_EQ(document.Sample(placement, skew, bits), expected.cutOut);
            if (expected.cutOut) {
                ASSERT_EQ(bits, expected.bits);
                ++cutOut;
            }
        }
    }
    EXPECT_GT(cutOut, 0);
}

// Rows across the whole width of the scan at the skews of scanned pages: each enters a new source row
// every few dozen columns and, at the larger skews, falls back on a column several times, from every bit
// of a byte at the left and up to the scan's sides, bottom and top, where the reference decides whether
// the field is refused.
TEST(CAcfDocFormSample, LongSkewedRowsGiveThePerPixelBitsFromEveryBitOffsetToTheScansEdges) {
    const PbmImage scan = RandomScan();
    const AcfLineSet noLines;
    CAcfRefInfo reference("Vorlatix3.6:LongRows", noLines);
    CAcfDocForm document(reference);
    ASSERT_TRUE(document.LoadImageBits(scan.width, scan.height, scan.rows.data(), scan.RowLength()));
    constexpr LONG kRows = 12;
    for (const double degrees : {0.3, -0.3, 1.5, -1.5, 3.0, -3.0}) {
        const double skew = degrees * kRadiansPerDegree;
        // How far a row of the scan's width climbs (or falls) along the skew.
        const auto climb = static_cast<LONG>(std::ceil(std::fabs(kWidth * std::sin(skew))));
        const LONG lowest = kRows + (degrees < 0 ? climb : 0);
        const LONG highest = kHeight - (degrees > 0 ? climb : 0);
        std::vector<LONG> bottoms{kHeight / 2 + kRows / 2};
        for (LONG shift = -2; shift <= 2; ++shift) {
            bottoms.push_back(lowest + shift);
            bottoms.push_back(highest + shift);
        }
        bool someCutOut = false;
        bool someRefused = false;
        for (LONG left = 0; left <= 8; ++left) {
            for (const LONG width : {kWidth - left - 3, kWidth - left}) {
                for (const LONG bottom : bottoms) {
                    const Placement placement{left, bottom, width, kRows};
                    SCOPED_TRACE(::testing::Message() << "skew " << degrees << ", at " << left << ", "
                                                      << bottom << ", " << width << " wide");
                    const bool cutOut = SamplesAsPerPixel(document, scan, placement, skew);
                    if (::testing::Test::HasFatalFailure()) {
                        return;
                    }
                    someCutOut = someCutOut || cutOut;
                    someRefused = someRefused || !cutOut;
                }
            }
        }
        EXPECT_TRUE(someCutOut && someRefused) << "skew " << degrees << " does not reach an edge";
    }
}
