// Interleaved 2 of 5 (barcode type 19), and with its modulo-10 check digit (type 20). Digits come in
// pairs, the first in the bars and the second in the spaces between them. The text is every digit,
// the check digit included.
#pragma once

#include "forms/CAcfTwoWidthReco.h"

class CAcfInt2of5Reco : public CAcfTwoWidthReco {
    DECLARE_DYNAMIC(CAcfInt2of5Reco)

  public:
    static constexpr int kType = 19;
    static constexpr int kCheckedType = 20;

    explicit CAcfInt2of5Reco(bool withCheck);

  private:
    int CheckCount(std::size_t runs) const override;
    BOOL CheckStart() const override;
    BOOL CheckStop() const override;
    // Quiet zones on both sides and wide elements as many times the narrow ones as the symbology prints:
    // a piece of a symbol, cut off inside it, has its start or stop pattern in the middle of bars.
    BOOL CheckLine() const override;
    CString DecodeAll() const override;
    CString Result(const CString& text) const override;
    // TRUE when the last digit completes the digits before it, weighted 3, 1, 3, ... from the right,
    // to a multiple of 10.
    static BOOL VerifyCheck(const CString& text);
};
