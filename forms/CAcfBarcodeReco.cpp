#include "forms/CAcfBarcodeReco.h"

#include "forms/AcfAttr.h"

IMPLEMENT_DYNAMIC(CAcfBarcodeReco, CAcfRecognizer)

BOOL CAcfBarcodeReco::CanRecognize(const CAcfDataImage* image) const {
    const CAcfBarcodeImage* barcode = AsBarcodeImage(image);
    if (barcode == nullptr) {
        return FALSE;
    }
    const int wanted = barcode->GetBarcodeType();
    return wanted == 0 || wanted == GetBarcodeType() ? TRUE : FALSE;
}

CString CAcfBarcodeReco::Recognize(CAcfDataImage* image) {
    const CAcfBarcodeImage* barcode = AsBarcodeImage(image);
    if (barcode == nullptr) {
        return CString();
    }
    return RecognizeRuns(barcode->GetRuns(), barcode->GetPaperBefore(), barcode->GetPaperAfter());
}

int CAcfBarcodeReco::GetImageKind() const {
    return AcfFieldBarcode;
}

// The kind alone does not make an image a barcode image (any field image can carry kind 3), and only a
// barcode image has runs to read.
const CAcfBarcodeImage* CAcfBarcodeReco::AsBarcodeImage(const CAcfDataImage* image) {
    if (image == nullptr || image->GetKind() != AcfFieldBarcode ||
        !image->IsKindOf(RUNTIME_CLASS(CAcfBarcodeImage))) {
        return nullptr;
    }
    return static_cast<const CAcfBarcodeImage*>(image);
}
