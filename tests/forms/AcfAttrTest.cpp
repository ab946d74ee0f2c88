/*
 * Checks how field attribute records are packed into bytes and read back. A packed record is a
 * header of 32-bit words, the string lengths first among them, followed by the strings in the same
 * order. The tests build such blocks by hand with Block, unpack them and compare the members, or
 * pack a record and unpack it again. Others give malformed blocks, which must be refused, and
 * check the bits of the check box options word.
 */
#include "forms/AcfAttr.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<BYTE>;

void PutWord(Bytes& block, std::size_t offset, LONG value) {
    for (int i = 0; i < 4; ++i) {
        // Lowest byte first, whatever the machine's own order: 6 becomes 06 00 00 00. The value
        // goes through an unsigned type, so a negative length shifts in a defined way.
        block[offset + i] = static_cast<BYTE>(static_cast<DWORD>(value) >> (8 * i));
    }
}

// A packed block from its header words and the bytes that follow them.
Bytes Block(const std::vector<LONG>& header, const std::string& strings) {
    Bytes block(header.size() * 4);
    for (std::size_t i = 0; i < header.size(); ++i) {
        PutWord(block, 4 * i, header[i]);
    }
    block.insert(block.end(), strings.begin(), strings.end());
    return block;
}

// Built from a count and a character, because a string made from a plain literal would end at the
// zero and lose it.
const std::string kNul(1, '\0');

}  // namespace

TEST(AcfAttr, CheckBoxRecordWithOnlyADescription) {
    // The first four words are lengths, and the 6 counts the five letters of Hello and its zero.
    // The eight words take 32 bytes, which is where the description starts.
    const Bytes block = Block({0, 6, 0, 0, 5, 2, 3, 9}, "Hello" + kNul);
    EXPECT_EQ(PackedCkAttrDesc(block.data()), reinterpret_cast<const char*>(block.data()) + 32);
    auto record = UnpackAttr(AcfFieldCheckBox, block.data(), static_cast<int>(block.size()));
    ASSERT_TRUE(record);
    const auto& box = std::get<AcfCheckBoxAttr>(*record);
    EXPECT_EQ(box.GroupName, std::nullopt);
    EXPECT_EQ(box.Desc, "Hello");
    EXPECT_EQ(box.InputTitle, std::nullopt);
    EXPECT_EQ(box.InputMsg, std::nullopt);
    EXPECT_EQ(box.flags, 5);
    EXPECT_EQ(box.group, 2);
    EXPECT_EQ(box.ValueInx, 3);
    EXPECT_EQ(box.options, 9);
    EXPECT_EQ(PackAttr(*record), block);
}

TEST(AcfAttr, StringsFollowEachOtherAfterTheHeader) {
    // Thirteen words make 52 bytes and the name takes 5, so the message starts at 57. The title
    // between them has length 0, takes no room and comes back as absent.
    const Bytes block = Block({5, 0, 4, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6}, "Name" + kNul + "Msg" + kNul);
    EXPECT_EQ(PackedDtAttrInputMsg(block.data()) - reinterpret_cast<const char*>(block.data()), 57);
    auto record = UnpackAttr(AcfFieldData, block.data(), static_cast<int>(block.size()));
    ASSERT_TRUE(record);
    const auto& data = std::get<AcfDataAttr>(*record);
    EXPECT_EQ(data.Name, "Name");
    EXPECT_EQ(data.InputTitle, std::nullopt);
    EXPECT_EQ(data.InputMsg, "Msg");
    EXPECT_EQ(data.options, 1);
    EXPECT_EQ(data.ErrStyle, 6);
}

TEST(AcfAttr, EveryKindSurvivesPackingAndUnpacking) {
    // One string here is empty and another is absent; the comparison after the round trip tells
    // the two apart.
    AcfDataAttr data{"Name", 0x0501, "Title", "Message", 1, 2, "=A1", std::nullopt, 1, 0, 2, "", "Error"};
    AcfCheckBoxAttr box{6, 4, "Group", "Yes", 7, 13, std::nullopt, "Tick one"};
    AcfBarcodeAttr barcode;
    barcode.Name = "Parcel";
    barcode.ShowInput = 1;
    barcode.Type = 42;
    AcfLinearMarkAttr mark;
    mark.Name = "Satisfaction";
    mark.InputMsg = "Mark the line";
    mark.Type = 3;
    const AcfAttr records[] = {data, box, barcode, mark};
    for (const AcfAttr& record : records) {
        Bytes block = PackAttr(record);
        auto back = UnpackAttr(AttrFieldType(record), block.data(), static_cast<int>(block.size()));
        ASSERT_TRUE(back) << AttrFieldType(record);
        EXPECT_EQ(*back, record) << AttrFieldType(record);
    }
}

TEST(AcfAttr, RecordWithoutStringsIsJustItsHeader) {
    // The sizes are 13, 8, 5 and 5 words of four bytes.
    EXPECT_EQ(PackAttr(AcfDataAttr{}).size(), 52u);
    EXPECT_EQ(PackAttr(AcfCheckBoxAttr{}).size(), 32u);
    EXPECT_EQ(PackAttr(AcfBarcodeAttr{}).size(), 20u);
    EXPECT_EQ(PackAttr(AcfLinearMarkAttr{}).size(), 20u);
}

TEST(AcfAttr, StringsEndAtTheirLengthOrTheirFirstZero) {
    // "Abc" stored with length 4 but no zero, then "Dd\0x" stored with length 5.
    const Bytes block = Block({4, 5, 0, 0, 0}, "AbcZDd" + kNul + "xQ");
    // The second string starts at 20 + 4 = 24, as the first one's length says, although no zero
    // ends the first. The last byte that a length counts is the zero's place, so the Z there is
    // dropped.
    auto record = UnpackAttr(AcfFieldBarcode, block.data(), static_cast<int>(block.size()));
    ASSERT_TRUE(record);
    EXPECT_EQ(std::get<AcfBarcodeAttr>(*record).Name, "Abc");
    EXPECT_EQ(std::get<AcfBarcodeAttr>(*record).InputTitle, "Dd");
}

TEST(AcfAttr, MalformedRecordsAreRefused) {
    struct Case {
        const char* what;
        int type;
        Bytes block;
        int length;  // -1: the block's size
    };
    // Twice INT_MAX plus 2 is 2 to the power of 32, which wraps to 0 in 32 bits and would look
    // like a record without strings. In the case with length 51, the block has 60 bytes but the
    // stated length is one short of the 52-byte header.
    const Case cases[] = {
        {"shorter than its header", AcfFieldBarcode, Bytes(19, 0), -1},
        {"a negative length", AcfFieldBarcode, Block({-1, 0, 0, 0, 0}, ""), -1},
        {"strings past the block", AcfFieldBarcode, Block({3, 0, 0, 0, 0}, "ab"), -1},
        {"lengths that overflow", AcfFieldCheckBox, Block({INT_MAX, INT_MAX, 2, 0, 0, 0, 0, 0}, "x"), -1},
        {"length below the bytes", AcfFieldData, Bytes(60, 0), 51},
        {"null block", AcfFieldData, Bytes(), -1},
        {"type 0 has no record kind", 0, Bytes(64, 0), -1},
        {"type 4", 4, Bytes(64, 0), -1},
        {"type 5", 5, Bytes(64, 0), -1},
        {"type 6", AcfFieldCheckBoxArray, Bytes(64, 0), -1},
    };
    for (const Case& c : cases) {
        // An empty vector need not give a null pointer, so null is passed outright.
        const BYTE* bytes = c.block.empty() ? nullptr : c.block.data();
        const int length = c.length >= 0 ? c.length : static_cast<int>(c.block.size());
        EXPECT_FALSE(UnpackAttr(c.type, bytes, length)) << c.what;
    }
}

TEST(AcfAttr, CheckBoxOptionsWord) {
    struct Case {
        LONG options;
        int showInput;
        int rule;
        int commentDetection;
    };
    // Bit 0 is the input message, bits 1 and 2 the rule, and bit 3 comment detection: 9 is 1 + 8.
    // With both rule bits set, as in 6, the rule variable keeps what it held, hence the 77.
    const Case cases[] = {{2, 0, 1, 0}, {4, 0, 2, 0}, {9, 1, 0, 1}, {6, 0, 77, 0}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        int showInput = -1;
        int rule = 77;
        int commentDetection = -1;
        DecodeCheckBoxOptions(c.options, showInput, rule, commentDetection);
        EXPECT_EQ(showInput, c.showInput) << c.options;
        EXPECT_EQ(rule, c.rule) << c.options;
        EXPECT_EQ(commentDetection, c.commentDetection) << c.options;
    }
    EXPECT_EQ(EncodeCheckBoxOptions(1, 2, 1), 13);
    EXPECT_EQ(EncodeCheckBoxOptions(0, 1, 0), 2);
    // A non-zero first argument counts as 1, and a rule of 3 sets no bit.
    EXPECT_EQ(EncodeCheckBoxOptions(5, 3, 0), 1);
}
