#include "forms/CAcfCheckBoxReco.h"

#include "forms/AcfAttr.h"
#include "forms/CAcfCheckBoxImage.h"

IMPLEMENT_DYNAMIC(CAcfCheckBoxReco, CAcfRecognizer)

CAcfCheckBoxReco::CAcfCheckBoxReco() : CAcfRecognizer(kName, AcfFieldCheckBox) {}

// Only a check-box image knows its frame; another image that merely carries the kind is not read.
BOOL CAcfCheckBoxReco::CanRecognize(const CAcfDataImage* image) const {
    return image != nullptr && image->GetKind() == GetKind() &&
                   image->IsKindOf(RUNTIME_CLASS(CAcfCheckBoxImage))
               ? TRUE
               : FALSE;
}

CString CAcfCheckBoxReco::Recognize(CAcfDataImage* image) {
    if (!CanRecognize(image)) {
        return CString();
    }
    const auto* box = static_cast<const CAcfCheckBoxImage*>(image);
    return box->IsMarked(kInkRatio) ? CString(kMarked) : CString();
}
