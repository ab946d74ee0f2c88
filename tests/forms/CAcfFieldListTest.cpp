/*
 * Runs the ordered field list on small lists built by the helpers below and judges the result
 * mostly by field ids. Helpers create fields on the heap, ListOf appends them in the given order,
 * and Ids reads them back by position, so an expected order is just a vector of ids. The tests go
 * from lookups and group numbers to the moves and edits that change them, and to the conversion
 * between packed and unpacked records. Positions start at 1, and group number 0 means no group.
 */
#include "forms/CAcfFieldList.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/afx/Exceptions.h"

namespace {

// The rectangle starts at (id, id) and measures 10 by 10, so the id also picks the place for hit
// tests: id 20 covers 20 to 30 both ways.
CAcfDataField* Data(LONG id, const char* name = "Name") {
    AcfDataAttr record;
    record.Name = name;
    return new CAcfDataField(id, CRect(id, id, id + 10, id + 10), record, AcfFieldData, 1);
}

// A check box; kind is the selection kind (0 single, 1 single-select group, 2 multi-select group).
CAcfDataField* Box(LONG id, int group, int kind, const char* groupName = "G", const char* desc = "D") {
    AcfCheckBoxAttr record;
    record.group = group;
    record.flags = kind;
    record.GroupName = groupName;
    record.Desc = desc;
    // Boxes stand side by side with a gap of 2: id 2 spans 20 to 28, id 3 spans 30 to 38.
    return new CAcfDataField(id, CRect(10 * id, 0, 10 * id + 8, 8), record, AcfFieldCheckBox, 1);
}

CAcfDataField* Barcode(LONG id) {
    return new CAcfBarcodeField(id, CRect(0, 0, 100, 30), AcfAttr(AcfBarcodeAttr{}), 15, 2);
}

// Nothing here deletes the fields after Append, so a set of fields goes into one list only.
std::unique_ptr<CAcfFieldList> ListOf(const std::vector<CAcfDataField*>& fields) {
    auto list = std::make_unique<CAcfFieldList>();
    for (CAcfDataField* field : fields) {
        list->Append(field);
    }
    return list;
}

std::vector<LONG> Ids(const CAcfFieldList& list) {
    std::vector<LONG> ids;
    for (int position = 1; position <= list.GetCount(); ++position) {
        ids.push_back(list.GetAt(position)->GetId());
    }
    return ids;
}

}  // namespace

TEST(CAcfFieldList, PositionsAreOneBased) {
    auto list = ListOf({Data(1), Data(2)});
    EXPECT_EQ(list->GetAt(1)->GetId(), 1);
    EXPECT_EQ(list->GetAt(2)->GetId(), 2);
    // One past the end answers null, while 0 is a bad argument and throws.
    EXPECT_EQ(list->GetAt(3), nullptr);
    EXPECT_THROW(list->GetAt(0), CInvalidArgException);
}

TEST(CAcfFieldList, AppendTracksTheHighestGroup) {
    auto list = ListOf({Box(1, 3, 2)});
    EXPECT_EQ(list->GetHighestGroup(), 3);
    list->Append(Box(2, 5, 2));
    EXPECT_EQ(list->GetHighestGroup(), 5);
    list->Append(Box(3, 2, 2));
    EXPECT_EQ(list->GetHighestGroup(), 5);
}

TEST(CAcfFieldList, MergeLeavesTheLogicalOrderInTheMainList) {
    auto list = ListOf({Data(1), Data(2), Data(3)});
    list->MoveToFront(list->GetAt(3));
    EXPECT_EQ(Ids(*list), (std::vector<LONG>{3, 1, 2}));
    CObList* main = list->Merge();
    ASSERT_EQ(main->GetCount(), 3);
    for (int k = 0; k < 3; ++k) {
        // The main list is indexed from 0 and the field list from 1, hence k against k + 1.
        EXPECT_EQ(static_cast<CAcfDataField*>(main->GetAt(main->FindIndex(k)))->GetId(),
                  list->GetAt(k + 1)->GetId());
    }
    EXPECT_EQ(Ids(*list), (std::vector<LONG>{3, 1, 2}));
}

TEST(CAcfFieldList, CellsGiveASingleSelectGroupOneColumn) {
    struct Case {
        const char* what;
        std::vector<CAcfDataField*> fields;
        std::vector<AcfCell> cells;
    };
    // A cell is a column and an option number, with option 0 outside single-select groups. In the
    // mixed row boxes 2 and 3 share column 2 as options 1 and 2, whereas the multi-select boxes 4
    // and 5 get columns 3 and 4. When group 1 resumes after a data field, its option count goes on
    // to 3 in the latest column, 2.
    Case cases[] = {
        {"mixed kinds",
         {Data(1), Box(2, 1, 1), Box(3, 1, 1), Box(4, 2, 2), Box(5, 2, 2), Box(6, 0, 0), Barcode(7)},
         {{1, 0}, {2, 1}, {2, 2}, {3, 0}, {4, 0}, {5, 0}, {6, 0}}},
        {"a group resumed after another field",
         {Box(1, 1, 1), Box(2, 1, 1), Data(3), Box(4, 1, 1)},
         {{1, 1}, {1, 2}, {2, 0}, {2, 3}}},
        {"two single-select groups in a row", {Box(1, 1, 1), Box(2, 2, 1)}, {{1, 1}, {2, 1}}},
        {"a field without a record", {new CAcfDataField(1, 0, 0, 1, 1, nullptr, 0, 5, 1)}, {{1, 0}}},
    };
    for (Case& c : cases) {
        EXPECT_EQ(ListOf(c.fields)->ComputeCells(), c.cells) << c.what;
    }
}

TEST(CAcfFieldList, GroupQueries) {
    // FirstOfGroup, LastOfGroup and GroupSize take a group number; the other queries start from a
    // position. Not even the ungrouped box 5 counts as a member of group 0, and a position past
    // the end, such as 9, reads as group 0.
    auto list = ListOf({Data(1), Box(2, 1, 1), Box(3, 1, 1), Box(4, 1, 1), Box(5, 0, 0), Box(6, 2, 2)});
    EXPECT_EQ(list->FirstOfGroup(1), 2);
    EXPECT_EQ(list->LastOfGroup(1), 4);
    EXPECT_EQ(list->GroupSize(1), 3);
    EXPECT_EQ(list->GroupSize(3), 0);
    EXPECT_EQ(list->FirstOfGroup(0), 0);
    EXPECT_EQ(list->GetGroup(1), 0);
    EXPECT_EQ(list->GetGroup(6), 2);
    EXPECT_EQ(list->GetGroup(9), 0);
    EXPECT_EQ(list->GetCkType(3), 1);
    EXPECT_EQ(list->GetCkType(6), 2);
    EXPECT_EQ(list->GetCkType(1), 0);
    EXPECT_TRUE(list->IsInGroup(4, 1));
    EXPECT_FALSE(list->IsInGroup(5, 0));
    // Position 3 lies in group 1, whose boxes 2 to 4 run from x = 20 to 48; the ungrouped box 5
    // answers with its own rectangle.
    EXPECT_EQ(list->GroupBounds(3), CRect(20, 0, 48, 8));
    EXPECT_EQ(list->GroupBounds(5), CRect(50, 0, 58, 8));
}

TEST(CAcfFieldList, FieldWithAnEmptyRecordHoldsNone) {
    const BYTE bytes[4] = {1, 2, 3, 4};
    // The length of 0 decides, even though the pointer is valid: the field gets no record.
    CAcfDataField field(1, 0, 0, 1, 1, bytes, 0, AcfFieldData, 0);
    EXPECT_FALSE(field.HasAttr());
    EXPECT_EQ(field.GetAttr(), nullptr);
    CAcfFieldList::FreeAttr(&field);
    CAcfFieldList::FreeAttr(nullptr);
    EXPECT_FALSE(field.HasAttr());
}

TEST(CAcfFieldList, ConversionKeepsOneEntryPerStoredFieldInOrder) {
    CAcfPackedFieldList packed;
    const std::vector<BYTE> box =
        PackAttr(AcfCheckBoxAttr{2, 4, "Sex", "Male", 1, 0, std::nullopt, std::nullopt});
    const std::vector<BYTE> bar = PackAttr(AcfBarcodeAttr{{"Parcel", 1, std::nullopt, std::nullopt, 9}});
    // Ten 0xFF bytes don't unpack into a record. Fields 13 to 15 carry them and must still keep
    // their places, so that positions match the stored list.
    const std::vector<BYTE> broken(10, 0xFF);
    packed.Append(
        new CAcfDataField(11, 1, 2, 3, 4, box.data(), static_cast<int>(box.size()), AcfFieldCheckBox, 0));
    packed.Append(new CAcfBarcodeField(12, 5, 6, 7, 8, bar.data(), static_cast<int>(bar.size()), 13, 3));
    packed.Append(new CAcfDataField(13, 0, 0, 1, 1, broken.data(), 10, AcfFieldData, 0));
    packed.Append(new CAcfDataField(14, 0, 0, 1, 1, broken.data(), 10, 5, 0));
    packed.Append(new CAcfBarcodeField(15, 0, 0, 1, 1, broken.data(), 10, 19, 1));

    std::unique_ptr<CAcfFieldList> fields = packed.ToFieldList();
    ASSERT_EQ(fields->GetCount(), 5);
    EXPECT_EQ(Ids(*fields), (std::vector<LONG>{11, 12, 13, 14, 15}));
    EXPECT_EQ(fields->GetHighestGroup(), 4);
    EXPECT_EQ(fields->GetAt(1)->GetCheckBoxAttr()->Desc, "Male");
    EXPECT_EQ(fields->GetAt(1)->GetRect(), CRect(1, 2, 3, 4));
    EXPECT_EQ(fields->GetAt(1)->GetFlag(), 1);
    const auto* barcode = dynamic_cast<const CAcfBarcodeField*>(fields->GetAt(2));
    ASSERT_NE(barcode, nullptr);
    EXPECT_EQ(barcode->GetBarcodeType(), 13);
    EXPECT_EQ(barcode->GetBarcodeOption(), 3);
    EXPECT_EQ(barcode->GetBarcodeAttr()->Type, 9);
    for (int position : {3, 4, 5}) {
        EXPECT_FALSE(fields->GetAt(position)->HasAttr()) << position;
    }
    EXPECT_EQ(fields->GetAt(4)->GetType(), 5);
    EXPECT_EQ(dynamic_cast<const CAcfBarcodeField*>(fields->GetAt(5))->GetBarcodeType(), 19);

    std::unique_ptr<CAcfPackedFieldList> again = fields->ToPacked();
    ASSERT_EQ(again->GetCount(), 5);
    // Packing again reproduces the check box's bytes exactly, while a field whose record was
    // unreadable comes back with a null pointer instead of the old bytes.
    EXPECT_EQ(std::vector<BYTE>(again->GetAt(1)->GetAttr(), again->GetAt(1)->GetAttr() + box.size()), box);
    EXPECT_EQ(again->GetAt(3)->GetAttr(), nullptr);
    EXPECT_THROW(again->GetAt(0), CInvalidArgException);
    EXPECT_EQ(again->GetAt(6), nullptr);
}

TEST(CAcfFieldList, MovingFieldsKeepsGroupsTogether) {
    // Fields 1 and 7 are data fields, 2..4 one group, 5 and 6 another.
    auto make = [] {
        return ListOf(
            {Data(1), Box(2, 1, 2), Box(3, 1, 2), Box(4, 1, 2), Box(5, 2, 1), Box(6, 2, 1), Data(7)});
    };
    struct Case {
        const char* what;
        // A pointer to member lets one table drive all four moves. The answer is the field's new
        // position; for a group it is the first position after a move up and the last after a move
        // down. Group 1 moved down from position 3 ends at 4 to 6, so the answer is 6. When
        // nothing can move, the given position comes back.
        int (CAcfFieldList::*move)(int);
        int position;
        int answer;
        std::vector<LONG> order;
    };
    const Case cases[] = {
        {"a field jumps over the group above", &CAcfFieldList::MoveFieldUp, 7, 5, {1, 2, 3, 4, 7, 5, 6}},
        {"a field jumps over the group below", &CAcfFieldList::MoveFieldDown, 1, 4, {2, 3, 4, 1, 5, 6, 7}},
        {"a member moves within its group", &CAcfFieldList::MoveFieldUp, 3, 2, {1, 3, 2, 4, 5, 6, 7}},
        {"a member stays at its group's edge", &CAcfFieldList::MoveFieldUp, 2, 2, {1, 2, 3, 4, 5, 6, 7}},
        {"the first field stays", &CAcfFieldList::MoveFieldUp, 1, 1, {1, 2, 3, 4, 5, 6, 7}},
        {"a group moves up past a field", &CAcfFieldList::MoveGroupUp, 3, 1, {2, 3, 4, 1, 5, 6, 7}},
        {"a group moves down past a group", &CAcfFieldList::MoveGroupDown, 3, 6, {1, 5, 6, 2, 3, 4, 7}},
        {"a group moves down past a field", &CAcfFieldList::MoveGroupDown, 6, 7, {1, 2, 3, 4, 7, 5, 6}},
        {"a group moves up past a group", &CAcfFieldList::MoveGroupUp, 5, 2, {1, 5, 6, 2, 3, 4, 7}},
        {"no group at the position", &CAcfFieldList::MoveGroupUp, 7, 7, {1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        auto list = make();
        EXPECT_EQ(((*list).*c.move)(c.position), c.answer) << c.what;
        EXPECT_EQ(Ids(*list), c.order) << c.what;
    }
}

TEST(CAcfFieldList, EditingGroups) {
    auto list = ListOf({Box(1, 1, 1, "Sex"), Box(2, 1, 1, "Sex"), Box(3, 0, 0, ""), Box(4, 2, 2), Data(5)});
    ASSERT_EQ(list->GetHighestGroup(), 2);

    // Position 1 is already grouped and position 5 is no check box, so both are refused; box 3 is
    // free and gets the next number, 2 + 1 = 3.
    EXPECT_FALSE(list->MakeGroup(1));
    EXPECT_FALSE(list->MakeGroup(5));
    EXPECT_TRUE(list->MakeGroup(3));
    EXPECT_EQ(list->GetGroup(3), 3);
    EXPECT_EQ(list->GetCkType(3), 2);

    // Box 3 joins group 1: it takes the last member's kind and name and goes right after it.
    EXPECT_EQ(list->AddToGroup(1, 3), 3);
    EXPECT_EQ(list->GetCkType(3), 1);
    EXPECT_EQ(list->GetAt(3)->GetCheckBoxAttr()->GroupName, "Sex");
    EXPECT_EQ(list->GroupSize(1), 3);

    // Box 4 was group 2's only member, so group 2 is gone and the numbers above it close up.
    EXPECT_EQ(list->RemoveFromGroup(4), 0);
    EXPECT_EQ(list->GetGroup(4), 0);
    EXPECT_EQ(list->GetAt(4)->GetCheckBoxAttr()->GroupName, std::nullopt);
    // Other members remain this time, so the answer is 1, and the box moves behind the last of
    // them: 1, 2, 3 becomes 2, 3, 1.
    EXPECT_EQ(list->RemoveFromGroup(1), 1);
    EXPECT_EQ(Ids(*list), (std::vector<LONG>{2, 3, 1, 4, 5}));
    EXPECT_EQ(list->RemoveFromGroup(5), -1);

    list->ToggleGroupKind(1);
    EXPECT_EQ(list->GetCkType(1), 2);
    list->ToggleGroupKind(1);
    EXPECT_EQ(list->GetCkType(1), 1);

    // Deleting a group takes its fields out of the list too: boxes 2 and 3 go, while box 1, which
    // left the group before, stays.
    list->DeleteGroup(1);
    EXPECT_EQ(Ids(*list), (std::vector<LONG>{1, 4, 5}));
}

TEST(CAcfFieldList, FieldsAtAPointAndIncompleteRecords) {
    auto list = ListOf({Data(1), Data(20, ""), Box(3, 0, 0, "", ""), Box(4, 1, 1, "", "Yes")});
    EXPECT_EQ(list->IndexAtPoint(5, 5), 1);
    EXPECT_EQ(list->FieldAtPoint(25, 25)->GetId(), 20);
    EXPECT_EQ(list->IndexAtPoint(31, 31), 0);
    EXPECT_EQ(list->FirstIncomplete(), 2);
    // Each removal shifts the next incomplete field into position 2: after the data field without
    // a name comes a box without a description.
    list->RemoveField(list->GetAt(2));
    EXPECT_EQ(list->FirstIncomplete(), 2);
    list->RemoveField(list->GetAt(2));
    EXPECT_EQ(list->FirstIncomplete(), 2) << "a grouped box without a group name";
    list->RemoveField(list->GetAt(2));
    EXPECT_EQ(list->FirstIncomplete(), 0);
}
