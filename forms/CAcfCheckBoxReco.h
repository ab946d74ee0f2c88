// Judges a check-box image: "Marked" when the inside of the printed box holds enough ink. The
// application judges check boxes itself, so the built-in set leaves this recogniser out.
#pragma once

#include "forms/CAcfRecognizer.h"

class CAcfCheckBoxReco : public CAcfRecognizer {
    DECLARE_DYNAMIC(CAcfCheckBoxReco)

  public:
    static constexpr const char* kName = "BUILD_IN_OMR";
    static constexpr const char* kMarked = "Marked";
    // The share of the inner box that must be ink.
    static constexpr double kInkRatio = 0.125;

    CAcfCheckBoxReco();

    BOOL CanRecognize(const CAcfDataImage* image) const override;
    CString Recognize(CAcfDataImage* image) override;
    int GetImageKind() const override { return GetKind(); }
};
