// The base of every barcode recogniser: it serves barcode images whose field asks for its own barcode
// type or for any type (0). All barcode recognisers share one name, so the set tells them apart by type.
#pragma once

#include "forms/CAcfBarcodeImage.h"
#include "forms/CAcfRecognizer.h"

class CAcfBarcodeReco : public CAcfRecognizer {
    DECLARE_DYNAMIC(CAcfBarcodeReco)

  public:
    static constexpr const char* kName = "BUILD_IN_BARCODE";
    // Barcode type codes run from 1 to 20.
    static constexpr int kFirstType = 1;
    static constexpr int kLastType = 20;

    BOOL CanRecognize(const CAcfDataImage* image) const override;
    int GetImageKind() const override;
    virtual int GetBarcodeType() const { return GetKind(); }

  protected:
    explicit CAcfBarcodeReco(int barcodeType) : CAcfRecognizer(kName, barcodeType) {}

    // The barcode image behind `image`, or null when it is none.
    static const CAcfBarcodeImage* AsBarcodeImage(const CAcfDataImage* image);
};
