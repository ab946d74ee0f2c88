/*
 * Keeps a field's attribute record in one of two forms: packed bytes or an unpacked variant. Each
 * SetAttr overload empties the other form before storing its own, so the two are never held
 * together and HasAttr and GetAttrLength can test them in turn. The barcode and check-box array
 * classes pass their fixed type and a flag of 1 to the base, then mark themselves as having extra
 * data.
 */
#include "forms/CAcfDataField.h"

#include <utility>

IMPLEMENT_DYNAMIC(CAcfDataField, CObject)
IMPLEMENT_DYNAMIC(CAcfBarcodeField, CAcfDataField)
IMPLEMENT_DYNAMIC(CAcfCkArrayField, CAcfDataField)

CAcfDataField::CAcfDataField(LONG id, LONG left, LONG top, LONG right, LONG bottom, const BYTE* record,
                             int recordLength, int fieldType, int flag)
    : m_id(id), m_rect(left, top, right, bottom), m_type(fieldType), m_flag(flag) {
    SetAttr(record, recordLength);
}

CAcfDataField::CAcfDataField(LONG id, const CRect& rect, std::optional<AcfAttr> record, int fieldType,
                             int flag)
    : m_id(id), m_rect(rect), m_attr(std::move(record)), m_type(fieldType), m_flag(flag) {}

int CAcfDataField::GetAttrLength() const {
    if (m_attr) {
        // Packs the whole record just to measure it; nothing is cached, so edits made through
        // GetCheckBoxAttr are counted.
        return static_cast<int>(PackAttr(*m_attr).size());
    }
    return static_cast<int>(m_packed.size());
}

void CAcfDataField::SetAttr(const BYTE* record, int recordLength) {
    m_attr.reset();
    if (record != nullptr && recordLength > 0) {
        // The source must not lie in this field's own m_packed, since assign may overwrite or free
        // it while copying.
        m_packed.assign(record, record + recordLength);
    } else {
        m_packed.clear();
    }
}

void CAcfDataField::SetAttr(std::optional<AcfAttr> record) {
    m_packed.clear();
    m_attr = std::move(record);
}

// Packed bytes stay untouched, and HasAttr still answers true afterwards because the record itself
// remains.
void CAcfDataField::FreeAttrStrings() {
    if (!m_attr) {
        return;
    }
    std::visit(
        [](auto& record) {
            using Record = std::decay_t<decltype(record)>;
            if constexpr (std::is_same_v<Record, AcfDataAttr>) {
                record.Name = record.InputTitle = record.InputMsg = std::nullopt;
                record.Formu1 = record.Formu2 = record.ErrTitle = record.ErrMsg = std::nullopt;
            } else if constexpr (std::is_same_v<Record, AcfCheckBoxAttr>) {
                record.GroupName = record.Desc = record.InputTitle = record.InputMsg = std::nullopt;
            } else {
                // Takes every remaining record kind, so a kind added to AcfAttr needs these three
                // members or its own branch to compile.
                record.Name = record.InputTitle = record.InputMsg = std::nullopt;
            }
        },
        *m_attr);
}

CAcfBarcodeField::CAcfBarcodeField(LONG id, LONG left, LONG top, LONG right, LONG bottom, const BYTE* record,
                                   int recordLength, int barcodeType, int option)
    : CAcfDataField(id, left, top, right, bottom, record, recordLength, AcfFieldBarcode, 1),
      m_barcodeType(barcodeType),
      m_option(option) {
    // Set in the body because m_hasExtra is private to the base, which starts it at 0.
    SetHasExtra(1);
}

CAcfBarcodeField::CAcfBarcodeField(LONG id, const CRect& rect, std::optional<AcfAttr> record, int barcodeType,
                                   int option)
    : CAcfDataField(id, rect, std::move(record), AcfFieldBarcode, 1),
      m_barcodeType(barcodeType),
      m_option(option) {
    SetHasExtra(1);
}

CAcfCkArrayField::CAcfCkArrayField(LONG id, LONG left, LONG top, LONG right, LONG bottom, const BYTE* record,
                                   int recordLength, int value)
    : CAcfDataField(id, left, top, right, bottom, record, recordLength, AcfFieldCheckBoxArray, 1),
      m_value(value) {
    SetHasExtra(1);
}
