#include "forms/CAcfCode39Reco.h"

#include <array>
#include <span>
#include <string_view>

IMPLEMENT_DYNAMIC(CAcfCode39Reco, CAcfTwoWidthReco)

namespace {

// The characters in the order of their check values, then the start/stop character.
constexpr std::string_view kAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*";
constexpr char kStartStop = '*';
constexpr int kModulus = 43;

// Bar, space, bar, ..., bar of each character of kAlphabet; 1 is wide.
constexpr std::array<std::string_view, 44> kPatterns = {
    "000110100", "100100001", "001100001", "101100000", "000110001", "100110000", "001110000", "000100101",
    "100100100", "001100100", "100001001", "001001001", "101001000", "000011001", "100011000", "001011000",
    "000001101", "100001100", "001001100", "000011100", "100000011", "001000011", "101000010", "000010011",
    "100010010", "001010010", "000000111", "100000110", "001000110", "000010110", "110000001", "011000001",
    "111000000", "010010001", "110010000", "011010000", "010000101", "110000100", "011000100", "010101000",
    "010100010", "010001010", "000101010", "010010100",
};
static_assert(kPatterns.size() == kAlphabet.size());

constexpr std::size_t kElements = 9;
constexpr std::size_t kPitch = 10;  // a character and the gap after it
constexpr int kWideElements = 3;
// Start, one character, stop.
constexpr std::size_t kFewestRuns = 3 * kPitch - 1;

constexpr CAcfPatternIndex<kElements> kIndex(kPatterns);
static_assert(EveryPatternHasWide(kPatterns, kWideElements, kWideElements));
constexpr int kStartStopIndex = static_cast<int>(kPatterns.size()) - 1;

}  // namespace

CAcfCode39Reco::CAcfCode39Reco(bool withCheck) : CAcfTwoWidthReco(withCheck ? kCheckedType : kType) {}

int CAcfCode39Reco::CheckCount(std::size_t runs) const {
    if (runs < kFewestRuns || (runs + 1) % kPitch != 0) {
        return 0;
    }
    return static_cast<int>((runs + 1) / kPitch);
}

BOOL CAcfCode39Reco::CheckStart() const {
    return FindPattern(kIndex, 0) == kStartStopIndex ? TRUE : FALSE;
}

BOOL CAcfCode39Reco::CheckStop() const {
    return FindPattern(kIndex, GetRunCount() - kElements) == kStartStopIndex ? TRUE : FALSE;
}

CString CAcfCode39Reco::DecodeAll() const {
    CString line;
    const std::size_t characters = (GetRunCount() + 1) / kPitch;
    for (std::size_t i = 0; i < characters; ++i) {
        const std::size_t first = i * kPitch;
        const int index = FindPattern(kIndex, first);
        line += index >= 0 ? kAlphabet[static_cast<std::size_t>(index)] : kUnread;
    }
    return line;
}

CString CAcfCode39Reco::Result(const CString& text) const {
    if (GetBarcodeType() == kType) {
        return text.Mid(1, text.GetLength() - 2);
    }
    if (!VerifyCheck(text)) {
        return CString();
    }
    return text.Mid(1, text.GetLength() - 3);
}

BOOL CAcfCode39Reco::VerifyCheck(const CString& text) {
    const std::string_view characters = text.View();
    if (characters.size() < 3) {
        return FALSE;
    }
    const std::string_view checked = characters.substr(1, characters.size() - 2);
    int sum = 0;
    for (std::size_t i = 0; i < checked.size(); ++i) {
        if (checked[i] == kStartStop) {
            return FALSE;
        }
        const auto value = static_cast<int>(kAlphabet.find(checked[i]));
        if (i + 1 < checked.size()) {
            sum += value;
        } else {
            return sum % kModulus == value ? TRUE : FALSE;
        }
    }
    return FALSE;
}
