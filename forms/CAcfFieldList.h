// The ordered, one-based list of a reference form's fields with unpacked records, which the automation
// object queries by position. It keeps a front part and a main part; the logical order is the front part
// followed by the main part, and Merge empties the front part into the head of the main part, after which
// the main object list can be read directly with 0-based positions. The list owns its fields.
#pragma once

#include <memory>
#include <vector>

#include "forms/CAcfDataField.h"
#include "platform/afx/CObList.h"

// A spreadsheet cell of a field: its column from 1, and its row within a single-select group's shared
// column (from 1), or 0 when the field fills its column alone.
struct AcfCell {
    LONG column;
    LONG row;
    bool operator==(const AcfCell&) const = default;
};

class CAcfPackedFieldList;

class CAcfFieldList {
  public:
    CAcfFieldList() = default;
    CAcfFieldList(const CAcfFieldList&) = delete;
    CAcfFieldList& operator=(const CAcfFieldList&) = delete;
    ~CAcfFieldList();

    // Deletes every field; the highest group number stays.
    void RemoveAll();
    // Drops the strings of a field's unpacked record; nothing for a null field or one without a record.
    static void FreeAttr(CAcfDataField* field);

    // The field at a 1-based position; null past the end. A position below 1 throws CInvalidArgException.
    CAcfDataField* GetAt(int position) const;
    int GetCount() const { return m_frontCount + m_mainCount; }
    // Adds at the tail of the main part (taking ownership) and answers the new number of fields.
    int Append(CAcfDataField* field);
    int GetHighestGroup() const { return m_highestGroup; }

    // Moves the front part, in order, to the head of the main part and answers the main object list.
    CObList* Merge();
    CAcfFieldList* MoveCursorToMain();

    // Check-box groups: group numbers below 1 answer 0 or FALSE.
    int GetGroup(int position) const;
    BOOL IsInGroup(int position, int group) const;
    int FirstOfGroup(int group) const;
    int LastOfGroup(int group) const;
    int GroupSize(int group) const;
    // The selection kind (0 single, 1 single-select group, 2 multi-select) of a check box; 0 otherwise.
    int GetCkType(int position) const;
    // The field's rectangle, or for a grouped check box the union of its group's rectangles.
    CRect GroupBounds(int position) const;

    // One cell per field in field order: the members of a single-select group share a column.
    std::vector<AcfCell> ComputeCells() const;

    // A list of the same fields with packed records.
    std::unique_ptr<CAcfPackedFieldList> ToPacked() const;

    // Editing, for a form designer. Every check-box group stays contiguous.
    int MoveFieldUp(int position);
    int MoveFieldDown(int position);
    int MoveGroupUp(int position);
    int MoveGroupDown(int position);
    BOOL MakeGroup(int position);
    // Answers the box's new position, or 0 when the group or the box is not there.
    int AddToGroup(int group, int position);
    // Answers 0 when the box was the group's only member, 1 when the group lives on, -1 when the position
    // holds no grouped check box.
    int RemoveFromGroup(int position);
    void CloseGroupGap(int group);
    void ToggleGroupKind(int group);
    void DeleteGroup(int group);
    void RemoveField(CAcfDataField* field);
    void MoveToFront(CAcfDataField* field);
    CAcfDataField* FieldAtPoint(LONG x, LONG y) const;
    int IndexAtPoint(LONG x, LONG y) const;
    // The first field whose record is missing or lacks what the client needs, or 0.
    int FirstIncomplete() const;

  private:
    const AcfCheckBoxAttr* CheckBoxAt(int position) const;
    AcfCheckBoxAttr* CheckBoxAt(int position);
    // The positions first..last of the group that holds a grouped check box at `position`, or false.
    bool GroupRange(int position, int& first, int& last) const;

    std::vector<CAcfDataField*> Logical() const;
    // Refills both parts from a logical order, keeping the front part's length.
    void Rebuild(const std::vector<CAcfDataField*>& fields);
    // Moves the fields first..last (1-based, inclusive) so that they start at 1-based `to` in the order
    // that remains once they are taken out.
    void MoveBlock(int first, int last, int to);

    CObList m_main{10};
    CObList m_front{10};
    int m_mainCount = 0;
    int m_frontCount = 0;
    int m_highestGroup = 0;
};

// A plain list of fields with packed records, as the .ref reader makes them. It owns its fields.
class CAcfPackedFieldList {
  public:
    CAcfPackedFieldList() = default;
    CAcfPackedFieldList(const CAcfPackedFieldList&) = delete;
    CAcfPackedFieldList& operator=(const CAcfPackedFieldList&) = delete;
    ~CAcfPackedFieldList();

    void RemoveAll();
    // 1-based; null past the end; a position below 1 throws CInvalidArgException.
    CAcfDataField* GetAt(int position) const;
    int Append(CAcfDataField* field);
    int GetCount() const { return m_count; }
    CObList* GetList() { return &m_list; }

    // A new list with one field per field of this one, in order, with unpacked records. A record that is
    // malformed, or of a type without a record kind, gives a field with no record, so the new list still
    // holds exactly one entry per stored field.
    std::unique_ptr<CAcfFieldList> ToFieldList() const;

  private:
    CObList m_list{10};
    int m_count = 0;
};
