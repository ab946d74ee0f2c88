/*
 * Turns the position that a linear-mark image measured in its PrepareScan into text. CanRecognize
 * admits only images of that class, which makes the unchecked downcast in Recognize valid, and
 * FormatPosition then writes the fraction.
 */
#include "forms/CAcfLinearMarkReco.h"

#include <array>
#include <charconv>

#include "forms/AcfAttr.h"
#include "forms/CAcfLinearMarkImage.h"

IMPLEMENT_DYNAMIC(CAcfLinearMarkReco, CAcfRecognizer)

namespace {

constexpr int kDecimals = 3;

}  // namespace

CAcfLinearMarkReco::CAcfLinearMarkReco() : CAcfRecognizer(kName, AcfFieldLinearMark) {}

BOOL CAcfLinearMarkReco::CanRecognize(const CAcfDataImage* image) const {
    return image != nullptr && image->GetKind() == GetKind() &&
                   image->IsKindOf(RUNTIME_CLASS(CAcfLinearMarkImage))
               ? TRUE
               : FALSE;
}

CString CAcfLinearMarkReco::Recognize(CAcfDataImage* image) {
    if (!CanRecognize(image)) {
        return CString();
    }
    const auto* mark = static_cast<const CAcfLinearMarkImage*>(image);
    const double position = mark->GetRelativePosition();
    // Without an accepted mark the position is -1. The empty text returned then tells the
    // recogniser set that nothing was read.
    if (!mark->IsFound() || position < 0.0) {
        return CString();
    }
    return FormatPosition(position);
}

// std::to_chars never consults a locale, where printf would write a decimal comma under many of them.
CString CAcfLinearMarkReco::FormatPosition(double position) {
    std::array<char, 32> text{};
    const auto result =
        std::to_chars(text.data(), text.data() + text.size(), position, std::chars_format::fixed, kDecimals);
    if (result.ec != std::errc()) {
        return CString();
    }
    // to_chars writes no terminating zero, so the length comes from its end pointer: 0.5 becomes
    // "0.500", 5 characters.
    return CString(text.data(), static_cast<int>(result.ptr - text.data()));
}
