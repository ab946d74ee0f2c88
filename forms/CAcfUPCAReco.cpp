/*
 * Reads UPC-A by filling twelve digit places from the runs of one line, six from each half, with
 * the layout and the digit decoding taken from the base class.
 */
#include "forms/CAcfUPCAReco.h"

IMPLEMENT_DYNAMIC(CAcfUPCAReco, CAcfEanUpcReco)
IMPLEMENT_DYNAMIC(CAcfUPCAS2Reco, CAcfEanUpcSupplementReco)
IMPLEMENT_DYNAMIC(CAcfUPCAS5Reco, CAcfEanUpcSupplementReco)

namespace {

// The runs of EAN-13, whose leading digit 0 UPC-A leaves out.
constexpr CAcfEanUpcReco::Layout kLayout = {59, 12, {{{3, 26}, {32, 55}}}, 84.0};
// Three guard runs come first, and the left digits take runs 3 to 26 (6 x 4). The five centre
// guard runs, 27 to 31, put the right half at 32.
constexpr std::size_t kLeftStart = 3;
constexpr std::size_t kRightStart = 32;
constexpr std::size_t kRunsPerDigit = 4;
constexpr std::size_t kHalfDigits = 6;

}  // namespace

CAcfUPCAReco::CAcfUPCAReco() : CAcfEanUpcReco(kType, kLayout) {}

void CAcfUPCAReco::DecodeDigits() {
    for (std::size_t i = 0; i < kHalfDigits; ++i) {
        SetDigit(i, DecodeOddDigit(kLeftStart + kRunsPerDigit * i));
        SetDigit(kHalfDigits + i, DecodeOddDigit(kRightStart + kRunsPerDigit * i));
    }
}

BOOL CAcfUPCAReco::VerifyCheck() const {
    return CheckDigitHolds(3);
}
