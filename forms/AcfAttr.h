// The attribute records of the field kinds: the settings that the spreadsheet add-in applies to a
// field's column. A record is stored packed (a header of little-endian 32-bit words, then the present
// strings back to back, each with its terminating zero) and read unpacked (the records below).
//
// Packed records come from .ref files that anyone can hand the server, so unpacking checks every length
// against the block: a record that does not fit is refused rather than read past its end.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/win/WinTypes.h"

// A string of a record; absent (no bytes at all in the packed form) is not the same as empty.
using AcfText = std::optional<std::string>;

// Field type 1: a data (validation) field.
struct AcfDataAttr {
    AcfText Name;
    LONG options = 0;  // data options word: bit 0 show input, bit 1 OCR, bits 8..15 OCR language
    AcfText InputTitle;
    AcfText InputMsg;
    LONG Type = 0;
    LONG DataEq = 0;
    AcfText Formu1;
    AcfText Formu2;
    LONG IgBlank = 0;
    LONG ShowErr = 0;
    LONG ErrStyle = 0;
    AcfText ErrTitle;
    AcfText ErrMsg;
    bool operator==(const AcfDataAttr&) const = default;
};

// Field type 2: a check box.
struct AcfCheckBoxAttr {
    LONG flags =
        0;  // bits 0..1 selection kind (0 single, 1 single-select group, 2 multi-select), bit 2 fill-in
    LONG group = 0;  // 0 for a single box; the members of one group share a number from 1 up
    AcfText GroupName;
    AcfText Desc;
    LONG ValueInx = 0;  // yes/no style, 0 to 9
    LONG options = 0;   // bit 0 show input, bits 1..2 multiple-mark rule, bit 3 comment detection
    AcfText InputTitle;
    AcfText InputMsg;
    bool operator==(const AcfCheckBoxAttr&) const = default;
};

// Field types 3 (barcode) and 7 (linear mark) share one layout.
struct AcfMarkAttr {
    AcfText Name;
    LONG ShowInput = 0;
    AcfText InputTitle;
    AcfText InputMsg;
    LONG Type = 0;
    bool operator==(const AcfMarkAttr&) const = default;
};

struct AcfBarcodeAttr : AcfMarkAttr {
    bool operator==(const AcfBarcodeAttr&) const = default;
};

struct AcfLinearMarkAttr : AcfMarkAttr {
    bool operator==(const AcfLinearMarkAttr&) const = default;
};

// An unpacked record of any kind.
using AcfAttr = std::variant<AcfDataAttr, AcfCheckBoxAttr, AcfBarcodeAttr, AcfLinearMarkAttr>;

// Field-type codes.
enum AcfFieldType : int {
    AcfFieldData = 1,
    AcfFieldCheckBox = 2,
    AcfFieldBarcode = 3,
    AcfFieldCheckBoxArray = 6,
    AcfFieldLinearMark = 7,
};

// Header sizes of the packed records.
inline constexpr int kPackedDataHeader = 52;
inline constexpr int kPackedCheckBoxHeader = 32;
inline constexpr int kPackedMarkHeader = 20;

// The unpacked record of a packed block of a field of that type, or nothing when the type has no record
// kind (0, 4, 5, 6) or the block is malformed: shorter than its header, a negative string length, or
// strings that run past the block. A string is taken up to its first zero byte.
std::optional<AcfAttr> UnpackAttr(int fieldType, const BYTE* block, int length);

// The packed block of a record: header, then each present string with its zero.
std::vector<BYTE> PackAttr(const AcfAttr& record);

// The field type whose record kind this is.
int AttrFieldType(const AcfAttr& record);

// Check-box options word. A multiple-mark rule of 3 is not a rule: `rule` keeps the caller's value.
void DecodeCheckBoxOptions(LONG options, int& showInput, int& rule, int& commentDetection);
LONG EncodeCheckBoxOptions(int showInput, int rule, int commentDetection);

// Where each string of a packed block starts: the first at the end of its header, each further one after
// the previous one's length. They do not check the block; UnpackAttr does.
const char* PackedDtAttrName(const BYTE* block);
const char* PackedDtAttrInputTitle(const BYTE* block);
const char* PackedDtAttrInputMsg(const BYTE* block);
const char* PackedDtAttrFormu1(const BYTE* block);
const char* PackedDtAttrFormu2(const BYTE* block);
const char* PackedDtAttrErrTitle(const BYTE* block);
const char* PackedDtAttrErrMsg(const BYTE* block);
const char* PackedCkAttrGroupName(const BYTE* block);
const char* PackedCkAttrDesc(const BYTE* block);
const char* PackedCkAttrInputTitle(const BYTE* block);
const char* PackedCkAttrInputMsg(const BYTE* block);
const char* PackedBarAttrName(const BYTE* block);
const char* PackedBarAttrInputTitle(const BYTE* block);
const char* PackedBarAttrInputMsg(const BYTE* block);
const char* PackedLinearAttrName(const BYTE* block);
const char* PackedLinearAttrInputTitle(const BYTE* block);
const char* PackedLinearAttrInputMsg(const BYTE* block);
