// The recognisers that field images are offered to, in the order they were added. The set owns them.
// A recognition tries them over one pass, or six scan lines for a barcode image, and the first
// recogniser that gives text wins; the text is also stored in the image.
#pragma once

#include <memory>

#include "forms/CAcfDataImage.h"
#include "forms/CAcfRecognizer.h"
#include "platform/afx/CObList.h"
#include "platform/afx/CString.h"

class CAcfRecognizerSet {
  public:
    CAcfRecognizerSet() = default;
    CAcfRecognizerSet(const CAcfRecognizerSet&) = delete;
    CAcfRecognizerSet& operator=(const CAcfRecognizerSet&) = delete;
    ~CAcfRecognizerSet();

    // Adds the built-in recogniser of a barcode type (1 to 20); FALSE for another code, for a type
    // already present, or for a type that has no built-in recogniser.
    BOOL AddBarcodeRecognizer(int barcodeType);
    BOOL RemoveBarcodeRecognizer(int barcodeType);
    // At most one recogniser per image kind: FALSE when one serving check boxes (linear marks) is present.
    BOOL AddCheckBoxRecognizer();
    BOOL RemoveCheckBoxRecognizer();
    BOOL AddLinearMarkRecognizer();
    BOOL RemoveLinearMarkRecognizer();
    // Takes over `recognizer` unless one of the same name is present (or it is null); on FALSE the
    // caller still owns it. All barcode recognisers share one name, so a second one is refused here.
    BOOL AddRecognizer(CAcfRecognizer* recognizer);
    // Removes and deletes the first recogniser of that name.
    BOOL RemoveRecognizer(const char* name);

    // The recognised text, empty when nothing was recognised or `image` is null.
    CString Recognize(CAcfDataImage* image);
    // Ends every recogniser that is still active.
    void EndAll();

    INT_PTR GetCount() const { return m_recognizers.GetCount(); }
    // The recogniser at that place in the order of trial, or null.
    CAcfRecognizer* GetAt(INT_PTR index) const;

  private:
    // Adds a recogniser made here; FALSE for none.
    BOOL Append(std::unique_ptr<CAcfRecognizer> recognizer);
    POSITION FindBarcode(int barcodeType) const;
    POSITION FindKind(int imageKind) const;
    POSITION FindName(const CString& name) const;
    BOOL RemoveAt(POSITION position);

    CObList m_recognizers{10};
};
