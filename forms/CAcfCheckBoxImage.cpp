#include "forms/CAcfCheckBoxImage.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

#include "forms/AcfAttr.h"
#include "forms/CAcfBlobAnalyzer.h"

IMPLEMENT_DYNAMIC(CAcfCheckBoxImage, CAcfDataImage)

namespace {

// Components whose box covers at most this share of the image are specks, ticks or pieces of text.
constexpr double kSmallAreaShare = 0.12;
// Components thinner than this (short side over long side) are rules and strokes, not a box frame.
constexpr double kThinRatio = 0.25;

// A coordinate of the frame moved by a truncated inset; an inset far beyond the frame lands at the
// limits instead of wrapping.
LONG Shifted(LONG coordinate, double shift) {
    const double moved = static_cast<double>(coordinate) + std::trunc(shift);
    constexpr double kLowest = std::numeric_limits<LONG>::min();
    constexpr double kHighest = std::numeric_limits<LONG>::max();
    return static_cast<LONG>(std::clamp(moved, kLowest, kHighest));
}

// Set bits of one row from column `left` up to column `right` (excluded), left < right.
int CountRowInk(const BYTE* row, LONG left, LONG right) {
    const LONG firstByte = left / 8;
    const LONG lastByte = (right - 1) / 8;
    const unsigned leadMask = 0xFFu >> (left % 8);
    const unsigned tailMask = (0xFFu << (7 - (right - 1) % 8)) & 0xFFu;
    if (firstByte == lastByte) {
        return std::popcount(row[firstByte] & leadMask & tailMask);
    }
    int count = std::popcount(row[firstByte] & leadMask) + std::popcount(row[lastByte] & tailMask);
    for (LONG index = firstByte + 1; index < lastByte; ++index) {
        count += std::popcount(unsigned{row[index]});
    }
    return count;
}

}  // namespace

CAcfCheckBoxImage::CAcfCheckBoxImage(LONG fieldId, std::vector<BYTE> bits, int width, int height,
                                     double inset)
    : CAcfDataImage(AcfFieldCheckBox, fieldId, width, height, std::move(bits)), m_inset(inset) {}

CRect CAcfCheckBoxImage::GetInnerRect() const {
    if (!std::isfinite(m_inset)) {
        return CRect();
    }
    const CSize size = GetSize();
    CAcfBlobAnalyzer analyzer;
    if (!analyzer.Analyze(GetBits(), 1, 32, size.cx, size.cy, 0)) {
        return CRect();
    }
    const double imageArea = static_cast<double>(size.cx) * static_cast<double>(size.cy);
    analyzer.RemoveSmall(static_cast<LONG>(imageArea * kSmallAreaShare + 0.5));
    analyzer.RemoveElongated(kThinRatio);
    const AcfBlob* frame = analyzer.GetLargest();
    if (frame == nullptr) {
        return CRect();
    }
    const double dx = static_cast<double>(frame->maxX - frame->minX) * m_inset + 0.5;
    const double dy = static_cast<double>(frame->maxRow - frame->minRow) * m_inset + 0.5;
    return CRect(Shifted(frame->minX, dx), Shifted(frame->minRow, dy), Shifted(frame->maxX, -dx),
                 Shifted(frame->maxRow, -dy));
}

LONG CAcfCheckBoxImage::CountInk(LONG left, LONG top, LONG right, LONG bottom) const {
    const CSize size = GetSize();
    left = std::max<LONG>(left, 0);
    top = std::max<LONG>(top, 0);
    right = std::min<LONG>(right, size.cx);
    bottom = std::min<LONG>(bottom, size.cy);
    if (right <= left || bottom <= top) {
        return 0;
    }
    const BYTE* bits = GetBits();
    const std::size_t rowBytes = static_cast<std::size_t>(GetRowBytes());
    LONG count = 0;
    for (LONG y = top; y < bottom; ++y) {
        count += CountRowInk(bits + static_cast<std::size_t>(y) * rowBytes, left, right);
    }
    return count;
}

BOOL CAcfCheckBoxImage::IsMarked(double ratio) const {
    const CRect inner = GetInnerRect();
    if (inner.right <= inner.left || inner.bottom <= inner.top) {
        return FALSE;
    }
    // The limit includes the right column and bottom row that the count leaves out; the mark threshold
    // options are calibrated against exactly this pairing.
    const double size = (static_cast<double>(inner.right) - inner.left + 1) *
                        (static_cast<double>(inner.bottom) - inner.top + 1);
    const double limit = std::trunc(size * ratio);
    return static_cast<double>(CountInk(inner.left, inner.top, inner.right, inner.bottom)) > limit;
}
