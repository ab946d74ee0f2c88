// UPC-E (barcode type 4): a UPC-A number with its zeros left out, six digits in the bars, with the number
// system and the check digit carried by their parities. The text is eight characters: number system, the
// six digits, check digit. The parities alone would take any six digits, so the check digit is also
// computed from the UPC-A number that the symbol stands for, and a line whose two disagree is refused.
#pragma once

#include <array>

#include "forms/CAcfEanUpcReco.h"

class CAcfUPCEReco : public CAcfEanUpcReco {
    DECLARE_DYNAMIC(CAcfUPCEReco)

  public:
    static constexpr int kType = 4;

    CAcfUPCEReco();

  private:
    void DecodeDigits() override;
    BOOL VerifyCheck() const override;
    // The eleven digits of the UPC-A number without its check digit; only for known digits.
    std::array<int, 11> ExpandToUpcA() const;
};

// UPC-E with a two-digit (type 5) or five-digit (type 6) add-on: not read.
class CAcfUPCES2Reco : public CAcfEanUpcSupplementReco {
    DECLARE_DYNAMIC(CAcfUPCES2Reco)

  public:
    static constexpr int kType = 5;

    CAcfUPCES2Reco() : CAcfEanUpcSupplementReco(kType) {}
};

class CAcfUPCES5Reco : public CAcfEanUpcSupplementReco {
    DECLARE_DYNAMIC(CAcfUPCES5Reco)

  public:
    static constexpr int kType = 6;

    CAcfUPCES5Reco() : CAcfEanUpcSupplementReco(kType) {}
};
