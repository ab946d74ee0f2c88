/*
 * Turns module counts set by the base into eight digits; the base calls DecodeDigits before
 * VerifyCheck and may repeat both with counts taken from edge distances.
 */
#include "forms/CAcfEAN8Reco.h"

IMPLEMENT_DYNAMIC(CAcfEAN8Reco, CAcfEanUpcReco)
IMPLEMENT_DYNAMIC(CAcfEAN8S2Reco, CAcfEanUpcSupplementReco)
IMPLEMENT_DYNAMIC(CAcfEAN8S5Reco, CAcfEanUpcSupplementReco)

namespace {

// Guard 3, four left digits of 4 runs, centre 5, four right digits, guard 3.
constexpr CAcfEanUpcReco::Layout kLayout = {43, 8, {{{3, 18}, {24, 39}}}, 56.0};
constexpr std::size_t kLeftStart = 3;
constexpr std::size_t kRightStart = 24;
constexpr std::size_t kRunsPerDigit = 4;
constexpr std::size_t kHalfDigits = 4;

}  // namespace

CAcfEAN8Reco::CAcfEAN8Reco() : CAcfEanUpcReco(kType, kLayout) {}

void CAcfEAN8Reco::DecodeDigits() {
    for (std::size_t i = 0; i < kHalfDigits; ++i) {
        SetDigit(i, DecodeDigit(kLeftStart + kRunsPerDigit * i));
        SetDigit(kHalfDigits + i, DecodeDigit(kRightStart + kRunsPerDigit * i));
    }
}

BOOL CAcfEAN8Reco::VerifyCheck() const {
    // Weights alternate from 3 over the seven data digits: 9638507 sums to 86, so the check digit
    // must be 4.
    return CheckDigitHolds(3);
}

int CAcfEAN8Reco::DecodeDigit(std::size_t firstRun) const {
    // Widths 1, 4, 1, 1 (digit 3) give 4 + 1 = 5; an even sum leaves the digit unknown, which
    // MergeKept may fill from an earlier line.
    const DWORD odd = ModuleCount(firstRun + 1) + ModuleCount(firstRun + 3);
    return odd == 3 || odd == 5 ? DecodeOddDigit(firstRun) : kUnknown;
}
