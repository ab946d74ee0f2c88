// UPC-A (barcode type 1): six digits on each side of the centre guard, all of set A. The text is the
// twelve digits, check digit last (the same symbol read as EAN-13 would lead with a 0).
#pragma once

#include "forms/CAcfEanUpcReco.h"

class CAcfUPCAReco : public CAcfEanUpcReco {
    DECLARE_DYNAMIC(CAcfUPCAReco)

  public:
    static constexpr int kType = 1;

    CAcfUPCAReco();

  private:
    void DecodeDigits() override;
    BOOL VerifyCheck() const override;
};

// UPC-A with a two-digit (type 2) or five-digit (type 3) add-on: not read.
class CAcfUPCAS2Reco : public CAcfEanUpcSupplementReco {
    DECLARE_DYNAMIC(CAcfUPCAS2Reco)

  public:
    static constexpr int kType = 2;

    CAcfUPCAS2Reco() : CAcfEanUpcSupplementReco(kType) {}
};

class CAcfUPCAS5Reco : public CAcfEanUpcSupplementReco {
    DECLARE_DYNAMIC(CAcfUPCAS5Reco)

  public:
    static constexpr int kType = 3;

    CAcfUPCAS5Reco() : CAcfEanUpcSupplementReco(kType) {}
};
