/*
 * Draws a full page form with check boxes, two linear marks, a barcode area and a data field, and
 * describes the same layout as JSON, so that image and fields agree. The box list and the record
 * list are matched by position, and a field's id is its place in the JSON counted from 1. The fill
 * functions name fields by those ids, so a field added or moved shifts the marks and the ScanForm
 * indexes with it. MakeRef turns page and description into the reference, and mkscan makes the
 * filled scan.
 */
#include "tests/server/ScanFixture.h"

#include <fstream>
#include <string>
#include <vector>

#include "tests/server/RefFixture.h"
#include "tools/ScanTransform.h"

namespace {

constexpr LONG kPageWidth = 850;
constexpr LONG kPageHeight = 1100;
constexpr LONG kBoxSide = 30;
// Field rectangles reach this far beyond the drawn box. Boxes in a group stand 50 apart and a
// field is 30 + 2 * 6 = 42 wide, which leaves 8 between neighbours; a margin of 10 would make them
// touch.
constexpr LONG kFieldMargin = 6;

struct Box {
    LONG left;
    LONG top;
};

// The boxes in field order; each record is given in the field list below.
const std::vector<Box>& Boxes() {
    static const std::vector<Box> boxes = [] {
        std::vector<Box> b;
        auto row = [&](LONG top, std::initializer_list<LONG> lefts) {
            for (LONG left : lefts) {
                b.push_back({left, top});
            }
        };
        // The four rows hold 11 + 9 + 8 + 8 = 36 boxes, one for each record. The wider steps, as
        // from 145 to 225, separate the groups.
        row(75, {45, 95, 145, 225, 275, 325, 405, 455, 505, 585, 635});
        row(200, {45, 95, 175, 225, 305, 355, 435, 485, 535});
        row(315, {45, 95, 145, 195, 305, 355, 405, 455});
        row(375, {45, 95, 145, 195, 305, 355, 405, 455});
        return b;
    }();
    return boxes;
}

// The linear-mark fields are 600 x 60 with the line on their rows 30 and 31 from column 30 to 570.
constexpr LONG kLinearLeft = 60;
// Each field is 60 high, so they cover 620 to 680 and 700 to 760, between the ruled lines at 600
// and 780.
constexpr LONG kLinearTops[] = {620, 700};

PbmImage FormImage() {
    PbmImage page = MakeBlankPbm(kPageWidth, kPageHeight);
    // Right and bottom edges are exclusive. The rules are 3 thick and run to 823 and 1063, where
    // the last ones end, so the outer corners close.
    for (LONG y : {40, 150, 300, 430, 600, 780, 900, 1060}) {
        FillRect(page, {30, y, 823, y + 3});
    }
    for (LONG x : {30, 690, 820}) {
        FillRect(page, {x, 40, x + 3, 1063});
    }
    for (const Box& box : Boxes()) {
        const LONG right = box.left + kBoxSide;
        const LONG bottom = box.top + kBoxSide;
        // The border is 2 thick and drawn inwards, so the box stays 30 x 30 and its inside is 26 x
        // 26.
        FillRect(page, {box.left, box.top, right, box.top + 2});
        FillRect(page, {box.left, bottom - 2, right, bottom});
        FillRect(page, {box.left, box.top, box.left + 2, bottom});
        FillRect(page, {right - 2, box.top, right, bottom});
    }
    for (LONG top : kLinearTops) {
        const LONG left = kLinearLeft + 30;
        const LONG right = kLinearLeft + 570;
        FillRect(page, {left, top + 30, right + 1, top + 32});
        // End ticks rise above the line only: below it they would read as marks.
        FillRect(page, {left, top + 22, left + 2, top + 30});
        FillRect(page, {right - 1, top + 22, right + 1, top + 30});
    }
    return page;
}

std::string Rect(LONG left, LONG top, LONG right, LONG bottom) {
    return "[" + std::to_string(left) + ", " + std::to_string(top) + ", " + std::to_string(right) + ", " +
           std::to_string(bottom) + "]";
}

struct BoxRecord {
    int flags;
    int group;
    const char* groupName;
    const char* desc;
    int valueInx;
    int options;
};

std::string FieldsJson() {
    // These 20 records belong to the first two rows of boxes, in the same order.
    std::vector<BoxRecord> records{
        {0, 0, "", "One", 3, 0},          {0, 0, "", "Two", 3, 0},         {0, 0, "", "Three", 0, 0},
        {1, 1, "Colour", "Red", 0, 0},    {1, 1, "Colour", "Green", 0, 0}, {1, 1, "Colour", "Blue", 0, 0},
        {1, 2, "Size", "S", 0, 0},        {1, 2, "Size", "M", 0, 0},       {1, 2, "Size", "L", 0, 0},
        {1, 3, "Two", "A", 0, 4},         {1, 3, "Two", "B", 0, 4},        {1, 4, "One", "A", 0, 2},
        {1, 4, "One", "B", 0, 2},         {1, 5, "Zero", "Tick", 0, 0},    {1, 5, "Zero", "Cross", 0, 0},
        {1, 6, "Comment", "Other", 0, 0}, {1, 6, "Comment", "Note", 0, 8}, {2, 7, "Multi", "x", 0, 0},
        {2, 7, "Multi", "y", 0, 0},       {2, 7, "Multi", "z", 0, 0},
    };
    // Four groups of four digits fill the last two rows, two groups to a row, with ids 21 to 36.
    // All are named ID, so together they form one number of four digits.
    for (int group = 8; group <= 11; ++group) {
        for (const char* digit : {"0", "1", "2", "3"}) {
            records.push_back({1, group, "ID", digit, 0, 0});
        }
    }
    std::string json = "[";
    int id = 1;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const BoxRecord& r = records[i];
        // The index is not checked, so a record added here needs a box added in Boxes() too.
        const Box& box = Boxes()[i];
        json += R"({"id": )" + std::to_string(id++) + R"(, "kind": "checkbox", "rect": )" +
                Rect(box.left - kFieldMargin, box.top - kFieldMargin, box.left + kBoxSide + kFieldMargin,
                     box.top + kBoxSide + kFieldMargin) +
                R"(, "record": {"flags": )" + std::to_string(r.flags) + R"(, "group": )" +
                std::to_string(r.group) + R"(, "GroupName": ")" + r.groupName + R"(", "Desc": ")" + r.desc +
                R"(", "ValueInx": )" + std::to_string(r.valueInx) + R"(, "options": )" +
                std::to_string(r.options) + "}},\n";
    }
    // Ids run on from the boxes: 37 and 38 for the linear marks, 39 for the barcode and 40 for the
    // data field.
    for (LONG top : kLinearTops) {
        json += R"({"id": )" + std::to_string(id++) + R"(, "kind": "linear", "rect": )" +
                Rect(kLinearLeft, top, kLinearLeft + 600, top + 60) +
                R"(, "record": {"Name": "Mark", "Type": 7}},)" + "\n";
    }
    json += R"({"id": )" + std::to_string(id++) +
            R"(, "kind": "barcode", "barcodeType": 15, "orientation": 0, )" + R"("rect": )" +
            Rect(60, 450, 560, 580) + R"(, "record": {"Name": "Parcel", "Type": 15}},)" + "\n";
    // The data field closes the array and so has no comma after it; a further field has to go
    // before it.
    json += R"({"id": )" + std::to_string(id++) + R"(, "kind": "data", "rect": )" + Rect(60, 800, 400, 880) +
            R"(, "record": {"Name": "Notes"}}])";
    return json;
}

// The ids (index + 1) of the boxes marked with a cross.
constexpr int kCrossed[] = {1, 5, 10, 11, 12, 13, 15, 17, 19, 24, 26, 29, 35};
// Shares group 5 with the crossed box 15, so that group holds two marks of different shape. Groups
// 3 and 4 also have both boxes marked but carry other options, while group 2 has no mark at all.
constexpr int kTicked = 14;

}  // namespace

std::string MakeScanFormRef(const TempFolder& folder) {
    return MakeRef(folder, "scanform", "Vorlatix3.6:ScanForm", FieldsJson(), FormImage());
}

ScanFormFiles MakeScanFormFiles(const TempFolder& folder) {
    ScanFormFiles files{MakeScanFormRef(folder), {}};
    if (files.ref.empty()) {
        return files;
    }
    // Must be the name given in MakeScanFormRef, since the image and the description are read back
    // from there.
    const std::string base = folder.Path("scanform").string();
    std::ofstream(base + ".fill.json") << ScanFormFill();
    if (RunProgram({VORLATIX_MKSCAN, "--image", base + ".pbm", "--fields", base + ".json", "--fill",
                    base + ".fill.json", "--output", base + ".scan.tif"}) == 0) {
        // Set only when mkscan succeeds, so a caller can find ref filled in and scan empty.
        files.scan = base + ".scan.tif";
    }
    return files;
}

std::string ScanFormFill() {
    std::string fill = "{";
    // In the ID groups, 24, 26, 29 and 35 are the digits 3, 1, 0 and 2. A comma after each entry
    // is fine because the tick and the linear mark always follow.
    for (int id : kCrossed) {
        fill += "\"" + std::to_string(id) + "\": true, ";
    }
    fill += "\"" + std::to_string(kTicked) + "\": \"tick\", ";
    fill += "\"" + std::to_string(ScanForm::kLinearHalf + 1) + "\": 0.5}";
    return fill;
}

std::string ScanFormFillWithBarcode(const std::string& text) {
    std::string fill = ScanFormFill();
    // Takes off the closing brace so that one more entry fits in. The text is not escaped, so it
    // must hold no quote or backslash.
    fill.pop_back();
    return fill + ", \"" + std::to_string(ScanForm::kBarcode + 1) + "\": \"" + text + "\"}";
}

CVorlatixDoc::DocImageLoader ImageOf(const PbmImage& scan) {
    // The scan is captured by value, so the loader can outlive the argument, and the row pointer
    // stays valid as long as the loader itself.
    return [scan](CAcfDocForm& form) {
        return form.LoadImageBits(scan.width, scan.height, scan.rows.data(), scan.RowLength());
    };
}
