#include "forms/CAcfUPCEReco.h"

#include <algorithm>
#include <string_view>

IMPLEMENT_DYNAMIC(CAcfUPCEReco, CAcfEanUpcReco)
IMPLEMENT_DYNAMIC(CAcfUPCES2Reco, CAcfEanUpcSupplementReco)
IMPLEMENT_DYNAMIC(CAcfUPCES5Reco, CAcfEanUpcSupplementReco)

namespace {

// Guard 3, six digits of 4 runs, end guard 6; the second digit range is empty.
constexpr CAcfEanUpcReco::Layout kLayout = {33, 8, {{{3, 26}, {1, 0}}}, 42.0};
constexpr std::size_t kFirstRun = 3;
constexpr std::size_t kRunsPerDigit = 4;
constexpr std::size_t kBarDigits = 6;
// The places in the text.
constexpr std::size_t kNumberSystem = 0;
constexpr std::size_t kFirstDigit = 1;
constexpr std::size_t kCheck = 7;

// The parities of the six digits for the check digits 0 to 9, in number system 0 and in number
// system 1 (the mirror image): O odd, E even. The first parity tells the number system.
constexpr std::array<std::string_view, 10> kSystem0Parities = {
    "EEEOOO", "EEOEOO", "EEOOEO", "EEOOOE", "EOEEOO", "EOOEEO", "EOOOEE", "EOEOEO", "EOEOOE", "EOOEOE",
};
constexpr std::array<std::string_view, 10> kSystem1Parities = {
    "OOOEEE", "OOEOEE", "OOEEOE", "OOEEEO", "OEOOEE", "OEEOOE", "OEEEOO", "OEOEOE", "OEOEEO", "OEEOEO",
};

}  // namespace

CAcfUPCEReco::CAcfUPCEReco() : CAcfEanUpcReco(kType, kLayout) {}

void CAcfUPCEReco::DecodeDigits() {
    std::array<Parity, kBarDigits> parities{};
    for (std::size_t i = 0; i < kBarDigits; ++i) {
        SetDigit(kFirstDigit + i, DecodeParityDigit(kFirstRun + kRunsPerDigit * i, parities[i]));
    }
    if (parities[0] == Parity::kUnknown) {
        return;
    }
    const bool system1 = parities[0] == Parity::kOdd;
    SetDigit(kNumberSystem, system1 ? 1 : 0);
    const auto& table = system1 ? kSystem1Parities : kSystem0Parities;
    const std::span<const Parity> rest = std::span(parities).subspan(1);
    for (std::size_t check = 0; check < table.size(); ++check) {
        if (SameParities(rest, table[check].substr(1))) {
            SetDigit(kCheck, static_cast<int>(check));
            return;
        }
    }
}

BOOL CAcfUPCEReco::VerifyCheck() const {
    const std::span<const int> digits = Digits();
    if (std::find(digits.begin(), digits.end(), kUnknown) != digits.end()) {
        return FALSE;
    }
    return CheckDigitOf(ExpandToUpcA(), 3) == digits[kCheck] ? TRUE : FALSE;
}

// The last of the six digits tells where the left-out zeros were: after the first two digits followed by
// that last digit (0 to 2), after three (3), after four (4), or before the last digit (5 to 9).
std::array<int, 11> CAcfUPCEReco::ExpandToUpcA() const {
    const int d1 = Digit(1), d2 = Digit(2), d3 = Digit(3), d4 = Digit(4), d5 = Digit(5), d6 = Digit(6);
    const int system = Digit(kNumberSystem);
    switch (d6) {
        case 0:
        case 1:
        case 2:
            return {system, d1, d2, d6, 0, 0, 0, 0, d3, d4, d5};
        case 3:
            return {system, d1, d2, d3, 0, 0, 0, 0, 0, d4, d5};
        case 4:
            return {system, d1, d2, d3, d4, 0, 0, 0, 0, 0, d5};
        default:
            return {system, d1, d2, d3, d4, d5, 0, 0, 0, 0, d6};
    }
}
