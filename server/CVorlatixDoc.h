// The server's one document and its automation object: the open reference form with its fields and
// spreadsheet columns, the scan registered against it, the recognisers and the recognition options.
//
// The attribute getters take no argument; they read one of the current records, which the methods
// taking a field index make current. The current records point into the field list, so they are
// reset whenever the list is replaced. The data record is held by its kind, because barcode and linear
// mark records stand in for it with the five fields they share and a check box never may.
#pragma once
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "forms/AcfAttr.h"
#include "forms/AcfRegResult.h"
#include "forms/CAcfDataImage.h"
#include "forms/CAcfDocForm.h"
#include "forms/CAcfFieldList.h"
#include "forms/CAcfRecognizerSet.h"
#include "forms/CAcfRefForm.h"
#include "platform/afx/CString.h"
#include "platform/win/SettingsStore.h"
#include "platform/win/WinTypes.h"
#include "server/FormViewPort.h"
#include "server/Prompter.h"

class CVorlatixDoc {
  public:
    static constexpr const char* kRegistryKey = "Halvorsten";
    static constexpr const char* kOptionsSection = "Options";
    static constexpr const char* kIncompatibleMessage =
        "Can not open reference file: incompatible file format or version.";

    // Loads the options from `settings`; both must outlive the document, which writes the options back
    // when it goes.
    CVorlatixDoc(SettingsStore& settings, Prompter& prompter);
    CVorlatixDoc(const CVorlatixDoc&) = delete;
    CVorlatixDoc& operator=(const CVorlatixDoc&) = delete;
    ~CVorlatixDoc();

    // The window that shows the forms, borrowed; null (the start) for none.
    void SetView(FormViewPort* view) { m_view = view; }

    // Reference loading. A failure keeps the fields, columns and reference info already open.
    BOOL OpenRefForm(const char* path);
    CString GetRefFileName() const { return CString(m_refFileTitle.c_str()); }
    void CloseApp();
    BOOL IsCloseRequested() const { return m_closeRequested; }
    BOOL IsModified() const { return m_modified; }
    void SetServerTitle(const char* title);
    const std::string& GetTitle() const { return m_title; }
    void LoadOptions();
    void WriteOptions();

    // Options.
    BOOL IsAutoOrient() const { return m_autoOrient; }
    BOOL IsAutoScale() const { return m_autoScale; }
    BOOL IsMaxSkew() const { return m_isMaxSkew; }
    SHORT GetMaxSkew() const { return static_cast<SHORT>(m_maxSkew); }
    LONG GetWarningLevel() const { return m_warningLevel; }
    LONG GetOMRThreshold() const { return m_omrThreshold; }
    float GetSettingLevel() const;
    void SetMaxSkew(SHORT degrees);
    void SetWarningLevel(SHORT level);
    void SetOrient(SHORT flag) { m_autoOrient = flag; }
    void SetAutoScale(SHORT flag) { m_autoScale = flag; }

    // Fields. An index outside the field list throws CInvalidArgException.
    SHORT GetNumFields() const { return static_cast<SHORT>(m_fields.size()); }
    SHORT GetFieldType(SHORT index);
    BOOL IsChkbox(SHORT index);
    void SetCurField(SHORT index);
    CString GetHeadText(SHORT index) const;
    CString GetFieldName(SHORT index) const;

    // Columns and groups.
    SHORT GetIndexCol(SHORT index) const;
    SHORT GetIndexField(SHORT column) const;
    BOOL IsGroupArray(SHORT column);
    SHORT GetEndIndexColInGroupArray(SHORT column) const;
    SHORT GetEndIndexFieldInGroupArray(SHORT index) const;
    SHORT GetEndIndexInThisGroup(SHORT index) const;
    BOOL IsSingleSelGroup(SHORT index) const;
    SHORT GetCkboxType(SHORT index) const;
    BOOL IsForDetectingComments(SHORT index) const;
    CString GetSingleSelCkboxListStr() const;

    // Data record.
    CString GetDtAttrName() const;
    BOOL GetDtAttrShowInput() const;
    CString GetDtAttrInputTitle() const;
    CString GetDtAttrInputMsg() const;
    SHORT GetDtAttrType() const;
    SHORT GetDtAttrDataEq() const;
    CString GetDtAttrFormu1() const;
    CString GetDtAttrFormu2() const;
    BOOL GetDtAttrIgBlank() const;
    BOOL GetDtAttrShowErr() const;
    SHORT GetDtAttrErrStyle() const;
    CString GetDtattrErrTitle() const;
    CString GetDtAttrErrMsg() const;

    // Check-box record.
    CString GetCkAttrDesc() const;
    CString GetCkAttrGroupName() const;
    SHORT GetCkAttrGroupIndex() const;
    CString GetCkAttrInputTitle() const;
    CString GetCkAttrInputMsg() const;
    BOOL GetCkAttrShowInput() const;
    SHORT GetCkAttrType() const;
    SHORT GetCkAttrValueInx() const;
    CString GetYesNoStr() const;

    // Barcode and linear-mark records.
    CString GetBarAttrName() const;
    SHORT GetBarAttrType() const;
    BOOL GetBarAttrShowInput() const;
    CString GetBarAttrInputTitle() const;
    CString GetBarAttrInputMsg() const;
    CString GetLinearAttrName() const;
    SHORT GetLinearAttrType() const;
    BOOL GetLinearAttrShowInput() const;
    CString GetLinearAttrInputTitle() const;
    CString GetLinearAttrInputMsg() const;

    // Character recognition. A check box has no data options word: it answers FALSE / 0 and leaves the
    // current records as they are.
    BOOL GetOCR(SHORT index);
    LONG GetLanguageID(SHORT index);
    static LONG LanguageCode(int languageIndex);

    // The spreadsheet columns of a field list, one per field; also what OpenRefForm fills.
    static std::vector<UINT> BuildColumnIndex(std::span<CAcfDataField* const> fields);

    const CAcfRecognizerSet& GetRecognizers() const { return m_recognizers; }
    const CAcfRefInfo* GetRefInfo() const { return m_refInfo.get(); }
    SHORT GetCurrentIndex() const { return m_curIndex; }

  private:
    using DataRecord =
        std::variant<std::monostate, const AcfDataAttr*, const AcfBarcodeAttr*, const AcfLinearMarkAttr*>;

    CAcfDataField* FieldAt(SHORT index) const;
    void MakeCurrentAsChkbox(const CAcfDataField& field);
    void ResetCurrentRecords();
    const AcfDataAttr* CurrentDataOnly() const;
    const AcfMarkAttr* CurrentDataShared() const;

    SettingsStore& m_settings;
    Prompter& m_prompter;
    FormViewPort* m_view = nullptr;

    std::unique_ptr<CAcfRefForm> m_refForm;
    std::unique_ptr<CAcfRefInfo> m_refInfo;
    std::string m_refFileTitle;
    std::unique_ptr<CAcfDocForm> m_docForm;
    std::unique_ptr<AcfRegResult> m_regResult;
    std::vector<std::unique_ptr<CAcfDataImage>> m_fieldImages;
    CAcfRecognizerSet m_recognizers;
    std::vector<UINT> m_columns;
    std::unique_ptr<CAcfFieldList> m_fieldList;
    // Borrowed from the field list's merged main list, in field order.
    std::vector<CAcfDataField*> m_fields;

    DataRecord m_curData;
    const AcfCheckBoxAttr* m_curCheckBox = nullptr;
    const AcfBarcodeAttr* m_curBarcode = nullptr;
    const AcfLinearMarkAttr* m_curLinear = nullptr;
    SHORT m_curIndex = 0;

    BOOL m_autoOrient = 1;
    BOOL m_autoScale = 1;
    LONG m_maxSkew = 3;
    BOOL m_isMaxSkew = FALSE;
    LONG m_warningLevel = 1;
    LONG m_omrThreshold = 0;

    std::string m_title;
    BOOL m_modified = FALSE;
    BOOL m_closeRequested = FALSE;
};
