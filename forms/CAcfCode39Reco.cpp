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

// Bar, space, bar, ..., bar of each character of kAlphabet, 1 wide and 0 narrow, as the character table
// of ISO/IEC 16388 gives them.
constexpr std::array<std::string_view, 44> kPatterns = {
    "000110100",  // 0
    "100100001",  // 1
    "001100001",  // 2
    "101100000",  // 3
    "000110001",  // 4
    "100110000",  // 5
    "001110000",  // 6
    "000100101",  // 7
    "100100100",  // 8
    "001100100",  // 9
    "100001001",  // A
    "001001001",  // B
    "101001000",  // C
    "000011001",  // D
    "100011000",  // E
    "001011000",  // F
    "000001101",  // G
    "100001100",  // H
    "001001100",  // I
    "000011100",  // J
    "100000011",  // K
    "001000011",  // L
    "101000010",  // M
    "000010011",  // N
    "100010010",  // O
    "001010010",  // P
    "000000111",  // Q
    "100000110",  // R
    "001000110",  // S
    "000010110",  // T
    "110000001",  // U
    "011000001",  // V
    "111000000",  // W
    "010010001",  // X
    "110010000",  // Y
    "011010000",  // Z
    "010000101",  // -
    "110000100",  // .
    "011000100",  // space
    "010101000",  // $
    "010100010",  // /
    "010001010",  // +
    "000101010",  // %
    "010010100",  // *
};
static_assert(kPatterns.size() == kAlphabet.size());

constexpr std::size_t kElements = 9;
constexpr std::size_t kPitch = 10;  // a character and the gap after it
constexpr int kWideElements = 3;

constexpr CAcfPatternIndex<kElements> kIndex(kPatterns);
static_assert(EveryPatternHasWide(kPatterns, kWideElements, kWideElements));
constexpr int kStartStopIndex = static_cast<int>(kPatterns.size()) - 1;

}  // namespace

CAcfCode39Reco::CAcfCode39Reco(bool withCheck) : CAcfTwoWidthReco(withCheck ? kCheckedType : kType) {}

int CAcfCode39Reco::CheckCount(std::size_t runs) const {
    return CharactersAtPitch(runs, kPitch);
}

BOOL CAcfCode39Reco::CheckStart() const {
    return FindPattern(kIndex, 0) == kStartStopIndex ? TRUE : FALSE;
}

BOOL CAcfCode39Reco::CheckStop() const {
    return FindPattern(kIndex, GetRunCount() - kElements) == kStartStopIndex ? TRUE : FALSE;
}

// A start/stop character inside the symbol stays in the text; the check turns it away.
CString CAcfCode39Reco::DecodeAll() const {
    return DecodeAtPitch(kIndex, kAlphabet, kPitch);
}

CString CAcfCode39Reco::Result(const CString& text) const {
    return DataBetweenStartAndStop(text, GetBarcodeType() == kCheckedType, VerifyCheck);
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
