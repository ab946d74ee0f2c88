#include "forms/CAcfCode128Reco.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <numeric>
#include <string_view>

IMPLEMENT_DYNAMIC(CAcfCode128Reco, CAcfBarcodeReco)

namespace {

constexpr std::size_t kDataValues = 103;  // 0 to 102; the start symbols follow
constexpr DWORD kStartA = 103;
constexpr DWORD kShift = 98;
constexpr DWORD kCodeC = 99;
constexpr DWORD kCodeB = 100;
constexpr DWORD kCodeA = 101;
constexpr DWORD kModulus = 103;

constexpr std::size_t kSymbolRuns = 6;
constexpr std::size_t kStopRuns = 7;
constexpr int kSymbolModules = 11;
constexpr BYTE kWidestRun = 4;
// Start, the check symbol, stop.
constexpr std::size_t kFewestRuns = kSymbolRuns + kSymbolRuns + kStopRuns;

// Bar, space, bar, space, bar, space widths in modules of the symbol values 0 to 102 and the three start
// symbols, as the symbol character table of ISO/IEC 15417 gives them.
constexpr std::array<std::array<BYTE, kSymbolRuns>, kDataValues + 3> kPatterns = {{
    {2, 1, 2, 2, 2, 2},  // 0
    {2, 2, 2, 1, 2, 2},  // 1
    {2, 2, 2, 2, 2, 1},  // 2
    {1, 2, 1, 2, 2, 3},  // 3
    {1, 2, 1, 3, 2, 2},  // 4
    {1, 3, 1, 2, 2, 2},  // 5
    {1, 2, 2, 2, 1, 3},  // 6
    {1, 2, 2, 3, 1, 2},  // 7
    {1, 3, 2, 2, 1, 2},  // 8
    {2, 2, 1, 2, 1, 3},  // 9
    {2, 2, 1, 3, 1, 2},  // 10
    {2, 3, 1, 2, 1, 2},  // 11
    {1, 1, 2, 2, 3, 2},  // 12
    {1, 2, 2, 1, 3, 2},  // 13
    {1, 2, 2, 2, 3, 1},  // 14
    {1, 1, 3, 2, 2, 2},  // 15
    {1, 2, 3, 1, 2, 2},  // 16
    {1, 2, 3, 2, 2, 1},  // 17
    {2, 2, 3, 2, 1, 1},  // 18
    {2, 2, 1, 1, 3, 2},  // 19
    {2, 2, 1, 2, 3, 1},  // 20
    {2, 1, 3, 2, 1, 2},  // 21
    {2, 2, 3, 1, 1, 2},  // 22
    {3, 1, 2, 1, 3, 1},  // 23
    {3, 1, 1, 2, 2, 2},  // 24
    {3, 2, 1, 1, 2, 2},  // 25
    {3, 2, 1, 2, 2, 1},  // 26
    {3, 1, 2, 2, 1, 2},  // 27
    {3, 2, 2, 1, 1, 2},  // 28
    {3, 2, 2, 2, 1, 1},  // 29
    {2, 1, 2, 1, 2, 3},  // 30
    {2, 1, 2, 3, 2, 1},  // 31
    {2, 3, 2, 1, 2, 1},  // 32
    {1, 1, 1, 3, 2, 3},  // 33
    {1, 3, 1, 1, 2, 3},  // 34
    {1, 3, 1, 3, 2, 1},  // 35
    {1, 1, 2, 3, 1, 3},  // 36
    {1, 3, 2, 1, 1, 3},  // 37
    {1, 3, 2, 3, 1, 1},  // 38
    {2, 1, 1, 3, 1, 3},  // 39
    {2, 3, 1, 1, 1, 3},  // 40
    {2, 3, 1, 3, 1, 1},  // 41
    {1, 1, 2, 1, 3, 3},  // 42
    {1, 1, 2, 3, 3, 1},  // 43
    {1, 3, 2, 1, 3, 1},  // 44
    {1, 1, 3, 1, 2, 3},  // 45
    {1, 1, 3, 3, 2, 1},  // 46
    {1, 3, 3, 1, 2, 1},  // 47
    {3, 1, 3, 1, 2, 1},  // 48
    {2, 1, 1, 3, 3, 1},  // 49
    {2, 3, 1, 1, 3, 1},  // 50
    {2, 1, 3, 1, 1, 3},  // 51
    {2, 1, 3, 3, 1, 1},  // 52
    {2, 1, 3, 1, 3, 1},  // 53
    {3, 1, 1, 1, 2, 3},  // 54
    {3, 1, 1, 3, 2, 1},  // 55
    {3, 3, 1, 1, 2, 1},  // 56
    {3, 1, 2, 1, 1, 3},  // 57
    {3, 1, 2, 3, 1, 1},  // 58
    {3, 3, 2, 1, 1, 1},  // 59
    {3, 1, 4, 1, 1, 1},  // 60
    {2, 2, 1, 4, 1, 1},  // 61
    {4, 3, 1, 1, 1, 1},  // 62
    {1, 1, 1, 2, 2, 4},  // 63
    {1, 1, 1, 4, 2, 2},  // 64
    {1, 2, 1, 1, 2, 4},  // 65
    {1, 2, 1, 4, 2, 1},  // 66
    {1, 4, 1, 1, 2, 2},  // 67
    {1, 4, 1, 2, 2, 1},  // 68
    {1, 1, 2, 2, 1, 4},  // 69
    {1, 1, 2, 4, 1, 2},  // 70
    {1, 2, 2, 1, 1, 4},  // 71
    {1, 2, 2, 4, 1, 1},  // 72
    {1, 4, 2, 1, 1, 2},  // 73
    {1, 4, 2, 2, 1, 1},  // 74
    {2, 4, 1, 2, 1, 1},  // 75
    {2, 2, 1, 1, 1, 4},  // 76
    {4, 1, 3, 1, 1, 1},  // 77
    {2, 4, 1, 1, 1, 2},  // 78
    {1, 3, 4, 1, 1, 1},  // 79
    {1, 1, 1, 2, 4, 2},  // 80
    {1, 2, 1, 1, 4, 2},  // 81
    {1, 2, 1, 2, 4, 1},  // 82
    {1, 1, 4, 2, 1, 2},  // 83
    {1, 2, 4, 1, 1, 2},  // 84
    {1, 2, 4, 2, 1, 1},  // 85
    {4, 1, 1, 2, 1, 2},  // 86
    {4, 2, 1, 1, 1, 2},  // 87
    {4, 2, 1, 2, 1, 1},  // 88
    {2, 1, 2, 1, 4, 1},  // 89
    {2, 1, 4, 1, 2, 1},  // 90
    {4, 1, 2, 1, 2, 1},  // 91
    {1, 1, 1, 1, 4, 3},  // 92
    {1, 1, 1, 3, 4, 1},  // 93
    {1, 3, 1, 1, 4, 1},  // 94
    {1, 1, 4, 1, 1, 3},  // 95
    {1, 1, 4, 3, 1, 1},  // 96
    {4, 1, 1, 1, 1, 3},  // 97
    {4, 1, 1, 3, 1, 1},  // 98
    {1, 1, 3, 1, 4, 1},  // 99
    {1, 1, 4, 1, 3, 1},  // 100
    {3, 1, 1, 1, 4, 1},  // 101
    {4, 1, 1, 1, 3, 1},  // 102
    {2, 1, 1, 4, 1, 2},  // Start A
    {2, 1, 1, 2, 1, 4},  // Start B
    {2, 1, 1, 2, 3, 2},  // Start C
}};

// The stop symbol's widths, bar first, from the same table.
constexpr std::array<BYTE, kStopRuns> kStopPattern = {2, 3, 3, 1, 1, 1, 2};

// Six runs of one to four modules each, as a number in base 4: the index into kValueOfKey.
constexpr std::size_t kKeys = 4096;

constexpr std::array<BYTE, kKeys> MakeValueOfKey() {
    std::array<BYTE, kKeys> values{};
    values.fill(static_cast<BYTE>(CAcfCode128Reco::kUnknown));
    for (std::size_t value = 0; value < kPatterns.size(); ++value) {
        std::size_t key = 0;
        for (const BYTE modules : kPatterns[value]) {
            key = key * 4 + (modules - 1U);
        }
        values[key] = static_cast<BYTE>(value);
    }
    return values;
}
constexpr std::array<BYTE, kKeys> kValueOfKey = MakeValueOfKey();

// The value of six module counts, start symbols included; kUnknown for any other counts. Only counts
// of one to four modules make a key, so that no count of a damaged line indexes past the table.
DWORD LookUp(std::span<const BYTE> modules) {
    std::size_t key = 0;
    for (const BYTE count : modules) {
        if (count < 1 || count > kWidestRun) {
            return CAcfCode128Reco::kUnknown;
        }
        key = key * 4 + (count - 1U);
    }
    return kValueOfKey[key];
}

constexpr int kStopModules = 13;

constexpr std::array<BYTE, kStopRuns - 1> kStopEdges = {5, 6, 4, 2, 2, 3};

// The first four like-edge distances of a symbol, 2 to 7 modules each, as a number in base 6: no two
// symbols (start symbols included) share them.
constexpr std::size_t kEdgeKeys = 6 * 6 * 6 * 6;

constexpr std::array<BYTE, kEdgeKeys> MakeValueOfEdges() {
    std::array<BYTE, kEdgeKeys> values{};
    values.fill(static_cast<BYTE>(CAcfCode128Reco::kUnknown));
    for (std::size_t value = 0; value < kPatterns.size(); ++value) {
        const std::array<BYTE, kSymbolRuns>& widths = kPatterns[value];
        std::size_t key = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            key = key * 6 + (widths[i] + widths[i + 1] - 2U);
        }
        values[key] = static_cast<BYTE>(value);
    }
    return values;
}
constexpr std::array<BYTE, kEdgeKeys> kValueOfEdges = MakeValueOfEdges();

// The symbol whose like-edge distances six runs have, or kUnknown. The last distance and the symbol's
// eleven modules must agree with the pattern found, as the first four alone could come from runs that
// are no symbol.
DWORD LookUpEdges(std::span<const DWORD> runs, float lineModule) {
    if (!CAcfBarcodeReco::SpansModules(runs, kSymbolModules, lineModule)) {
        return CAcfCode128Reco::kUnknown;
    }
    const std::array<BYTE, kSymbolRuns - 1> edges =
        CAcfBarcodeReco::LikeEdgeModules<kSymbolRuns>(runs, kSymbolModules);
    std::size_t key = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        if (edges[i] < 2 || edges[i] > 7) {
            return CAcfCode128Reco::kUnknown;
        }
        key = key * 6 + (edges[i] - 2U);
    }
    const DWORD value = kValueOfEdges[key];
    if (value == CAcfCode128Reco::kUnknown) {
        return value;
    }
    const std::array<BYTE, kSymbolRuns>& modules = kPatterns[value];
    return modules[4] + modules[5] == edges[4] ? value : CAcfCode128Reco::kUnknown;
}

// Texts of the values in the three code sets. Function and switch symbols have bracketed names and
// set A's control characters their two-letter names; none of them is data.
using TextTable = std::array<std::string_view, kDataValues>;

// ASCII 32 (space) to 126 (tilde).
constexpr std::string_view kPrintable =
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";
constexpr std::array<std::string_view, 32> kControlNames = {
    "NU", "SH", "SX", "EX", "ET", "EQ", "AK", "BL", "BS", "HT", "LF", "VT", "FF", "CR", "SO", "SI",
    "DL", "D1", "D2", "D3", "D4", "NK", "SY", "EB", "CN", "EM", "SB", "EC", "FS", "GS", "RS", "US",
};
constexpr std::array<std::string_view, 7> kSpecialsA = {"<F3>", "<F2>", "<SH>", "<C>", "<B>", "<F4>", "<F1>"};
constexpr std::array<std::string_view, 7> kSpecialsB = {"<F3>", "<F2>", "<SH>", "<C>", "<F4>", "<A>", "<F1>"};
constexpr std::array<std::string_view, 3> kSpecialsC = {"<B>", "<A>", "<F1>"};

constexpr std::array<char, 200> MakeDigitPairs() {
    std::array<char, 200> pairs{};
    for (std::size_t value = 0; value < 100; ++value) {
        pairs[2 * value] = static_cast<char>('0' + value / 10);
        pairs[2 * value + 1] = static_cast<char>('0' + value % 10);
    }
    return pairs;
}
constexpr std::array<char, 200> kDigitPairs = MakeDigitPairs();

constexpr TextTable MakeSetA() {
    TextTable texts{};
    for (std::size_t value = 0; value < 64; ++value) {
        texts[value] = kPrintable.substr(value, 1);
    }
    std::copy(kControlNames.begin(), kControlNames.end(), texts.begin() + 64);
    std::copy(kSpecialsA.begin(), kSpecialsA.end(), texts.begin() + 96);
    return texts;
}

constexpr TextTable MakeSetB() {
    TextTable texts{};
    for (std::size_t value = 0; value < 95; ++value) {
        texts[value] = kPrintable.substr(value, 1);
    }
    texts[95] = "<DEL>";
    std::copy(kSpecialsB.begin(), kSpecialsB.end(), texts.begin() + 96);
    return texts;
}

constexpr TextTable MakeSetC() {
    TextTable texts{};
    for (std::size_t value = 0; value < 100; ++value) {
        texts[value] = std::string_view(kDigitPairs.data() + 2 * value, 2);
    }
    std::copy(kSpecialsC.begin(), kSpecialsC.end(), texts.begin() + 100);
    return texts;
}

constexpr std::array<TextTable, 3> kTexts = {MakeSetA(), MakeSetB(), MakeSetC()};
// Values below these are data in sets A, B and C.
constexpr std::array<DWORD, 3> kDataLimits = {64, 95, 100};

}  // namespace

CAcfCode128Reco::CAcfCode128Reco(bool withCheck) : CAcfBarcodeReco(withCheck ? kCheckedType : kType) {}

void CAcfCode128Reco::Begin() {
    m_text.Empty();
    m_accumulated.clear();
    m_symbolCount = 0;
    CAcfBarcodeReco::Begin();
}

CString CAcfCode128Reco::RecognizeRuns(std::span<const DWORD> runs, DWORD, DWORD) {
    if (!CheckCount(runs.size()) || !ComputeModule(runs)) {
        return CString();
    }
    Quantize(runs);
    if (ReadLine()) {
        return m_text;
    }
    // Rounding each run on its own fails once ink spread moves the edges by half a module; the distances
    // between like edges do not move.
    QuantizeByEdges(runs);
    if (ReadLine()) {
        return m_text;
    }
    // Off the form's scale (1.33 px modules at 200 dpi) runs of one and two modules can measure alike,
    // so no width-based rounding tells them apart; the edges' positions along the whole symbol still do.
    // The module comes from the first and last bars' leading edges, which spread ink does not move; where
    // a pixel's rounding at either end puts that off, from the symbols' total width.
    const std::uint64_t lastLeading = std::accumulate(runs.begin(), runs.end() - 1, std::uint64_t{0});
    const std::size_t modules = kSymbolModules * (m_symbolCount + 1) + kStopModules - kStopPattern.back();
    for (const double module :
         {static_cast<double>(lastLeading) / static_cast<double>(modules), double{m_moduleWidth}}) {
        if (QuantizeEdgePositions(runs, module) && ReadLine()) {
            return m_text;
        }
    }
    return CString();
}

BOOL CAcfCode128Reco::ReadLine() {
    if (!CheckStart() || !CheckStop()) {
        return FALSE;
    }
    DecodeSymbols();
    Merge();
    return BuildText();
}

void CAcfCode128Reco::QuantizeByEdges(std::span<const DWORD> runs) {
    const std::size_t symbols = m_symbolCount + 1;  // the start as well
    for (std::size_t i = 0; i < symbols; ++i) {
        const std::size_t first = kSymbolRuns * i;
        const DWORD value = LookUpEdges(runs.subspan(first, kSymbolRuns), m_moduleWidth);
        SetModules(first, value == kUnknown ? std::array<BYTE, kSymbolRuns>{} : kPatterns[value]);
    }
    const std::size_t stop = runs.size() - kStopRuns;
    const bool isStop = LikeEdgeModules<kStopRuns>(runs.subspan(stop, kStopRuns), kStopModules) == kStopEdges;
    for (std::size_t i = 0; i < kStopRuns; ++i) {
        m_modules[stop + i] = isStop ? kStopPattern[i] : 0;
    }
}

// Spread ink moves every trailing edge by one shared offset from the module grid and leaves the leading
// edges on it, so each kind of edge is rounded to the grid on its own phase (the mean offset of that
// kind, taken round the circle so that offsets near half a module do not cancel).
BOOL CAcfCode128Reco::QuantizeEdgePositions(std::span<const DWORD> runs, double module) {
    if (module <= 0) {
        return FALSE;
    }
    m_edges.resize(runs.size() + 1);
    m_edges[0] = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        m_edges[i + 1] = m_edges[i] + static_cast<double>(runs[i]) / module;
    }
    std::array<double, 2> sine{};
    std::array<double, 2> cosine{};
    for (std::size_t i = 0; i < m_edges.size(); ++i) {
        const double angle = 2 * std::numbers::pi * m_edges[i];
        sine[i % 2] += std::sin(angle);
        cosine[i % 2] += std::cos(angle);
    }
    std::array<double, 2> phase{};
    for (std::size_t kind = 0; kind < phase.size(); ++kind) {
        phase[kind] = std::atan2(sine[kind], cosine[kind]) / (2 * std::numbers::pi);
    }
    long previous = std::lround(m_edges[0] - phase[0]);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const long next = std::lround(m_edges[i + 1] - phase[(i + 1) % 2]);
        const long width = next - previous;
        if (width < 1 || width > kWidestRun) {
            return FALSE;
        }
        m_modules[i] = static_cast<BYTE>(width);
        previous = next;
    }
    return TRUE;
}

void CAcfCode128Reco::SetModules(std::size_t first, const std::array<BYTE, kSymbolRuns>& modules) {
    std::copy(modules.begin(), modules.end(), m_modules.begin() + static_cast<std::ptrdiff_t>(first));
}

BOOL CAcfCode128Reco::CheckCount(std::size_t runs) {
    if (runs < kFewestRuns || (runs - kSymbolRuns - kStopRuns) % kSymbolRuns != 0) {
        return FALSE;
    }
    m_symbolCount = (runs - kSymbolRuns - kStopRuns) / kSymbolRuns;
    // A line of another length belongs to another symbol, or is broken: what was gathered cannot be
    // completed from it.
    if (!m_accumulated.empty() && m_accumulated.size() != m_symbolCount) {
        m_accumulated.clear();
        return FALSE;
    }
    m_moduleWidth = 0.0F;
    m_modules.resize(runs);
    m_lineValues.resize(m_symbolCount);
    return TRUE;
}

// Whatever they encode, the symbols between start and stop are eleven modules each, so their total width
// gives the module width, and the ink a bar gains is what the space beside it loses.
BOOL CAcfCode128Reco::ComputeModule(std::span<const DWORD> runs) {
    const std::uint64_t symbolWidth =
        std::accumulate(runs.begin() + kSymbolRuns, runs.end() - kStopRuns, std::uint64_t{0});
    if (symbolWidth == 0) {
        return FALSE;
    }
    m_moduleWidth = static_cast<float>(symbolWidth) / static_cast<float>(kSymbolModules * m_symbolCount);
    return TRUE;
}

void CAcfCode128Reco::Quantize(std::span<const DWORD> runs) {
    // A run this wide belongs to no symbol; capping it keeps the conversion defined.
    constexpr float kTooWide = 255.0F;
    std::transform(runs.begin(), runs.end(), m_modules.begin(), [this](DWORD width) {
        const float modules = static_cast<float>(width) / m_moduleWidth + 0.5F;
        return modules < kTooWide ? static_cast<BYTE>(modules) : static_cast<BYTE>(kTooWide);
    });
}

BOOL CAcfCode128Reco::CheckStart() {
    const DWORD start = LookUp(std::span<const BYTE>(m_modules).first(kSymbolRuns));
    if (start < kStartA || start == kUnknown) {
        return FALSE;
    }
    m_startValue = start;
    m_startSet = static_cast<CodeSet>(start - kStartA);
    return TRUE;
}

BOOL CAcfCode128Reco::CheckStop() const {
    return std::equal(kStopPattern.begin(), kStopPattern.end(), m_modules.end() - kStopRuns) ? TRUE : FALSE;
}

void CAcfCode128Reco::DecodeSymbols() {
    const std::span<const BYTE> modules(m_modules);
    for (std::size_t i = 0; i < m_symbolCount; ++i) {
        m_lineValues[i] = DecodeSymbol(modules.subspan(kSymbolRuns * (i + 1), kSymbolRuns));
    }
}

DWORD CAcfCode128Reco::DecodeSymbol(std::span<const BYTE> modules) {
    if (std::accumulate(modules.begin(), modules.end(), 0) != kSymbolModules) {
        return kUnknown;
    }
    const DWORD value = LookUp(modules);
    return value < kDataValues ? value : kUnknown;
}

void CAcfCode128Reco::Merge() {
    if (m_accumulated.empty()) {
        m_accumulated = m_lineValues;
        return;
    }
    for (std::size_t i = 0; i < m_symbolCount; ++i) {
        if (m_accumulated[i] == kUnknown) {
            m_accumulated[i] = m_lineValues[i];
        }
    }
}

BOOL CAcfCode128Reco::BuildText() {
    if (!IsComplete()) {
        return FALSE;
    }
    if (!VerifyCheck() && (!TakeCurrentValues() || !VerifyCheck())) {
        return FALSE;
    }
    FollowCodeSets();
    AppendDataText();
    return TRUE;
}

BOOL CAcfCode128Reco::IsComplete() const {
    return m_accumulated.size() == m_symbolCount &&
                   std::find(m_accumulated.begin(), m_accumulated.end(), kUnknown) == m_accumulated.end()
               ? TRUE
               : FALSE;
}

BOOL CAcfCode128Reco::VerifyCheck() const {
    std::uint64_t sum = m_startValue;
    for (std::size_t i = 0; i + 1 < m_accumulated.size(); ++i) {
        sum += (i + 1) * std::uint64_t{m_accumulated[i]};
    }
    return sum % kModulus == m_accumulated.back() ? TRUE : FALSE;
}

BOOL CAcfCode128Reco::TakeCurrentValues() {
    BOOL changed = FALSE;
    for (std::size_t i = 0; i < m_symbolCount; ++i) {
        if (m_lineValues[i] != kUnknown && m_lineValues[i] != m_accumulated[i]) {
            m_accumulated[i] = m_lineValues[i];
            changed = TRUE;
        }
    }
    return changed;
}

void CAcfCode128Reco::FollowCodeSets() {
    m_symbolSets.resize(m_symbolCount);
    CodeSet set = m_startSet;
    for (std::size_t i = 0; i < m_symbolCount; ++i) {
        const bool shifted = set != kSetC && i > 0 && m_accumulated[i - 1] == kShift;
        m_symbolSets[i] = shifted ? (set == kSetA ? kSetB : kSetA) : set;
        // The switch to the set a symbol already is in is FNC4 in sets A and B, and switches nothing.
        const DWORD value = m_accumulated[i];
        if (value == kCodeC && set != kSetC) {
            set = kSetC;
        } else if (value == kCodeB && set != kSetB) {
            set = kSetB;
        } else if (value == kCodeA && set != kSetA) {
            set = kSetA;
        }
    }
}

void CAcfCode128Reco::AppendDataText() {
    m_text.Empty();
    for (std::size_t i = 0; i + 1 < m_symbolCount; ++i) {
        const BYTE set = m_symbolSets[i];
        const DWORD value = m_accumulated[i];
        if (value < kDataLimits[set]) {
            const std::string_view text = kTexts[set][value];
            m_text += CString(text);
        }
    }
}
