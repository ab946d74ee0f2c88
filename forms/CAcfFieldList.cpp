/*
 * Implements an owning list of form fields that is split over two object lists but addressed by
 * one position, and its packed counterpart. Check-box queries go through CheckBoxAt, which answers
 * null where GetAt would throw. Reordering finds a group's span with GroupRange and hands it to
 * MoveBlock, which rearranges a flat copy of the order from Logical and has Rebuild refill both
 * parts. Membership is stored in each box's own record, so spans are found by searching, and the
 * moves rely on a group's members being adjacent. ToPacked and ToFieldList build new lists of new
 * field objects and leave their source as it was.
 */
#include "forms/CAcfFieldList.h"

#include <algorithm>
#include <utility>

#include "platform/afx/Exceptions.h"

namespace {

// The low two bits of a box's flags hold its selection kind; code that changes only the kind
// clears and sets them through this mask, so the other bits survive.
constexpr LONG kSelectionKindMask = 3;

// The cast is unchecked, so nothing but CAcfDataField objects may be put into these lists.
CAcfDataField* AsField(CObject* object) {
    return static_cast<CAcfDataField*>(object);
}

// Takes a 0-based index, unlike the 1-based positions of the public methods, and answers null when
// the list has no such entry.
CAcfDataField* FieldAtIndex(const CObList& list, int index) {
    POSITION position = list.FindIndex(index);
    return position != nullptr ? AsField(list.GetAt(position)) : nullptr;
}

// Deletes every field of a list from its tail to its head.
void DeleteFields(CObList& list) {
    while (!list.IsEmpty()) {
        auto* field = AsField(list.RemoveTail());
        // A null entry is harmless here: FreeAttr ignores it and so does delete.
        CAcfFieldList::FreeAttr(field);
        delete field;
    }
}

// Only unlinks the field; deleting it or putting it into another list is left to the caller. False
// means this list does not hold it, which lets RemoveField try one part after the other.
bool RemoveFrom(CObList& list, CAcfDataField* field) {
    POSITION position = list.Find(field);
    if (position == nullptr) {
        return false;
    }
    list.RemoveAt(position);
    return true;
}

// Appends a field that the list is to own; the field is freed if the list cannot take it.
template <class List>
void AppendOwned(List& list, std::unique_ptr<CAcfDataField> field) {
    list.Append(field.get());
    // Ownership is given up only after Append has returned; releasing earlier would leak the field
    // if Append threw.
    static_cast<void>(field.release());
}

// Looks at the object's class, not at its stored field type, so a field marked as a barcode but
// built as a plain CAcfDataField gives 0.
int BarcodeTypeOf(const CAcfDataField& field) {
    const auto* barcode = dynamic_cast<const CAcfBarcodeField*>(&field);
    return barcode != nullptr ? barcode->GetBarcodeType() : 0;
}

int BarcodeOptionOf(const CAcfDataField& field) {
    const auto* barcode = dynamic_cast<const CAcfBarcodeField*>(&field);
    return barcode != nullptr ? barcode->GetBarcodeOption() : 0;
}

// A text that is absent and one that is present but empty count alike.
bool IsBlank(const AcfText& text) {
    return !text || text->empty();
}

}  // namespace

CAcfFieldList::~CAcfFieldList() {
    RemoveAll();
}

void CAcfFieldList::RemoveAll() {
    DeleteFields(m_front);
    DeleteFields(m_main);
    m_frontCount = 0;
    m_mainCount = 0;
}

void CAcfFieldList::FreeAttr(CAcfDataField* field) {
    if (field != nullptr) {
        field->FreeAttrStrings();
    }
}

CAcfDataField* CAcfFieldList::GetAt(int position) const {
    if (position < 1) {
        AfxThrowInvalidArgException();
    }
    if (position > GetCount()) {
        return nullptr;
    }
    if (position <= m_frontCount) {
        return FieldAtIndex(m_front, position - 1);
    }
    // With 2 front and 3 main fields, position 4 is index 4 - 2 - 1 = 1 of the main part, its
    // second field.
    return FieldAtIndex(m_main, position - m_frontCount - 1);
}

int CAcfFieldList::Append(CAcfDataField* field) {
    m_main.AddTail(field);
    ++m_mainCount;
    if (field != nullptr) {
        // The highest number has to follow boxes that arrive already grouped, as MakeGroup takes
        // the next number from it and would otherwise hand out one in use.
        if (const AcfCheckBoxAttr* box = field->GetCheckBoxAttr();
            box != nullptr && box->group > m_highestGroup) {
            m_highestGroup = box->group;
        }
    }
    return GetCount();
}

CObList* CAcfFieldList::Merge() {
    while (!m_front.IsEmpty()) {
        // Taking from the tail and adding at the head keeps the order: front A B with main C
        // becomes B C, then A B C. Logical positions are therefore the same before and after.
        m_main.AddHead(m_front.RemoveTail());
    }
    m_mainCount += m_frontCount;
    m_frontCount = 0;
    return &m_main;
}

CAcfFieldList* CAcfFieldList::MoveCursorToMain() {
    Merge();
    return this;
}

const AcfCheckBoxAttr* CAcfFieldList::CheckBoxAt(int position) const {
    // The range is tested first because GetAt throws below 1, while callers such as MoveFieldDown
    // probe neighbouring positions and expect a plain null.
    if (position < 1 || position > GetCount()) {
        return nullptr;
    }
    const CAcfDataField* field = GetAt(position);
    if (field == nullptr || field->GetType() != AcfFieldCheckBox) {
        return nullptr;
    }
    return field->GetCheckBoxAttr();
}

AcfCheckBoxAttr* CAcfFieldList::CheckBoxAt(int position) {
    // Dropping const is sound because this overload runs only on a non-const list, whose records
    // may be changed.
    return const_cast<AcfCheckBoxAttr*>(std::as_const(*this).CheckBoxAt(position));
}

int CAcfFieldList::GetGroup(int position) const {
    const AcfCheckBoxAttr* box = CheckBoxAt(position);
    return box != nullptr ? box->group : 0;
}

BOOL CAcfFieldList::IsInGroup(int position, int group) const {
    const AcfCheckBoxAttr* box = CheckBoxAt(position);
    // Ungrouped boxes carry group 0, so without the test for group >= 1 they would all pass as
    // members of one group.
    return group >= 1 && box != nullptr && box->group == group ? TRUE : FALSE;
}

int CAcfFieldList::FirstOfGroup(int group) const {
    for (int position = 1; position <= GetCount(); ++position) {
        if (IsInGroup(position, group)) {
            return position;
        }
    }
    return 0;
}

int CAcfFieldList::LastOfGroup(int group) const {
    for (int position = GetCount(); position >= 1; --position) {
        if (IsInGroup(position, group)) {
            return position;
        }
    }
    return 0;
}

int CAcfFieldList::GroupSize(int group) const {
    const int first = FirstOfGroup(group);
    if (first == 0) {
        return 0;
    }
    int size = 0;
    // Counting stops at the first field that is not a check box. A box of another group does not
    // stop it but is not counted either.
    for (int position = first; position <= GetCount(); ++position) {
        const CAcfDataField* field = GetAt(position);
        if (field == nullptr || field->GetType() != AcfFieldCheckBox) {
            break;
        }
        if (IsInGroup(position, group)) {
            ++size;
        }
    }
    return size;
}

int CAcfFieldList::GetCkType(int position) const {
    const AcfCheckBoxAttr* box = CheckBoxAt(position);
    return box != nullptr ? box->flags & kSelectionKindMask : 0;
}

// On false, `first` and `last` are left untouched. On true, callers treat everything between them
// as members, which holds only while the group is contiguous.
bool CAcfFieldList::GroupRange(int position, int& first, int& last) const {
    const int group = GetGroup(position);
    if (group < 1) {
        return false;
    }
    first = FirstOfGroup(group);
    last = LastOfGroup(group);
    return true;
}

CRect CAcfFieldList::GroupBounds(int position) const {
    // A position below 1 is caught here because GetAt would throw; one past the end comes back
    // null. Both give a default rectangle.
    const CAcfDataField* field = position >= 1 ? GetAt(position) : nullptr;
    if (field == nullptr) {
        return CRect();
    }
    int first = 0;
    int last = 0;
    if (!GroupRange(position, first, last)) {
        return field->GetRect();
    }
    CRect bounds = GetAt(first)->GetRect();
    for (int member = first + 1; member <= last; ++member) {
        const CRect rect = GetAt(member)->GetRect();
        // Each edge is widened on its own, so even a member with an empty rectangle stretches the
        // bounds.
        bounds.left = std::min(bounds.left, rect.left);
        bounds.top = std::min(bounds.top, rect.top);
        bounds.right = std::max(bounds.right, rect.right);
        bounds.bottom = std::max(bounds.bottom, rect.bottom);
    }
    return bounds;
}

// Walks the fields once, opening a new column for each field except the later members of a
// single-select group. A text field, three boxes of one such group and another text field give
// (1,0), (2,1), (2,2), (2,3), (3,0). Multi-select boxes take a column each.
std::vector<AcfCell> CAcfFieldList::ComputeCells() const {
    std::vector<AcfCell> cells;
    cells.reserve(static_cast<std::size_t>(GetCount()));
    LONG column = 0;
    LONG singleSelectGroup = 0;
    LONG nextRow = 0;
    for (int position = 1; position <= GetCount(); ++position) {
        const AcfCheckBoxAttr* box = CheckBoxAt(position);
        if (box != nullptr && (box->flags & kSelectionKindMask) == 1) {
            if (box->group == singleSelectGroup) {
                cells.push_back({column, nextRow++});
            } else {
                cells.push_back({++column, 1});
                // The first member has just taken row 1, so the next one goes to row 2.
                nextRow = 2;
                singleSelectGroup = box->group;
            }
        } else {
            cells.push_back({++column, 0});
        }
    }
    return cells;
}

std::unique_ptr<CAcfPackedFieldList> CAcfFieldList::ToPacked() const {
    auto packed = std::make_unique<CAcfPackedFieldList>();
    // Reading through Logical keeps the order of both parts without a Merge, which a const method
    // could not do.
    for (const CAcfDataField* field : Logical()) {
        std::vector<BYTE> block;
        if (const AcfAttr* record = field->GetUnpackedAttr(); record != nullptr) {
            block = PackAttr(*record);
        }
        // A field without an unpacked record leaves the block empty and is passed on as null with
        // length 0.
        const BYTE* bytes = block.empty() ? nullptr : block.data();
        const int length = static_cast<int>(block.size());
        const CRect rect = field->GetRect();
        // Barcode fields need their own class, since the barcode type and option are kept in the
        // field object and a plain CAcfDataField would lose them.
        if (field->GetType() == AcfFieldBarcode) {
            AppendOwned(*packed, std::make_unique<CAcfBarcodeField>(
                                     field->GetId(), rect.left, rect.top, rect.right, rect.bottom, bytes,
                                     length, BarcodeTypeOf(*field), BarcodeOptionOf(*field)));
        } else {
            AppendOwned(*packed,
                        std::make_unique<CAcfDataField>(field->GetId(), rect.left, rect.top, rect.right,
                                                        rect.bottom, bytes, length, field->GetType(), 1));
        }
    }
    return packed;
}

// The pointers are borrowed: the list still owns the fields, and the vector is out of date as soon
// as one is added, removed or moved.
std::vector<CAcfDataField*> CAcfFieldList::Logical() const {
    std::vector<CAcfDataField*> fields;
    fields.reserve(static_cast<std::size_t>(GetCount()));
    for (const CObList* part : {&m_front, &m_main}) {
        for (POSITION position = part->GetHeadPosition(); position != nullptr;) {
            fields.push_back(AsField(part->GetNext(position)));
        }
    }
    return fields;
}

// Expects exactly the fields the list already holds, as neither count is updated.
void CAcfFieldList::Rebuild(const std::vector<CAcfDataField*>& fields) {
    // RemoveAll on an object list drops the pointers without deleting the fields, which are added
    // again below.
    m_front.RemoveAll();
    m_main.RemoveAll();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        (static_cast<int>(i) < m_frontCount ? m_front : m_main).AddTail(fields[i]);
    }
}

// Needs 1 <= first <= last <= GetCount(). For A B C D E, moving 2..3 to 4 takes out B C, leaves A
// D E and inserts at index 3, giving A D E B C. A field carried over the border between the parts
// changes part, because Rebuild splits by position alone.
void CAcfFieldList::MoveBlock(int first, int last, int to) {
    std::vector<CAcfDataField*> fields = Logical();
    std::vector<CAcfDataField*> block(fields.begin() + first - 1, fields.begin() + last);
    fields.erase(fields.begin() + first - 1, fields.begin() + last);
    fields.insert(fields.begin() + to - 1, block.begin(), block.end());
    Rebuild(fields);
}

// Answers the field's new position, or the one passed in when nothing moves.
int CAcfFieldList::MoveFieldUp(int position) {
    if (position <= 1 || position > GetCount()) {
        return position;
    }
    int first = 0;
    int last = 0;
    if (GroupRange(position, first, last)) {
        // A member moves only within its group.
        if (position == first) {
            return position;
        }
        MoveBlock(position, position, position - 1);
        return position - 1;
    }
    // An ungrouped field jumps over a whole group so as not to split it: with a group at 2..4, the
    // field at 5 goes to 2 and the group to 3..5.
    if (GroupRange(position - 1, first, last)) {
        MoveBlock(position, position, first);
        return first;
    }
    MoveBlock(position, position, position - 1);
    return position - 1;
}

int CAcfFieldList::MoveFieldDown(int position) {
    if (position < 1 || position >= GetCount()) {
        return position;
    }
    int first = 0;
    int last = 0;
    if (GroupRange(position, first, last)) {
        if (position == last) {
            return position;
        }
        MoveBlock(position, position, position + 1);
        return position + 1;
    }
    if (GroupRange(position + 1, first, last)) {
        // Once the field is taken out, the group slides up by one, so `last` is the place right
        // behind it.
        MoveBlock(position, position, last);
        return last;
    }
    MoveBlock(position, position, position + 1);
    return position + 1;
}

// Swaps the group with whatever precedes it, a single field or a whole group, and answers the
// group's new first position.
int CAcfFieldList::MoveGroupUp(int position) {
    int first = 0;
    int last = 0;
    if (!GroupRange(position, first, last)) {
        return position;
    }
    if (first == 1) {
        return first;
    }
    int neighbourFirst = first - 1;
    int neighbourLast = 0;
    if (!GroupRange(first - 1, neighbourFirst, neighbourLast)) {
        neighbourFirst = first - 1;
    }
    MoveBlock(first, last, neighbourFirst);
    return neighbourFirst;
}

int CAcfFieldList::MoveGroupDown(int position) {
    int first = 0;
    int last = 0;
    if (!GroupRange(position, first, last)) {
        return position;
    }
    if (last == GetCount()) {
        return last;
    }
    int neighbourFirst = 0;
    int neighbourLast = last + 1;
    if (!GroupRange(last + 1, neighbourFirst, neighbourLast)) {
        neighbourLast = last + 1;
    }
    const int shift = neighbourLast - last;
    // MoveBlock counts `to` without the block. A group at 2..3 above a neighbour at 4..6 has shift
    // 3: the neighbour slides to 2..4, the block starts at 5 and ends at 6, the value answered.
    MoveBlock(first, last, first + shift);
    return last + shift;
}

// Turns a box of kind 0 into a multi-select group of one; further members come through AddToGroup.
// Fails for a position without a check box or for a box that already has a group kind.
BOOL CAcfFieldList::MakeGroup(int position) {
    AcfCheckBoxAttr* box = CheckBoxAt(position);
    if (box == nullptr || (box->flags & kSelectionKindMask) != 0) {
        return FALSE;
    }
    box->group = ++m_highestGroup;
    box->flags = (box->flags & ~kSelectionKindMask) | 2;
    return TRUE;
}

int CAcfFieldList::AddToGroup(int group, int position) {
    AcfCheckBoxAttr* box = CheckBoxAt(position);
    const int last = LastOfGroup(group);
    if (box == nullptr || last == 0) {
        return 0;
    }
    if (box->group == group) {
        return position;
    }
    // The last member is the model: the new box takes over its flags, selection kind included, so
    // that the group stays uniform.
    const AcfCheckBoxAttr& model = *CheckBoxAt(last);
    box->flags = model.flags;
    box->ValueInx = model.ValueInx;
    // A blank name in the model does not wipe out a name the box already has.
    if (!IsBlank(model.GroupName)) {
        box->GroupName = model.GroupName;
    }
    box->group = group;
    // A box from above the group leaves a hole that pulls the group up. With the group at 2..4, a
    // box from 1 goes to 4, behind members now at 1..3, while one from 7 goes to 5.
    const int to = position < last ? last : last + 1;
    MoveBlock(position, position, to);
    return to;
}

int CAcfFieldList::RemoveFromGroup(int position) {
    int first = 0;
    int last = 0;
    if (!GroupRange(position, first, last)) {
        return -1;
    }
    AcfCheckBoxAttr* box = CheckBoxAt(position);
    // The number and the range must be taken before the record is cleared, since both are found
    // through it.
    const int group = box->group;
    box->group = 0;
    box->flags &= ~kSelectionKindMask;
    box->GroupName.reset();
    // The box leaves to the place just behind the remaining members, so they stay adjacent: from a
    // group at 3..5, the box at 3 goes to 5 and the others close up to 3..4.
    MoveBlock(position, position, last);
    if (first == last) {
        CloseGroupGap(group);
        return 0;
    }
    return 1;
}

// Keeps group numbers dense once a group has no members: with groups 1, 2, 3 and 2 gone, 3 becomes
// 2 and the highest number drops to 2. Calling it while the group still has members would fuse
// them with the next group.
void CAcfFieldList::CloseGroupGap(int group) {
    for (int position = 1; position <= GetCount(); ++position) {
        if (AcfCheckBoxAttr* box = CheckBoxAt(position); box != nullptr && box->group > group) {
            --box->group;
        }
    }
    m_highestGroup = std::max(0, m_highestGroup - 1);
}

void CAcfFieldList::ToggleGroupKind(int group) {
    for (int position = 1; position <= GetCount(); ++position) {
        if (AcfCheckBoxAttr* box = CheckBoxAt(position);
            group >= 1 && box != nullptr && box->group == group) {
            // Kind 2 becomes 1 and any other kind becomes 2, decided for each box from its own
            // flags.
            const LONG kind = (box->flags & kSelectionKindMask) == 2 ? 1 : 2;
            box->flags = (box->flags & ~kSelectionKindMask) | kind;
        }
    }
}

void CAcfFieldList::DeleteGroup(int group) {
    if (group < 1) {
        return;
    }
    // The last member is looked up again in every round because each removal changes the
    // positions; the loop ends when LastOfGroup answers 0.
    for (int position = LastOfGroup(group); position != 0; position = LastOfGroup(group)) {
        RemoveField(GetAt(position));
    }
    CloseGroupGap(group);
}

void CAcfFieldList::RemoveField(CAcfDataField* field) {
    if (field == nullptr) {
        return;
    }
    if (RemoveFrom(m_front, field)) {
        --m_frontCount;
    } else if (RemoveFrom(m_main, field)) {
        --m_mainCount;
    } else {
        // A field in neither part is not owned by this list and must not be deleted here.
        return;
    }
    delete field;
}

// Acts only on a field of the main part, which becomes the last of the front part. The total stays
// the same, but the fields that stood before it in the main part move down by one position.
void CAcfFieldList::MoveToFront(CAcfDataField* field) {
    if (field != nullptr && RemoveFrom(m_main, field)) {
        --m_mainCount;
        m_front.AddTail(field);
        ++m_frontCount;
    }
}

CAcfDataField* CAcfFieldList::FieldAtPoint(LONG x, LONG y) const {
    const int position = IndexAtPoint(x, y);
    // 0 means no hit and must not reach GetAt, which would throw.
    return position != 0 ? GetAt(position) : nullptr;
}

// Where rectangles overlap, the first field in logical order wins. PtInRect leaves out the right
// and bottom edges, so a point shared by two abutting fields belongs to one of them.
int CAcfFieldList::IndexAtPoint(LONG x, LONG y) const {
    for (int position = 1; position <= GetCount(); ++position) {
        if (GetAt(position)->GetRect().PtInRect(CPoint(x, y))) {
            return position;
        }
    }
    return 0;
}

int CAcfFieldList::FirstIncomplete() const {
    for (int position = 1; position <= GetCount(); ++position) {
        const CAcfDataField* field = GetAt(position);
        if (field->GetType() == AcfFieldCheckBox) {
            const AcfCheckBoxAttr* box = field->GetCheckBoxAttr();
            // A check box always needs a description, but a group name only when it has a group
            // kind.
            if (box == nullptr || IsBlank(box->Desc) ||
                ((box->flags & kSelectionKindMask) != 0 && IsBlank(box->GroupName))) {
                return position;
            }
            continue;
        }
        // Stays null when the field has none of the three records, which counts as incomplete just
        // like a blank name.
        const AcfText* name = nullptr;
        if (const AcfDataAttr* data = field->GetDataAttr()) {
            name = &data->Name;
        } else if (const AcfBarcodeAttr* barcode = field->GetBarcodeAttr()) {
            name = &barcode->Name;
        } else if (const AcfLinearMarkAttr* mark = field->GetLinearMarkAttr()) {
            name = &mark->Name;
        }
        if (name == nullptr || IsBlank(*name)) {
            return position;
        }
    }
    return 0;
}

CAcfPackedFieldList::~CAcfPackedFieldList() {
    RemoveAll();
}

void CAcfPackedFieldList::RemoveAll() {
    while (!m_list.IsEmpty()) {
        delete AsField(m_list.RemoveTail());
    }
    m_count = 0;
}

CAcfDataField* CAcfPackedFieldList::GetAt(int position) const {
    if (position < 1) {
        AfxThrowInvalidArgException();
    }
    return position > m_count ? nullptr : FieldAtIndex(m_list, position - 1);
}

int CAcfPackedFieldList::Append(CAcfDataField* field) {
    m_list.AddTail(field);
    return ++m_count;
}

std::unique_ptr<CAcfFieldList> CAcfPackedFieldList::ToFieldList() const {
    auto fields = std::make_unique<CAcfFieldList>();
    for (POSITION position = m_list.GetHeadPosition(); position != nullptr;) {
        const CAcfDataField& packed = *AsField(m_list.GetNext(position));
        std::optional<AcfAttr> record;
        // An unpacked record is copied if the field already has one; only otherwise are the packed
        // bytes decoded.
        if (const AcfAttr* unpacked = packed.GetUnpackedAttr(); unpacked != nullptr) {
            record = *unpacked;
        } else {
            record = UnpackAttr(packed.GetType(), packed.GetAttr(), packed.GetAttrLength());
        }
        // A record of another kind than the field's type is dropped, so a field never carries a
        // record that contradicts its type. The field itself is still added, which keeps positions
        // equal in both lists.
        if (record && AttrFieldType(*record) != packed.GetType()) {
            record.reset();
        }
        if (packed.GetType() == AcfFieldBarcode) {
            AppendOwned(*fields, std::make_unique<CAcfBarcodeField>(packed.GetId(), packed.GetRect(),
                                                                    std::move(record), BarcodeTypeOf(packed),
                                                                    BarcodeOptionOf(packed)));
        } else {
            // Append also notes the group number of each check box, so the new list knows its
            // highest group when the loop ends.
            AppendOwned(*fields, std::make_unique<CAcfDataField>(packed.GetId(), packed.GetRect(),
                                                                 std::move(record), packed.GetType(), 1));
        }
    }
    return fields;
}
