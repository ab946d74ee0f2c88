#include "forms/CAcfInt2of5Reco.h"

#include <array>
#include <string_view>

IMPLEMENT_DYNAMIC(CAcfInt2of5Reco, CAcfTwoWidthReco)

namespace {

// The digits in the order their patterns are tried.
constexpr std::string_view kDigits = "1234567890";
// The five bars (or the five spaces) of each digit of kDigits, 1 wide and 0 narrow, as the character
// table of ISO/IEC 16390 gives them.
constexpr std::array<std::string_view, 10> kPatterns = {
    "10001",  // 1
    "01001",  // 2
    "11000",  // 3
    "00101",  // 4
    "10100",  // 5
    "01100",  // 6
    "00011",  // 7
    "10010",  // 8
    "01010",  // 9
    "00110",  // 0
};
static_assert(kPatterns.size() == kDigits.size());

constexpr std::size_t kStartElements = 4;  // narrow bar, space, bar, space
constexpr std::size_t kStopElements = 3;   // wide bar, narrow space, narrow bar
constexpr std::size_t kPairElements = 10;
constexpr std::size_t kDigitElements = 5;
constexpr int kWideElements = 2;
constexpr CAcfPatternIndex<kDigitElements> kIndex(kPatterns);
static_assert(EveryPatternHasWide(kPatterns, kWideElements, kWideElements));
// Start, three pairs, stop: shorter symbols are most often pieces of longer ones, so neither the readers
// we compare with nor we take them.
constexpr std::size_t kFewestPairs = 3;
constexpr std::size_t kFewestRuns = kStartElements + kFewestPairs * kPairElements + kStopElements;
// Paper before the start and after the stop, in narrow widths: more than a wide space and the ink a
// print may spread into it, less than the ten the symbology asks for.
constexpr double kQuietNarrows = 5.0;
// Wide elements are printed two to three times as wide as narrow ones.
constexpr double kLeastRatio = 1.8;
constexpr double kMostRatio = 3.6;

}  // namespace

CAcfInt2of5Reco::CAcfInt2of5Reco(bool withCheck) : CAcfTwoWidthReco(withCheck ? kCheckedType : kType) {}

int CAcfInt2of5Reco::CheckCount(std::size_t runs) const {
    if (runs < kFewestRuns || (runs - kStartElements - kStopElements) % kPairElements != 0) {
        return 0;
    }
    return static_cast<int>(2 * ((runs - kStartElements - kStopElements) / kPairElements));
}

BOOL CAcfInt2of5Reco::CheckStart() const {
    return CountWide(0, kStartElements) == 0 ? TRUE : FALSE;
}

BOOL CAcfInt2of5Reco::CheckStop() const {
    const std::size_t first = GetRunCount() - kStopElements;
    return CountWide(first, 1) == 1 && CountWide(first + 1, 2) == 0 ? TRUE : FALSE;
}

BOOL CAcfInt2of5Reco::CheckLine() const {
    const CAcfClassWidths& widths = GetClassWidths();
    const double narrow = widths.Narrow();
    const double ratio = widths.Wide() / narrow;
    const double quiet = kQuietNarrows * narrow;
    return GetPaperBefore() >= quiet && GetPaperAfter() >= quiet && ratio >= kLeastRatio &&
                   ratio <= kMostRatio
               ? TRUE
               : FALSE;
}

CString CAcfInt2of5Reco::DecodeAll() const {
    CString line;
    const std::size_t pairs = (GetRunCount() - kStartElements - kStopElements) / kPairElements;
    for (std::size_t k = 0; k < pairs; ++k) {
        const std::size_t bars = kStartElements + k * kPairElements;
        for (const std::size_t first : {bars, bars + 1}) {
            const int index = FindPattern(kIndex, first, 2);
            line += index >= 0 ? kDigits[static_cast<std::size_t>(index)] : kUnread;
        }
    }
    return line;
}

CString CAcfInt2of5Reco::Result(const CString& text) const {
    if (GetBarcodeType() == kCheckedType && !VerifyCheck(text)) {
        return CString();
    }
    return text;
}

BOOL CAcfInt2of5Reco::VerifyCheck(const CString& text) {
    const std::string_view digits = text.View();
    if (digits.size() < 2) {
        return FALSE;
    }
    int sum = 0;
    int weight = 3;
    for (std::size_t i = digits.size() - 1; i-- > 0;) {
        sum += weight * (digits[i] - '0');
        weight = 4 - weight;
    }
    return digits.back() - '0' == (10 - sum % 10) % 10 ? TRUE : FALSE;
}
