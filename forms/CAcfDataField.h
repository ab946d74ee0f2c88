// The data fields of a reference form: the places on the paper that the client reads. A field holds its
// attribute record either packed, as the .ref file stores it, or unpacked, as the automation object
// reads it (see AcfAttr.h); a field without a record answers empty values.
#pragma once

#include <optional>
#include <vector>

#include "forms/AcfAttr.h"
#include "platform/afx/CObject.h"
#include "platform/afx/CRect.h"

class CAcfDataField : public CObject {
    DECLARE_DYNAMIC(CAcfDataField)

  public:
    // Keeps a copy of a packed record; none when the bytes are null or the length is not positive.
    CAcfDataField(LONG id, LONG left, LONG top, LONG right, LONG bottom, const BYTE* record, int recordLength,
                  int fieldType, int flag);
    // Holds an unpacked record (or none).
    CAcfDataField(LONG id, const CRect& rect, std::optional<AcfAttr> record, int fieldType, int flag);

    LONG GetId() const { return m_id; }
    CRect GetRect() const { return m_rect; }
    int GetType() const { return m_type; }
    int GetFlag() const { return m_flag; }
    int HasExtra() const { return m_hasExtra; }

    // The packed record, or null when the field holds none or holds its record unpacked.
    const BYTE* GetAttr() const { return m_packed.empty() ? nullptr : m_packed.data(); }
    // The packed record's size; for an unpacked record, the size it takes when packed.
    int GetAttrLength() const;
    bool HasAttr() const { return !m_packed.empty() || m_attr.has_value(); }

    // The unpacked record, when the field holds one of that kind.
    const AcfAttr* GetUnpackedAttr() const { return m_attr ? &*m_attr : nullptr; }
    const AcfDataAttr* GetDataAttr() const { return As<AcfDataAttr>(); }
    const AcfCheckBoxAttr* GetCheckBoxAttr() const { return As<AcfCheckBoxAttr>(); }
    AcfCheckBoxAttr* GetCheckBoxAttr() { return const_cast<AcfCheckBoxAttr*>(As<AcfCheckBoxAttr>()); }
    const AcfBarcodeAttr* GetBarcodeAttr() const { return As<AcfBarcodeAttr>(); }
    const AcfLinearMarkAttr* GetLinearMarkAttr() const { return As<AcfLinearMarkAttr>(); }

    void SetRect(LONG left, LONG top, LONG right, LONG bottom) { m_rect.SetRect(left, top, right, bottom); }
    void SetAttr(const BYTE* record, int recordLength);
    void SetAttr(std::optional<AcfAttr> record);
    void SetType(int fieldType) { m_type = fieldType; }
    void SetFlag(int flag) { m_flag = flag; }

    // Drops the strings of the unpacked record, keeping its numbers.
    void FreeAttrStrings();

  protected:
    void SetHasExtra(int hasExtra) { m_hasExtra = hasExtra; }

  private:
    template <class Record>
    const Record* As() const {
        return m_attr ? std::get_if<Record>(&*m_attr) : nullptr;
    }

    LONG m_id;
    CRect m_rect;
    std::vector<BYTE> m_packed;
    std::optional<AcfAttr> m_attr;
    int m_type;
    int m_flag;
    int m_hasExtra = 0;
};

// A barcode field: type 3, with the symbology to read and the direction in which to scan its image.
class CAcfBarcodeField : public CAcfDataField {
    DECLARE_DYNAMIC(CAcfBarcodeField)

  public:
    CAcfBarcodeField(LONG id, LONG left, LONG top, LONG right, LONG bottom, const BYTE* record,
                     int recordLength, int barcodeType, int option);
    CAcfBarcodeField(LONG id, const CRect& rect, std::optional<AcfAttr> record, int barcodeType, int option);

    int GetBarcodeType() const { return m_barcodeType; }
    // 0 left to right, 1 bottom to top, 2 right to left, 3 top to bottom.
    int GetBarcodeOption() const { return m_option; }
    void SetBarcodeType(int barcodeType) { m_barcodeType = barcodeType; }
    void SetBarcodeOption(int option) { m_option = option; }

  private:
    int m_barcodeType;
    int m_option;
};

// A check-box array field (type 6); nothing in the system makes one.
class CAcfCkArrayField : public CAcfDataField {
    DECLARE_DYNAMIC(CAcfCkArrayField)

  public:
    CAcfCkArrayField(LONG id, LONG left, LONG top, LONG right, LONG bottom, const BYTE* record,
                     int recordLength, int value);

    int GetValue() const { return m_value; }
    void SetValue(int value) { m_value = value; }

  private:
    int m_value;
};
