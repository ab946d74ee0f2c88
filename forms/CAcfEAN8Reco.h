// EAN-8 (barcode type 10): four digits on each side of the centre guard, all of set A. The text is the
// eight digits, check digit last.
#pragma once

#include "forms/CAcfEanUpcReco.h"

class CAcfEAN8Reco : public CAcfEanUpcReco {
    DECLARE_DYNAMIC(CAcfEAN8Reco)

  public:
    static constexpr int kType = 10;

    CAcfEAN8Reco();

  private:
    void DecodeDigits() override;
    BOOL VerifyCheck() const override;
    // A set-A digit, taken only when its bars (left) or spaces (right) span an odd 3 or 5 modules.
    int DecodeDigit(std::size_t firstRun) const;
};

// EAN-8 with a two-digit (type 11) or five-digit (type 12) add-on: not read.
class CAcfEAN8S2Reco : public CAcfEanUpcSupplementReco {
    DECLARE_DYNAMIC(CAcfEAN8S2Reco)

  public:
    static constexpr int kType = 11;

    CAcfEAN8S2Reco() : CAcfEanUpcSupplementReco(kType) {}
};

class CAcfEAN8S5Reco : public CAcfEanUpcSupplementReco {
    DECLARE_DYNAMIC(CAcfEAN8S5Reco)

  public:
    static constexpr int kType = 12;

    CAcfEAN8S5Reco() : CAcfEanUpcSupplementReco(kType) {}
};
