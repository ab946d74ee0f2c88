// What the automation object tells the window that shows its forms. The document talks to whatever view
// it was given, and to none until the window is built, so the view plugs in without changing it.
#pragma once

class CAcfDocForm;
class CAcfRefForm;
class CAcfFieldList;

class FormViewPort {
  public:
    virtual ~FormViewPort() = default;
    // The forms the view shows are about to be deleted: it must let go of them.
    virtual void ForgetForms() = 0;
    // A reference form was opened: the view renders its image and frames and labels its fields.
    virtual void ShowReference(const CAcfRefForm& form, const CAcfFieldList& fields) = 0;
    // A scan was registered and cut out: the view keeps it for when the document form is to be shown.
    virtual void SetDocument(const CAcfDocForm& form) = 0;
};
