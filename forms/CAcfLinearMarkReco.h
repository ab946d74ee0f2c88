// Reads a linear-mark image as the mark's position along the line, a fraction from 0 to 1 with three
// decimals. The text is read back as a number by clients in any locale, so it always has a decimal point.
#pragma once

#include "forms/CAcfRecognizer.h"

class CAcfLinearMarkReco : public CAcfRecognizer {
    DECLARE_DYNAMIC(CAcfLinearMarkReco)

  public:
    static constexpr const char* kName = "BUILD_IN_LMR";

    CAcfLinearMarkReco();

    BOOL CanRecognize(const CAcfDataImage* image) const override;
    // Empty text when no mark was found; the image has measured itself in its PrepareScan.
    CString Recognize(CAcfDataImage* image) override;
    int GetImageKind() const override { return GetKind(); }

    // The position with three decimals and a decimal point, whatever the process locale.
    static CString FormatPosition(double position);
};
