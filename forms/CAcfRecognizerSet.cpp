/*
 * Keeps an ordered, owning list of recognisers and runs an image through it until one gives text.
 * The Add methods refuse duplicates by barcode type, image kind or name, and the Remove methods
 * look up a position with the matching Find method and hand it to RemoveAt. Recognize has the
 * image prepare itself before each pass, begins the recognisers that accept it on the first pass,
 * and closes with EndAll on both ways out of its loop, so gathered state does not run on into the
 * next image.
 */
#include "forms/CAcfRecognizerSet.h"

#include <memory>

#include "forms/AcfAttr.h"
#include "forms/CAcfBarcodeImage.h"
#include "forms/CAcfBarcodeReco.h"
#include "forms/CAcfCheckBoxReco.h"
#include "forms/CAcfCodabarReco.h"
#include "forms/CAcfCode128Reco.h"
#include "forms/CAcfCode39Reco.h"
#include "forms/CAcfEAN13Reco.h"
#include "forms/CAcfEAN8Reco.h"
#include "forms/CAcfInt2of5Reco.h"
#include "forms/CAcfLinearMarkReco.h"
#include "forms/CAcfUPCAReco.h"
#include "forms/CAcfUPCEReco.h"

namespace {

// A barcode image is scanned along up to this many lines, the extra ones only when the first six read
// nothing; other images are measured once.
constexpr int kBarcodePasses = static_cast<int>(CAcfBarcodeImage::kAllScanLines);

// The recogniser of each barcode type that has one built in; null for the others.
std::unique_ptr<CAcfRecognizer> MakeBarcodeRecognizer(int barcodeType) {
    // The checked variant of a symbology is a separate type code served by the same class with
    // true passed in. A code without a case gives null, which Append turns into FALSE.
    switch (barcodeType) {
        case CAcfCode39Reco::kType:
            return std::make_unique<CAcfCode39Reco>(false);
        case CAcfCode39Reco::kCheckedType:
            return std::make_unique<CAcfCode39Reco>(true);
        case CAcfCode128Reco::kType:
            return std::make_unique<CAcfCode128Reco>(false);
        case CAcfCode128Reco::kCheckedType:
            return std::make_unique<CAcfCode128Reco>(true);
        case CAcfCodabarReco::kType:
            return std::make_unique<CAcfCodabarReco>(false);
        case CAcfCodabarReco::kCheckedType:
            return std::make_unique<CAcfCodabarReco>(true);
        case CAcfInt2of5Reco::kType:
            return std::make_unique<CAcfInt2of5Reco>(false);
        case CAcfInt2of5Reco::kCheckedType:
            return std::make_unique<CAcfInt2of5Reco>(true);
        case CAcfUPCAReco::kType:
            return std::make_unique<CAcfUPCAReco>();
        case CAcfUPCAS2Reco::kType:
            return std::make_unique<CAcfUPCAS2Reco>();
        case CAcfUPCAS5Reco::kType:
            return std::make_unique<CAcfUPCAS5Reco>();
        case CAcfUPCEReco::kType:
            return std::make_unique<CAcfUPCEReco>();
        case CAcfUPCES2Reco::kType:
            return std::make_unique<CAcfUPCES2Reco>();
        case CAcfUPCES5Reco::kType:
            return std::make_unique<CAcfUPCES5Reco>();
        case CAcfEAN13Reco::kType:
            return std::make_unique<CAcfEAN13Reco>();
        case CAcfEAN13S2Reco::kType:
            return std::make_unique<CAcfEAN13S2Reco>();
        case CAcfEAN13S5Reco::kType:
            return std::make_unique<CAcfEAN13S5Reco>();
        case CAcfEAN8Reco::kType:
            return std::make_unique<CAcfEAN8Reco>();
        case CAcfEAN8S2Reco::kType:
            return std::make_unique<CAcfEAN8S2Reco>();
        case CAcfEAN8S5Reco::kType:
            return std::make_unique<CAcfEAN8S5Reco>();
        default:
            return nullptr;
    }
}

// The list holds plain CObject pointers. The cast is unchecked and relies on Append and
// AddRecognizer, the two places that fill the list, taking nothing but recognisers.
CAcfRecognizer* Recognizer(CObject* object) {
    return static_cast<CAcfRecognizer*>(object);
}

}  // namespace

CAcfRecognizerSet::~CAcfRecognizerSet() {
    while (!m_recognizers.IsEmpty()) {
        delete Recognizer(m_recognizers.RemoveHead());
    }
}

BOOL CAcfRecognizerSet::AddBarcodeRecognizer(int barcodeType) {
    // The range is tested first, then the list is searched, so no recogniser is built for a type
    // that will be refused.
    if (barcodeType < CAcfBarcodeReco::kFirstType || barcodeType > CAcfBarcodeReco::kLastType ||
        FindBarcode(barcodeType) != nullptr) {
        return FALSE;
    }
    return Append(MakeBarcodeRecognizer(barcodeType));
}

BOOL CAcfRecognizerSet::RemoveBarcodeRecognizer(int barcodeType) {
    // A failed search gives a null position, which RemoveAt answers with FALSE. The other Remove
    // methods rely on this too.
    return RemoveAt(FindBarcode(barcodeType));
}

BOOL CAcfRecognizerSet::AddCheckBoxRecognizer() {
    // The search goes by the image kind served, not by class, so a recogniser added through
    // AddRecognizer that serves check boxes also blocks the built-in one.
    if (FindKind(AcfFieldCheckBox) != nullptr) {
        return FALSE;
    }
    return Append(std::make_unique<CAcfCheckBoxReco>());
}

BOOL CAcfRecognizerSet::RemoveCheckBoxRecognizer() {
    return RemoveAt(FindKind(AcfFieldCheckBox));
}

BOOL CAcfRecognizerSet::AddLinearMarkRecognizer() {
    if (FindKind(AcfFieldLinearMark) != nullptr) {
        return FALSE;
    }
    return Append(std::make_unique<CAcfLinearMarkReco>());
}

BOOL CAcfRecognizerSet::RemoveLinearMarkRecognizer() {
    return RemoveAt(FindKind(AcfFieldLinearMark));
}

BOOL CAcfRecognizerSet::AddRecognizer(CAcfRecognizer* recognizer) {
    if (recognizer == nullptr || FindName(recognizer->GetName()) != nullptr) {
        return FALSE;
    }
    // Ownership passes here, after both refusals. From now on the destructor or RemoveAt deletes
    // the object, so it must come from new.
    m_recognizers.AddTail(recognizer);
    return TRUE;
}

BOOL CAcfRecognizerSet::RemoveRecognizer(const char* name) {
    return RemoveAt(FindName(CString(name)));
}

CString CAcfRecognizerSet::Recognize(CAcfDataImage* image) {
    if (image == nullptr) {
        return CString();
    }
    const int passes = image->GetKind() == AcfFieldBarcode ? kBarcodePasses : 1;
    for (int pass = 0; pass < passes; ++pass) {
        // This must come before the recognisers are asked, since they read what the image measured
        // here. On later passes it gives a barcode image its next scan line.
        image->PrepareScan();
        for (POSITION position = m_recognizers.GetHeadPosition(); position != nullptr;) {
            CAcfRecognizer* recognizer = Recognizer(m_recognizers.GetNext(position));
            if (!recognizer->CanRecognize(image)) {
                continue;
            }
            // Begin runs on the first pass only, so a recogniser can combine what it gathered from
            // several lines. Calling it on each pass would restart it.
            if (pass == 0) {
                recognizer->Begin();
            }
            CString text = recognizer->Recognize(image);
            if (!text.IsEmpty()) {
                // Recognisers after the winner may not have begun yet. EndAll skips those through
                // IsActive.
                EndAll();
                image->SetValue(text);
                return text;
            }
        }
    }
    EndAll();
    // The empty value replaces any text an earlier recognition stored, so the image does not keep
    // a stale result.
    image->SetValue(CString());
    return CString();
}

void CAcfRecognizerSet::EndAll() {
    for (POSITION position = m_recognizers.GetHeadPosition(); position != nullptr;) {
        CAcfRecognizer* recognizer = Recognizer(m_recognizers.GetNext(position));
        if (recognizer->IsActive()) {
            recognizer->End();
        }
    }
}

CAcfRecognizer* CAcfRecognizerSet::GetAt(INT_PTR index) const {
    const POSITION position = m_recognizers.FindIndex(index);
    return position != nullptr ? Recognizer(m_recognizers.GetAt(position)) : nullptr;
}

BOOL CAcfRecognizerSet::Append(std::unique_ptr<CAcfRecognizer> recognizer) {
    if (recognizer == nullptr) {
        return FALSE;
    }
    // The smart pointer lets go only after AddTail has returned. If adding throws, the recogniser
    // is still freed.
    m_recognizers.AddTail(recognizer.get());
    recognizer.release();
    return TRUE;
}

POSITION CAcfRecognizerSet::FindBarcode(int barcodeType) const {
    for (POSITION position = m_recognizers.GetHeadPosition(); position != nullptr;) {
        // GetNext moves position on to the following entry, so the place of the entry being tested
        // is saved first. The other two searches do the same.
        const POSITION current = position;
        const CAcfRecognizer* recognizer = Recognizer(m_recognizers.GetNext(position));
        // Barcode recognisers share one name, so the type code has to tell them apart. The class
        // test comes before the downcast because an added recogniser could carry that name without
        // being of the class.
        if (recognizer->GetName() == CAcfBarcodeReco::kName &&
            recognizer->IsKindOf(RUNTIME_CLASS(CAcfBarcodeReco)) &&
            static_cast<const CAcfBarcodeReco*>(recognizer)->GetBarcodeType() == barcodeType) {
            return current;
        }
    }
    return nullptr;
}

POSITION CAcfRecognizerSet::FindKind(int imageKind) const {
    for (POSITION position = m_recognizers.GetHeadPosition(); position != nullptr;) {
        const POSITION current = position;
        // GetImageKind is used rather than the stored kind, which for a barcode recogniser is its
        // barcode type. Barcode type 2 would otherwise pass for the check-box kind 2.
        if (Recognizer(m_recognizers.GetNext(position))->GetImageKind() == imageKind) {
            return current;
        }
    }
    return nullptr;
}

POSITION CAcfRecognizerSet::FindName(const CString& name) const {
    for (POSITION position = m_recognizers.GetHeadPosition(); position != nullptr;) {
        const POSITION current = position;
        if (Recognizer(m_recognizers.GetNext(position))->GetName() == name) {
            return current;
        }
    }
    return nullptr;
}

BOOL CAcfRecognizerSet::RemoveAt(POSITION position) {
    if (position == nullptr) {
        return FALSE;
    }
    // The object is deleted while its entry is still in the list, because the position is needed
    // to fetch the pointer. Nothing may walk the list between these two lines.
    delete Recognizer(m_recognizers.GetAt(position));
    m_recognizers.RemoveAt(position);
    return TRUE;
}
