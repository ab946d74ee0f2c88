// Labelling the connected components of a whole page is the first step of reading every scan, and a
// noisy page has hundreds of thousands of them.
#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/Counters.h"
#include "forms/AcfHough.h"
#include "forms/AcfLineMatch.h"
#include "forms/AcfTruncate.h"
#include "forms/CAcfBlobAnalyzer.h"
#include "forms/CAcfDocForm.h"
#include "forms/CAcfForm.h"
#include "forms/CAcfRefForm.h"

namespace {

// An A4 page at 300 dpi, one bit per pixel, rows aligned to 32 bits: lines of text-like glyphs, ruled
// lines and boxes, and salt noise.
struct Page {
    static constexpr int kWidth = 2480;
    static constexpr int kHeight = 3508;
    static constexpr int kStride = (kWidth + 31) / 32 * 4;

    Page() : bits(std::size_t{kStride} * kHeight, 0) {
        std::mt19937 random(2115);
        for (int baseline = 200; baseline + 40 < kHeight; baseline += 60) {
            for (int left = 150; left + 24 < kWidth - 150; left += 26) {
                if (random() % 7 != 0) {
                    DrawGlyph(left, baseline - 30, random);
                }
            }
        }
        for (int y = 170; y < kHeight; y += 540) {
            Fill(100, y, kWidth - 200, 3);
        }
        for (int x = 100; x < kWidth; x += 760) {
            Fill(x, 170, 3, kHeight - 400);
        }
        std::uniform_int_distribution<int> column(0, kWidth - 1);
        std::uniform_int_distribution<int> row(0, kHeight - 1);
        for (int i = 0; i < 150000; ++i) {
            Set(column(random), row(random));
        }
    }

    // Two to four strokes, some slanted, in a 20 x 30 cell, so that glyphs have holes, ends and joins.
    void DrawGlyph(int left, int top, std::mt19937& random) {
        const int strokes = 2 + static_cast<int>(random() % 3);
        for (int s = 0; s < strokes; ++s) {
            switch (random() % 4) {
                case 0:
                    Fill(left + static_cast<int>(random() % 17), top, 3, 30);
                    break;
                case 1:
                    Fill(left, top + static_cast<int>(random() % 27), 20, 3);
                    break;
                default: {
                    const bool down = random() % 2 == 0;
                    for (int y = 0; y < 30; ++y) {
                        Fill(left + (down ? y : 29 - y) * 2 / 3, top + y, 3, 1);
                    }
                }
            }
        }
    }

    void Set(int x, int y) { bits[std::size_t{kStride} * y + x / 8] |= static_cast<BYTE>(0x80u >> (x % 8)); }
    void Fill(int left, int top, int w, int h) {
        for (int y = top; y < top + h; ++y) {
            for (int x = left; x < left + w; ++x) {
                Set(x, y);
            }
        }
    }

    std::vector<BYTE> bits;
};

// The 8-connected components of the page's ink counted pixel by pixel with a union-find, as the reference
// that the labelling must match.
LONG CountComponentsPerPixel(const Page& page) {
    std::vector<std::int32_t> parent(std::size_t{Page::kWidth} * Page::kHeight, -1);
    auto ink = [&page](int x, int y) {
        return (page.bits[std::size_t{Page::kStride} * y + x / 8] >> (7 - x % 8)) & 1u;
    };
    auto up = [&parent](std::int32_t at) -> std::int32_t& { return parent[static_cast<std::size_t>(at)]; };
    // Halves the path on the way, so that the walks stay short.
    auto root = [&up](std::int32_t at) {
        while (up(at) != at) {
            up(at) = up(up(at));
            at = up(at);
        }
        return at;
    };
    LONG components = 0;
    for (int y = 0; y < Page::kHeight; ++y) {
        for (int x = 0; x < Page::kWidth; ++x) {
            if (!ink(x, y)) {
                continue;
            }
            const std::int32_t here = y * Page::kWidth + x;
            up(here) = here;
            ++components;
            // The neighbours already visited: left, and the three above.
            const int neighbours[4][2] = {{x - 1, y}, {x - 1, y - 1}, {x, y - 1}, {x + 1, y - 1}};
            for (const auto& [nx, ny] : neighbours) {
                if (nx < 0 || ny < 0 || nx >= Page::kWidth || !ink(nx, ny)) {
                    continue;
                }
                const std::int32_t a = root(here);
                const std::int32_t b = root(ny * Page::kWidth + nx);
                if (a != b) {
                    up(a) = b;
                    --components;
                }
            }
        }
    }
    return components;
}

void LabelPage(benchmark::State& state) {
    AddCounters(state, kFormsCounters);
    const Page page;
    // As many components as counting them pixel by pixel finds, and enough of them to be a noisy page,
    // or the timing is of something else.
    CAcfBlobAnalyzer first;
    if (!first.Analyze(page.bits.data(), 1, 32, Page::kWidth, Page::kHeight, 0)) {
        state.SkipWithError("labelling failed");
        return;
    }
    const LONG components = first.GetBlobCount();
    if (components != CountComponentsPerPixel(page) || components <= 65536) {
        state.SkipWithError("the components are not the page's");
        return;
    }
    for (auto _ : state) {
        CAcfBlobAnalyzer analyzer;
        if (!analyzer.Analyze(page.bits.data(), 1, 32, Page::kWidth, Page::kHeight, 0)) {
            state.SkipWithError("labelling failed");
            break;
        }
        benchmark::DoNotOptimize(analyzer.GetBlobCount());
    }
    state.counters["components"] = static_cast<double>(components);
}

// Whether row y of a bitmap (stored bottom row first) holds the pixels of row y of the page.
bool SameRow(const AcfDib& bitmap, const Page& page, int y) {
    const BYTE* row = bitmap.GetBits() + static_cast<std::size_t>(Page::kHeight - 1 - y) * bitmap.GetStride();
    return std::memcmp(row, page.bits.data() + std::size_t{Page::kStride} * y, (Page::kWidth + 7) / 8) == 0;
}

// The number of ink pixels of a one-bit bitmap, and whether every one of them is ink in `outer` too.
struct InkCount {
    std::size_t pixels = 0;
    bool within = true;
};

InkCount CountInk(const AcfDib& bitmap, const AcfDib* outer) {
    const CSize size = bitmap.GetSize();
    const auto bytes = static_cast<std::size_t>(bitmap.GetStride()) * static_cast<std::size_t>(size.cy);
    const auto usedBytes = static_cast<std::size_t>((size.cx + 7) / 8);
    const auto tail = static_cast<BYTE>(0xFFu << (usedBytes * 8 - static_cast<std::size_t>(size.cx)));
    InkCount count;
    for (std::size_t at = 0; at < bytes; ++at) {
        const std::size_t column = at % static_cast<std::size_t>(bitmap.GetStride());
        if (column >= usedBytes) {
            continue;
        }
        const BYTE mask = column == usedBytes - 1 ? tail : BYTE{0xFF};
        const auto ink = static_cast<BYTE>(bitmap.GetBits()[at] & mask);
        count.pixels += static_cast<std::size_t>(std::popcount(ink));
        if (outer != nullptr && (ink & ~outer->GetBits()[at]) != 0) {
            count.within = false;
        }
    }
    return count;
}

// Loading a scanned page builds its display level at the fit zoom, the smaller of its two reduced levels;
// the larger one waits for the window.
void LoadPage(benchmark::State& state) {
    AddCounters(state, kFormsCounters);
    const Page page;
    // The page itself at full size and two smaller levels with ink on them (the larger one made on asking),
    // or the timing is of something else.
    {
        CAcfForm form;
        if (!form.LoadImageBits(Page::kWidth, Page::kHeight, page.bits.data(), Page::kStride)) {
            state.SkipWithError("loading failed");
            return;
        }
        const AcfDib* full = form.GetBitmap(0);
        bool same = full != nullptr && full->GetSize() == CSize(Page::kWidth, Page::kHeight);
        for (int y = 0; same && y < Page::kHeight; ++y) {
            same = SameRow(*full, page, y);
        }
        const AcfDib* level1 = form.GetBitmap(1);
        const AcfDib* level2 = form.GetBitmap(2);
        if (!same || level1 == nullptr || level2 == nullptr || level1->GetSize() != CSize(1245, 1761) ||
            level2->GetSize() != CSize(625, 884) || CountInk(*level1, nullptr).pixels == 0 ||
            CountInk(*level2, nullptr).pixels == 0) {
            state.SkipWithError("the loaded page or its levels are not the page's");
            return;
        }
    }
    for (auto _ : state) {
        CAcfForm form;
        if (!form.LoadImageBits(Page::kWidth, Page::kHeight, page.bits.data(), Page::kStride)) {
            state.SkipWithError("loading failed");
            break;
        }
        benchmark::DoNotOptimize(form.GetBitmap(2));
    }
}

// The line-detection image of the loaded page: its level at the fit zoom with the text painted out.
void BlobImage(benchmark::State& state) {
    AddCounters(state, kFormsCounters);
    const Page page;
    CAcfForm form;
    if (!form.LoadImageBits(Page::kWidth, Page::kHeight, page.bits.data(), Page::kStride)) {
        state.SkipWithError("loading failed");
        return;
    }
    // The level at the fit zoom with its text painted out: of the same size, some of its ink gone and none
    // added, the rules left.
    const AcfDib* level = form.GetBitmap(2);
    const std::unique_ptr<AcfDib> first = form.CreateBlobImage();
    if (level == nullptr || first == nullptr || first->GetSize() != level->GetSize() ||
        first->GetStride() != level->GetStride()) {
        state.SkipWithError("the blob image is not the size of the level at the fit zoom");
        return;
    }
    const InkCount kept = CountInk(*first, level);
    if (!kept.within || kept.pixels == 0 || kept.pixels >= CountInk(*level, nullptr).pixels) {
        state.SkipWithError("the blob image is not the level with its text painted out");
        return;
    }
    for (auto _ : state) {
        std::unique_ptr<AcfDib> image = form.CreateBlobImage();
        if (image == nullptr) {
            state.SkipWithError("no blob image");
            break;
        }
        benchmark::DoNotOptimize(image->GetBits());
    }
}

// A blank reference form, A4 at 300 dpi: a grid of ruled boxes, 3 pixels thick, with a caption of
// text-like glyphs in each box, as the lines of a real form print them.
struct RuledForm {
    static constexpr int kWidth = Page::kWidth;
    static constexpr int kHeight = Page::kHeight;
    static constexpr int kStride = Page::kStride;
    static constexpr int kLeft = 140;
    static constexpr int kTop = 200;
    static constexpr int kBoxWidth = 100;
    static constexpr int kBoxHeight = 110;
    static constexpr int kColumns = 22;
    static constexpr int kRows = 28;

    RuledForm() : bits(std::size_t{kStride} * kHeight, 0) {
        std::mt19937 random(2116);
        for (int row = 0; row <= kRows; ++row) {
            Fill(kLeft, kTop + row * kBoxHeight, kColumns * kBoxWidth + 3, 3);
        }
        for (int column = 0; column <= kColumns; ++column) {
            Fill(kLeft + column * kBoxWidth, kTop, 3, kRows * kBoxHeight + 3);
        }
        for (int row = 0; row < kRows; ++row) {
            for (int column = 0; column < kColumns; ++column) {
                const int glyphs = 1 + static_cast<int>(random() % 4);
                for (int g = 0; g < glyphs; ++g) {
                    DrawGlyph(kLeft + column * kBoxWidth + 10 + g * 20, kTop + row * kBoxHeight + 12, random);
                }
            }
        }
    }

    // A bar, a cross bar and a slanted stroke or not, in a 14 x 24 cell.
    void DrawGlyph(int left, int top, std::mt19937& random) {
        Fill(left + static_cast<int>(random() % 11), top, 3, 24);
        if (random() % 2 == 0) {
            Fill(left, top + static_cast<int>(random() % 22), 14, 3);
        }
        if (random() % 2 == 0) {
            for (int y = 0; y < 24; ++y) {
                Fill(left + y / 2, top + y, 3, 1);
            }
        }
    }

    void Fill(int left, int top, int w, int h) {
        for (int y = top; y < top + h; ++y) {
            for (int x = left; x < left + w; ++x) {
                bits[std::size_t{kStride} * y + x / 8] |= static_cast<BYTE>(0x80u >> (x % 8));
            }
        }
    }

    std::vector<BYTE> bits;
};

// The ruled page loaded into `form`; false, with the bench skipped, when it does not load.
bool LoadRuledPage(benchmark::State& state, CAcfForm& form) {
    const RuledForm page;
    if (!form.LoadImageBits(RuledForm::kWidth, RuledForm::kHeight, page.bits.data(), RuledForm::kStride)) {
        state.SkipWithError("loading failed");
        return false;
    }
    return true;
}

// Measuring a reference form's lines: the line-detection image at the fit zoom, then both directions.
void HoughA4(benchmark::State& state) {
    AddCounters(state, kFormsCounters);
    CAcfForm form;
    if (!LoadRuledPage(state, form)) {
        return;
    }
    // The rules themselves, and nothing else, must come out before the detection is worth timing.
    AcfLineSet set;
    const std::unique_ptr<AcfDib> first = form.CreateBlobImage();
    if (first == nullptr || !DetectFormLines(*first, 6, 0.25, set) || set.kind != 5 ||
        set.HorizontalCount() != RuledForm::kRows + 1 || set.VerticalCount() != RuledForm::kColumns + 1) {
        state.SkipWithError("the detected lines are not the form's rules");
        return;
    }
    for (auto _ : state) {
        std::unique_ptr<AcfDib> image = form.CreateBlobImage();
        if (image == nullptr || !DetectFormLines(*image, 6, 0.25, set)) {
            state.SkipWithError("no lines detected");
            break;
        }
        benchmark::DoNotOptimize(set.horizontal.data());
    }
    state.counters["horizontal"] = set.HorizontalCount();
    state.counters["vertical"] = set.VerticalCount();
}

// The accumulation as it was first written, a vote per edge pixel and column, kept as the reference
// that the run voting must match count for count.
// One row of packed pixels with everything beyond the width read as paper.
class NaivePackedRow {
  public:
    NaivePackedRow(const BYTE* bytes, int usedBytes, BYTE lastMask)
        : bytes_(bytes), usedBytes_(usedBytes), lastMask_(lastMask) {}

    BYTE At(int index) const {
        if (index >= usedBytes_) {
            return 0;
        }
        return index == usedBytes_ - 1 ? static_cast<BYTE>(bytes_[index] & lastMask_) : bytes_[index];
    }
    bool IsBlank(int index) const {
        std::uint64_t word;
        std::memcpy(&word, bytes_ + index, sizeof word);
        return word == 0;
    }

  private:
    const BYTE* bytes_;
    int usedBytes_;
    BYTE lastMask_;
};

// Adds one vote per column for every edge pixel of the rows. Per column the sine and cosine are those the
// vote formula asks for, computed once; the products and the sum are the formula's own, so every vote is
// the one that computing them per pixel would give.
class NaiveVoter {
  public:
    // Horizontal lines: x cos + y sin; vertical lines: y cos + x sin.
    NaiveVoter(AcfHoughAccumulator& accumulator, int direction) : accumulator_(accumulator) {
        const auto columns = static_cast<std::size_t>(accumulator.columns);
        std::vector<double>& cosines = direction == kAcfHorizontal ? pixelFactors_ : rowFactors_;
        std::vector<double>& sines = direction == kAcfHorizontal ? rowFactors_ : pixelFactors_;
        cosines.resize(columns);
        sines.resize(columns);
        rowTerms_.resize(columns);
        for (std::size_t column = 0; column < columns; ++column) {
            const double theta = accumulator.AngleOf(static_cast<int>(column)) * kAcfHoughRadiansPerDegree;
            cosines[column] = std::cos(theta);
            sines[column] = std::sin(theta);
        }
    }

    void StartRow(int y) {
        const double yd = y;
        for (std::size_t column = 0; column < rowTerms_.size(); ++column) {
            rowTerms_[column] = yd * rowFactors_[column];
        }
    }

    void Vote(int x) {
        const double xd = x;
        const long long rows = accumulator_.rows;
        const std::size_t columns = rowTerms_.size();
        std::int32_t* counts = accumulator_.counts.data();
        for (std::size_t column = 0; column < columns; ++column) {
            // |x| and |y| are below the image size and the factors at most 1, so the value fits an int.
            const long long row =
                accumulator_.offset +
                static_cast<long long>(static_cast<int>(xd * pixelFactors_[column] + rowTerms_[column]));
            if (row >= 0 && row < rows) {
                ++counts[static_cast<std::size_t>(row) * columns + column];
            }
        }
    }

  private:
    AcfHoughAccumulator& accumulator_;
    std::vector<double> pixelFactors_;
    std::vector<double> rowFactors_;
    std::vector<double> rowTerms_;
};

// Votes for every set bit of `edges`, the pixels of byte `index` that are edge pixels.
void NaiveVoteByte(NaiveVoter& voter, int index, unsigned edges) {
    while (edges != 0) {
        const int bit = std::countl_zero(static_cast<std::uint8_t>(edges));
        voter.Vote(index * 8 + bit);
        edges &= ~(0x80u >> bit);
    }
}

void NaiveAccumulateRows(const BYTE* rows, int width, int height, int direction,
                         AcfHoughAccumulator& accumulator) {
    const int rowMargin = std::max(1, static_cast<int>(0.005 * height));
    const int byteMargin = (static_cast<int>(0.005 * width) + 7) / 8;
    const std::size_t stride = (static_cast<std::size_t>(width) + 31) / 32 * 4;
    const int usedBytes = (width + 7) / 8;
    const int tailBits = usedBytes * 8 - width;
    const auto lastMask = static_cast<BYTE>(0xFFu << tailBits);
    const int firstByte = byteMargin;
    const int endByte = usedBytes - byteMargin;
    NaiveVoter voter(accumulator, direction);
    for (int y = rowMargin; y <= height - rowMargin - 1; ++y) {
        const BYTE* bytes = rows + static_cast<std::size_t>(y) * stride;
        const NaivePackedRow row(bytes, usedBytes, lastMask);
        // Horizontal edges look at the next memory row, which exists because the row margin is at least 1.
        const NaivePackedRow next(bytes + stride, usedBytes, lastMask);
        voter.StartRow(y);
        for (int index = firstByte; index < endByte;) {
            if (index + 8 <= endByte && row.IsBlank(index)) {
                index += 8;
                continue;
            }
            const unsigned ink = row.At(index);
            if (ink != 0) {
                const unsigned paperBeside =
                    direction == kAcfHorizontal
                        ? ~static_cast<unsigned>(next.At(index))
                        : ~((ink << 1) | (static_cast<unsigned>(row.At(index + 1)) >> 7));
                NaiveVoteByte(voter, index, ink & paperBeside & 0xFFu);
            }
            ++index;
        }
    }
}

void AccumulatePerPixel(const AcfDib& image, int direction, AcfHoughAccumulator& accumulator) {
    const CSize size = image.GetSize();
    std::fill(accumulator.counts.begin(), accumulator.counts.end(), 0);
    NaiveAccumulateRows(image.GetBits(), size.cx, size.cy, direction, accumulator);
}

// The lines of both directions from the per-pixel accumulation, as DetectFormLines finds them on a form
// with many lines of each.
bool DetectLinesPerPixel(const AcfDib& image, AcfHoughAccumulator (&accumulators)[2], AcfLineSet& set) {
    const CSize size = image.GetSize();
    for (const int direction : {kAcfHorizontal, kAcfVertical}) {
        AcfHoughAccumulator& accumulator = accumulators[direction == kAcfHorizontal ? 0 : 1];
        AccumulatePerPixel(image, direction, accumulator);
        const int threshold = static_cast<int>((direction == kAcfHorizontal ? size.cx : size.cy) * 0.3);
        const AcfLineList peaks = FindPeakLines(accumulator, size.cx, size.cy, threshold, direction);
        if (peaks.empty()) {
            return false;
        }
        AcfLineList lines =
            FindPeakLinesAtAngle(accumulator, size.cx, size.cy, threshold, direction, ModeAngle(peaks));
        ComputeLineEndpoints(lines, size.cx, size.cy, direction);
        (direction == kAcfHorizontal ? set.horizontal : set.vertical) = std::move(lines);
    }
    return true;
}

bool SameLines(const AcfLineList& a, const AcfLineList& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const AcfLine& x, const AcfLine& y) {
        return x.distance == y.distance && x.angle == y.angle && x.x1 == y.x1 && x.y1 == y.y1 &&
               x.x2 == y.x2 && x.y2 == y.y2;
    });
}

void HoughA4PerPixel(benchmark::State& state) {
    AddCounters(state, kFormsCounters);
    CAcfForm form;
    if (!LoadRuledPage(state, form)) {
        return;
    }
    const std::unique_ptr<AcfDib> first = form.CreateBlobImage();
    AcfLineSet ours;
    AcfLineSet set;
    if (first == nullptr || !DetectFormLines(*first, 6, 0.25, ours)) {
        state.SkipWithError("no lines detected");
        return;
    }
    // Shaped as ours are; the per-pixel votes must then be ours, count for count.
    AcfHoughAccumulator accumulators[2] = {*HoughFromDib(*first, kAcfHorizontal, 6, 0.25),
                                           *HoughFromDib(*first, kAcfVertical, 6, 0.25)};
    const std::vector<std::int32_t> counts[2] = {accumulators[0].counts, accumulators[1].counts};
    // The one pass over the image that DetectFormLines makes for both directions votes alike.
    const AcfHoughPair both = HoughAccumulateBoth(first->GetBits(), first->GetBitCount(), first->GetSize().cx,
                                                  first->GetSize().cy, 6, 0.25);
    if (!DetectLinesPerPixel(*first, accumulators, set) || accumulators[0].counts != counts[0] ||
        accumulators[1].counts != counts[1] || both.horizontal == nullptr || both.vertical == nullptr ||
        both.horizontal->counts != counts[0] || both.vertical->counts != counts[1] ||
        !SameLines(set.horizontal, ours.horizontal) || !SameLines(set.vertical, ours.vertical)) {
        state.SkipWithError("the per-pixel votes differ from ours");
        return;
    }
    for (auto _ : state) {
        std::unique_ptr<AcfDib> image = form.CreateBlobImage();
        if (image == nullptr || !DetectLinesPerPixel(*image, accumulators, set)) {
            state.SkipWithError("no lines detected");
            break;
        }
        benchmark::DoNotOptimize(set.horizontal.data());
    }
}

// The detection alone, on a line-detection image made once: what the run voting saves over the
// per-pixel votes without the image's making, which both of the cases above pay alike.
void HoughVoteA4(benchmark::State& state, bool perPixel) {
    AddCounters(state, kFormsCounters);
    CAcfForm form;
    if (!LoadRuledPage(state, form)) {
        return;
    }
    const std::unique_ptr<AcfDib> image = form.CreateBlobImage();
    AcfLineSet ours;
    if (image == nullptr || !DetectFormLines(*image, 6, 0.25, ours) || ours.kind != 5) {
        state.SkipWithError("the detected lines are not the form's rules");
        return;
    }
    AcfHoughAccumulator accumulators[2] = {*HoughFromDib(*image, kAcfHorizontal, 6, 0.25),
                                           *HoughFromDib(*image, kAcfVertical, 6, 0.25)};
    AcfLineSet set;
    if (!DetectLinesPerPixel(*image, accumulators, set) || !SameLines(set.horizontal, ours.horizontal) ||
        !SameLines(set.vertical, ours.vertical)) {
        state.SkipWithError("the per-pixel lines differ from ours");
        return;
    }
    for (auto _ : state) {
        const bool detected =
            perPixel ? DetectLinesPerPixel(*image, accumulators, set) : DetectFormLines(*image, 6, 0.25, set);
        if (!detected) {
            state.SkipWithError("no lines detected");
            break;
        }
        benchmark::DoNotOptimize(set.horizontal.data());
    }
}

void HoughVoteA4Ours(benchmark::State& state) {
    HoughVoteA4(state, false);
}

void HoughVoteA4PerPixel(benchmark::State& state) {
    HoughVoteA4(state, true);
}

// One direction of a 200 dpi scan against its 300 dpi reference at the fit zoom: the reference's lines
// unevenly spaced as on a dense ruled form, the scan's shifted by 9 pixels and turned a quarter of a degree,
// one line in twenty lost and as many extra lines between the others. The tolerance is the smallest spacing,
// as registration caps it.
struct LinesToMatch {
    explicit LinesToMatch(int count) {
        std::mt19937 random(2132);
        LONG distance = 40;
        for (int i = 0; i < count; ++i) {
            distance += 8 + static_cast<LONG>(random() % 9);
            reference.push_back(Line(distance, 90.0));
        }
        for (std::size_t i = 0; i < reference.size(); ++i) {
            const auto scanned = static_cast<LONG>(reference[i].distance * (2.0 / 3.0) + 9);
            if (i % 20 == 13) {
                document.push_back(Line(scanned - 3, 90.25));
            }
            if (i % 20 != 7) {
                document.push_back(Line(scanned, 90.25));
                ++kept;
            }
        }
        tolerance = std::min(SmallestSpacing(reference), SmallestSpacing(document));
    }

    static AcfLine Line(LONG distance, double angle) {
        AcfLine line;
        line.distance = distance;
        line.angle = angle;
        return line;
    }
    static LONG SmallestSpacing(const AcfLineList& lines) {
        LONG smallest = 1000;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            smallest = std::min(smallest, lines[i].distance - lines[i - 1].distance);
        }
        return smallest;
    }

    AcfLineList reference;
    AcfLineList document;
    LONG tolerance = 0;
    LONG kept = 0;
};

void MatchLines(benchmark::State& state) {
    AddCounters(state, kFormsCounters);
    LinesToMatch lines(static_cast<int>(state.range(0)));
    double cosine = 0.0;
    double sine = 0.0;
    double angle = 0.0;
    AcfLinePairs pairs;
    // Nearly every kept line paired, 9 scan pixels back and the quarter degree found, or the timing is of
    // something else.
    MatchLineSets(lines.reference, lines.document, cosine, sine, angle, 1.5, lines.tolerance);
    const LONG paired = CollectLinePairs(lines.reference, lines.document, pairs, kAcfHorizontal);
    if (paired < lines.kept * 9 / 10 || std::fabs(sine + 9.0) > 1.0 || angle != 0.25) {
        state.SkipWithError("the scan's lines were not matched with the reference's");
        return;
    }
    for (auto _ : state) {
        const double score =
            MatchLineSets(lines.reference, lines.document, cosine, sine, angle, 1.5, lines.tolerance);
        benchmark::DoNotOptimize(score);
        benchmark::DoNotOptimize(CollectLinePairs(lines.reference, lines.document, pairs, kAcfHorizontal));
    }
    state.counters["paired"] = paired;
    state.counters["tolerance"] = lines.tolerance;
}

// Cutting the fields of a form like the demo's out of a loaded A4 scan along its skew: eight barcode
// fields, a linear mark and twenty check boxes, as the registration places them.
struct CutOutInput {
    CutOutInput() : document(reference) {
        loaded =
            document.LoadImageBits(Page::kWidth, Page::kHeight, page.bits.data(), Page::kStride) != FALSE;
        for (int i = 0; i < 8; ++i) {
            placements.push_back({204 + (i % 2) * 1119, 3000 - (i / 2) * 400, 956, 270});
        }
        placements.push_back({300, 400, 1880, 140});
        for (int i = 0; i < 20; ++i) {
            placements.push_back({600 + (i % 10) * 120, 2900 - (i / 10) * 100, 60, 60});
        }
    }

    static std::size_t BytesOf(const CAcfDocForm::Placement& placement) {
        return static_cast<std::size_t>(CAcfDataImage::RowBytesOf(placement.width)) *
               static_cast<std::size_t>(placement.height);
    }

    Page page;
    AcfLineSet noLines;
    CAcfRefInfo reference{"Vorlatix3.6:CutOut", noLines};
    CAcfDocForm document;
    bool loaded = false;
    std::vector<CAcfDocForm::Placement> placements;
};

// The cut-out a pixel at a time, as it was first written: the reference that the word walk must match.
bool SamplePerPixel(const AcfDib& scan, const CAcfDocForm::Placement& placement, double skewRadians,
                    std::vector<BYTE>& bits) {
    const CSize size = scan.GetSize();
    const BYTE* rows = scan.GetBits();
    const LONG stride = scan.GetStride();
    const LONG rowBytes = CAcfDataImage::RowBytesOf(placement.width);
    const double sine = std::sin(skewRadians);
    const double cosine = std::cos(skewRadians);
    auto fixed = [](double value) { return static_cast<std::int64_t>(std::floor(value * 4294967296.0)); };
    auto rounded = [](double value) { return Truncated(value + 0.5); };
    double x0 = placement.x;
    double y0 = placement.y;
    for (LONG r = 0; r < placement.height; ++r) {
        x0 += sine;
        y0 -= cosine;
        if (r == 0 || r == placement.height - 1) {
            continue;
        }
        const LONG firstX = rounded(x0 + cosine);
        const LONG firstY = rounded(y0 + sine);
        const LONG lastX = rounded(x0 + placement.width * cosine);
        const LONG lastY = rounded(y0 + placement.width * sine);
        if (std::min(firstX, lastX) < 0 || std::max(firstX, lastX) >= size.cx ||
            std::min(firstY, lastY) < 0 || std::max(firstY, lastY) >= size.cy) {
            return false;
        }
        BYTE* out = bits.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(rowBytes);
        const LONG first = placement.width >= 8 ? 1 : 0;
        std::int64_t x = fixed(x0 + (first + 1) * cosine + 0.5);
        std::int64_t y = fixed(y0 + (first + 1) * sine + 0.5);
        const std::int64_t stepX = fixed(cosine);
        const std::int64_t stepY = fixed(sine);
        for (LONG c = first; c < placement.width - 1; ++c, x += stepX, y += stepY) {
            const auto px = static_cast<LONG>(x >> 32);
            const auto py = static_cast<LONG>(y >> 32);
            if (px < 0 || px >= size.cx || py < 0 || py >= size.cy) {
                return false;
            }
            const BYTE byte = rows[static_cast<std::size_t>(py) * static_cast<std::size_t>(stride) +
                                   static_cast<std::size_t>(px / 8)];
            out[c / 8] |= static_cast<BYTE>(((byte >> (7 - px % 8)) & 1u) << (7 - c % 8));
        }
    }
    return true;
}

// Runs `sample` over every placement at the benchmark's skew, in tenths of a degree, once the word walk
// has been seen to give the per-pixel bits.
const CutOutInput& CutOutPage() {
    static const CutOutInput input;
    return input;
}

template <class Sampler>
void CutOut(benchmark::State& state, Sampler sample) {
    AddCounters(state, kFormsCounters);
    const CutOutInput& input = CutOutPage();
    const double skew = static_cast<double>(state.range(0)) / 10.0 * std::numbers::pi / 180.0;
    if (!input.loaded) {
        state.SkipWithError("loading failed");
        return;
    }
    std::vector<std::vector<BYTE>> images;
    for (const CAcfDocForm::Placement& placement : input.placements) {
        std::vector<BYTE> ours(CutOutInput::BytesOf(placement), 0);
        std::vector<BYTE> perPixel(ours.size(), 0);
        if (!input.document.Sample(placement, skew, ours) ||
            !SamplePerPixel(*input.document.GetBitmap(0), placement, skew, perPixel) || ours != perPixel) {
            state.SkipWithError("the cut-out differs from the per-pixel one");
            return;
        }
        images.push_back(std::move(ours));
    }
    for (auto _ : state) {
        for (std::size_t i = 0; i < images.size(); ++i) {
            std::fill(images[i].begin(), images[i].end(), BYTE{0});
            benchmark::DoNotOptimize(sample(input, input.placements[i], skew, images[i]));
        }
    }
}

void CutOutOurs(benchmark::State& state) {
    CutOut(state, [](const CutOutInput& input, const CAcfDocForm::Placement& placement, double skew,
                     std::vector<BYTE>& bits) { return input.document.Sample(placement, skew, bits); });
}

void CutOutNaive(benchmark::State& state) {
    CutOut(state, [](const CutOutInput& input, const CAcfDocForm::Placement& placement, double skew,
                     std::vector<BYTE>& bits) {
        return SamplePerPixel(*input.document.GetBitmap(0), placement, skew, bits);
    });
}

// Registering a filled-in A4 scan of the ruled form, shifted by a few pixels, and cutting out its 30
// fields: what loading every scan costs after its image is decoded.
void RegisterA4(benchmark::State& state) {
    AddCounters(state, kFormsCounters);
    const RuledForm blank;
    CAcfRefForm reference("Vorlatix3.6:Ruled");
    if (!reference.LoadImageBits(RuledForm::kWidth, RuledForm::kHeight, blank.bits.data(),
                                 RuledForm::kStride) ||
        !reference.AnalyzeLines()) {
        state.SkipWithError("the reference has no lines");
        return;
    }
    const std::unique_ptr<CAcfRefInfo> info = reference.CreateRefInfo();
    std::vector<std::unique_ptr<CAcfDataField>> fields;
    CObList list;
    RuledForm filled;
    for (int i = 0; i < 30; ++i) {
        const int left = RuledForm::kLeft + (i % 6) * 3 * RuledForm::kBoxWidth + 20;
        const int top = RuledForm::kTop + (i / 6) * 5 * RuledForm::kBoxHeight + 50;
        fields.push_back(std::make_unique<CAcfDataField>(i + 1, CRect(left, top, left + 60, top + 50),
                                                         std::nullopt, i % 3 == 0 ? 1 : 2, 0));
        list.AddTail(fields.back().get());
        if (i % 2 == 0) {
            filled.Fill(left + 15, top + 10, 30, 30);
        }
    }
    // The page lies 6 pixels to the right of and 4 below where the reference has it.
    std::vector<BYTE> scan(filled.bits.size(), 0);
    for (int y = 4; y < RuledForm::kHeight; ++y) {
        for (int x = 6; x < RuledForm::kWidth; ++x) {
            const int from = x - 6;
            if (filled.bits[std::size_t{RuledForm::kStride} * (y - 4) + from / 8] & (0x80u >> (from % 8))) {
                scan[std::size_t{RuledForm::kStride} * y + x / 8] |= static_cast<BYTE>(0x80u >> (x % 8));
            }
        }
    }

    using Clock = std::chrono::steady_clock;
    auto milliseconds = [](Clock::time_point from, Clock::time_point to) {
        return std::chrono::duration<double, std::milli>(to - from).count();
    };
    CAcfDocForm document(*info);
    const auto loadStart = Clock::now();
    const BOOL loaded =
        document.LoadImageBits(RuledForm::kWidth, RuledForm::kHeight, scan.data(), RuledForm::kStride);
    const auto blobStart = Clock::now();
    const std::unique_ptr<AcfDib> blob = loaded ? document.CreateBlobImage() : nullptr;
    const auto houghStart = Clock::now();
    const BOOL analyzed = blob != nullptr ? document.AnalyzeLines(*blob, 6) : FALSE;
    const auto registerStart = Clock::now();
    const std::unique_ptr<AcfRegResult> result = analyzed ? document.Register(6, TRUE, TRUE) : nullptr;
    const auto cutOutStart = Clock::now();
    const std::optional<CAcfDocForm::FieldImages> images =
        result != nullptr ? document.ExtractFieldImages(list) : std::nullopt;
    const auto end = Clock::now();
    if (result == nullptr || result->GetSimilarity() < 0.9 || result->IsRotated() ||
        std::abs(result->GetOffset().x + 6) > 3 || std::abs(result->GetOffset().y - 4) > 3 || !images ||
        images->size() != fields.size()) {
        state.SkipWithError("the scan was not registered against its reference");
        return;
    }
    const double levels = milliseconds(loadStart, blobStart);
    const double blobImage = milliseconds(blobStart, houghStart);
    const double hough = milliseconds(houghStart, registerStart);
    // Register makes the blob image and measures the lines again (twice, with the turned scan), so its
    // matching is what remains of it.
    const double matching = milliseconds(registerStart, cutOutStart) - blobImage - 2 * hough;

    for (auto _ : state) {
        const std::unique_ptr<AcfRegResult> again = document.Register(6, TRUE, TRUE);
        std::optional<CAcfDocForm::FieldImages> cut = document.ExtractFieldImages(list);
        benchmark::DoNotOptimize(again.get());
        benchmark::DoNotOptimize(cut);
    }
    state.counters["levels_ms"] = levels;
    state.counters["blob_ms"] = blobImage;
    state.counters["hough_ms"] = hough;
    state.counters["matching_ms"] = matching;
    state.counters["cutout_ms"] = milliseconds(cutOutStart, end);
    state.counters["similarity"] = result->GetSimilarity();
}

}  // namespace

BENCHMARK(LabelPage)->Name("BM_LabelPage/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(LoadPage)->Name("BM_LoadPageLevels/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BlobImage)->Name("BM_BlobImage/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(HoughA4)->Name("BM_HoughA4/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(HoughA4PerPixel)->Name("BM_HoughA4/naive")->Unit(benchmark::kMillisecond);
BENCHMARK(HoughVoteA4Ours)->Name("BM_HoughVoteA4/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(HoughVoteA4PerPixel)->Name("BM_HoughVoteA4/naive")->Unit(benchmark::kMillisecond);
BENCHMARK(MatchLines)->Name("BM_MatchLines/ours")->Arg(20)->Arg(80)->Arg(150)->Unit(benchmark::kMicrosecond);
BENCHMARK(CutOutOurs)->Name("BM_CutOut/ours")->Arg(0)->Arg(15)->Unit(benchmark::kMicrosecond);
BENCHMARK(CutOutNaive)->Name("BM_CutOut/naive")->Arg(0)->Arg(15)->Unit(benchmark::kMicrosecond);
BENCHMARK(RegisterA4)->Name("BM_RegisterA4/ours")->Unit(benchmark::kMillisecond);
