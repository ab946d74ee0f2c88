#include "forms/CAcfBarcodeImage.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "forms/AcfAttr.h"
#include "forms/CAcfBlobAnalyzer.h"
#include "imaging/BitAddress.h"

IMPLEMENT_DYNAMIC(CAcfBarcodeImage, CAcfDataImage)

namespace {

// Bars are components at least this many times as long as they are wide.
constexpr double kBarElongation = 4.0;
// The share of the bars' extent, on the side of the human-readable text, that the scan lines leave out.
constexpr double kTextShare = 0.33;
constexpr double kScanSteps = 7.0;
// Room for a long barcode line, so that most extractions never grow the array.
constexpr std::size_t kTypicalRuns = 256;

// The first column after `x` (at most `end`) whose pixel is not `ink`. Bars and spaces end at places
// a byte walk cannot foresee; a word of 64 pixels holds most of them whole.
LONG NextChangeRight(const BYTE* row, LONG rowBytes, LONG x, LONG end, bool ink) {
    while (x < end) {
        std::uint64_t differs = loadRowWord(row, x / 8, rowBytes);
        differs = (ink ? ~differs : differs) << (x % 8);
        if (differs != 0) {
            return std::min<LONG>(end, x + std::countl_zero(differs));
        }
        x += 64 - x % 8;
    }
    return end;
}

// The first column before `x` (at least `stop`) whose pixel is not `ink`, walking the row leftwards.
LONG NextChangeLeft(const BYTE* row, LONG rowBytes, LONG x, LONG stop, bool ink) {
    while (x > stop) {
        // Byte x / 8 in the least significant place, pixel x moved to bit 0.
        std::uint64_t differs = loadRowWord(row, x / 8 - 7, rowBytes);
        differs = (ink ? ~differs : differs) >> (7 - x % 8);
        if (differs != 0) {
            return std::max<LONG>(stop, x - std::countr_zero(differs));
        }
        x -= 57 + x % 8;
    }
    return stop;
}

}  // namespace

// Builds the run array from stretches of one colour in reading order: paper before the first ink is
// skipped, paper after the last ink dropped, and a line without ink leaves the single run 0.
class CAcfBarcodeImage::RunCollector {
  public:
    explicit RunCollector(std::vector<DWORD>& runs) : m_runs(runs) {
        m_runs.clear();
        m_runs.reserve(kTypicalRuns);
    }

    void Add(bool ink, LONG length) {
        if (ink == m_inInk) {
            m_current += static_cast<DWORD>(length);
        } else if (m_current != 0) {
            m_runs.push_back(m_current);
            m_inInk = ink;
            m_current = static_cast<DWORD>(length);
        } else {
            m_leading += static_cast<DWORD>(length);
        }
    }

    void Finish() {
        if (m_inInk) {
            m_runs.push_back(m_current);
        } else {
            m_trailing = m_current;
        }
    }

    // The paper skipped before the first ink and dropped after the last.
    DWORD Leading() const { return m_leading; }
    DWORD Trailing() const { return m_trailing; }

  private:
    std::vector<DWORD>& m_runs;
    bool m_inInk = true;
    DWORD m_current = 0;
    DWORD m_leading = 0;
    DWORD m_trailing = 0;
};

CAcfBarcodeImage::CAcfBarcodeImage(LONG fieldId, std::vector<BYTE> bits, int width, int height,
                                   int barcodeType, int orientation)
    : CAcfDataImage(AcfFieldBarcode, fieldId, width, height, std::move(bits)),
      m_orientation(orientation),
      m_barcodeType(barcodeType) {}

void CAcfBarcodeImage::PrepareScan() {
    if (!m_barAreaSearched) {
        FindBarArea();
        m_barAreaSearched = true;
    }
    if (ValueStamp() != m_scanStamp || m_scanCounter >= kAllScanLines) {
        m_scanStamp = ValueStamp();
        m_scanCounter = 0;
    }
    ++m_scanCounter;
    UpdateScanOffset();
    ExtractRuns();
}

void CAcfBarcodeImage::FindBarArea() {
    const CSize size = GetSize();
    // Only the boxes of the bars matter here: no records, classes or table are made.
    RECT bounds{};
    if (CAcfBlobAnalyzer::ElongatedBounds(GetBits(), 1, 32, size.cx, size.cy, kBarElongation, bounds) <= 0) {
        return;
    }
    m_barArea = bounds;
    const auto cutX = static_cast<LONG>(kTextShare * (m_barArea.right - m_barArea.left));
    const auto cutY = static_cast<LONG>(kTextShare * (m_barArea.bottom - m_barArea.top));
    switch (m_orientation) {
        case kLeftToRight:
            m_barArea.bottom -= cutY;
            break;
        case kBottomToTop:
            m_barArea.right -= cutX;
            break;
        case kRightToLeft:
            m_barArea.top += cutY;
            break;
        case kTopToBottom:
            m_barArea.left += cutX;
            break;
        default:
            break;
    }
}

void CAcfBarcodeImage::UpdateScanOffset() {
    LONG extent = 0;
    if (m_orientation == kLeftToRight || m_orientation == kRightToLeft) {
        extent = m_barArea.bottom - m_barArea.top;
    } else if (m_orientation == kBottomToTop || m_orientation == kTopToBottom) {
        extent = m_barArea.right - m_barArea.left;
    }
    // The second round of lines falls halfway between those of the first; the third repeats the first.
    double step = m_scanCounter;
    if (m_scanCounter > kScanLines + kExtraScanLines) {
        step = m_scanCounter - kScanLines - kExtraScanLines;
    } else if (m_scanCounter > kScanLines) {
        step = m_scanCounter - kScanLines - 0.5;
    }
    m_scanOffset = static_cast<LONG>(step * (extent / kScanSteps));
}

void CAcfBarcodeImage::ExtractRuns() {
    m_voting = m_scanCounter > kScanLines;
    // The full-length lines walk the bar area stretched to the image's edges along the line.
    const CRect barArea = m_barArea;
    if (m_scanCounter > kScanLines + kExtraScanLines && !m_barArea.IsRectEmpty()) {
        const CSize size = GetSize();
        if (m_orientation == kLeftToRight || m_orientation == kRightToLeft) {
            m_barArea.left = 0;
            m_barArea.right = size.cx - 1;
        } else {
            m_barArea.top = 0;
            m_barArea.bottom = size.cy - 1;
        }
    }
    const LONG y = ScanRow();
    m_lineBits = nullptr;
    if (y >= 0 && (m_orientation == kLeftToRight || m_orientation == kRightToLeft)) {
        m_lineBits = m_voting ? VotedRow(y) : Row(y);
    }
    RunCollector runs(m_runs);
    switch (m_orientation) {
        case kLeftToRight:
            RunsLeftToRight(runs);
            break;
        case kBottomToTop:
            RunsBottomToTop(runs);
            break;
        case kRightToLeft:
            RunsRightToLeft(runs);
            break;
        case kTopToBottom:
            RunsTopToBottom(runs);
            break;
        default:
            break;
    }
    runs.Finish();
    m_paperBefore = 0;
    m_paperAfter = 0;
    LONG first = 0;
    LONG last = -1;
    ScanSpan(first, last);
    if (m_runs.size() > 1 || (m_runs.size() == 1 && m_runs[0] != 0)) {
        m_paperBefore = runs.Leading() + PaperFrom(first - 1, -1, runs.Leading() == 0);
        m_paperAfter = runs.Trailing() + PaperFrom(last + 1, 1, runs.Trailing() == 0);
    }
    m_barArea = barArea;
}

LONG CAcfBarcodeImage::ScanLength() const {
    const CSize size = GetSize();
    return m_orientation == kLeftToRight || m_orientation == kRightToLeft ? size.cx : size.cy;
}

bool CAcfBarcodeImage::IsScanInk(LONG at) const {
    const CSize size = GetSize();
    switch (m_orientation) {
        case kLeftToRight:
            return (m_lineBits[at / 8] >> (7 - at % 8)) & 1;
        case kRightToLeft: {
            const LONG x = size.cx - 1 - at;
            return (m_lineBits[x / 8] >> (7 - x % 8)) & 1;
        }
        case kBottomToTop:
            return IsLineInk(ScanColumn(), size.cy - 1 - at);
        default:
            return IsLineInk(ScanColumn(), at);
    }
}

DWORD CAcfBarcodeImage::PaperFrom(LONG at, LONG step, bool inBar) const {
    const LONG length = ScanLength();
    while (inBar && at >= 0 && at < length && IsScanInk(at)) {
        at += step;
    }
    DWORD paper = 0;
    for (; at >= 0 && at < length && !IsScanInk(at); at += step) {
        ++paper;
    }
    return paper;
}

// The same limits as the run walks of each direction, counted along the whole line.
void CAcfBarcodeImage::ScanSpan(LONG& first, LONG& last) const {
    const CSize size = GetSize();
    switch (m_orientation) {
        case kLeftToRight:
            first = std::max<LONG>(m_barArea.left, 0);
            last = std::min(m_barArea.right, size.cx - 1);
            break;
        case kRightToLeft:
            first = size.cx - 1 - std::min(m_barArea.right, size.cx - 1);
            last = size.cx - 1 - std::max<LONG>(m_barArea.left, 0);
            break;
        case kBottomToTop:
            first = size.cy - 1 - std::min(m_barArea.bottom, size.cy - 1);
            last = size.cy - 2 - std::max<LONG>(m_barArea.top - (m_voting ? 1 : 0), -1);
            break;
        default:
            first = std::max<LONG>(m_barArea.top, 0);
            last = std::min(m_barArea.bottom + (m_voting ? 1 : 0), size.cy) - 1;
            break;
    }
}

LONG CAcfBarcodeImage::ScanRow() const {
    const LONG row = m_barArea.top + m_scanOffset;
    return row >= 0 && row < GetSize().cy ? row : -1;
}

LONG CAcfBarcodeImage::ScanColumn() const {
    const LONG column = m_barArea.left + m_scanOffset;
    return column >= 0 && column < GetSize().cx ? column : -1;
}

const BYTE* CAcfBarcodeImage::Row(LONG y) const {
    return GetBits() + static_cast<std::size_t>(y) * static_cast<std::size_t>(GetRowBytes());
}

bool CAcfBarcodeImage::IsInk(LONG x, LONG y) const {
    return (Row(y)[x / 8] >> (7 - x % 8)) & 1;
}

bool CAcfBarcodeImage::IsLineInk(LONG x, LONG y) const {
    if (!m_voting) {
        return IsInk(x, y);
    }
    const LONG left = std::max<LONG>(x - 1, 0);
    const LONG right = std::min<LONG>(x + 1, GetSize().cx - 1);
    return int{IsInk(left, y)} + int{IsInk(x, y)} + int{IsInk(right, y)} >= 2;
}

// A speck of salt or pepper covers one pixel, so that it loses the vote of the rows on either side,
// which a bar or a space of any width wins.
const BYTE* CAcfBarcodeImage::VotedRow(LONG y) {
    const BYTE* above = Row(std::max<LONG>(y - 1, 0));
    const BYTE* middle = Row(y);
    const BYTE* below = Row(std::min<LONG>(y + 1, GetSize().cy - 1));
    m_votedRow.resize(static_cast<std::size_t>(GetRowBytes()));
    for (std::size_t i = 0; i < m_votedRow.size(); ++i) {
        m_votedRow[i] =
            static_cast<BYTE>((above[i] & middle[i]) | (above[i] & below[i]) | (middle[i] & below[i]));
    }
    return m_votedRow.data();
}

void CAcfBarcodeImage::RunsLeftToRight(RunCollector& runs) const {
    if (m_lineBits == nullptr) {
        return;
    }
    const LONG end = std::min(m_barArea.right, GetSize().cx - 1) + 1;
    for (LONG x = std::max<LONG>(m_barArea.left, 0); x < end;) {
        const bool ink = (m_lineBits[x / 8] >> (7 - x % 8)) & 1;
        const LONG next = NextChangeRight(m_lineBits, GetRowBytes(), x, end, ink);
        runs.Add(ink, next - x);
        x = next;
    }
}

void CAcfBarcodeImage::RunsRightToLeft(RunCollector& runs) const {
    if (m_lineBits == nullptr) {
        return;
    }
    const LONG stop = std::max<LONG>(m_barArea.left, 0) - 1;
    for (LONG x = std::min(m_barArea.right, GetSize().cx - 1); x > stop;) {
        const bool ink = (m_lineBits[x / 8] >> (7 - x % 8)) & 1;
        const LONG next = NextChangeLeft(m_lineBits, GetRowBytes(), x, stop, ink);
        runs.Add(ink, x - next);
        x = next;
    }
}

// The first six columns are read one pixel short of the bar area: bottom to top leaves out its top row,
// top to bottom its bottom row, so the last bar of a vertical line reads one pixel narrower than it is
// printed. The extra lines read the whole area, as a bar one pixel wide would otherwise vanish.
void CAcfBarcodeImage::RunsBottomToTop(RunCollector& runs) const {
    const LONG x = ScanColumn();
    if (x < 0) {
        return;
    }
    const LONG stop = std::max<LONG>(m_barArea.top - (m_voting ? 1 : 0), -1);
    for (LONG y = std::min(m_barArea.bottom, GetSize().cy - 1); y > stop; --y) {
        runs.Add(IsLineInk(x, y), 1);
    }
}

void CAcfBarcodeImage::RunsTopToBottom(RunCollector& runs) const {
    const LONG x = ScanColumn();
    if (x < 0) {
        return;
    }
    const LONG end = std::min(m_barArea.bottom + (m_voting ? 1 : 0), GetSize().cy);
    for (LONG y = std::max<LONG>(m_barArea.top, 0); y < end; ++y) {
        runs.Add(IsLineInk(x, y), 1);
    }
}
