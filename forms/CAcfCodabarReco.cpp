#include "forms/CAcfCodabarReco.h"

#include <array>
#include <string_view>

IMPLEMENT_DYNAMIC(CAcfCodabarReco, CAcfTwoWidthReco)

namespace {

// The characters in the order of their check values; the last four also start and stop a symbol.
constexpr std::string_view kAlphabet = "0123456789-$:/.+ABCD";
constexpr int kModulus = 16;

// Bar, space, bar, ..., bar of each character of kAlphabet, 1 wide and 0 narrow, as the character table
// of EN 798 gives them.
constexpr std::array<std::string_view, 20> kPatterns = {
    "0000011",  // 0
    "0000110",  // 1
    "0001001",  // 2
    "1100000",  // 3
    "0010010",  // 4
    "1000010",  // 5
    "0100001",  // 6
    "0100100",  // 7
    "0110000",  // 8
    "1001000",  // 9
    "0001100",  // -
    "0011000",  // $
    "1000101",  // :
    "1010001",  // /
    "1010100",  // .
    "0010101",  // +
    "0011010",  // A
    "0101001",  // B
    "0001011",  // C
    "0001110",  // D
};
static_assert(kPatterns.size() == kAlphabet.size());

constexpr std::size_t kElements = 7;
constexpr CAcfPatternIndex<kElements> kIndex(kPatterns);
static_assert(EveryPatternHasWide(kPatterns, 2, 3));
// A, B, C and D, the last four characters, start and stop a symbol.
constexpr int kFirstStartStop = static_cast<int>(kPatterns.size()) - 4;
constexpr std::size_t kPitch = 8;  // a character and the gap after it

}  // namespace

CAcfCodabarReco::CAcfCodabarReco(bool withCheck) : CAcfTwoWidthReco(withCheck ? kCheckedType : kType) {}

int CAcfCodabarReco::CheckCount(std::size_t runs) const {
    return CharactersAtPitch(runs, kPitch);
}

BOOL CAcfCodabarReco::CheckStart() const {
    return FindPattern(kIndex, 0) >= kFirstStartStop ? TRUE : FALSE;
}

BOOL CAcfCodabarReco::CheckStop() const {
    return FindPattern(kIndex, GetRunCount() - kElements) >= kFirstStartStop ? TRUE : FALSE;
}

// A start/stop character between the start and the stop is a misread element, never data.
CString CAcfCodabarReco::DecodeAll() const {
    return DecodeAtPitch(kIndex, kAlphabet, kPitch, kFirstStartStop);
}

CString CAcfCodabarReco::Result(const CString& text) const {
    return DataBetweenStartAndStop(text, GetBarcodeType() == kCheckedType, VerifyCheck);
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
