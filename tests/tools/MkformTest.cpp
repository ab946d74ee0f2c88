/*
 * Runs mkform on JSON descriptions in a temporary folder and examines what each run leaves there.
 * An accepted description must give a bitmap equal, pixel by pixel, to one drawn by hand; a
 * refused one must give exit status 1, a telling message and no bitmap. The helpers that read the
 * bitmap and the error text look at files from the latest run, so they come after it.
 */
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/PbmImage.h"
#include "tools/RunProgram.h"
#include "tools/ScanTransform.h"

namespace fs = std::filesystem;

namespace {

class MkformTest : public ::testing::Test {
  protected:
    std::string Path(const char* name) const { return folder_.Path(name).string(); }

    // Runs mkform on the description, into form.pbm, with the given extra options.
    int RunMkform(const std::string& description, const std::vector<std::string>& options = {}) const {
        // The temporary stream closes at the end of this statement, so the description is fully on
        // disk before mkform starts.
        std::ofstream(Path("fields.json")) << description;
        std::vector<std::string> arguments{VORLATIX_MKFORM, "--fields", Path("fields.json"), "--output",
                                           Path("form.pbm")};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return RunProgram(arguments, {}, Path("mkform.err"));
    }

    // Answers an empty string when the file is missing or holds nothing.
    std::string Errors() const {
        std::ifstream file(Path("mkform.err"));
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // A failed read is recorded with EXPECT, since gtest's ASSERT cannot be used in a function
    // that returns a value; the caller then goes on with a default image.
    PbmImage ReadForm() const {
        std::string error;
        std::optional<PbmImage> form = ReadPbm(Path("form.pbm"), error);
        EXPECT_TRUE(form.has_value()) << error;
        return form.value_or(PbmImage{});
    }

    TempFolder folder_{"mkform-test"};
};

}  // namespace

// Compares the whole form, so it also shows that the barcode and data fields leave no ink: nothing
// is drawn for them below.
TEST_F(MkformTest, DrawsRulesBoxesAndLinearMarkLines) {
    ASSERT_EQ(RunMkform(R"({"lines": [[10, 10, 190, 12], [10, 10, 12, 140]], "fields": [
        {"id": 1, "rect": [20, 30, 52, 62], "kind": "checkbox", "record": {"Desc": "Yes"}},
        {"id": 2, "rect": [60, 80, 180, 140], "kind": "linear"},
        {"id": 3, "rect": [60, 20, 180, 70], "kind": "barcode", "barcodeType": 15},
        {"id": 4, "rect": [20, 100, 50, 130], "kind": "data"}]})",
                        {"--size", "200", "150"}),
              0)
        << Errors();
    PbmImage expected = MakeBlankPbm(200, 150);
    FillRect(expected, {10, 10, 190, 12});
    FillRect(expected, {10, 10, 12, 140});
    // The box's outline, 32 / 16 = 2 pixels thick, along the inside of its field.
    FillRect(expected, {20, 30, 52, 32});
    // Right and bottom are exclusive: 60 to 62 inks rows 60 and 61, the last two of the field.
    FillRect(expected, {20, 60, 52, 62});
    FillRect(expected, {20, 30, 22, 62});
    FillRect(expected, {50, 30, 52, 62});
    // The linear mark's line: 2 rows from row 80 + (60 - 2) / 2, 120 / 20 = 6 pixels in from each side,
    // with ticks of 60 / 6 = 10 rows above its ends.
    FillRect(expected, {66, 109, 174, 111});
    // The ticks end where the line begins: rows 99 to 108, two columns wide at each end.
    FillRect(expected, {66, 99, 68, 109});
    FillRect(expected, {172, 99, 174, 109});
    const PbmImage form = ReadForm();
    ASSERT_EQ(form.width, 200);
    ASSERT_EQ(form.height, 150);
    // ASSERT stops at the first differing pixel instead of reporting up to 30000 of them.
    for (LONG y = 0; y < form.height; ++y) {
        for (LONG x = 0; x < form.width; ++x) {
            ASSERT_EQ(IsInk(form, x, y), IsInk(expected, x, y)) << x << ", " << y;
        }
    }
}

// A4 is 210 x 297 mm: 210 / 25.4 * 300 is about 2480, 297 / 25.4 * 300 about 3508.
TEST_F(MkformTest, DrawsA4At300DotsPerInchByDefault) {
    ASSERT_EQ(RunMkform(R"({"fields": []})"), 0) << Errors();
    const PbmImage form = ReadForm();
    EXPECT_EQ(form.width, 2480);
    EXPECT_EQ(form.height, 3508);
}

TEST_F(MkformTest, RefusesBadDescriptionsAndOptions) {
    const std::vector<std::string> small{"--size", "200", "150"};
    struct {
        const char* description;
        std::vector<std::string> options;
        const char* message;
    } cases[] = {
        {R"({"fields": [{"id": 3, "rect": [150, 100, 210, 120], "kind": "checkbox"}]})", small,
         "field 3 reaches outside the 200 x 150 form"},
        {R"({"fields": [{"id": 4, "rect": [50, 50, 50, 80], "kind": "linear"}]})", small, "field 4 is empty"},
        {R"({"lines": [[0, 0, 300, 2]], "fields": []})", small, "the line [0, 0, 300, 2] reaches outside"},
        {R"({"lines": [[0, 0, 3]], "fields": []})", small, "a line is [left, top, right, bottom]"},
        {R"({"lines": {"top": [0, 0, 3, 3]}, "fields": []})", small, "\"lines\" is an array"},
        {R"({"fields": [{"id": 1, "rect": [0, 0, 9, 9], "kind": "sticker"}]})", small, "unknown field kind"},
        {R"({"fields": []})", {"--size", "200", "0"}, "--size takes a width and a height"},
        {R"({"fields": []})", {"--size", "200"}, "--size needs a value"},
        {R"({"fields": []})", {"--dpi", "300"}, "unknown option --dpi"},
    };
    // The cases share one folder, so a bitmap written by one would also fail those after it.
    for (const auto& c : cases) {
        EXPECT_EQ(RunMkform(c.description, c.options), 1) << c.description;
        EXPECT_NE(Errors().find(c.message), std::string::npos) << Errors();
        EXPECT_FALSE(fs::exists(Path("form.pbm"))) << c.description;
    }
}
