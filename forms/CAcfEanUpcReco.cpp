#include "forms/CAcfEanUpcReco.h"

#include <algorithm>
#include <cstdint>

IMPLEMENT_DYNAMIC(CAcfEanUpcReco, CAcfBarcodeReco)
IMPLEMENT_DYNAMIC(CAcfEanUpcSupplementReco, CAcfBarcodeReco)

namespace {

// The module widths of a digit in reading order: space, bar, space, bar in the left half (bar, space,
// bar, space in the right half, whose patterns have the widths of set A).
using DigitWidths = std::array<DWORD, 4>;

// Set A, odd parity, digits 0 to 9.
constexpr std::array<DigitWidths, 10> kSetA = {{
    {3, 2, 1, 1},
    {2, 2, 2, 1},
    {2, 1, 2, 2},
    {1, 4, 1, 1},
    {1, 1, 3, 2},
    {1, 2, 3, 1},
    {1, 1, 1, 4},
    {1, 3, 1, 2},
    {1, 2, 1, 3},
    {3, 1, 1, 2},
}};
// Set B, even parity: set A read backwards.
constexpr std::array<DigitWidths, 10> kSetB = {{
    {1, 1, 2, 3},
    {1, 2, 2, 2},
    {2, 2, 1, 2},
    {1, 1, 4, 1},
    {2, 3, 1, 1},
    {1, 3, 2, 1},
    {4, 1, 1, 1},
    {2, 1, 3, 1},
    {3, 1, 2, 1},
    {2, 1, 1, 3},
}};

// Whatever a run measures, a count this large matches no digit; the cap keeps the rounding defined.
constexpr double kMostModules = 255.0;

// The digit whose widths these are, or kUnknown. Matching whole patterns, rather than indexing a table by
// the counts, takes any count (0, 5 or more) safely.
int FindDigit(const std::array<DigitWidths, 10>& set, const DigitWidths& widths) {
    const auto found = std::find(set.begin(), set.end(), widths);
    return found != set.end() ? static_cast<int>(found - set.begin()) : CAcfEanUpcReco::kUnknown;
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

CString CAcfEanUpcReco::Recognize(CAcfDataImage* image) {
    const CAcfBarcodeImage* barcode = AsBarcodeImage(image);
    if (barcode == nullptr) {
        return CString();
    }
    return RecognizeRuns(barcode->GetRuns());
}

CString CAcfEanUpcReco::RecognizeRuns(std::span<const DWORD> runs) {
    if (runs.size() != m_layout.runs || !ComputeModule(runs)) {
        return CString();
    }
    Quantize(runs);
    m_digits.fill(kUnknown);
    DecodeDigits();
    if (VerifyCheck()) {
        return FormatDigits();
    }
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

CString CAcfEanUpcSupplementReco::Recognize(CAcfDataImage*) {
    return CString();
}
