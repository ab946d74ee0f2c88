#include "forms/CAcfEanUpcReco.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

IMPLEMENT_DYNAMIC(CAcfEanUpcReco, CAcfBarcodeReco)
IMPLEMENT_DYNAMIC(CAcfEanUpcSupplementReco, CAcfBarcodeReco)

namespace {

// The module widths of a digit in reading order: space, bar, space, bar in the left half (bar, space,
// bar, space in the right half, whose patterns have the widths of set A).
using DigitWidths = std::array<DWORD, 4>;

// Number set A, odd parity, digits 0 to 9, as element widths in modules from the number set table of
// ISO/IEC 15420.
constexpr std::array<DigitWidths, 10> kSetA = {{
    {3, 2, 1, 1},  // 0
    {2, 2, 2, 1},  // 1
    {2, 1, 2, 2},  // 2
    {1, 4, 1, 1},  // 3
    {1, 1, 3, 2},  // 4
    {1, 2, 3, 1},  // 5
    {1, 1, 1, 4},  // 6
    {1, 3, 1, 2},  // 7
    {1, 2, 1, 3},  // 8
    {3, 1, 1, 2},  // 9
}};
// Number set B, even parity, from the same table: set A read backwards.
constexpr std::array<DigitWidths, 10> kSetB = {{
    {1, 1, 2, 3},  // 0
    {1, 2, 2, 2},  // 1
    {2, 2, 1, 2},  // 2
    {1, 1, 4, 1},  // 3
    {2, 3, 1, 1},  // 4
    {1, 3, 2, 1},  // 5
    {4, 1, 1, 1},  // 6
    {2, 1, 3, 1},  // 7
    {3, 1, 2, 1},  // 8
    {2, 1, 1, 3},  // 9
}};

// Whatever a run measures, a count this large matches no digit; the cap keeps the rounding defined.
constexpr double kMostModules = 255.0;

// The digit whose widths these are, or kUnknown. Matching whole patterns, rather than indexing a table by
// the counts, takes any count (0, 5 or more) safely.
int FindDigit(const std::array<DigitWidths, 10>& set, const DigitWidths& widths) {
    const auto found = std::find(set.begin(), set.end(), widths);
    return found != set.end() ? static_cast<int>(found - set.begin()) : CAcfEanUpcReco::kUnknown;
}

constexpr int kDigitModules = 7;

// The module widths of a digit taken from its like-edge distances (space+bar, bar+space, space+bar, or
// the other way round), which ink spread leaves alone; all 0 when they spell no digit of set A or B.
// Digits 1 and 7, and 2 and 8, share their distances in each set and differ by two modules of bar: the
// one kept is the one whose bars, less the line's ink `spread` per bar, come closer to what was measured.
DigitWidths EdgeDigitWidths(std::span<const DWORD> runs, bool barFirst, double spread, double lineModule) {
    if (!CAcfBarcodeReco::SpansModules(runs, kDigitModules, lineModule)) {
        return {};
    }
    const double module = (static_cast<double>(runs[0]) + runs[1] + runs[2] + runs[3]) / kDigitModules;
    const std::array<BYTE, 3> edges = CAcfBarcodeReco::LikeEdgeModules<4>(runs, kDigitModules);
    const double measuredBars =
        barFirst ? static_cast<double>(runs[0]) + runs[2] : static_cast<double>(runs[1]) + runs[3];
    DigitWidths best{};
    double bestMiss = 0.0;
    for (const auto* set : {&kSetA, &kSetB}) {
        for (const DigitWidths& widths : *set) {
            const bool same = widths[0] + widths[1] == edges[0] && widths[1] + widths[2] == edges[1] &&
                              widths[2] + widths[3] == edges[2];
            if (!same) {
                continue;
            }
            const DWORD bars = barFirst ? widths[0] + widths[2] : widths[1] + widths[3];
            const double miss = std::abs(measuredBars - 2.0 * spread - bars * module);
            if (best[0] == 0 || miss < bestMiss) {
                best = widths;
                bestMiss = miss;
            }
        }
    }
    return best;
}

}  // namespace

CAcfEanUpcReco::CAcfEanUpcReco(int barcodeType, const Layout& layout)
    : CAcfBarcodeReco(barcodeType), m_layout(layout) {
    m_digits.fill(kUnknown);
    m_kept.fill(kUnknown);
}

void CAcfEanUpcReco::Begin() {
    m_firstLine = true;
    m_kept.fill(kUnknown);
    CAcfBarcodeReco::Begin();
}

void CAcfEanUpcReco::End() {
    m_firstLine = false;
    CAcfBarcodeReco::End();
}

CString CAcfEanUpcReco::RecognizeRuns(std::span<const DWORD> runs, DWORD paperBefore, DWORD paperAfter) {
    runs = WithoutAddOn(runs, paperAfter);
    if (runs.size() != m_layout.runs || !ComputeModule(runs)) {
        return CString();
    }
    // A line without room on either side is no line of this symbol: it neither reads nor leaves digits.
    const double quiet = kQuietModules * m_moduleWidth;
    if (paperBefore < quiet || paperAfter < quiet) {
        return CString();
    }
    Quantize(runs);
    m_digits.fill(kUnknown);
    DecodeDigits();
    if (VerifyCheck()) {
        return FormatDigits();
    }
    // Rounding each run on its own fails once ink spread moves the edges by half a module; the distances
    // between like edges do not move. A line this reads is taken only when its check holds by itself.
    const std::array<int, kMostDigits> rounded = m_digits;
    QuantizeByEdges(runs);
    m_digits.fill(kUnknown);
    DecodeDigits();
    if (VerifyCheck()) {
        return FormatDigits();
    }
    m_digits = rounded;
    if (m_firstLine) {
        KeepDigits();
        m_firstLine = false;
        return CString();
    }
    MergeKept();
    if (VerifyCheck()) {
        return FormatDigits();
    }
    KeepDigits();
    return CString();
}

int CAcfEanUpcReco::DecodeOddDigit(std::size_t firstRun) const {
    const DigitWidths widths = {m_moduleCounts[firstRun], m_moduleCounts[firstRun + 1],
                                m_moduleCounts[firstRun + 2], m_moduleCounts[firstRun + 3]};
    return FindDigit(kSetA, widths);
}

int CAcfEanUpcReco::DecodeParityDigit(std::size_t firstRun, Parity& parity) const {
    const DigitWidths widths = {m_moduleCounts[firstRun], m_moduleCounts[firstRun + 1],
                                m_moduleCounts[firstRun + 2], m_moduleCounts[firstRun + 3]};
    // The two sets share no pattern, so at most one of them matches.
    if (const int odd = FindDigit(kSetA, widths); odd != kUnknown) {
        parity = Parity::kOdd;
        return odd;
    }
    if (const int even = FindDigit(kSetB, widths); even != kUnknown) {
        parity = Parity::kEven;
        return even;
    }
    parity = Parity::kUnknown;
    return kUnknown;
}

bool CAcfEanUpcReco::SameParities(std::span<const Parity> parities, std::string_view pattern) {
    if (parities.size() != pattern.size()) {
        return false;
    }
    for (std::size_t i = 0; i < parities.size(); ++i) {
        if (parities[i] != (pattern[i] == 'O' ? Parity::kOdd : Parity::kEven)) {
            return false;
        }
    }
    return true;
}

int CAcfEanUpcReco::CheckDigitOf(std::span<const int> data, int firstWeight) {
    int sum = 0;
    int weight = firstWeight;
    for (const int digit : data) {
        if (digit == kUnknown) {
            return kUnknown;
        }
        sum += weight * digit;
        weight = 4 - weight;
    }
    return (10 - sum % 10) % 10;
}

BOOL CAcfEanUpcReco::CheckDigitHolds(int firstWeight) const {
    const std::span<const int> digits = Digits();
    const int check = CheckDigitOf(digits.first(digits.size() - 1), firstWeight);
    return check != kUnknown && check == digits.back() ? TRUE : FALSE;
}

BOOL CAcfEanUpcReco::ComputeModule(std::span<const DWORD> runs) {
    std::uint64_t sum = 0;
    for (const RunRange& range : m_layout.digitRuns) {
        for (std::size_t run = range.first; run <= range.last && run < runs.size(); ++run) {
            sum += runs[run];
        }
    }
    m_moduleWidth = static_cast<double>(sum) / m_layout.digitModules;
    return sum > 0 ? TRUE : FALSE;
}

void CAcfEanUpcReco::Quantize(std::span<const DWORD> runs) {
    m_moduleCounts.resize(runs.size());
    std::transform(runs.begin(), runs.end(), m_moduleCounts.begin(), [this](DWORD width) {
        const double modules = std::clamp(width / m_moduleWidth + 0.5, 1.0, kMostModules);
        return static_cast<DWORD>(modules);
    });
}

std::span<const DWORD> CAcfEanUpcReco::WithoutAddOn(std::span<const DWORD> runs, DWORD& paperAfter) {
    if (runs.size() <= m_layout.runs + 1 || !ComputeModule(runs)) {
        return runs;
    }
    const DWORD gap = runs[m_layout.runs];
    if (gap / m_moduleWidth < kAddOnGapModules) {
        return runs;
    }
    paperAfter = gap;
    return runs.first(m_layout.runs);
}

void CAcfEanUpcReco::QuantizeByEdges(std::span<const DWORD> runs) {
    // Every guard bar is one module wide: what the guards measure beyond that is the line's ink spread.
    double guardInk = 0.0;
    int guardBars = 0;
    for (std::size_t run = 0; run < runs.size(); run += 2) {
        if (!IsDigitRun(run)) {
            guardInk += runs[run];
            ++guardBars;
        }
    }
    const double spread = guardBars > 0 ? guardInk / guardBars - m_moduleWidth : 0.0;
    for (const RunRange& range : m_layout.digitRuns) {
        for (std::size_t first = range.first; first + 3 <= range.last && first + 3 < runs.size();
             first += 4) {
            const DigitWidths widths =
                EdgeDigitWidths(runs.subspan(first, 4), first % 2 == 0, spread, m_moduleWidth);
            std::copy(widths.begin(), widths.end(),
                      m_moduleCounts.begin() + static_cast<std::ptrdiff_t>(first));
        }
    }
}

bool CAcfEanUpcReco::IsDigitRun(std::size_t run) const {
    for (const RunRange& range : m_layout.digitRuns) {
        if (run >= range.first && run <= range.last) {
            return true;
        }
    }
    return false;
}

void CAcfEanUpcReco::KeepDigits() {
    m_kept = m_digits;
}

void CAcfEanUpcReco::MergeKept() {
    bool filled = false;
    for (std::size_t i = 0; i < m_layout.digits; ++i) {
        if (m_digits[i] == kUnknown && m_kept[i] != kUnknown) {
            m_digits[i] = m_kept[i];
            filled = true;
        }
    }
    if (filled) {
        return;
    }
    for (std::size_t i = 0; i < m_layout.digits; ++i) {
        if (m_kept[i] != kUnknown) {
            m_digits[i] = m_kept[i];
        }
    }
}

CString CAcfEanUpcReco::FormatDigits() const {
    CString text;
    for (const int digit : Digits()) {
        text += digit == kUnknown ? 'U' : static_cast<char>('0' + digit);
    }
    return text;
}

CString CAcfEanUpcSupplementReco::RecognizeRuns(std::span<const DWORD>, DWORD, DWORD) {
    return CString();
}
