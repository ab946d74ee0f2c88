// The small JSON description of a reference form's fields that the fixture tools take:
//
//   {"name": "Vorlatix3.6:Sample", "fields": [
//      {"id": 1, "rect": [100, 200, 600, 260], "kind": "data", "record": {"Name": "Surname"}},
//      {"id": 2, "rect": [...], "kind": "checkbox", "record": {"flags": 1, "group": 1, "Desc": "Yes"}},
//      {"id": 3, "rect": [...], "kind": "barcode", "barcodeType": 15, "orientation": 0, "record": {...}},
//      {"id": 4, "rect": [...], "kind": "linear", "record": {"Name": "Satisfaction"}}],
//    "lines": [[40, 40, 2440, 44], ...]}
//
// "kind" is "data", "checkbox", "barcode", "linear" or a field-type code; the keys of "record" are the
// attribute record's own names (Name, InputTitle, flags, group, Desc, ValueInx, ShowInput, Type, ...).
// A field without "record" carries none. The optional "lines" are the printed rules of the blank form,
// each a band of ink [left, top, right, bottom) such as a frame side or a ruled row; only mkform draws
// them (mkref finds the lines in the image).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "forms/CAcfFieldList.h"
#include "platform/afx/CRect.h"

struct RefDescription {
    std::string name;
    std::unique_ptr<CAcfPackedFieldList> fields;
    std::vector<CRect> lines;
};

// Nothing, with a message in `error`, for a description that is not valid JSON of this shape.
std::optional<RefDescription> ParseRefDescription(const std::string& json, std::string& error);
