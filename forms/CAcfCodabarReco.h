// Codabar (barcode type 17), and Codabar with its modulo-16 check character (type 18). The text is the
// data between the start and stop characters (each one of A to D); without the check flag a check
// character stays in it.
#pragma once

#include "forms/CAcfTwoWidthReco.h"

class CAcfCodabarReco : public CAcfTwoWidthReco {
    DECLARE_DYNAMIC(CAcfCodabarReco)

  public:
    static constexpr int kType = 17;
    static constexpr int kCheckedType = 18;

    explicit CAcfCodabarReco(bool withCheck);

  private:
    int CheckCount(std::size_t runs) const override;
    BOOL CheckStart() const override;
    BOOL CheckStop() const override;
    CString DecodeAll() const override;
    CString Result(const CString& text) const override;
    BOOL SplitsByTwoMeans() const override { return TRUE; }
    // TRUE when the character before the stop brings the values of all characters to a multiple of 16.
    static BOOL VerifyCheck(const CString& text);
};
