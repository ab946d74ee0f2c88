#include "forms/CAcfEAN13Reco.h"

#include <string_view>

IMPLEMENT_DYNAMIC(CAcfEAN13Reco, CAcfEanUpcReco)
IMPLEMENT_DYNAMIC(CAcfEAN13S2Reco, CAcfEanUpcSupplementReco)
IMPLEMENT_DYNAMIC(CAcfEAN13S5Reco, CAcfEanUpcSupplementReco)

namespace {

// Guard 3, six left digits of 4 runs, centre 5, six right digits, guard 3.
constexpr CAcfEanUpcReco::Layout kLayout = {59, 13, {{{3, 26}, {32, 55}}}, 84.0};
constexpr std::size_t kLeftStart = 3;
constexpr std::size_t kRightStart = 32;
constexpr std::size_t kRunsPerDigit = 4;

// The parities of left digits 2 to 6 for the leading digits 0 to 9 (the first left digit is always
// odd): O odd, E even.
constexpr std::array<std::string_view, 10> kLeadingParities = {
    "OOOOO", "OEOEE", "OEEOE", "OEEEO", "EOOEE", "EEOOE", "EEEOO", "EOEOE", "EOEEO", "EEOEO",
};

}  // namespace

CAcfEAN13Reco::CAcfEAN13Reco() : CAcfEanUpcReco(kType, kLayout) {}

void CAcfEAN13Reco::DecodeDigits() {
    SetDigit(1, DecodeOddDigit(kLeftStart));
    std::array<Parity, 5> parities{};
    for (std::size_t i = 0; i < parities.size(); ++i) {
        SetDigit(2 + i, DecodeParityDigit(kLeftStart + kRunsPerDigit * (i + 1), parities[i]));
    }
    for (std::size_t i = 0; i < 6; ++i) {
        SetDigit(7 + i, DecodeOddDigit(kRightStart + kRunsPerDigit * i));
    }
    SetDigit(0, LeadingDigit(parities));
}

BOOL CAcfEAN13Reco::VerifyCheck() const {
    return CheckDigitHolds(1);
}

int CAcfEAN13Reco::LeadingDigit(const std::array<Parity, 5>& parities) {
    for (std::size_t leading = 0; leading < kLeadingParities.size(); ++leading) {
        if (SameParities(parities, kLeadingParities[leading])) {
            return static_cast<int>(leading);
        }
    }
    return kUnknown;
}
