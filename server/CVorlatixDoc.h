// The server's one document and its automation object: the open reference form with its fields and
// spreadsheet columns, the scan registered against it, the recognisers and the recognition options.
//
// The attribute getters take no argument; they read one of the current records, which the methods
// taking a field index make current. The current records point into the field list, so they are
// reset whenever the list is replaced. The data record is held by its kind, because barcode and linear
// mark records stand in for it with the five fields they share and a check box never may.
//
// A scan is loaded, registered and cut out as one step: the registration result and the field images
// always come from the same registration of the scan now loaded. When a load, a registration or a
// cut-out fails, the previous scan's result and images are gone too, so the result getters and the value
// methods answer as with no scan rather than for another one.
//
// A call that fails says why as one line on the diagnostics ("LoadDocForm: field 12 lies outside the
// scan"), the fields numbered as the methods here number them; its answer is FALSE, 0 or empty as ever.
#pragma once
#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "forms/AcfAttr.h"
#include "forms/AcfRegResult.h"
#include "forms/CAcfCheckBoxImage.h"
#include "forms/CAcfDataImage.h"
#include "forms/CAcfDocForm.h"
#include "forms/CAcfFieldList.h"
#include "forms/CAcfRecognizerSet.h"
#include "forms/CAcfRefForm.h"
#include "imaging/FeFailure.h"
#include "platform/afx/BusyCursor.h"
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

    // Puts the scan's image into a new document form; FALSE when there is no usable image.
    using DocImageLoader = std::function<BOOL(CAcfDocForm&)>;

    // The window that shows the forms, borrowed; null (the start) for none.
    void SetView(FormViewPort* view) { m_view = view; }
    // The wait cursor that loading and registration hold up, borrowed; null (the start) for none.
    void SetBusyCursor(BusyCursor* cursor) { m_busyCursor = cursor; }
    // Where the reasons of failed calls go, a line each, borrowed; null (the start) for nowhere.
    void SetDiagnostics(std::ostream* out) { m_diagnostics = out; }

    // Reference loading. A failure keeps the fields, columns and reference info already open. Only a
    // regular file is read: a directory, a FIFO or a device fails at once, saying so.
    BOOL OpenRefForm(const char* path);
    CString GetRefFileName() const { return CString(m_refFileTitle.c_str()); }
    void CloseApp();
    BOOL IsCloseRequested() const { return m_closeRequested; }
    BOOL IsModified() const { return m_modified; }
    void SetServerTitle(const char* title);
    const std::string& GetTitle() const { return m_title; }
    void LoadOptions();
    // Writes back the options that differ from what the settings hold; nothing when none does.
    void WriteOptions();

    // Loads the scan in the image file (TIFF, BMP or PCX, one bit per pixel) as LoadDocFormWith does; a
    // path that is no regular file fails at once, saying so.
    BOOL LoadDocForm(const char* path);
    // Scan loading: everything of loading a scan but reading its file, which `loadImage` does into the new
    // document form. TRUE when the scan was loaded, registered and cut out. A failed image load leaves no
    // document form behind; the registration's wait-cursor level stays for the display to end.
    BOOL LoadDocFormWith(const DocImageLoader& loadImage);
    // Registers the loaded scan with the options; FALSE without a reference or a scan, or when the
    // registration finds nothing. Begins a wait-cursor level that the display ends.
    BOOL Register();
    // Registers the loaded scan again with the widest search, auto-scale on and the upside-down test
    // opposite to AutoOrient, and cuts the fields out afresh. FALSE without a scan image or when the
    // registration finds nothing (the earlier field images stay); TRUE once registered, also when a field
    // falls outside the scan and no field images are left, which the diagnostics then say.
    BOOL RedoRegister();

    // Registration results; 0 or FALSE without one.
    BOOL CheckSimilarity() const;
    double GetSimilarity() const;
    float GetSkew() const;
    LONG GetXOffset() const;
    LONG GetYOffset() const;
    float GetScaleFactorX() const;
    float GetScaleFactorY() const;
    BOOL GetOrient() const;
    BOOL IsRotated() const { return GetOrient(); }
    // The least similarity that does not warn at that warning level.
    static double SimilarityThreshold(LONG warningLevel);

    // Field values. Without field images they answer an empty string (-1 for the linear value); an index
    // outside the field list or the field images throws CInvalidArgException. An image whose kind is not
    // the field's (the images of a scan of the previous reference) is read as nothing.
    CString GetChkboxValue(SHORT index);
    CString GetGroupChkboxValue(SHORT index) { return GroupCheckBoxValue(index); }
    CString GetGroupArrayChkboxValue(SHORT column);
    CString GetFieldValue(SHORT index) const;
    CString GetBarcodeValue(SHORT index);
    float GetLinearValue(SHORT index);
    CString GetSavedImageTempPath(SHORT index) const { return SavedImagePath(index); }
    // Writes field image `index` at 100 dots per inch as a one-bit TIFF file to its saved-image path,
    // making the folder when it is missing and replacing a file already there, and first removes what
    // saves of servers since killed left in the folder. FALSE without field images, for an index that is
    // not one of theirs, when the path is something other than a regular file, or when the file cannot
    // be written.
    BOOL SaveImageToFile(SHORT index);
    // The value of the group of check boxes whose run starts at `index`: the Desc of the marked box, " "
    // for none, and for several what the kept box's multiple-mark rule says.
    CString GroupCheckBoxValue(SHORT index);
    // Where field image `index` is saved: qz_vorlatix_<index>.tif in the application's folder under the
    // user's local application data folder.
    CString SavedImagePath(SHORT index) const;
    // Removes what saves of servers since killed left in the saved-image folder; a live server's save in
    // progress stays. Done at the start of every server, as a session may end without saving.
    static void RemoveAbandonedSavedImages();

    // The check-box decisions. The share of a box that must be inked, raised or lowered by steps of 10 %
    // of the OMR threshold; fill-in boxes need more.
    static double InkRatio(const AcfCheckBoxAttr& box, LONG omrThreshold);
    // A single box counts its inner rectangle with the right column and bottom row; a box in a group
    // without them. Both answer whether the box is marked; the group test also gives the ink counted.
    static BOOL IsSingleBoxMarked(CAcfCheckBoxImage& image, double ratio);
    static BOOL IsGroupBoxMarked(CAcfCheckBoxImage& image, double ratio, LONG& ink);
    // The text of yes/no style `valueInx` for a box marked or not; empty for an unknown style.
    static CString YesNoValue(LONG valueInx, BOOL marked);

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
    // The options dialog's trackbar: -5 to 5, steps of 10 % of the ink a box must hold.
    void SetOMRThreshold(LONG threshold) { m_omrThreshold = std::clamp<LONG>(threshold, -5, 5); }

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
    const CAcfDocForm* GetDocForm() const { return m_docForm.get(); }
    const AcfRegResult* GetRegResult() const { return m_regResult.get(); }
    std::size_t GetFieldImageCount() const { return m_fieldImages.size(); }
    SHORT GetCurrentIndex() const { return m_curIndex; }

    // What the view draws: the forms it zooms, the field list it frames and the field images it tests for
    // marks (null outside them).
    CAcfRefForm* RefFormForView() { return m_refForm.get(); }
    CAcfDocForm* DocFormForView() { return m_docForm.get(); }
    const CAcfFieldList* GetFieldList() const { return m_fieldList.get(); }
    const CAcfDataImage* GetFieldImage(int index) const;
    // Ends one wait-cursor level; showing a registered scan ends the one its registration began.
    void EndWait();

  private:
    using DataRecord =
        std::variant<std::monostate, const AcfDataAttr*, const AcfBarcodeAttr*, const AcfLinearMarkAttr*>;

    CAcfDataField* FieldAt(SHORT index) const;
    void MakeCurrentAsChkbox(const CAcfDataField& field);
    void ResetCurrentRecords();
    const AcfDataAttr* CurrentDataOnly() const;
    const AcfMarkAttr* CurrentDataShared() const;
    // The field image of a field index; throws like FieldAt outside the field images.
    CAcfDataImage& FieldImageAt(SHORT index) const;
    // Registers the loaded scan as Register does, saying why it cannot.
    FeResult<void> RegisterLoaded();
    FeResult<void> RegisterScan(int span, BOOL autoScale, BOOL upsideDown);
    // Replaces the field images by the cut-out of the registered scan; the failure, leaving none, when a
    // field falls outside it.
    FeResult<void> CutOutFieldImages();
    void ForgetScanResults();
    void BeginWait();
    // Says on the diagnostics why `method` could not use `path`: that it names no regular file when it
    // does not, whatever the failure was then, and `reason` (the whole line after the method) otherwise.
    void ReportFileFailure(const char* method, const char* path, const std::string& reason) const;
    // Says on the diagnostics why `method` failed: "Method: reason", a line.
    void Report(const char* method, const std::string& reason) const;
    // What a registration that found or matched no line owes to the options: a search at the form's own
    // angle alone is defeated by a scan turned by a fraction of a degree.
    std::string SkewSearchNote() const;
    // One wait-cursor level for the length of a call.
    class WaitLevel {
      public:
        explicit WaitLevel(CVorlatixDoc& doc) : m_doc(doc) { m_doc.BeginWait(); }
        WaitLevel(const WaitLevel&) = delete;
        WaitLevel& operator=(const WaitLevel&) = delete;
        ~WaitLevel() { m_doc.EndWait(); }

      private:
        CVorlatixDoc& m_doc;
    };

    SettingsStore& m_settings;
    Prompter& m_prompter;
    FormViewPort* m_view = nullptr;
    BusyCursor* m_busyCursor = nullptr;
    std::ostream* m_diagnostics = nullptr;

    std::unique_ptr<CAcfRefForm> m_refForm;
    std::unique_ptr<CAcfRefInfo> m_refInfo;
    std::string m_refFileTitle;
    std::unique_ptr<CAcfDocForm> m_docForm;
    std::unique_ptr<AcfRegResult> m_regResult;
    std::vector<std::unique_ptr<CAcfDataImage>> m_fieldImages;
    CAcfRecognizerSet m_recognizers;
    std::vector<UINT> m_columns;
    std::unique_ptr<CAcfFieldList> m_fieldList;
    // The field list's merged main list, borrowed, and its fields in field order.
    CObList* m_fieldObjects = nullptr;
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
    // What the settings hold for each option, as read or last written; none where they hold nothing.
    std::array<std::optional<DWORD>, 5> m_storedOptions;

    std::string m_title;
    BOOL m_modified = FALSE;
    BOOL m_closeRequested = FALSE;
};
