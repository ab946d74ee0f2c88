/*
 * Converts field attribute records between a packed byte block and the typed structs held in the
 * AcfAttr variant. Unpacking picks a layout by field type, has LengthsFit prove that all strings
 * lie inside the block, and only then lets a StringReader walk them while ReadWord picks up the
 * numeric words. Packing goes the other way through PackedWriter, which sizes the block, then
 * fills in lengths, strings and numbers. The Packed... accessors skip the structs and compute a
 * string's address in the raw block. Both directions and the accessors depend on one string order
 * per layout, so a change to it must be made in all three.
 */
#include "forms/AcfAttr.h"

#include <array>
#include <cstring>
#include <initializer_list>
#include <span>

namespace {

// Assembles the value byte by byte, so the block needs no alignment and the host's byte order does
// not matter. The DWORD casts keep the top byte from being shifted into the sign bit of an int; FF
// FF FF FF comes back as -1.
LONG ReadWord(const BYTE* block, int offset) {
    const BYTE* p = block + offset;
    return static_cast<LONG>(static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) |
                             (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[3]) << 24));
}

// Writes into existing bytes only: the block must already reach offset + 4, since the vector is
// not grown here.
void WriteWord(std::vector<BYTE>& block, int offset, LONG value) {
    const auto bits = static_cast<DWORD>(value);
    for (int i = 0; i < 4; ++i) {
        block[static_cast<std::size_t>(offset + i)] = static_cast<BYTE>(bits >> (8 * i));
    }
}

// The strings of a packed block, read after the header has been checked against the block.
class StringReader {
  public:
    // Borrows the block, which must outlive the reader; the strings handed out are copies and may
    // outlive both.
    StringReader(const BYTE* block, int header) : m_block(block), m_offset(header) {}

    // Must be called once per string in packed order, because each call starts where the previous
    // one stopped. A stored length of 0 gives an absent string and moves nothing, while 1 gives an
    // empty string and moves one byte.
    AcfText Next(LONG stored) {
        if (stored <= 0) {
            return std::nullopt;
        }
        const char* start = reinterpret_cast<const char*>(m_block + m_offset);
        // Advances by the stored length, not by the text length, so an early zero in one string
        // does not shift the strings after it.
        m_offset += stored;
        // The stored length counts the terminating zero; a zero earlier in the bytes ends the text there.
        const std::size_t bytes = static_cast<std::size_t>(stored) - 1;
        return std::string(start, strnlen(start, bytes));
    }

  private:
    const BYTE* m_block;
    int m_offset;
};

// Whether the string lengths at the given header offsets fit the block after the header.
bool LengthsFit(const BYTE* block, int length, int header, std::span<const int> lengthOffsets) {
    // The header size has to be checked first, as the loop below reads length words from inside
    // the header.
    if (block == nullptr || length < header) {
        return false;
    }
    // Summed in 64 bits, because several lengths near the LONG maximum would overflow 32 bits and
    // could appear to fit.
    long long total = header;
    for (int offset : lengthOffsets) {
        LONG stored = ReadWord(block, offset);
        // A negative length would lower the total and so hide another string that is too long.
        if (stored < 0) {
            return false;
        }
        total += stored;
    }
    // Spare bytes after the last string are accepted. With a 20-byte header and lengths 3, 0 and
    // 1, any block of 24 bytes or more passes.
    return total <= length;
}

// Header offsets of the string length words for each layout. The numeric words are left out, since
// they may hold any value without affecting the fit.
constexpr std::array<int, 7> kDataLengths = {0, 4, 8, 12, 16, 20, 24};
constexpr std::array<int, 4> kCheckBoxLengths = {0, 4, 8, 12};
constexpr std::array<int, 3> kMarkLengths = {0, 4, 8};

std::optional<AcfAttr> UnpackData(const BYTE* block, int length) {
    if (!LengthsFit(block, length, kPackedDataHeader, kDataLengths)) {
        return std::nullopt;
    }
    StringReader strings(block, kPackedDataHeader);
    AcfDataAttr record;
    // The Next calls follow the packed order, which differs from the member order of the struct:
    // options is declared second but stored after all the lengths. Reordering these statements
    // would give strings to the wrong members.
    record.Name = strings.Next(ReadWord(block, 0));
    record.InputTitle = strings.Next(ReadWord(block, 4));
    record.InputMsg = strings.Next(ReadWord(block, 8));
    record.Formu1 = strings.Next(ReadWord(block, 12));
    record.Formu2 = strings.Next(ReadWord(block, 16));
    record.ErrTitle = strings.Next(ReadWord(block, 20));
    record.ErrMsg = strings.Next(ReadWord(block, 24));
    record.options = ReadWord(block, 28);
    record.Type = ReadWord(block, 32);
    record.DataEq = ReadWord(block, 36);
    record.IgBlank = ReadWord(block, 40);
    record.ShowErr = ReadWord(block, 44);
    record.ErrStyle = ReadWord(block, 48);
    return record;
}

std::optional<AcfAttr> UnpackCheckBox(const BYTE* block, int length) {
    if (!LengthsFit(block, length, kPackedCheckBoxHeader, kCheckBoxLengths)) {
        return std::nullopt;
    }
    StringReader strings(block, kPackedCheckBoxHeader);
    AcfCheckBoxAttr record;
    record.GroupName = strings.Next(ReadWord(block, 0));
    record.Desc = strings.Next(ReadWord(block, 4));
    record.InputTitle = strings.Next(ReadWord(block, 8));
    record.InputMsg = strings.Next(ReadWord(block, 12));
    record.flags = ReadWord(block, 16);
    record.group = ReadWord(block, 20);
    record.ValueInx = ReadWord(block, 24);
    record.options = ReadWord(block, 28);
    return record;
}

// Barcode and linear mark records have the same bytes, so the Record type alone decides which
// alternative the returned variant holds, and with it what AttrFieldType later reports.
template <class Record>
std::optional<AcfAttr> UnpackMark(const BYTE* block, int length) {
    if (!LengthsFit(block, length, kPackedMarkHeader, kMarkLengths)) {
        return std::nullopt;
    }
    StringReader strings(block, kPackedMarkHeader);
    Record record;
    record.Name = strings.Next(ReadWord(block, 0));
    record.InputTitle = strings.Next(ReadWord(block, 4));
    record.InputMsg = strings.Next(ReadWord(block, 8));
    record.ShowInput = ReadWord(block, 12);
    record.Type = ReadWord(block, 16);
    return record;
}

// Keeps absent and empty apart: absent gives 0, an empty string gives 1 for its terminating zero,
// and "ab" gives 3.
LONG StoredLength(const AcfText& text) {
    return text ? static_cast<LONG>(text->size() + 1) : 0;
}

// Lays out a header of `header` bytes and the strings after it.
class PackedWriter {
  public:
    // Works in two passes, sizing the block before filling it. For a 20-byte header with "ab", an
    // absent string and an empty one, the size is 20 + 3 + 0 + 1 = 24, the length words are 3, 0
    // and 1, and the strings start at 20 and 23.
    PackedWriter(int header, std::initializer_list<const AcfText*> strings) {
        std::size_t size = static_cast<std::size_t>(header);
        for (const AcfText* text : strings) {
            size += static_cast<std::size_t>(StoredLength(*text));
        }
        // The zero fill supplies the terminators: the copy below writes only the characters and
        // then steps over one byte.
        m_block.assign(size, 0);
        std::size_t offset = static_cast<std::size_t>(header);
        int lengthOffset = 0;
        for (const AcfText* text : strings) {
            WriteWord(m_block, lengthOffset, StoredLength(*text));
            lengthOffset += 4;
            if (*text) {
                std::memcpy(m_block.data() + offset, (*text)->data(), (*text)->size());
                offset += (*text)->size() + 1;
            }
        }
    }

    // The offset must lie behind the length words and inside the header; a smaller one would
    // overwrite a string length.
    PackedWriter& Word(int offset, LONG value) {
        WriteWord(m_block, offset, value);
        return *this;
    }
    // Moves the block out, so this has to be the last call on a writer.
    std::vector<BYTE> Take() { return std::move(m_block); }

  private:
    std::vector<BYTE> m_block;
};

std::vector<BYTE> Pack(const AcfDataAttr& r) {
    return PackedWriter(kPackedDataHeader,
                        {&r.Name, &r.InputTitle, &r.InputMsg, &r.Formu1, &r.Formu2, &r.ErrTitle, &r.ErrMsg})
        .Word(28, r.options)
        .Word(32, r.Type)
        .Word(36, r.DataEq)
        .Word(40, r.IgBlank)
        .Word(44, r.ShowErr)
        .Word(48, r.ErrStyle)
        .Take();
}

std::vector<BYTE> Pack(const AcfCheckBoxAttr& r) {
    return PackedWriter(kPackedCheckBoxHeader, {&r.GroupName, &r.Desc, &r.InputTitle, &r.InputMsg})
        .Word(16, r.flags)
        .Word(20, r.group)
        .Word(24, r.ValueInx)
        .Word(28, r.options)
        .Take();
}

// Serves both mark kinds through their common base; neither derived struct adds a member, so
// nothing is lost.
std::vector<BYTE> Pack(const AcfMarkAttr& r) {
    return PackedWriter(kPackedMarkHeader, {&r.Name, &r.InputTitle, &r.InputMsg})
        .Word(12, r.ShowInput)
        .Word(16, r.Type)
        .Take();
}

// The address of string `index` of a packed block whose lengths are the first header words.
const char* PackedString(const BYTE* block, int header, int index) {
    long long offset = header;
    for (int i = 0; i < index; ++i) {
        offset += ReadWord(block, 4 * i);
    }
    return reinterpret_cast<const char*>(block + offset);
}

}  // namespace

std::optional<AcfAttr> UnpackAttr(int fieldType, const BYTE* block, int length) {
    switch (fieldType) {
        case AcfFieldData:
            return UnpackData(block, length);
        case AcfFieldCheckBox:
            return UnpackCheckBox(block, length);
        case AcfFieldBarcode:
            return UnpackMark<AcfBarcodeAttr>(block, length);
        case AcfFieldLinearMark:
            return UnpackMark<AcfLinearMarkAttr>(block, length);
        default:
            return std::nullopt;
    }
}

std::vector<BYTE> PackAttr(const AcfAttr& record) {
    // Overload resolution chooses the Pack for the alternative held, so a new alternative needs a
    // matching overload to compile.
    return std::visit([](const auto& r) { return Pack(r); }, record);
}

int AttrFieldType(const AcfAttr& record) {
    // Indexed by the variant's alternative number, so the order must stay that of the types in
    // AcfAttr.
    static constexpr int kTypes[] = {AcfFieldData, AcfFieldCheckBox, AcfFieldBarcode, AcfFieldLinearMark};
    return kTypes[record.index()];
}

// For 13 (binary 1101) this gives showInput 1, rule 2 and commentDetection 1. The caller must set
// rule beforehand, because it is not written in every case.
void DecodeCheckBoxOptions(LONG options, int& showInput, int& rule, int& commentDetection) {
    showInput = options & 1;
    if (((options >> 1) & 3) != 3) {
        rule = (options >> 1) & 3;
    }
    commentDetection = (options >> 3) & 1;
}

// The inverse of the decoder: (1, 2, 1) gives 1 + 4 + 8 = 13. Nonzero flags count as 1, and a rule
// other than 1 or 2 is stored as 0.
LONG EncodeCheckBoxOptions(int showInput, int rule, int commentDetection) {
    LONG options = showInput != 0 ? 1 : 0;
    if (rule == 1) {
        options += 2;
    } else if (rule == 2) {
        options += 4;
    }
    if (commentDetection != 0) {
        options += 8;
    }
    return options;
}

// The indexes in these accessors are positions in the packed order, the same order as in the lists
// given to PackedWriter.
const char* PackedDtAttrName(const BYTE* block) {
    return PackedString(block, kPackedDataHeader, 0);
}
const char* PackedDtAttrInputTitle(const BYTE* block) {
    return PackedString(block, kPackedDataHeader, 1);
}
const char* PackedDtAttrInputMsg(const BYTE* block) {
    return PackedString(block, kPackedDataHeader, 2);
}
const char* PackedDtAttrFormu1(const BYTE* block) {
    return PackedString(block, kPackedDataHeader, 3);
}
const char* PackedDtAttrFormu2(const BYTE* block) {
    return PackedString(block, kPackedDataHeader, 4);
}
const char* PackedDtAttrErrTitle(const BYTE* block) {
    return PackedString(block, kPackedDataHeader, 5);
}
const char* PackedDtAttrErrMsg(const BYTE* block) {
    return PackedString(block, kPackedDataHeader, 6);
}
// Check box strings start after a different header size, and the group name comes first.
const char* PackedCkAttrGroupName(const BYTE* block) {
    return PackedString(block, kPackedCheckBoxHeader, 0);
}
const char* PackedCkAttrDesc(const BYTE* block) {
    return PackedString(block, kPackedCheckBoxHeader, 1);
}
const char* PackedCkAttrInputTitle(const BYTE* block) {
    return PackedString(block, kPackedCheckBoxHeader, 2);
}
const char* PackedCkAttrInputMsg(const BYTE* block) {
    return PackedString(block, kPackedCheckBoxHeader, 3);
}
const char* PackedBarAttrName(const BYTE* block) {
    return PackedString(block, kPackedMarkHeader, 0);
}
const char* PackedBarAttrInputTitle(const BYTE* block) {
    return PackedString(block, kPackedMarkHeader, 1);
}
const char* PackedBarAttrInputMsg(const BYTE* block) {
    return PackedString(block, kPackedMarkHeader, 2);
}
// Uses the same header and indexes as the barcode accessors, since the two layouts are identical.
const char* PackedLinearAttrName(const BYTE* block) {
    return PackedString(block, kPackedMarkHeader, 0);
}
const char* PackedLinearAttrInputTitle(const BYTE* block) {
    return PackedString(block, kPackedMarkHeader, 1);
}
const char* PackedLinearAttrInputMsg(const BYTE* block) {
    return PackedString(block, kPackedMarkHeader, 2);
}
