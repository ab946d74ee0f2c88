#include "forms/CAcfTwoWidthReco.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numeric>

IMPLEMENT_DYNAMIC(CAcfTwoWidthReco, CAcfBarcodeReco)

namespace {

constexpr BYTE kNarrow = 0;
constexpr BYTE kWide = 1;
// The most elements of a line whose class is tried both ways; each one doubles the trials, and the
// chance that a wrong one reads.
constexpr std::size_t kMostOpenElements = 4;

}  // namespace

void CAcfTwoWidthReco::Begin() {
    m_accumulated.Empty();
    m_classes.clear();
    CAcfBarcodeReco::Begin();
}

CString CAcfTwoWidthReco::RecognizeRuns(std::span<const DWORD> runs, DWORD paperBefore, DWORD paperAfter) {
    m_paperBefore = paperBefore;
    m_paperAfter = paperAfter;
    const int length = CheckCount(runs.size());
    if (length <= 0) {
        return CString();
    }
    // A line of another length belongs to another symbol, or is broken: what was gathered cannot be
    // completed from it.
    if (!m_accumulated.IsEmpty() && m_accumulated.GetLength() != length) {
        m_accumulated.Empty();
        return CString();
    }
    CString line = ReadLine(runs, &CAcfTwoWidthReco::SplitWidths);
    if (line.IsEmpty() || line.Find(kUnread) >= 0) {
        // Ink that spreads or fails to take widens every bar and narrows every space by the same amount,
        // so that narrow bars can meet wide spaces in one sorted list; bars and spaces split on their own
        // are each still two clean groups.
        const CString byColour = ReadLine(runs, &CAcfTwoWidthReco::SplitByColour);
        if (line.IsEmpty() || (!byColour.IsEmpty() && byColour.Find(kUnread) < 0)) {
            line = byColour;
        }
    }
    if ((line.IsEmpty() || line.Find(kUnread) >= 0) && SplitsByTwoMeans()) {
        for (const auto split :
             {&CAcfTwoWidthReco::SplitTwoMeans, &CAcfTwoWidthReco::SplitTwoMeansByColour}) {
            const CString twoMeans = ReadLine(runs, split);
            if (!twoMeans.IsEmpty() && twoMeans.Find(kUnread) < 0) {
                line = twoMeans;
                break;
            }
        }
    }
    if ((line.IsEmpty() || line.Find(kUnread) >= 0) && TriesOpenWidths()) {
        const CString open = ReadOpenWidths(runs);
        if (!open.IsEmpty()) {
            line = open;
        }
    }
    if (line.GetLength() != length || !Merge(line)) {
        return CString();
    }
    return Result(m_accumulated);
}

CString CAcfTwoWidthReco::ReadLine(std::span<const DWORD> runs,
                                   BOOL (CAcfTwoWidthReco::*split)(std::span<const DWORD>)) {
    if (!(this->*split)(runs)) {
        return CString();
    }
    if (!CheckStart() || !CheckStop() || !MeasureClasses(runs) || !CheckLine()) {
        return CString();
    }
    return DecodeAll();
}

// Off scale, a printed width measures as one of two neighbouring widths and spread ink moves every
// element of a colour alike, so each class of a colour spans at most two widths. When the narrowest and
// the widest lie two pixels apart, the width between them may be either, and no threshold parts a line
// whose elements of that width fall on both sides, or whose groups are so unequal that the two-means
// split takes the wrong side.
CString CAcfTwoWidthReco::ReadOpenWidths(std::span<const DWORD> runs) {
    std::array<DWORD, 2> narrowest{~DWORD{0}, ~DWORD{0}};
    std::array<DWORD, 2> widest{};
    for (std::size_t i = 0; i < runs.size(); ++i) {
        narrowest[i % 2] = std::min(narrowest[i % 2], runs[i]);
        widest[i % 2] = std::max(widest[i % 2], runs[i]);
    }
    for (std::size_t colour = 0; colour < 2; ++colour) {
        if (widest[colour] < narrowest[colour] + 2 || widest[colour] > narrowest[colour] + 3) {
            return CString();
        }
    }
    std::array<std::size_t, kMostOpenElements> open{};
    std::size_t opened = 0;
    m_classes.resize(runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const bool mayBeNarrow = runs[i] <= narrowest[i % 2] + 1;
        const bool mayBeWide = runs[i] + 1 >= widest[i % 2];
        if (mayBeNarrow && mayBeWide) {
            if (opened == open.size()) {
                return CString();
            }
            open[opened++] = i;
        }
        m_classes[i] = mayBeNarrow ? kNarrow : kWide;
    }
    CString found;
    for (unsigned trial = 0; trial < 1u << opened; ++trial) {
        for (std::size_t k = 0; k < opened; ++k) {
            m_classes[open[k]] = (trial >> k) & 1u ? kWide : kNarrow;
        }
        if (!CheckStart() || !CheckStop() || !MeasureClasses(runs) || !SpreadIsEven() || !CheckLine()) {
            continue;
        }
        const CString line = DecodeAll();
        if (line.Find(kUnread) >= 0) {
            continue;
        }
        if (!found.IsEmpty()) {
            return CString();
        }
        found = line;
    }
    return found;
}

int CAcfTwoWidthReco::CountWide(std::size_t first, std::size_t count, std::size_t step) const {
    int wide = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t element = first + i * step;
        if (element < m_classes.size() && m_classes[element] == kWide) {
            ++wide;
        }
    }
    return wide;
}

int CAcfTwoWidthReco::ElementCode(std::size_t first, std::size_t count, std::size_t step) const {
    if (count == 0 || count > 16 || first + (count - 1) * step >= m_classes.size()) {
        return -1;
    }
    int code = 0;
    for (std::size_t i = 0; i < count; ++i) {
        code |= int{m_classes[first + i * step]} << i;
    }
    return code;
}

int CAcfTwoWidthReco::CharactersAtPitch(std::size_t runs, std::size_t pitch) {
    // Start, one character, stop.
    if (runs < 3 * pitch - 1 || (runs + 1) % pitch != 0) {
        return 0;
    }
    return static_cast<int>((runs + 1) / pitch);
}

CString CAcfTwoWidthReco::DataBetweenStartAndStop(const CString& text, bool checked,
                                                  BOOL (*verifyCheck)(const CString& text)) {
    if (!checked) {
        return text.Mid(1, text.GetLength() - 2);
    }
    if (!verifyCheck(text)) {
        return CString();
    }
    return text.Mid(1, text.GetLength() - 3);
}

BOOL CAcfTwoWidthReco::SplitWidths(std::span<const DWORD> runs) {
    return ClassifyAll(runs, &CAcfTwoWidthReco::WideMinimum);
}

BOOL CAcfTwoWidthReco::SplitByColour(std::span<const DWORD> runs) {
    return ClassifyByColour(runs, &CAcfTwoWidthReco::WideMinimum) && SpreadExplainsSplits(runs) ? TRUE
                                                                                                : FALSE;
}

BOOL CAcfTwoWidthReco::ClassifyAll(std::span<const DWORD> runs, WideMinimumFinder find) {
    if (!(this->*find)(runs, 0, 1, m_wideMin)) {
        return FALSE;
    }
    m_classes.resize(runs.size());
    std::transform(runs.begin(), runs.end(), m_classes.begin(),
                   [this](DWORD width) { return width >= m_wideMin ? kWide : kNarrow; });
    return TRUE;
}

BOOL CAcfTwoWidthReco::ClassifyByColour(std::span<const DWORD> runs, WideMinimumFinder find) {
    std::array<DWORD, 2> wideMin{};
    for (std::size_t colour = 0; colour < wideMin.size(); ++colour) {
        if (!(this->*find)(runs, colour, 2, wideMin[colour])) {
            return FALSE;
        }
    }
    m_classes.resize(runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        m_classes[i] = runs[i] >= wideMin[i % 2] ? kWide : kNarrow;
    }
    return TRUE;
}

// Split on its own, each colour finds some threshold; only an even spread of ink explains two different
// splits. It moves narrow and wide elements alike, and taking it out must leave every narrow element
// narrower than every wide one, as the first split finds them.
BOOL CAcfTwoWidthReco::SpreadExplainsSplits(std::span<const DWORD> runs) {
    if (!MeasureClasses(runs)) {
        return FALSE;
    }
    const CAcfClassWidths& w = m_classWidths;
    const double widestNarrow = std::max(w.Printed(0, w.most[0][kNarrow]), w.Printed(1, w.most[1][kNarrow]));
    const double narrowestWide = std::min(w.Printed(0, w.least[0][kWide]), w.Printed(1, w.least[1][kWide]));
    return SpreadIsEven() && widestNarrow < narrowestWide ? TRUE : FALSE;
}

BOOL CAcfTwoWidthReco::SpreadIsEven() const {
    const CAcfClassWidths& w = m_classWidths;
    const double narrowSpread = w.mean[0][kNarrow] - w.mean[1][kNarrow];
    const double wideSpread = w.mean[0][kWide] - w.mean[1][kWide];
    return std::abs(narrowSpread - wideSpread) < w.Narrow() ? TRUE : FALSE;
}

BOOL CAcfTwoWidthReco::SplitTwoMeans(std::span<const DWORD> runs) {
    return ClassifyAll(runs, &CAcfTwoWidthReco::TwoMeansMinimum) && MeasureClasses(runs) &&
                   EachClassWithinAPixel()
               ? TRUE
               : FALSE;
}

BOOL CAcfTwoWidthReco::SplitTwoMeansByColour(std::span<const DWORD> runs) {
    return ClassifyByColour(runs, &CAcfTwoWidthReco::TwoMeansMinimum) && SpreadExplainsSplits(runs) &&
                   EachClassWithinAPixel()
               ? TRUE
               : FALSE;
}

// A scan off the print's scale measures an element of one width as one of two neighbouring widths, and
// spread ink moves all elements of a colour alike; widths further apart than that in one class come from
// damage, which the looser split must not read.
BOOL CAcfTwoWidthReco::EachClassWithinAPixel() const {
    for (std::size_t colour = 0; colour < 2; ++colour) {
        for (std::size_t wide = 0; wide < 2; ++wide) {
            if (m_classWidths.most[colour][wide] - m_classWidths.least[colour][wide] > 1) {
                return FALSE;
            }
        }
    }
    return TRUE;
}

BOOL CAcfTwoWidthReco::TwoMeansMinimum(std::span<const DWORD> runs, std::size_t first, std::size_t step,
                                       DWORD& wideMin) {
    m_sorted.clear();
    for (std::size_t i = first; i < runs.size(); i += step) {
        m_sorted.push_back(runs[i]);
    }
    std::sort(m_sorted.begin(), m_sorted.end());
    const double total = std::accumulate(m_sorted.begin(), m_sorted.end(), 0.0);
    const auto count = static_cast<double>(m_sorted.size());
    double below = 0;
    double best = 0;
    for (std::size_t k = 1; k < m_sorted.size(); ++k) {
        below += m_sorted[k - 1];
        if (m_sorted[k] == m_sorted[k - 1]) {
            continue;
        }
        const auto narrow = static_cast<double>(k);
        const double wide = count - narrow;
        const double meanGap = (total - below) / wide - below / narrow;
        const double separation = narrow * wide * meanGap * meanGap;
        if (separation > best) {
            best = separation;
            wideMin = m_sorted[k];
        }
    }
    return best > 0 ? TRUE : FALSE;
}

BOOL CAcfTwoWidthReco::MeasureClasses(std::span<const DWORD> runs) {
    CAcfClassWidths w;
    std::array<std::array<int, 2>, 2> count{};
    for (auto& least : w.least) {
        least.fill(~DWORD{0});
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::size_t colour = i % 2;
        const std::size_t wide = m_classes[i];
        w.least[colour][wide] = std::min(w.least[colour][wide], runs[i]);
        w.most[colour][wide] = std::max(w.most[colour][wide], runs[i]);
        w.mean[colour][wide] += runs[i];
        ++count[colour][wide];
    }
    for (std::size_t colour = 0; colour < 2; ++colour) {
        for (std::size_t wide = 0; wide < 2; ++wide) {
            if (count[colour][wide] == 0) {
                return FALSE;
            }
            w.mean[colour][wide] /= count[colour][wide];
        }
    }
    w.spread = (w.mean[0][kNarrow] - w.mean[1][kNarrow] + w.mean[0][kWide] - w.mean[1][kWide]) / 4;
    m_classWidths = w;
    return TRUE;
}

// Equal widths leave no gap in the sorted list, so the largest gap lies between two neighbouring
// distinct widths: marking which widths occur, in ascending order, finds it without sorting the line.
BOOL CAcfTwoWidthReco::WideMinimum(std::span<const DWORD> runs, std::size_t first, std::size_t step,
                                   DWORD& wideMin) {
    if (first >= runs.size()) {
        return FALSE;
    }
    DWORD low = runs[first];
    DWORD high = low;
    for (std::size_t i = first + step; i < runs.size(); i += step) {
        low = std::min(low, runs[i]);
        high = std::max(high, runs[i]);
    }
    if (high - low >= m_present.size() * 64) {
        m_sorted.clear();
        for (std::size_t i = first; i < runs.size(); i += step) {
            m_sorted.push_back(runs[i]);
        }
        return SortedWideMinimum(m_sorted, wideMin);
    }
    const std::size_t words = (high - low) / 64 + 1;
    std::fill_n(m_present.begin(), words, std::uint64_t{0});
    for (std::size_t i = first; i < runs.size(); i += step) {
        const DWORD offset = runs[i] - low;
        m_present[offset / 64] |= std::uint64_t{1} << (offset % 64);
    }
    DWORD largestGap = 0;
    DWORD previous = 0;  // the offset of the last width met; offset 0 is always present
    for (std::size_t word = 0; word < words; ++word) {
        std::uint64_t bits = m_present[word];
        while (bits != 0) {
            const auto offset =
                static_cast<DWORD>(word * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
            bits &= bits - 1;
            if (offset - previous > largestGap) {
                largestGap = offset - previous;
                wideMin = low + offset;
            }
            previous = offset;
        }
    }
    return largestGap > 0 ? TRUE : FALSE;
}

BOOL CAcfTwoWidthReco::SortedWideMinimum(std::vector<DWORD>& widths, DWORD& wideMin) {
    std::sort(widths.begin(), widths.end());
    DWORD largestGap = 0;
    for (std::size_t k = 0; k + 1 < widths.size(); ++k) {
        const DWORD gap = widths[k + 1] - widths[k];
        if (gap > largestGap) {
            largestGap = gap;
            wideMin = widths[k + 1];
        }
    }
    return largestGap > 0 ? TRUE : FALSE;
}

BOOL CAcfTwoWidthReco::Merge(const CString& line) {
    if (line.Find(kUnread) < 0) {
        m_accumulated = line;
        return TRUE;
    }
    if (m_accumulated.IsEmpty()) {
        m_accumulated = line;
        return FALSE;
    }
    for (int i = 0; i < m_accumulated.GetLength(); ++i) {
        if (m_accumulated[i] == kUnread) {
            m_accumulated.SetAt(i, line[i]);
        }
    }
    return m_accumulated.Find(kUnread) < 0 ? TRUE : FALSE;
}
