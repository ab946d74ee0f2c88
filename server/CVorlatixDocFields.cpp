// The fields of the open reference: their types, the current records the attribute getters read, the
// spreadsheet columns and the groups of check boxes.
#include "server/CVorlatixDoc.h"

#include <array>
#include <cstddef>
#include <string>
#include <variant>

#include "platform/afx/Exceptions.h"
#include "server/CVorlatixDocShared.h"

using VorlatixDocShared::CheckBoxOf;
using VorlatixDocShared::RunEnd;
using VorlatixDocShared::SameGroupName;
using VorlatixDocShared::Text;

namespace {

// ValueInx of a check box record indexes this table in GetYesNoStr, so the order of the entries is
// fixed by the stored values: ValueInx 3 gives "Y, ". A style with a blank after the comma shows
// nothing but a space for an unticked box.
constexpr std::array<const char*, 10> kYesNoStyles{"Yes,No", "Yes, ", "Y,N", "Y, ", "True,False",
                                                   "True, ", "T,F",   "T, ", "1,0", "1, "};

// LanguageCode looks entries up by position, and the position comes from bits 8 to 15 of a field's
// options word. Inserting or reordering entries would change the language of existing references.
constexpr std::array<LONG, 22> kLanguageIds{0x0804, 0x0404, 5,  6,  19, 9,  11, 12, 7,  8,      14,
                                            16,     17,     18, 20, 21, 22, 25, 10, 29, 0x0800, 31};

// Keeps the low 16 bits and reads them as signed, so a value above 32767 comes out negative: 40000
// becomes -25536, and 65536 becomes 0.
SHORT Low16(LONG value) {
    return static_cast<SHORT>(static_cast<USHORT>(value & 0xFFFF));
}

// Goes by the field's type, not by whether a check box record is present, and needs a non-null
// field.
bool IsCheckBox(const CAcfDataField* field) {
    return field->GetType() == AcfFieldCheckBox;
}

// Only the low two bits of the flags count, so flags of 5 give kind 1. BuildColumnIndex gives kind
// 0 a column of its own, kind 1 one column for a whole run, kind 2 one column per box and kind 3
// none.
int SelectionKind(const AcfCheckBoxAttr& box) {
    return static_cast<int>(box.flags & 3);
}

// The data options word of the current data record: a barcode or linear-mark record keeps it in its
// ShowInput, and without a record it is 0.
LONG DataOptions(const AcfDataAttr* data, const AcfMarkAttr* mark) {
    // The callers read bit 0 of this word as show-input, bit 1 as OCR and bits 8 to 15 as the
    // language index. A data record wins if both pointers are set.
    if (data != nullptr) {
        return data->options;
    }
    return mark != nullptr ? mark->ShowInput : 0;
}

}  // namespace

// The attribute getters read through these pointers, so they have to be cleared before the records
// they point to go away. Afterwards the getters answer with an empty string, 0 or FALSE.
void CVorlatixDoc::ResetCurrentRecords() {
    m_curData = std::monostate{};
    m_curCheckBox = nullptr;
    m_curBarcode = nullptr;
    m_curLinear = nullptr;
    m_curIndex = 0;
}

// A check box replaces only the current check box, and another field replaces only m_curData, so
// the other of the two keeps its earlier record. Barcode and linear-mark records go into m_curData
// here, not into m_curBarcode or m_curLinear, which lets the GetDtAttr getters read them.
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
        // A field without a record must not leave the previous field's record current.
        m_curData = std::monostate{};
    }
}

// Unlike MakeCurrentAsChkbox, this puts a barcode or linear-mark record into its own member, where
// the GetBarAttr and GetLinearAttr getters find it, and leaves m_curData as it was. A field of
// another type changes no record but still becomes the current index.
SHORT CVorlatixDoc::GetFieldType(SHORT index) {
    const CAcfDataField* field = FieldAt(index);
    switch (field->GetType()) {
        case AcfFieldData:
            // A missing record is stored as the empty alternative, so a pointer held in m_curData
            // is non-null, as in MakeCurrentAsChkbox.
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
    // GetSingleSelCkboxListStr starts its list from this index.
    m_curIndex = index;
    return Low16(field->GetType());
}

// More than a query: it also makes the field's record current and moves the current index, and
// IsGroupArray has the same effect through it.
BOOL CVorlatixDoc::IsChkbox(SHORT index) {
    const CAcfDataField* field = FieldAt(index);
    MakeCurrentAsChkbox(*field);
    m_curIndex = index;
    return IsCheckBox(field) ? TRUE : FALSE;
}

// Selects the record only. The current index stays where GetFieldType or IsChkbox last put it.
void CVorlatixDoc::SetCurField(SHORT index) {
    MakeCurrentAsChkbox(*FieldAt(index));
}

CString CVorlatixDoc::GetHeadText(SHORT index) const {
    const CAcfDataField* field = FieldAt(index);
    if (const AcfCheckBoxAttr* box = CheckBoxOf(field)) {
        // A box of kind 0 stands alone and is headed by its own description; boxes of the other
        // kinds are headed by the name of their group.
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

// Answers the column numbers of BuildColumnIndex, which start at 1; 0 means that the field has no
// column. An index outside the fields throws.
SHORT CVorlatixDoc::GetIndexCol(SHORT index) const {
    if (index < 0 || index >= static_cast<int>(m_columns.size())) {
        AfxThrowInvalidArgException();
    }
    return Low16(static_cast<LONG>(m_columns[static_cast<std::size_t>(index)]));
}

// Finds the first field of a column, since the boxes of a single-selection run share one. A column
// that no field has also answers 0, the same as a match at field 0.
SHORT CVorlatixDoc::GetIndexField(SHORT column) const {
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        if (static_cast<LONG>(m_columns[i]) == column) {
            return static_cast<SHORT>(i);
        }
    }
    return 0;
}

// A column starts a group array when some later box has the same group name as its first box but
// another group number. Boxes named "Q" with groups 1, 1, 2, 2 answer TRUE, while groups 1, 1, 1
// answer FALSE. The search covers the remaining fields, not just the neighbours.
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

// Walks on from the column's first field until a field outside the group name turns up, and
// answers the column before that one. With same-named boxes in columns 1, 2 and 3 and a data field
// in column 4, column 1 gives 4 - 1 = 3.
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
        // Other boxes of the starting column say nothing about where the array ends.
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

// Compares group names only, so it runs on across group numbers: boxes named "Q" with groups 1, 1,
// 2, 2 give 3 for index 0. A field that is not a check box is its own end.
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

// Stops at the end of the run that RunEnd finds, where GetEndIndexFieldInGroupArray goes by the
// group name alone. Here a field that is not a check box answers -1 instead of its own index.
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

// 0 stands both for a box of kind 0 and for a field that is not a check box; IsChkbox tells them
// apart.
SHORT CVorlatixDoc::GetCkboxType(SHORT index) const {
    const AcfCheckBoxAttr* box = CheckBoxOf(FieldAt(index));
    return box ? static_cast<SHORT>(SelectionKind(*box)) : 0;
}

BOOL CVorlatixDoc::IsForDetectingComments(SHORT index) const {
    const AcfCheckBoxAttr* box = CheckBoxOf(FieldAt(index));
    if (!box) {
        return FALSE;
    }
    // The decoder fills all three values at once, and only the last one matters here.
    int showInput = 0;
    int rule = 0;
    int commentDetection = 0;
    DecodeCheckBoxOptions(box->options, showInput, rule, commentDetection);
    return commentDetection ? TRUE : FALSE;
}

// Lists the descriptions from the current index to the end of its run, so GetFieldType or IsChkbox
// has to be called first with the run's first box. From a later box the list holds only the rest.
CString CVorlatixDoc::GetSingleSelCkboxListStr() const {
    // The index is checked again because it is 0 after a reset, even when there are no fields.
    if (m_curIndex < 0 || m_curIndex >= static_cast<int>(m_fields.size()) ||
        !IsCheckBox(m_fields[static_cast<std::size_t>(m_curIndex)])) {
        return CString();
    }
    std::string list;
    const int last = RunEnd(m_fields, m_curIndex);
    for (int i = m_curIndex; i <= last; ++i) {
        // The comma is added even when a box has no description, so that positions in the list
        // still match the boxes: "A", none and "C" give "A,,C".
        if (i > m_curIndex) {
            list += ',';
        }
        if (const AcfCheckBoxAttr* box = CheckBoxOf(m_fields[static_cast<std::size_t>(i)])) {
            list += box->Desc.value_or(std::string());
        }
    }
    return CString(list.c_str());
}

// Null when nothing is current and also when the current record is a barcode or linear mark, which
// CurrentDataShared then returns. At most one of the two is non-null.
const AcfDataAttr* CVorlatixDoc::CurrentDataOnly() const {
    const auto* data = std::get_if<const AcfDataAttr*>(&m_curData);
    return data ? *data : nullptr;
}

// Gives barcode and linear-mark records through their common base, so the GetDtAttr getters need
// only one fallback for both.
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

// Tests bit 0 alone, because the same word also carries the OCR bit and the language index.
BOOL CVorlatixDoc::GetDtAttrShowInput() const {
    return (DataOptions(CurrentDataOnly(), CurrentDataShared()) & 1) ? TRUE : FALSE;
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

// From here to GetDtAttrErrMsg only a plain data record is read; a current barcode or linear mark
// answers 0, FALSE or an empty string.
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

// The GetCkAttr getters read the last check box made current, even if a data field has been
// selected since.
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

// The index comes from the record, so it is checked at both ends before the cast to an unsigned
// type: 4 gives "True,False", while -1 and 10 give an empty string.
CString CVorlatixDoc::GetYesNoStr() const {
    if (!m_curCheckBox || m_curCheckBox->ValueInx < 0 ||
        m_curCheckBox->ValueInx >= static_cast<LONG>(kYesNoStyles.size())) {
        return CString();
    }
    return CString(kYesNoStyles[static_cast<std::size_t>(m_curCheckBox->ValueInx)]);
}

// The GetBarAttr getters depend on an earlier GetFieldType for the barcode field; IsChkbox and
// SetCurField leave m_curBarcode alone.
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

// As with barcodes, GetFieldType has to select the linear mark before these getters are used.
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

// A check box is turned away before any record changes. Another field becomes the current data
// record as a side effect, while the current index stays.
BOOL CVorlatixDoc::GetOCR(SHORT index) {
    const CAcfDataField* field = FieldAt(index);
    if (IsCheckBox(field)) {
        return FALSE;
    }
    MakeCurrentAsChkbox(*field);
    return (DataOptions(CurrentDataOnly(), CurrentDataShared()) & 2) ? TRUE : FALSE;
}

// An options word of 0x0302 holds index 3 and gives 6. A check box answers 0, but a field without
// a record has options 0, hence index 0 and the first table entry.
LONG CVorlatixDoc::GetLanguageID(SHORT index) {
    const CAcfDataField* field = FieldAt(index);
    if (IsCheckBox(field)) {
        return 0;
    }
    MakeCurrentAsChkbox(*field);
    const LONG options = DataOptions(CurrentDataOnly(), CurrentDataShared());
    return LanguageCode(static_cast<int>((options >> 8) & 0xFF));
}

// The index byte can reach 255 and the table has 22 entries, so 22 and above answer 0.
LONG CVorlatixDoc::LanguageCode(int languageIndex) {
    if (languageIndex < 0 || languageIndex >= static_cast<int>(kLanguageIds.size())) {
        return 0;
    }
    return kLanguageIds[static_cast<std::size_t>(languageIndex)];
}

// Numbers the columns from 1 in field order. A data field, a single-selection run of three boxes,
// two boxes of kind 2, a box of kind 3 and a data field give 1, 2, 2, 2, 3, 4, 0, 5.
std::vector<UINT> CVorlatixDoc::BuildColumnIndex(std::span<CAcfDataField* const> fields) {
    // The initial 0 is the final answer for boxes of kind 3, which are skipped without a write.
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
            // A single-selection run directly after another with the same group name is a further
            // part of the same array and stays in its column. Two such runs of two boxes at the
            // start give 1, 1, 1, 1; with different names they give 1, 1, 2, 2.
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
        // The end is inclusive, so the next run starts one past it.
        i = end + 1;
    }
    return columns;
}
