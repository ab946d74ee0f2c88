/*
 * Runs mkref on a small ruled form and a JSON description, then loads the result through
 * CAcfRefForm to see that the name, size, ruled lines and field records come through. Bad input
 * must end with status 1 and no reference form. The fixture draws the form image bit by bit and
 * writes the descriptions into its temporary folder, whose paths are handed to the program.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "forms/CAcfRefForm.h"
#include "tools/PbmImage.h"
#include "tools/RunProgram.h"

namespace fs = std::filesystem;

namespace {

// Runs mkref with the given arguments and answers its exit status.
int RunMkref(std::vector<std::string> arguments) {
    // The program goes before its options; the vector is a copy, so the caller's list stays as it
    // was.
    arguments.insert(arguments.begin(), VORLATIX_MKREF);
    return RunProgram(arguments);
}

class MkrefTest : public ::testing::Test {
  protected:
    std::string Path(const char* name) const { return folder_.Path(name).string(); }

    // A 500 x 400 blank form with three ruled rows and two ruled columns.
    std::string WriteForm() const {
        PbmImage image{500, 400, {}};
        // Zero bits are paper; the rules are then set as single ink bits.
        image.rows.assign(static_cast<std::size_t>(image.RowLength() * image.height), 0);
        // Eight pixels share a byte, the leftmost in the highest bit: x = 10 is byte 1 of its row,
        // mask 0x80 >> 2 = 0x20. The OR keeps neighbours already set, which matters where rows and
        // columns cross.
        auto set = [&](LONG x, LONG y) {
            image.rows[static_cast<std::size_t>(y * image.RowLength() + x / 8)] |=
                static_cast<BYTE>(0x80u >> (x % 8));
        };
        for (LONG y : {50, 200, 350}) {
            for (LONG x = 20; x < 480; ++x) {
                set(x, y);
            }
        }
        for (LONG x : {40, 460}) {
            for (LONG y = 20; y < 380; ++y) {
                set(x, y);
            }
        }
        const std::string path = Path("form.pbm");
        EXPECT_TRUE(WritePbm(path, image));
        return path;
    }

    // Replaces a file of the same name and closes it before returning, so the path can go straight
    // to a program.
    std::string WriteText(const char* name, const std::string& text) const {
        const std::string path = Path(name);
        std::ofstream(path) << text;
        return path;
    }

    TempFolder folder_{"mkref"};
};

}  // namespace

TEST_F(MkrefTest, MakesAReferenceFormTheReaderLoads) {
    const std::string fields = WriteText("fields.json", R"({
        "name": "Vorlatix3.6:Sample",
        "fields": [
            {"id": 1, "rect": [60, 60, 300, 90], "kind": "data", "record": {"Name": "Surname", "options": 3}},
            {"id": 2, "rect": [60, 100, 80, 120], "kind": "checkbox",
             "record": {"flags": 1, "group": 1, "GroupName": "Sex", "Desc": "Male"}},
            {"id": 3, "rect": [60, 220, 400, 300], "kind": "barcode", "barcodeType": 15, "orientation": 2,
             "record": {"Name": "Parcel", "Type": 4}},
            {"id": 4, "rect": [60, 310, 400, 340], "kind": "linear", "record": {"Name": "Satisfaction"}},
            {"id": 5, "rect": [0, 0, 10, 10], "kind": 5}
        ]})");
    ASSERT_EQ(RunMkref({"--image", WriteForm(), "--fields", fields, "--output", Path("form.ref")}), 0);

    CAcfRefForm form;
    ASSERT_TRUE(form.LoadRef(Path("form.ref").c_str()));
    EXPECT_EQ(form.GetName(), "Vorlatix3.6:Sample");
    EXPECT_EQ(form.GetImageSize(), CSize(500, 400));
    EXPECT_EQ(form.GetLineSet()->HorizontalCount(), 3);
    EXPECT_EQ(form.GetLineSet()->VerticalCount(), 2);
    std::unique_ptr<CAcfFieldList> list = form.GetFields()->ToFieldList();
    // The ids run from 1 to 5 in the order of the description, so a number given to GetAt below is
    // both a field's id and its place counted from one.
    ASSERT_EQ(list->GetCount(), 5);
    EXPECT_EQ(list->GetAt(1)->GetDataAttr()->Name, "Surname");
    EXPECT_EQ(list->GetAt(1)->GetDataAttr()->options, 3);
    EXPECT_EQ(list->GetAt(2)->GetCheckBoxAttr()->Desc, "Male");
    EXPECT_EQ(list->GetGroup(2), 1);
    const auto* barcode = dynamic_cast<const CAcfBarcodeField*>(list->GetAt(3));
    // The cast gives null if the field was loaded as another class, so this must hold before the
    // barcode getters are called.
    ASSERT_NE(barcode, nullptr);
    EXPECT_EQ(barcode->GetBarcodeType(), 15);
    // The description's "orientation" comes back as the barcode option.
    EXPECT_EQ(barcode->GetBarcodeOption(), 2);
    EXPECT_EQ(barcode->GetBarcodeAttr()->Type, 4);
    EXPECT_EQ(list->GetAt(4)->GetLinearMarkAttr()->Name, "Satisfaction");
    EXPECT_EQ(list->GetAt(5)->GetType(), 5);
    // Field 5 has a numeric kind and no "record", and so loads without attributes.
    EXPECT_FALSE(list->GetAt(5)->HasAttr());
    EXPECT_EQ(list->GetAt(3)->GetRect(), CRect(60, 220, 400, 300));
}

TEST_F(MkrefTest, RefusesBadDescriptions) {
    // The image is a good one, so that a refusal can only come from the description: broken JSON,
    // a three-number rectangle, an unknown kind, a misspelt record member, or a record on numeric
    // kind 6.
    const std::string form = WriteForm();
    const char* descriptions[] = {
        "not json",
        R"({"fields": [{"id": 1, "rect": [0, 0, 1], "kind": "data"}]})",
        R"({"fields": [{"id": 1, "rect": [0, 0, 1, 1], "kind": "sticker"}]})",
        R"({"fields": [{"id": 1, "rect": [0, 0, 1, 1], "kind": "data", "record": {"Nmae": "typo"}}]})",
        R"({"fields": [{"id": 1, "rect": [0, 0, 1, 1], "kind": 6, "record": {}}]})",
    };
    for (const char* description : descriptions) {
        const std::string fields = WriteText("bad.json", description);
        EXPECT_EQ(RunMkref({"--image", form, "--fields", fields, "--output", Path("bad.ref")}), 1)
            << description;
        EXPECT_FALSE(fs::exists(Path("bad.ref"))) << description;
    }
    // Neither input exists here, so the status is 1 whichever is opened first.
    EXPECT_EQ(RunMkref({"--image", Path("missing.pbm"), "--fields", Path("x"), "--output", Path("x.ref")}),
              1);
}
