// What more than one of the document's files reads of the field records: a record's text as a cell
// holds it, a field's check-box record, and the runs and groups of check boxes.
#pragma once

#include <span>
#include <string>

#include "forms/AcfAttr.h"
#include "forms/CAcfDataField.h"
#include "platform/afx/CString.h"

namespace VorlatixDocShared {

inline CString Text(const AcfText& text) {
    return text ? CString(text->c_str()) : CString();
}

inline const AcfCheckBoxAttr* CheckBoxOf(const CAcfDataField* field) {
    return field->GetType() == AcfFieldCheckBox ? field->GetCheckBoxAttr() : nullptr;
}

inline bool SameGroupName(const AcfCheckBoxAttr& a, const AcfCheckBoxAttr& b) {
    return a.GroupName.value_or(std::string()) == b.GroupName.value_or(std::string());
}

// The last index of the run of boxes with field `first`'s group number; a box without a record has no
// number to share, so its run is itself.
inline int RunEnd(std::span<CAcfDataField* const> fields, int first) {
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

}  // namespace VorlatixDocShared
