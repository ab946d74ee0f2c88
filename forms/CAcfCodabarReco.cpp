#include "forms/CAcfCodabarReco.h"

#include <array>
#include <string_view>

IMPLEMENT_DYNAMIC(CAcfCodabarReco, CAcfTwoWidthReco)

namespace {

// The characters in the order of their check values; the last four also start and stop a symbol.
constexpr std::string_view kAlphabet = "0123456789-$:/.+ABCD";
constexpr int kModulus = 16;

// Bar, space, bar, ..., bar of each character of kAlphabet; 1 is wide.
constexpr std::array<std::string_view, 20> kPatterns = {
    "0000011", "0000110", "0001001", "1100000", "0010010", "1000010", "0100001",
    "0100100", "0110000", "1001000", "0001100", "0011000", "1000101", "1010001",
    "1010100", "0010101", "0011010", "0101001", "0001011", "0001110",
};
static_assert(kPatterns.size() == kAlphabet.size());

constexpr std::size_t kElements = 7;
constexpr CAcfPatternIndex<kElements> kIndex(kPatterns);
static_assert(EveryPatternHasWide(kPatterns, 2, 3));
// A, B, C and D, the last four characters, start and stop a symbol.
constexpr int kFirstStartStop = static_cast<int>(kPatterns.size()) - 4;
constexpr std::size_t kPitch = 8;  // a character and the gap after it
// Start, one character, stop.
constexpr std::size_t kFewestRuns = 3 * kPitch - 1;

}  // namespace

CAcfCodabarReco::CAcfCodabarReco(bool withCheck) : CAcfTwoWidthReco(withCheck ? kCheckedType : kType) {}

int CAcfCodabarReco::CheckCount(std::size_t runs) const {
    if (runs < kFewestRuns || (runs + 1) % kPitch != 0) {
        return 0;
    }
    return static_cast<int>((runs + 1) / kPitch);
}

BOOL CAcfCodabarReco::CheckStart() const {
    return FindPattern(kIndex, 0) >= kFirstStartStop ? TRUE : FALSE;
}

BOOL CAcfCodabarReco::CheckStop() const {
    return FindPattern(kIndex, GetRunCount() - kElements) >= kFirstStartStop ? TRUE : FALSE;
}

CString CAcfCodabarReco::DecodeAll() const {
    CString line;
    const std::size_t characters = (GetRunCount() + 1) / kPitch;
    for (std::size_t i = 0; i < characters; ++i) {
        const std::size_t first = i * kPitch;
        const int index = FindPattern(kIndex, first);
        // A start/stop character between the start and the stop is a misread element, never data.
        const bool inside = i > 0 && i + 1 < characters;
        line += index >= 0 && !(inside && index >= kFirstStartStop)
                    ? kAlphabet[static_cast<std::size_t>(index)]
                    : kUnread;
    }
    return line;
}

CString CAcfCodabarReco::Result(const CString& text) const {
    if (GetBarcodeType() == kType) {
        return text.Mid(1, text.GetLength() - 2);
    }
    if (!VerifyCheck(text)) {
        return CString();
    }
    return text.Mid(1, text.GetLength() - 3);
}

BOOL CAcfCodabarReco::VerifyCheck(const CString& text) {
    const std::string_view characters = text.View();
    if (characters.size() < 3) {
        return FALSE;
    }
    const std::size_t checkAt = characters.size() - 2;
    int others = 0;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        if (i != checkAt) {
            others += static_cast<int>(kAlphabet.find(characters[i]));
        }
    }
    const auto check = static_cast<int>(kAlphabet.find(characters[checkAt]));
    return check == (kModulus - others % kModulus) % kModulus ? TRUE : FALSE;
}
