// Code 39 (barcode type 13), and Code 39 with its modulo-43 check character (type 14). The text is the
// data between the start and stop characters; without the check flag a check character stays in it,
// as the reader cannot know whether the symbol carries one.
#pragma once

#include "forms/CAcfTwoWidthReco.h"

class CAcfCode39Reco : public CAcfTwoWidthReco {
    DECLARE_DYNAMIC(CAcfCode39Reco)

  public:
    static constexpr int kType = 13;
    static constexpr int kCheckedType = 14;

    explicit CAcfCode39Reco(bool withCheck);

  private:
    int CheckCount(std::size_t runs) const override;
    BOOL CheckStart() const override;
    BOOL CheckStop() const override;
    CString DecodeAll() const override;
    CString Result(const CString& text) const override;
    BOOL SplitsByTwoMeans() const override { return TRUE; }
    // Every character has three wide elements of nine.
    BOOL TriesOpenWidths() const override { return TRUE; }
    // TRUE when the character before the stop is the modulo-43 sum of the data before it.
    static BOOL VerifyCheck(const CString& text);
};
