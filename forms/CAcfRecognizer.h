// A recogniser turns one kind of field image into text. The recogniser set begins it once per
// recognition, calls it once per pass (a barcode image offers a new scan line each pass, so a
// recogniser may gather what earlier lines gave it) and ends it when the recognition is over.
#pragma once

#include "forms/CAcfDataImage.h"
#include "platform/afx/CObject.h"
#include "platform/afx/CString.h"

class CAcfRecognizer : public CObject {
    DECLARE_DYNAMIC(CAcfRecognizer)

  public:
    ~CAcfRecognizer() override = default;

    // TRUE when the recogniser can read this image; null is never recognised.
    virtual BOOL CanRecognize(const CAcfDataImage* image) const = 0;
    virtual void Begin() { m_active = 1; }
    // The text read, or empty text when nothing was read on this pass.
    virtual CString Recognize(CAcfDataImage* image) = 0;
    virtual void End() { m_active = 0; }
    virtual BOOL IsActive() const { return m_active != 0 ? TRUE : FALSE; }
    // The field-image kind served (2 check box, 3 barcode, 7 linear mark).
    virtual int GetImageKind() const = 0;

    CString GetName() const { return m_name; }

  protected:
    // Starts inactive. `kind` is the image kind served or, for barcode recognisers, the barcode type.
    CAcfRecognizer(const char* name, int kind) : m_name(name), m_kind(kind) {}
    int GetKind() const { return m_kind; }

  private:
    CString m_name;
    int m_active = 0;
    int m_kind;
};
