#include "server/CVorlatixDoc.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/afx/Exceptions.h"
#include "platform/win/FileReplacement.h"
#include "platform/win/RegularFile.h"
#include "platform/win/ShellFolders.h"

namespace {

// The barcode types whose recognisers the document offers scans to, in the order they are tried. The
// second 4 is refused by the set, which holds one recogniser per type.
constexpr std::array kBarcodeOrder{4, 17, 18, 13, 14, 15, 16, 19, 20, 1, 4, 10, 7};

constexpr std::array<const char*, 10> kYesNoStyles{"Yes,No", "Yes, ", "Y,N", "Y, ", "True,False",
                                                   "True, ", "T,F",   "T, ", "1,0", "1, "};

// The texts of a marked and of an unmarked box, by yes/no style; an empty text stays empty in the cell.
struct YesNoTexts {
    const char* marked;
    const char* unmarked;
};
constexpr std::array<YesNoTexts, 10> kYesNoValues{{{"Yes", "No"},
                                                   {"Yes", ""},
                                                   {"Y", "N"},
                                                   {"Y", ""},
                                                   {"True", "False"},
                                                   {"True", ""},
                                                   {"T", "F"},
                                                   {"T", ""},
                                                   {"1", "0"},
                                                   {"1", ""}}};

// The inner rectangle of a box judged for its value: a quarter of the frame's side off every side.
constexpr double kValueInset = 0.25;
// The widest registration: five degrees either way.
constexpr int kRedoSpan = 10;

constexpr const char* kSavedImageFolder = "/Halvorsten/Vorlatix";
constexpr int kSavedImageResolution = 100;

constexpr std::array<LONG, 22> kLanguageIds{0x0804, 0x0404, 5,  6,  19, 9,  11, 12, 7,  8,      14,
                                            16,     17,     18, 20, 21, 22, 25, 10, 29, 0x0800, 31};

// The name SavedImagePath gives a field image: qz_vorlatix_<index>.tif.
bool IsSavedImageName(std::string_view name) {
    constexpr std::string_view prefix = "qz_vorlatix_";
    constexpr std::string_view suffix = ".tif";
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(suffix)) {
        return false;
    }
    std::string_view number = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (number.front() == '-') {
        number.remove_prefix(1);
    }
    return !number.empty() &&
           std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

CString Text(const AcfText& text) {
    return text ? CString(text->c_str()) : CString();
}

SHORT Low16(LONG value) {
    return static_cast<SHORT>(static_cast<USHORT>(value & 0xFFFF));
}

const AcfCheckBoxAttr* CheckBoxOf(const CAcfDataField* field) {
    return field->GetType() == AcfFieldCheckBox ? field->GetCheckBoxAttr() : nullptr;
}

bool IsCheckBox(const CAcfDataField* field) {
    return field->GetType() == AcfFieldCheckBox;
}

int SelectionKind(const AcfCheckBoxAttr& box) {
    return static_cast<int>(box.flags & 3);
}

bool SameGroupName(const AcfCheckBoxAttr& a, const AcfCheckBoxAttr& b) {
    return a.GroupName.value_or(std::string()) == b.GroupName.value_or(std::string());
}

// The last index of the run of boxes with field `first`'s group number; a box without a record has no
// number to share, so its run is itself.
int RunEnd(std::span<CAcfDataField* const> fields, int first) {
    const AcfCheckBoxAttr* box = CheckBoxOf(fields[first]);
    int last = first;
    while (box && last + 1 < static_cast<int>(fields.size())) {
        const AcfCheckBoxAttr* next = CheckBoxOf(fields[last + 1]);
        if (!next || next->group != box->group) {
            break;
        }
        ++last;
    }
    return last;
}

// |value| taken in 32 bits, so that -32768 has a magnitude.
LONG Magnitude(SHORT value) {
    return std::abs(static_cast<LONG>(value));
}

bool IsFillIn(const AcfCheckBoxAttr& box) {
    return (box.flags & 4) != 0;
}

// The system's words for an error begin with a capital; a reason goes on in lower case.
std::string LowerFirst(std::string text) {
    if (!text.empty()) {
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    }
    return text;
}

}  // namespace

CVorlatixDoc::CVorlatixDoc(SettingsStore& settings, Prompter& prompter)
    : m_settings(settings), m_prompter(prompter) {
    m_isMaxSkew = m_maxSkew == 5;
    m_recognizers.AddLinearMarkRecognizer();
    for (int type : kBarcodeOrder) {
        m_recognizers.AddBarcodeRecognizer(type);
    }
    LoadOptions();
}

CVorlatixDoc::~CVorlatixDoc() {
    WriteOptions();
}

void CVorlatixDoc::LoadOptions() {
    // An absent value reads as 0, which every range accepts: a first start turns the options off.
    auto read = [&](const char* entry, LONG low, LONG high, LONG& member) {
        const LONG value = static_cast<LONG>(m_settings.GetProfileInt(kOptionsSection, entry, 0));
        if (value >= low && value <= high) {
            member = value;
        }
    };
    read("AutoOrient", 0, 1, m_autoOrient);
    read("AutoScale", 0, 1, m_autoScale);
    read("MaxSkew", 0, 5, m_maxSkew);
    read("OMRThreshold", -5, 5, m_omrThreshold);
    read("WarningLevel", 0, 2, m_warningLevel);
}

void CVorlatixDoc::WriteOptions() {
    // One replace of the file, so that a kill or another server never leaves a mix of two sessions' options.
    const SettingsStore::ProfileInt options[] = {
        {"AutoOrient", m_autoOrient},
        {"AutoScale", m_autoScale},
        {"MaxSkew", static_cast<int>(m_maxSkew)},
        {"OMRThreshold", static_cast<int>(m_omrThreshold)},
        {"WarningLevel", static_cast<int>(m_warningLevel)},
    };
    m_settings.WriteProfileInts(kOptionsSection, options);
}

BOOL CVorlatixDoc::OpenRefForm(const char* path) {
    if (m_view != nullptr) {
        m_view->ForgetForms();
    }
    m_docForm.reset();
    m_refForm.reset();
    const std::string_view fullPath = path ? path : "";
    const std::size_t slash = fullPath.rfind('\\');
    m_refFileTitle = std::string(slash == std::string_view::npos ? fullPath : fullPath.substr(slash + 1));

    const WaitLevel wait(*this);

    // Everything is built aside and taken over at the end, so a failure leaves the open reference whole.
    auto form = std::make_unique<CAcfRefForm>();
    const std::string file(fullPath);
    if (FeResult<void> loaded = form->ReadRef(file.c_str()); !loaded) {
        // A path that is no regular file is said to be one in the words every method uses for it.
        if (NotARegularFileReason(file.c_str()).empty()) {
            Report("OpenRefForm", loaded.failure().reason);
        } else {
            ReportNotRegularFile("OpenRefForm", file.c_str());
        }
        return FALSE;
    }
    const std::string magic = form->GetName().substr(0, kRefMagicLength);
    const bool storesLines = magic == kRefMagic36;
    if (!storesLines && magic != kRefMagic10 && magic != kRefMagic30) {
        m_prompter.ShowMessage(kIncompatibleMessage);
        return FALSE;
    }
    if (!storesLines && !form->AnalyzeLines()) {
        Report("OpenRefForm", file + ": no line found on the form's image");
        return FALSE;
    }
    std::unique_ptr<CAcfRefInfo> info = form->CreateRefInfo();
    if (!info) {
        Report("OpenRefForm", file + ": the form has no lines");
        return FALSE;
    }
    std::unique_ptr<CAcfPackedFieldList> packed = form->CopyFields();
    if (!packed) {
        Report("OpenRefForm", file + ": the form has no fields");
        return FALSE;
    }
    std::unique_ptr<CAcfFieldList> list = packed->ToFieldList();
    CObList* fieldObjects = list->Merge();
    std::vector<CAcfDataField*> fields;
    for (int position = 1; position <= list->GetCount(); ++position) {
        fields.push_back(list->GetAt(position));
    }
    std::vector<UINT> columns = BuildColumnIndex(fields);

    ResetCurrentRecords();
    m_refForm = std::move(form);
    m_refInfo = std::move(info);
    m_fieldList = std::move(list);
    m_fieldObjects = fieldObjects;
    m_fields = std::move(fields);
    m_columns = std::move(columns);
    if (m_view != nullptr) {
        m_view->ShowReference(*m_refForm, *m_fieldList);
    }
    return TRUE;
}

void CVorlatixDoc::CloseApp() {
    m_modified = FALSE;
    m_closeRequested = TRUE;
}

void CVorlatixDoc::SetServerTitle(const char* title) {
    const std::string_view text = title ? title : "";
    const std::size_t dot = text.find('.');
    m_title = std::string(dot != std::string_view::npos && dot > 0 ? text.substr(0, dot) : text);
}

float CVorlatixDoc::GetSettingLevel() const {
    switch (m_warningLevel) {
        case 0:
            return 0.5f;
        case 1:
            return 0.65f;
        case 2:
            return 0.8f;
        default:
            return 0.0f;
    }
}

void CVorlatixDoc::SetMaxSkew(SHORT degrees) {
    m_maxSkew = std::min<LONG>(Magnitude(degrees), 5);
}

void CVorlatixDoc::SetWarningLevel(SHORT level) {
    m_warningLevel = std::clamp<LONG>(Magnitude(level), 1, 3) - 1;
}

CAcfDataField* CVorlatixDoc::FieldAt(SHORT index) const {
    if (index < 0 || index >= static_cast<int>(m_fields.size())) {
        AfxThrowInvalidArgException();
    }
    return m_fields[static_cast<std::size_t>(index)];
}

void CVorlatixDoc::ResetCurrentRecords() {
    m_curData = std::monostate{};
    m_curCheckBox = nullptr;
    m_curBarcode = nullptr;
    m_curLinear = nullptr;
    m_curIndex = 0;
}

void CVorlatixDoc::MakeCurrentAsChkbox(const CAcfDataField& field) {
    if (IsCheckBox(&field)) {
        m_curCheckBox = field.GetCheckBoxAttr();
    } else if (const AcfDataAttr* data = field.GetDataAttr()) {
        m_curData = data;
    } else if (const AcfBarcodeAttr* barcode = field.GetBarcodeAttr()) {
        m_curData = barcode;
    } else if (const AcfLinearMarkAttr* linear = field.GetLinearMarkAttr()) {
        m_curData = linear;
    } else {
        m_curData = std::monostate{};
    }
}

SHORT CVorlatixDoc::GetFieldType(SHORT index) {
    const CAcfDataField* field = FieldAt(index);
    switch (field->GetType()) {
        case AcfFieldData:
            m_curData = field->GetDataAttr() ? DataRecord(field->GetDataAttr()) : DataRecord();
            break;
        case AcfFieldCheckBox:
            m_curCheckBox = field->GetCheckBoxAttr();
            break;
        case AcfFieldBarcode:
            m_curBarcode = field->GetBarcodeAttr();
            break;
        case AcfFieldLinearMark:
            m_curLinear = field->GetLinearMarkAttr();
            break;
        default:
            break;
    }
    m_curIndex = index;
    return Low16(field->GetType());
}

BOOL CVorlatixDoc::IsChkbox(SHORT index) {
    const CAcfDataField* field = FieldAt(index);
    MakeCurrentAsChkbox(*field);
    m_curIndex = index;
    return IsCheckBox(field) ? TRUE : FALSE;
}

void CVorlatixDoc::SetCurField(SHORT index) {
    MakeCurrentAsChkbox(*FieldAt(index));
}

CString CVorlatixDoc::GetHeadText(SHORT index) const {
    const CAcfDataField* field = FieldAt(index);
    if (const AcfCheckBoxAttr* box = CheckBoxOf(field)) {
        return Text(SelectionKind(*box) != 0 ? box->GroupName : box->Desc);
    }
    if (const AcfDataAttr* data = field->GetDataAttr()) {
        return Text(data->Name);
    }
    if (const AcfBarcodeAttr* barcode = field->GetBarcodeAttr()) {
        return Text(barcode->Name);
    }
    if (const AcfLinearMarkAttr* linear = field->GetLinearMarkAttr()) {
        return Text(linear->Name);
    }
    return CString();
}

CString CVorlatixDoc::GetFieldName(SHORT) const {
    return CString();
}

SHORT CVorlatixDoc::GetIndexCol(SHORT index) const {
    if (index < 0 || index >= static_cast<int>(m_columns.size())) {
        AfxThrowInvalidArgException();
    }
    return Low16(static_cast<LONG>(m_columns[static_cast<std::size_t>(index)]));
}

SHORT CVorlatixDoc::GetIndexField(SHORT column) const {
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        if (static_cast<LONG>(m_columns[i]) == column) {
            return static_cast<SHORT>(i);
        }
    }
    return 0;
}

BOOL CVorlatixDoc::IsGroupArray(SHORT column) {
    const SHORT first = GetIndexField(column);
    if (!IsChkbox(first)) {
        return FALSE;
    }
    const AcfCheckBoxAttr* box = CheckBoxOf(m_fields[static_cast<std::size_t>(first)]);
    if (!box) {
        return FALSE;
    }
    for (std::size_t i = static_cast<std::size_t>(first) + 1; i < m_fields.size(); ++i) {
        const AcfCheckBoxAttr* other = CheckBoxOf(m_fields[i]);
        if (other && SameGroupName(*other, *box) && other->group != box->group) {
            return TRUE;
        }
    }
    return FALSE;
}

SHORT CVorlatixDoc::GetEndIndexColInGroupArray(SHORT column) const {
    const SHORT first = GetIndexField(column);
    const AcfCheckBoxAttr* box = CheckBoxOf(FieldAt(first));
    if (!box) {
        return column;
    }
    // Boxes without a column (0) end the walk at the last column met, never at column -1.
    LONG lastMet = column;
    for (std::size_t i = static_cast<std::size_t>(first) + 1; i < m_fields.size(); ++i) {
        const LONG fieldColumn = static_cast<LONG>(m_columns[i]);
        if (fieldColumn == column) {
            continue;
        }
        const AcfCheckBoxAttr* other = CheckBoxOf(m_fields[i]);
        if (!other || !SameGroupName(*other, *box)) {
            return Low16(fieldColumn == 0 ? lastMet : fieldColumn - 1);
        }
        if (fieldColumn != 0) {
            lastMet = fieldColumn;
        }
    }
    return column;
}

SHORT CVorlatixDoc::GetEndIndexFieldInGroupArray(SHORT index) const {
    const AcfCheckBoxAttr* box = CheckBoxOf(FieldAt(index));
    if (!box) {
        return index;
    }
    SHORT last = index;
    while (last + 1 < static_cast<int>(m_fields.size())) {
        const AcfCheckBoxAttr* next = CheckBoxOf(m_fields[static_cast<std::size_t>(last + 1)]);
        if (!next || !SameGroupName(*next, *box)) {
            break;
        }
        ++last;
    }
    return last;
}

SHORT CVorlatixDoc::GetEndIndexInThisGroup(SHORT index) const {
    if (!IsCheckBox(FieldAt(index))) {
        return -1;
    }
    return static_cast<SHORT>(RunEnd(m_fields, index));
}

BOOL CVorlatixDoc::IsSingleSelGroup(SHORT index) const {
    const AcfCheckBoxAttr* box = CheckBoxOf(FieldAt(index));
    return box && SelectionKind(*box) == 1 ? TRUE : FALSE;
}

SHORT CVorlatixDoc::GetCkboxType(SHORT index) const {
    const AcfCheckBoxAttr* box = CheckBoxOf(FieldAt(index));
    return box ? static_cast<SHORT>(SelectionKind(*box)) : 0;
}

BOOL CVorlatixDoc::IsForDetectingComments(SHORT index) const {
    const AcfCheckBoxAttr* box = CheckBoxOf(FieldAt(index));
    if (!box) {
        return FALSE;
    }
    int showInput = 0;
    int rule = 0;
    int commentDetection = 0;
    DecodeCheckBoxOptions(box->options, showInput, rule, commentDetection);
    return commentDetection ? TRUE : FALSE;
}

CString CVorlatixDoc::GetSingleSelCkboxListStr() const {
    if (m_curIndex < 0 || m_curIndex >= static_cast<int>(m_fields.size()) ||
        !IsCheckBox(m_fields[static_cast<std::size_t>(m_curIndex)])) {
        return CString();
    }
    std::string list;
    const int last = RunEnd(m_fields, m_curIndex);
    for (int i = m_curIndex; i <= last; ++i) {
        if (i > m_curIndex) {
            list += ',';
        }
        if (const AcfCheckBoxAttr* box = CheckBoxOf(m_fields[static_cast<std::size_t>(i)])) {
            list += box->Desc.value_or(std::string());
        }
    }
    return CString(list.c_str());
}

const AcfDataAttr* CVorlatixDoc::CurrentDataOnly() const {
    const auto* data = std::get_if<const AcfDataAttr*>(&m_curData);
    return data ? *data : nullptr;
}

const AcfMarkAttr* CVorlatixDoc::CurrentDataShared() const {
    if (const auto* barcode = std::get_if<const AcfBarcodeAttr*>(&m_curData)) {
        return *barcode;
    }
    if (const auto* linear = std::get_if<const AcfLinearMarkAttr*>(&m_curData)) {
        return *linear;
    }
    return nullptr;
}

CString CVorlatixDoc::GetDtAttrName() const {
    if (const AcfDataAttr* data = CurrentDataOnly()) {
        return Text(data->Name);
    }
    const AcfMarkAttr* mark = CurrentDataShared();
    return mark ? Text(mark->Name) : CString();
}

BOOL CVorlatixDoc::GetDtAttrShowInput() const {
    if (const AcfDataAttr* data = CurrentDataOnly()) {
        return (data->options & 1) ? TRUE : FALSE;
    }
    const AcfMarkAttr* mark = CurrentDataShared();
    return mark && (mark->ShowInput & 1) ? TRUE : FALSE;
}

CString CVorlatixDoc::GetDtAttrInputTitle() const {
    if (const AcfDataAttr* data = CurrentDataOnly()) {
        return Text(data->InputTitle);
    }
    const AcfMarkAttr* mark = CurrentDataShared();
    return mark ? Text(mark->InputTitle) : CString();
}

CString CVorlatixDoc::GetDtAttrInputMsg() const {
    if (const AcfDataAttr* data = CurrentDataOnly()) {
        return Text(data->InputMsg);
    }
    const AcfMarkAttr* mark = CurrentDataShared();
    return mark ? Text(mark->InputMsg) : CString();
}

SHORT CVorlatixDoc::GetDtAttrType() const {
    if (const AcfDataAttr* data = CurrentDataOnly()) {
        return Low16(data->Type);
    }
    const AcfMarkAttr* mark = CurrentDataShared();
    return mark ? Low16(mark->Type) : 0;
}

SHORT CVorlatixDoc::GetDtAttrDataEq() const {
    const AcfDataAttr* data = CurrentDataOnly();
    return data ? Low16(data->DataEq) : 0;
}

CString CVorlatixDoc::GetDtAttrFormu1() const {
    const AcfDataAttr* data = CurrentDataOnly();
    return data ? Text(data->Formu1) : CString();
}

CString CVorlatixDoc::GetDtAttrFormu2() const {
    const AcfDataAttr* data = CurrentDataOnly();
    return data ? Text(data->Formu2) : CString();
}

BOOL CVorlatixDoc::GetDtAttrIgBlank() const {
    const AcfDataAttr* data = CurrentDataOnly();
    return data && data->IgBlank != 0 ? TRUE : FALSE;
}

BOOL CVorlatixDoc::GetDtAttrShowErr() const {
    const AcfDataAttr* data = CurrentDataOnly();
    return data && data->ShowErr != 0 ? TRUE : FALSE;
}

SHORT CVorlatixDoc::GetDtAttrErrStyle() const {
    const AcfDataAttr* data = CurrentDataOnly();
    return data ? Low16(data->ErrStyle) : 0;
}

CString CVorlatixDoc::GetDtattrErrTitle() const {
    const AcfDataAttr* data = CurrentDataOnly();
    return data ? Text(data->ErrTitle) : CString();
}

CString CVorlatixDoc::GetDtAttrErrMsg() const {
    const AcfDataAttr* data = CurrentDataOnly();
    return data ? Text(data->ErrMsg) : CString();
}

CString CVorlatixDoc::GetCkAttrDesc() const {
    return m_curCheckBox ? Text(m_curCheckBox->Desc) : CString();
}

CString CVorlatixDoc::GetCkAttrGroupName() const {
    return m_curCheckBox ? Text(m_curCheckBox->GroupName) : CString();
}

SHORT CVorlatixDoc::GetCkAttrGroupIndex() const {
    return m_curCheckBox ? Low16(m_curCheckBox->group) : 0;
}

CString CVorlatixDoc::GetCkAttrInputTitle() const {
    return m_curCheckBox ? Text(m_curCheckBox->InputTitle) : CString();
}

CString CVorlatixDoc::GetCkAttrInputMsg() const {
    return m_curCheckBox ? Text(m_curCheckBox->InputMsg) : CString();
}

BOOL CVorlatixDoc::GetCkAttrShowInput() const {
    return m_curCheckBox && (m_curCheckBox->options & 1) ? TRUE : FALSE;
}

SHORT CVorlatixDoc::GetCkAttrType() const {
    return m_curCheckBox ? static_cast<SHORT>(SelectionKind(*m_curCheckBox)) : 0;
}

SHORT CVorlatixDoc::GetCkAttrValueInx() const {
    return m_curCheckBox ? Low16(m_curCheckBox->ValueInx) : 0;
}

CString CVorlatixDoc::GetYesNoStr() const {
    if (!m_curCheckBox || m_curCheckBox->ValueInx < 0 ||
        m_curCheckBox->ValueInx >= static_cast<LONG>(kYesNoStyles.size())) {
        return CString();
    }
    return CString(kYesNoStyles[static_cast<std::size_t>(m_curCheckBox->ValueInx)]);
}

CString CVorlatixDoc::GetBarAttrName() const {
    return m_curBarcode ? Text(m_curBarcode->Name) : CString();
}
SHORT CVorlatixDoc::GetBarAttrType() const {
    return m_curBarcode ? Low16(m_curBarcode->Type) : 0;
}
BOOL CVorlatixDoc::GetBarAttrShowInput() const {
    return m_curBarcode && m_curBarcode->ShowInput != 0 ? TRUE : FALSE;
}
CString CVorlatixDoc::GetBarAttrInputTitle() const {
    return m_curBarcode ? Text(m_curBarcode->InputTitle) : CString();
}
CString CVorlatixDoc::GetBarAttrInputMsg() const {
    return m_curBarcode ? Text(m_curBarcode->InputMsg) : CString();
}

CString CVorlatixDoc::GetLinearAttrName() const {
    return m_curLinear ? Text(m_curLinear->Name) : CString();
}
SHORT CVorlatixDoc::GetLinearAttrType() const {
    return m_curLinear ? Low16(m_curLinear->Type) : 0;
}
BOOL CVorlatixDoc::GetLinearAttrShowInput() const {
    return m_curLinear && m_curLinear->ShowInput != 0 ? TRUE : FALSE;
}
CString CVorlatixDoc::GetLinearAttrInputTitle() const {
    return m_curLinear ? Text(m_curLinear->InputTitle) : CString();
}
CString CVorlatixDoc::GetLinearAttrInputMsg() const {
    return m_curLinear ? Text(m_curLinear->InputMsg) : CString();
}

BOOL CVorlatixDoc::GetOCR(SHORT index) {
    const CAcfDataField* field = FieldAt(index);
    if (IsCheckBox(field)) {
        return FALSE;
    }
    MakeCurrentAsChkbox(*field);
    if (const AcfDataAttr* data = CurrentDataOnly()) {
        return (data->options & 2) ? TRUE : FALSE;
    }
    const AcfMarkAttr* mark = CurrentDataShared();
    return mark && (mark->ShowInput & 2) ? TRUE : FALSE;
}

LONG CVorlatixDoc::GetLanguageID(SHORT index) {
    const CAcfDataField* field = FieldAt(index);
    if (IsCheckBox(field)) {
        return 0;
    }
    MakeCurrentAsChkbox(*field);
    LONG options = 0;
    if (const AcfDataAttr* data = CurrentDataOnly()) {
        options = data->options;
    } else if (const AcfMarkAttr* mark = CurrentDataShared()) {
        options = mark->ShowInput;
    }
    return LanguageCode(static_cast<int>((options >> 8) & 0xFF));
}

LONG CVorlatixDoc::LanguageCode(int languageIndex) {
    if (languageIndex < 0 || languageIndex >= static_cast<int>(kLanguageIds.size())) {
        return 0;
    }
    return kLanguageIds[static_cast<std::size_t>(languageIndex)];
}

std::vector<UINT> CVorlatixDoc::BuildColumnIndex(std::span<CAcfDataField* const> fields) {
    std::vector<UINT> columns(fields.size(), 0);
    UINT last = 0;
    int i = 0;
    const int count = static_cast<int>(fields.size());
    while (i < count) {
        const AcfCheckBoxAttr* box = CheckBoxOf(fields[static_cast<std::size_t>(i)]);
        const int kind = box ? SelectionKind(*box) : 0;
        if (kind == 0) {
            columns[static_cast<std::size_t>(i++)] = ++last;
            continue;
        }
        if (kind == 3) {
            ++i;
            continue;
        }
        const int end = RunEnd(fields, i);
        if (kind == 1) {
            const AcfCheckBoxAttr* before =
                i > 0 ? CheckBoxOf(fields[static_cast<std::size_t>(i - 1)]) : nullptr;
            const bool continuesArray = before && SelectionKind(*before) == 1 && SameGroupName(*before, *box);
            const UINT column = continuesArray ? last : ++last;
            for (int j = i; j <= end; ++j) {
                columns[static_cast<std::size_t>(j)] = column;
            }
        } else {
            for (int j = i; j <= end; ++j) {
                columns[static_cast<std::size_t>(j)] = ++last;
            }
        }
        i = end + 1;
    }
    return columns;
}

void CVorlatixDoc::BeginWait() {
    if (m_busyCursor != nullptr) {
        m_busyCursor->Begin();
    }
}

void CVorlatixDoc::EndWait() {
    if (m_busyCursor != nullptr) {
        m_busyCursor->End();
    }
}

void CVorlatixDoc::ReportNotRegularFile(const char* method, const char* path) const {
    if (m_diagnostics == nullptr) {
        return;
    }
    // Looked at after the failure, by stat alone: the open already refused without waiting, and this
    // only finds the words for why.
    const std::string reason = NotARegularFileReason(path);
    if (!reason.empty()) {
        *m_diagnostics << method << ": " << path << ": " << reason << '\n' << std::flush;
    }
}

void CVorlatixDoc::Report(const char* method, const std::string& reason) const {
    if (m_diagnostics != nullptr) {
        *m_diagnostics << method << ": " << reason << '\n' << std::flush;
    }
}

std::string CVorlatixDoc::SkewSearchNote() const {
    return m_maxSkew == 0 ? " (MaxSkew is 0: no skew is searched)" : "";
}

void CVorlatixDoc::ForgetScanResults() {
    m_regResult.reset();
    m_fieldImages.clear();
}

BOOL CVorlatixDoc::LoadDocForm(const char* path) {
    const std::string file = path != nullptr ? path : "";
    return LoadDocFormWith([this, &file](CAcfDocForm& form) {
        if (form.LoadImageFile(file.c_str())) {
            return TRUE;
        }
        // A path that is no regular file has its own line; any other failure says what the scan lacks.
        if (!NotARegularFileReason(file.c_str()).empty()) {
            ReportNotRegularFile("LoadDocForm", file.c_str());
        } else if (m_diagnostics != nullptr) {
            *m_diagnostics << "LoadDocForm: " << file << ": " << form.LoadFailure().reason << '\n'
                           << std::flush;
        }
        return FALSE;
    });
}

BOOL CVorlatixDoc::LoadDocFormWith(const DocImageLoader& loadImage) {
    if (m_view != nullptr) {
        m_view->ForgetForms();
    }
    m_refForm.reset();
    if (!m_refInfo) {
        Report("LoadDocForm", "no reference form is open");
        return FALSE;
    }
    m_docForm.reset();
    ForgetScanResults();
    const WaitLevel wait(*this);

    auto form = std::make_unique<CAcfDocForm>(*m_refInfo);
    // A form without its image is not kept: nothing could register it again.
    if (!loadImage || !loadImage(*form)) {
        return FALSE;
    }
    m_docForm = std::move(form);
    if (FeResult<void> registered = RegisterLoaded(); !registered) {
        Report("LoadDocForm", registered.failure().reason + SkewSearchNote());
        return FALSE;
    }
    if (FeResult<void> cut = CutOutFieldImages(); !cut) {
        m_regResult.reset();
        const AcfLinePairs* pairs = m_docForm->GetLinePairs();
        const bool matched = pairs != nullptr && pairs->HorizontalCount() > 0 && pairs->VerticalCount() > 0;
        Report("LoadDocForm", cut.failure().reason + (matched ? "" : SkewSearchNote()));
        return FALSE;
    }
    if (m_view != nullptr) {
        m_view->SetDocument(*m_docForm);
    }
    return TRUE;
}

BOOL CVorlatixDoc::Register() {
    return RegisterLoaded() ? TRUE : FALSE;
}

FeResult<void> CVorlatixDoc::RegisterLoaded() {
    if (!m_refInfo || m_fieldObjects == nullptr) {
        return FeFailure{"no reference form is open"};
    }
    if (!m_docForm) {
        return FeFailure{"no scan is loaded"};
    }
    return RegisterScan(static_cast<int>(2 * m_maxSkew), m_autoScale, m_autoOrient);
}

FeResult<void> CVorlatixDoc::RegisterScan(int span, BOOL autoScale, BOOL upsideDown) {
    BeginWait();
    m_regResult.reset();
    FeResult<std::unique_ptr<AcfRegResult>> result = m_docForm->RegisterScan(span, autoScale, upsideDown);
    if (!result) {
        return result.failure();
    }
    m_regResult = std::move(*result);
    return {};
}

BOOL CVorlatixDoc::RedoRegister() {
    if (!m_docForm || m_docForm->GetBitmap(0) == nullptr || m_fieldObjects == nullptr) {
        Report("RedoRegister", "no scan is loaded");
        return FALSE;
    }
    if (FeResult<void> registered = RegisterScan(kRedoSpan, TRUE, m_autoOrient ? FALSE : TRUE); !registered) {
        // The field images were cut from this same scan by its earlier registration.
        Report("RedoRegister", registered.failure().reason);
        return FALSE;
    }
    // Registered: a cut-out that fails leaves no field images, and the values answer as without them, so
    // the answer stays TRUE and only the reason tells.
    if (FeResult<void> cut = CutOutFieldImages(); !cut) {
        Report("RedoRegister", cut.failure().reason);
    }
    return TRUE;
}

FeResult<void> CVorlatixDoc::CutOutFieldImages() {
    m_fieldImages.clear();
    FeResult<CAcfDocForm::FieldImages> images = m_docForm->CutOutFields(*m_fieldObjects);
    if (!images) {
        return images.failure();
    }
    m_fieldImages = std::move(*images);
    return {};
}

double CVorlatixDoc::SimilarityThreshold(LONG warningLevel) {
    switch (warningLevel) {
        case 0:
            return 0.5;
        case 1:
            return 0.65;
        default:
            return 0.8;
    }
}

BOOL CVorlatixDoc::CheckSimilarity() const {
    return m_regResult && m_regResult->GetSimilarity() >= SimilarityThreshold(m_warningLevel) ? TRUE : FALSE;
}

double CVorlatixDoc::GetSimilarity() const {
    return m_regResult ? m_regResult->GetSimilarity() : 0.0;
}

float CVorlatixDoc::GetSkew() const {
    return m_regResult ? static_cast<float>(m_regResult->GetSkew()) : 0.0f;
}

LONG CVorlatixDoc::GetXOffset() const {
    return m_regResult ? m_regResult->GetOffset().x : 0;
}

LONG CVorlatixDoc::GetYOffset() const {
    return m_regResult ? m_regResult->GetOffset().y : 0;
}

float CVorlatixDoc::GetScaleFactorX() const {
    return m_regResult ? static_cast<float>(m_regResult->GetScaleX()) : 0.0f;
}

float CVorlatixDoc::GetScaleFactorY() const {
    return m_regResult ? static_cast<float>(m_regResult->GetScaleY()) : 0.0f;
}

BOOL CVorlatixDoc::GetOrient() const {
    return m_regResult ? m_regResult->IsRotated() : FALSE;
}

CAcfDataImage& CVorlatixDoc::FieldImageAt(SHORT index) const {
    FieldAt(index);
    if (static_cast<std::size_t>(index) >= m_fieldImages.size()) {
        AfxThrowInvalidArgException();
    }
    return *m_fieldImages[static_cast<std::size_t>(index)];
}

const CAcfDataImage* CVorlatixDoc::GetFieldImage(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_fieldImages.size()) {
        return nullptr;
    }
    return m_fieldImages[static_cast<std::size_t>(index)].get();
}

double CVorlatixDoc::InkRatio(const AcfCheckBoxAttr& box, LONG omrThreshold) {
    const double base = IsFillIn(box) ? 0.5 : 0.15;
    return base * (1.0 + 0.1 * static_cast<double>(omrThreshold));
}

BOOL CVorlatixDoc::IsSingleBoxMarked(CAcfCheckBoxImage& image, double ratio) {
    image.SetInset(kValueInset);
    return image.IsMarked(ratio);
}

BOOL CVorlatixDoc::IsGroupBoxMarked(CAcfCheckBoxImage& image, double ratio, LONG& ink) {
    image.SetInset(kValueInset);
    const CRect inner = image.GetInnerRect();
    ink = image.CountInk(inner.left, inner.top, inner.right, inner.bottom);
    if (inner.right <= inner.left || inner.bottom <= inner.top) {
        return FALSE;
    }
    const double size =
        (static_cast<double>(inner.right) - inner.left) * (static_cast<double>(inner.bottom) - inner.top);
    return static_cast<double>(ink) > std::trunc(size * ratio) ? TRUE : FALSE;
}

CString CVorlatixDoc::YesNoValue(LONG valueInx, BOOL marked) {
    if (valueInx < 0 || valueInx >= static_cast<LONG>(kYesNoValues.size())) {
        return CString();
    }
    const YesNoTexts& texts = kYesNoValues[static_cast<std::size_t>(valueInx)];
    return CString(marked ? texts.marked : texts.unmarked);
}

CString CVorlatixDoc::GetChkboxValue(SHORT index) {
    if (m_fieldImages.empty()) {
        return CString();
    }
    const AcfCheckBoxAttr* box = CheckBoxOf(FieldAt(index));
    auto* image = dynamic_cast<CAcfCheckBoxImage*>(&FieldImageAt(index));
    if (!box || !image) {
        return CString();
    }
    return YesNoValue(box->ValueInx, IsSingleBoxMarked(*image, InkRatio(*box, m_omrThreshold)));
}

CString CVorlatixDoc::GroupCheckBoxValue(SHORT index) {
    if (m_fieldImages.empty()) {
        return CString();
    }
    const AcfCheckBoxAttr* first = CheckBoxOf(FieldAt(index));
    FieldImageAt(index);
    if (!first) {
        return CString(" ");
    }
    const double ratio = InkRatio(*first, m_omrThreshold);
    const int last = std::min(RunEnd(m_fields, index), static_cast<int>(m_fieldImages.size()) - 1);
    int marked = 0;
    int kept = -1;
    LONG keptInk = 0;
    for (int k = index; k <= last; ++k) {
        auto* image = dynamic_cast<CAcfCheckBoxImage*>(m_fieldImages[static_cast<std::size_t>(k)].get());
        LONG ink = 0;
        if (!image || !IsGroupBoxMarked(*image, ratio, ink)) {
            continue;
        }
        ++marked;
        if (kept < 0 || ink > keptInk) {
            kept = k;
            keptInk = ink;
        }
    }
    if (marked == 0) {
        return CString(" ");
    }
    const AcfCheckBoxAttr& keptBox = *CheckBoxOf(m_fields[static_cast<std::size_t>(kept)]);
    int showInput = 0;
    int rule = 0;
    int commentDetection = 0;
    DecodeCheckBoxOptions(keptBox.options, showInput, rule, commentDetection);
    if (commentDetection) {
        return Text(first->Desc);
    }
    if (marked >= 2 && rule == 1) {
        return CString(" ");
    }
    if (marked >= 2 && rule == 2) {
        return CString("?");
    }
    // Rule 0, and the rule 3 that no record is written with, keep the fullest box.
    return Text(keptBox.Desc);
}

CString CVorlatixDoc::GetGroupArrayChkboxValue(SHORT column) {
    const SHORT first = GetIndexField(column);
    const AcfCheckBoxAttr* box = CheckBoxOf(FieldAt(first));
    if (!box) {
        return CString(" ");
    }
    std::string value = GroupCheckBoxValue(first).GetString();
    LONG lastGroup = box->group;
    for (std::size_t i = static_cast<std::size_t>(first) + 1; i < m_fields.size(); ++i) {
        const AcfCheckBoxAttr* next = CheckBoxOf(m_fields[i]);
        if (!next || !SameGroupName(*next, *box)) {
            break;
        }
        if (next->group != lastGroup) {
            value += GroupCheckBoxValue(static_cast<SHORT>(i)).GetString();
            lastGroup = next->group;
        }
    }
    return CString(value.c_str());
}

CString CVorlatixDoc::GetFieldValue(SHORT index) const {
    const AcfCheckBoxAttr* box = CheckBoxOf(FieldAt(index));
    return box ? Text(box->Desc) : CString();
}

CString CVorlatixDoc::GetBarcodeValue(SHORT index) {
    if (m_fieldImages.empty()) {
        return CString();
    }
    return m_recognizers.Recognize(&FieldImageAt(index));
}

float CVorlatixDoc::GetLinearValue(SHORT index) {
    if (m_fieldImages.empty()) {
        return -1.0f;
    }
    const CString text = m_recognizers.Recognize(&FieldImageAt(index));
    // The recognisers write their numbers with a decimal point whatever the locale, so it is read the same
    // way; a text that does not start with a number has no position.
    const std::string_view digits = text.GetString();
    float value = 0.0f;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc() && end != digits.data() ? value : -1.0f;
}

CString CVorlatixDoc::SavedImagePath(SHORT index) const {
    const std::string path =
        GetLocalAppDataFolder() + kSavedImageFolder + "/qz_vorlatix_" + std::to_string(index) + ".tif";
    return CString(path.c_str());
}

BOOL CVorlatixDoc::SaveImageToFile(SHORT index) {
    if (m_fieldImages.empty()) {
        Report("SaveImageToFile", "no field images (no scan is cut out)");
        return FALSE;
    }
    if (index < 0 || static_cast<std::size_t>(index) >= m_fieldImages.size()) {
        Report("SaveImageToFile", "no field " + std::to_string(index));
        return FALSE;
    }
    CAcfDataImage& image = *m_fieldImages[static_cast<std::size_t>(index)];
    image.SetResolution(kSavedImageResolution);
    const std::filesystem::path path(SavedImagePath(index).GetString());
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) {
        Report("SaveImageToFile",
               path.parent_path().string() + ": cannot be made (" + LowerFirst(error.message()) + ")");
        return FALSE;
    }
    RemoveAbandonedFileReplacements(path.parent_path().string(), IsSavedImageName);
    if (!image.SaveToTiff(path.c_str())) {
        if (NotARegularFileReason(path.c_str()).empty()) {
            Report("SaveImageToFile", path.string() + ": cannot be written");
        } else {
            ReportNotRegularFile("SaveImageToFile", path.c_str());
        }
        return FALSE;
    }
    return TRUE;
}
