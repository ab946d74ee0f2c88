// EAN-13 (barcode type 7): twelve digits in the bars and a leading digit carried by the parities of the
// left half. The text is all thirteen digits, check digit last.
#pragma once

#include "forms/CAcfEanUpcReco.h"

class CAcfEAN13Reco : public CAcfEanUpcReco {
    DECLARE_DYNAMIC(CAcfEAN13Reco)

  public:
    static constexpr int kType = 7;

    CAcfEAN13Reco();

  private:
    void DecodeDigits() override;
    BOOL VerifyCheck() const override;
    // The leading digit that the parities of left digits 2 to 6 stand for, or kUnknown.
    static int LeadingDigit(const std::array<Parity, 5>& parities);
};

// EAN-13 with a two-digit (type 8) or five-digit (type 9) add-on: not read.
class CAcfEAN13S2Reco : public CAcfEanUpcSupplementReco {
    DECLARE_DYNAMIC(CAcfEAN13S2Reco)

  public:
    static constexpr int kType = 8;

    CAcfEAN13S2Reco() : CAcfEanUpcSupplementReco(kType) {}
};

class CAcfEAN13S5Reco : public CAcfEanUpcSupplementReco {
    DECLARE_DYNAMIC(CAcfEAN13S5Reco)

  public:
    static constexpr int kType = 9;

    CAcfEAN13S5Reco() : CAcfEanUpcSupplementReco(kType) {}
};
