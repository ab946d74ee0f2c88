/*
 * Finds the one handwritten or printed stroke that crosses a horizontal line in a one-bit field
 * image and gives its place as a fraction of the line's length. PrepareScan runs the steps in a
 * fixed order: find the line, paint out small components away from it, count short ink runs per
 * column on each side, then pair up the columns that stand out. The steps pass their results on
 * through the line's end columns and rows and the two column profiles, m_above and m_below. Any
 * step that fails leaves m_found false, and the position then reads as -1.
 */
#include "forms/CAcfLinearMarkImage.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>

#include "forms/AcfHough.h"
#include "forms/CAcfBlobAnalyzer.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Drawing.h"
#include "platform/gdi/GdiObjects.h"

IMPLEMENT_DYNAMIC(CAcfLinearMarkImage, CAcfDataImage)

namespace {

constexpr int kKind = 7;
constexpr int kSpan = 6;
constexpr double kStep = 0.25;

// A maximal run of profile columns whose counters are above 0.
struct Cluster {
    LONG first;
    LONG last;
    LONG sum;
    LONG Columns() const { return last - first + 1; }
};

// Splits a profile into its runs of non-zero columns, left to right: 0, 2, 3, 0, 1 gives columns 1
// to 2 with sum 5 and column 4 with sum 1. The outer loop has no step of its own, because the
// inner loop already leaves x just past the run.
std::vector<Cluster> ClustersOf(const std::vector<LONG>& profile) {
    std::vector<Cluster> clusters;
    const LONG width = static_cast<LONG>(profile.size());
    for (LONG x = 0; x < width;) {
        if (profile[static_cast<std::size_t>(x)] <= 0) {
            ++x;
            continue;
        }
        Cluster cluster{x, x, 0};
        for (; x < width && profile[static_cast<std::size_t>(x)] > 0; ++x) {
            cluster.last = x;
            cluster.sum += profile[static_cast<std::size_t>(x)];
        }
        clusters.push_back(cluster);
    }
    return clusters;
}

// The first pixel of `bits` from `from` on that is ink (or paper), or `end` when none is before it. Whole
// bytes of the other kind are passed over in one test.
LONG NextPixel(const BYTE* bits, LONG from, LONG end, bool ink) {
    const unsigned flip = ink ? 0x00u : 0xFFu;
    // Bit 7 is the leftmost pixel, so the mask drops the pixels before x in its byte, and each
    // later step starts on a byte boundary. From 10 the mask is 0x3F; a masked byte of 0x04 has
    // five leading zeros and answers 8 + 5 = 13. The minimum with `end` keeps row padding from
    // being reported as a pixel.
    for (LONG x = from; x < end; x = x / 8 * 8 + 8) {
        const auto byte = static_cast<std::uint8_t>((bits[x / 8] ^ flip) & (0xFFu >> (x % 8)));
        if (byte != 0) {
            return std::min<LONG>(end, x / 8 * 8 + std::countl_zero(byte));
        }
    }
    return end;
}

// Paints a component's box with paper on a monochrome context.
void PaintOut(HDC dc, LONG x0, LONG y0, LONG x1, LONG y1) {
    if (x0 == x1 && y0 == y1) {
        SetPixel(dc, x0, y0, RGB(0, 0, 0));
    } else if (x0 == x1) {
        MoveToEx(dc, x0, y0, nullptr);
        LineTo(dc, x0, y1 + 1);
    } else if (y0 == y1) {
        MoveToEx(dc, x0, y0, nullptr);
        LineTo(dc, x1 + 1, y0);
    } else {
        Rectangle(dc, x0, y0, x1 + 1, y1 + 1);
    }
}

}  // namespace

// Until a scan finds the line, it is taken to span the whole width. The maxima keep a negative
// size from turning into a huge vector length.
CAcfLinearMarkImage::CAcfLinearMarkImage(LONG fieldId, int width, int height, std::vector<BYTE> bits)
    : CAcfDataImage(kKind, fieldId, width, height, std::move(bits)),
      m_lineRight(std::max(width - 1, 0)),
      m_lineEndRow(std::max(height - 1, 0)),
      m_above(static_cast<std::size_t>(std::max(width, 0)), 0),
      m_below(static_cast<std::size_t>(std::max(width, 0)), 0) {}

// With the line from column 10 to 210 and the mark at 60 the answer is 50 / 200 = 0.25.
double CAcfLinearMarkImage::GetRelativePosition() const {
    if (!m_found || m_lineLeft >= m_lineRight) {
        return -1.0;
    }
    return static_cast<double>(m_markX - m_lineLeft) / static_cast<double>(m_lineRight - m_lineLeft);
}

void CAcfLinearMarkImage::PrepareScan() {
    m_found = false;
    m_markX = 0;
    if (!FindLine()) {
        return;
    }
    std::unique_ptr<AcfDib> erased = EraseStrayComponents();
    if (erased == nullptr) {
        return;
    }
    // The profiles are only ever added to, so counts of an earlier scan must go first.
    std::fill(m_above.begin(), m_above.end(), 0);
    std::fill(m_below.begin(), m_below.end(), 0);
    m_found = BuildProfiles(*erased) != FALSE;
    if (m_found) {
        // LocateMark can still set m_found back to false.
        LocateMark();
    }
}

// Besides answering the box, this sets the line's end columns, which LocateMark later widens. The
// box's right and bottom are the last column and row themselves, not one past them. On failure the
// end columns stay as they were.
CRect CAcfLinearMarkImage::LargestComponentRect() {
    CAcfBlobAnalyzer analyzer;
    if (GetBits() == nullptr || !analyzer.Analyze(GetBits(), 1, 32, Width(), Height(), 0)) {
        return CRect();
    }
    const AcfBlob* largest = analyzer.GetLargest();
    if (largest == nullptr) {
        return CRect();
    }
    m_lineLeft = largest->minX;
    m_lineRight = largest->maxX;
    return CRect(largest->minX, largest->minRow, largest->maxX, largest->maxRow);
}

BOOL CAcfLinearMarkImage::FindLine() {
    if (GetBits() == nullptr) {
        return FALSE;
    }
    const int width = Width();
    const int height = Height();
    AcfLineList lines;
    if (auto accumulator = HoughAccumulate(GetBits(), 1, width, height, kAcfHorizontal, kSpan, kStep)) {
        lines = FindPeakLines(*accumulator, width, height, static_cast<int>(0.5 * width), kAcfHorizontal);
    }
    const CRect band = LargestComponentRect();
    if (lines.empty()) {
        return FALSE;
    }
    ComputeLineEndpoints(lines, width, height, kAcfHorizontal);
    // The starting rows are as steep as the image allows, so the first flatter line replaces them.
    // Of the lines whose middle row lies within the largest component, the most level one wins,
    // and a tie keeps the earlier.
    m_lineStartRow = 0;
    m_lineEndRow = height - 1;
    BOOL found = FALSE;
    for (const AcfLine& line : lines) {
        const long long mid = (static_cast<long long>(line.y1) + line.y2) >> 1;
        if (mid < band.top || mid > band.bottom) {
            continue;
        }
        found = TRUE;
        if (std::llabs(static_cast<long long>(line.y2) - line.y1) <
            std::llabs(static_cast<long long>(m_lineEndRow) - m_lineStartRow)) {
            m_lineStartRow = line.y1;
            m_lineEndRow = line.y2;
        }
    }
    return found;
}

std::unique_ptr<AcfDib> CAcfLinearMarkImage::EraseStrayComponents() const {
    const LONG width = Width();
    HDC dc = CreateCompatibleDC(nullptr);
    if (dc == nullptr) {
        return nullptr;
    }
    HBITMAP previous = SelectIntoDC(dc);
    CAcfBlobAnalyzer analyzer;
    std::unique_ptr<AcfDib> erased;
    if (previous != nullptr && analyzer.Analyze(GetBits(), 1, 32, width, Height(), 0)) {
        // The line is followed from its start row at column 0: rows 40 to 44 over a width of 400
        // give a slope of 0.01 and row 42 at column 200.
        const double slope = static_cast<double>(m_lineEndRow - m_lineStartRow) / width;
        auto rowAt = [&](LONG x) { return m_lineStartRow + slope * x; };
        auto xAt = [&](LONG row) { return (row - m_lineStartRow) / slope; };
        HGDIOBJ brush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
        POSITION position = analyzer.GetBlobMap().GetStartPosition();
        while (position != nullptr) {
            DWORD key = 0;
            void* value = nullptr;
            analyzer.GetBlobMap().GetNextAssoc(position, key, value);
            const AcfBlob& blob = *static_cast<const AcfBlob*>(value);
            const double y0 = blob.minRow;
            const double y1 = blob.maxRow;
            bool touches = (rowAt(blob.minX) >= y0 && rowAt(blob.minX) <= y1) ||
                           (rowAt(blob.maxX) >= y0 && rowAt(blob.maxX) <= y1);
            // A level line has no column for a given row, and the division by its slope must not
            // happen; the test at the box's sides already settles that case.
            if (!touches && slope != 0.0) {
                for (LONG row : {blob.minRow, blob.maxRow}) {
                    const double x = xAt(row);
                    touches = touches || (x >= blob.minX && x <= blob.maxX);
                }
            }
            // Wide components stay even when they miss the line: at a width of 400 only those
            // spanning at most 50 columns are painted out.
            if (!touches && blob.maxX - blob.minX < (width >> 3)) {
                PaintOut(dc, blob.minX, blob.minRow, blob.maxX, blob.maxRow);
            }
        }
        SelectObject(dc, brush);
        // The capture must come while the painted bitmap is still selected; the bitmap can be
        // deleted only after the previous one is selected back.
        erased = std::make_unique<AcfDib>();
        if (!erased->FromDC(dc, 0, TRUE)) {
            erased.reset();
        }
    }
    if (previous != nullptr) {
        DeleteObject(SelectObject(dc, previous));
    }
    DeleteDC(dc);
    return erased;
}

// Adds one to the profile at the last pixel of each short run in the row. At a width of 1000 a run
// counts as short below 30 pixels. The answer includes the long runs too, so it is 0 only for a
// row without ink.
int CAcfLinearMarkImage::AddShortRuns(const AcfDib& image, LONG row, std::vector<LONG>& profile) const {
    const LONG width = std::min<LONG>(Width(), image.GetSize().cx);
    const LONG limit = std::max<LONG>(10, static_cast<LONG>(0.03 * Width()));
    const CSize size = image.GetSize();
    // The row counted from the top of a bitmap stored bottom row first.
    const BYTE* bits = image.GetBits() + static_cast<std::size_t>(size.cy - 1 - row) * image.GetStride();
    int runs = 0;
    for (LONG start = NextPixel(bits, 0, width, true); start < width;) {
        const LONG end = NextPixel(bits, start, width, false);
        ++runs;
        if (end - start < limit) {
            ++profile[static_cast<std::size_t>(end - 1)];
        }
        start = NextPixel(bits, end, width, true);
    }
    return runs;
}

BOOL CAcfLinearMarkImage::BuildProfiles(const AcfDib& erased) {
    const LONG height = std::min<LONG>(Height(), erased.GetSize().cy);
    const LONG mid = (m_lineStartRow + m_lineEndRow) >> 1;
    // Both sides of the line must lie inside the image, and below it never the last row.
    if (mid < 1 || mid + 2 > height - 2) {
        return FALSE;
    }
    // This trial row goes to a scratch profile because the loop below counts the same row again.
    std::vector<LONG> scratch(m_below.size(), 0);
    if (AddShortRuns(erased, mid + 2, scratch) == 0) {
        return FALSE;
    }
    // Each side is followed outward from the line and ends at the first row without ink, so ink
    // beyond a gap adds nothing.
    for (LONG row = mid + 2; row <= height - 2; ++row) {
        if (AddShortRuns(erased, row, m_below) == 0) {
            break;
        }
    }
    bool added = false;
    for (LONG row = mid - 1; row >= 0; --row) {
        if (AddShortRuns(erased, row, m_above) == 0) {
            break;
        }
        added = true;
    }
    return added ? TRUE : FALSE;
}

// Looks for a cluster above the line that belongs with the columns start to end below it, and
// widens them to take it in. With 100 to 110 below, a cluster at 105 to 120 overlaps and gives 100
// to 120; at a width of 1000 one at 118 to 125 is 8 columns off, under the gap of 15, and gives
// 100 to 125. When one range contains the other, nothing changes. The first match from the left
// decides.
BOOL CAcfLinearMarkImage::MatchOppositeCluster(LONG& start, LONG& end) const {
    const LONG minimum = std::max<LONG>(2, static_cast<LONG>(0.005 * Width()));
    const LONG gap = std::max<LONG>(5, static_cast<LONG>(0.015 * Width()));
    for (const Cluster& cluster : ClustersOf(m_above)) {
        if (cluster.sum < minimum) {
            continue;
        }
        const LONG f = cluster.first;
        const LONG l = cluster.last;
        if ((start >= f && end <= l) || (f >= start && l <= end)) {
            return TRUE;
        }
        if (f >= start && l > end && f < end) {
            end = l;
            return TRUE;
        }
        if (f < start && end >= l && l > start) {
            start = f;
            return TRUE;
        }
        if (f >= end && f - end < gap) {
            end = l;
            return TRUE;
        }
        if (start >= l && start - l < gap) {
            start = f;
            return TRUE;
        }
    }
    return FALSE;
}

void CAcfLinearMarkImage::LocateMark() {
    const LONG width = Width();
    const LONG minimum = std::max<LONG>(2, static_cast<LONG>(0.005 * width));
    const std::vector<Cluster> above = ClustersOf(m_above);
    // The outermost strong clusters above can push the line's ends outward to their middles, never
    // inward: columns 20 to 25 give 26 - 3 = 23 here and 20 + 3 = 23 on the right.
    for (const Cluster& cluster : above) {
        if (cluster.sum >= minimum && cluster.last < width - 1) {
            m_lineLeft = std::min(m_lineLeft, cluster.last + 1 - cluster.Columns() / 2);
            break;
        }
    }
    for (auto it = above.rbegin(); it != above.rend(); ++it) {
        if (it->sum >= minimum && it->first > 0) {
            m_lineRight = std::max(m_lineRight, it->first + it->Columns() / 2);
            break;
        }
    }
    if (m_lineRight <= m_lineLeft) {
        m_found = false;
        return;
    }
    LONG bestStart = width;
    LONG bestEnd = 0;
    int count = 0;
    for (const Cluster& cluster : ClustersOf(m_below)) {
        if (cluster.sum < minimum) {
            continue;
        }
        LONG start = cluster.first;
        LONG end = cluster.last;
        if (!MatchOppositeCluster(start, end)) {
            continue;
        }
        // The starting values let the first match through. A later match overlapping the kept
        // range is taken as the same mark; a separate one raises the count, and two marks make the
        // result not found.
        if (end < bestStart || start > bestEnd) {
            ++count;
            bestStart = start;
            bestEnd = end;
        }
    }
    const LONG centre = (bestStart + bestEnd) / 2;
    if (count != 1 || centre < m_lineLeft || centre > m_lineRight) {
        m_found = false;
        return;
    }
    m_markX = centre;
}
