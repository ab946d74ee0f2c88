// The demo's sample form, made by the tools from demo/form.json and demo/fill.json as the run script
// makes it, registered and read field by field as the server reads it: the proof that every field of
// the demo's scan is readable.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "forms/CAcfCheckBoxImage.h"
#include "forms/CAcfDocForm.h"
#include "forms/CAcfFieldList.h"
#include "forms/CAcfRecognizerSet.h"
#include "forms/CAcfRefForm.h"
#include "tools/PbmImage.h"
#include "tools/RunProgram.h"

namespace {

// The server's reading of a check box: the found frame shrunk by a quarter on every side, and an
// ordinary box marked when more than 15 % of what is left is ink.
constexpr double kInset = 0.25;
constexpr double kInkRatio = 0.15;
// A span for a largest skew of 3 degrees, the server's default.
constexpr int kSpan = 6;

// The barcode types in the order the server tries them.
constexpr std::array kBarcodeOrder{4, 17, 18, 13, 14, 15, 16, 19, 20, 1, 10, 7};

// What the demo's fill makes each field read as: these boxes are marked and every other one is not.
const std::vector<LONG> kMarkedBoxes{2, 7, 9, 14, 20, 37, 42, 50};
const std::map<LONG, std::string> kBarcodeTexts{
    {52, "DEMO-39"},       {53, "123456"},   {54, "12345670"},     {55, "Vorlatix-128"},
    {56, "5901234123457"}, {57, "96385074"}, {58, "036000291452"}, {59, "01234565"},
};
constexpr LONG kLinearMark = 60;
constexpr double kLinearPosition = 0.7;

std::string DemoFile(const char* name) {
    return std::string(VORLATIX_DEMO_DIR) + "/" + name;
}

// The group's value as the server gives it: the Desc of the marked box with the most ink (the earlier on
// a tie), a blank when none is marked. A box in a group is marked above the ratio of its inner
// rectangle's size without the last row and column.
std::string GroupValue(const std::vector<const CAcfDataField*>& boxes,
                       const std::map<LONG, CAcfCheckBoxImage*>& images) {
    std::string value = " ";
    LONG most = -1;
    for (const CAcfDataField* box : boxes) {
        CAcfCheckBoxImage* image = images.at(box->GetId());
        image->SetInset(kInset);
        const CRect inner = image->GetInnerRect();
        const LONG ink = image->CountInk(inner.left, inner.top, inner.right, inner.bottom);
        const auto limit = static_cast<LONG>(static_cast<double>(inner.Width()) * inner.Height() * kInkRatio);
        if (ink > limit && ink > most) {
            most = ink;
            value = box->GetCheckBoxAttr()->Desc.value_or("");
        }
    }
    return value;
}

class DemoFormTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string form = Path("form.pbm");
        const std::string fields = DemoFile("form.json");
        ASSERT_EQ(Run({VORLATIX_MKFORM, "--fields", fields, "--output", form}), 0) << Errors();
        ASSERT_EQ(Run({VORLATIX_MKREF, "--image", form, "--fields", fields, "--output", Path("form.ref")}), 0)
            << Errors();
        ASSERT_EQ(Run({VORLATIX_MKSCAN, "--image", form, "--fields", fields, "--fill", DemoFile("fill.json"),
                       "--output", Path("scan.pbm"), "--skew", "1.5", "--shift", "12", "-8", "--seed", "7"}),
                  0)
            << Errors();

        CAcfRefForm reference;
        ASSERT_TRUE(reference.LoadRef(Path("form.ref").c_str()));
        info_ = reference.CreateRefInfo();
        ASSERT_NE(info_, nullptr);
        std::unique_ptr<CAcfPackedFieldList> packed = reference.CopyFields();
        ASSERT_NE(packed, nullptr);
        fields_ = packed->ToFieldList();
        mainList_ = fields_->Merge();

        std::string error;
        std::optional<PbmImage> scan = ReadPbm(Path("scan.pbm"), error);
        ASSERT_TRUE(scan.has_value()) << error;
        scan_ = std::move(*scan);
    }

    std::string Path(const char* name) const { return folder_.Path(name).string(); }

    int Run(const std::vector<std::string>& arguments) const {
        return RunProgram(arguments, {}, folder_.Path("errors.txt"));
    }

    std::string Errors() const {
        std::ifstream file(Path("errors.txt"));
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    TempFolder folder_{"demo-form"};
    std::unique_ptr<CAcfRefInfo> info_;
    std::unique_ptr<CAcfFieldList> fields_;
    CObList* mainList_ = nullptr;
    PbmImage scan_;
};

}  // namespace

TEST_F(DemoFormTest, EveryFieldOfTheScanReadsAsFilledIn) {
    CAcfDocForm document(*info_);
    ASSERT_TRUE(document.LoadImageBits(scan_.width, scan_.height, scan_.rows.data(), scan_.RowLength()));
    const std::unique_ptr<AcfRegResult> result = document.Register(kSpan, TRUE, TRUE);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetOrientation(), 0);
    EXPECT_GE(result->GetSimilarity(), 0.8);
    EXPECT_NEAR(result->GetSkew(), -1.5, 0.25);
    std::optional<CAcfDocForm::FieldImages> images = document.ExtractFieldImages(*mainList_);
    ASSERT_TRUE(images.has_value());
    ASSERT_EQ(images->size(), 60u);

    CAcfRecognizerSet recognizers;
    recognizers.AddLinearMarkRecognizer();
    for (const int type : kBarcodeOrder) {
        recognizers.AddBarcodeRecognizer(type);
    }
    std::map<LONG, CAcfCheckBoxImage*> boxes;
    std::map<LONG, std::vector<const CAcfDataField*>> groups;  // single-select, by group number
    for (std::size_t i = 0; i < images->size(); ++i) {
        CAcfDataImage* image = (*images)[i].get();
        const CAcfDataField* field = fields_->GetAt(static_cast<int>(i) + 1);
        const LONG id = field->GetId();
        ASSERT_EQ(image->GetFieldId(), id);
        SCOPED_TRACE("field " + std::to_string(id));
        if (auto* box = dynamic_cast<CAcfCheckBoxImage*>(image)) {
            box->SetInset(kInset);
            const bool marked = std::find(kMarkedBoxes.begin(), kMarkedBoxes.end(), id) != kMarkedBoxes.end();
            EXPECT_EQ(box->IsMarked(kInkRatio) != FALSE, marked);
            boxes[id] = box;
            const AcfCheckBoxAttr* record = field->GetCheckBoxAttr();
            if (record->group != 0 && (record->flags & 3) == 1) {
                groups[record->group].push_back(field);
            }
        } else if (id == kLinearMark) {
            const std::string text(recognizers.Recognize(image).GetString());
            ASSERT_FALSE(text.empty());
            EXPECT_NEAR(std::atof(text.c_str()), kLinearPosition, 0.01) << text;
        } else {
            EXPECT_EQ(std::string(recognizers.Recognize(image).GetString()), kBarcodeTexts.at(id));
        }
    }
    EXPECT_EQ(GroupValue(groups.at(1), boxes), "B");
    std::string identification;
    for (LONG group = 3; group <= 6; ++group) {
        identification += GroupValue(groups.at(group), boxes);
    }
    EXPECT_EQ(identification, "4072");
}

TEST_F(DemoFormTest, TheReferenceCutAnywhereIsRefusedSayingWhatEndsEarly) {
    std::ifstream in(Path("form.ref"), std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(whole.size(), 1000u);
    const std::string cutPath = Path("cut.ref");
    std::size_t imageCuts = 0;
    for (std::size_t k = 1; k < 50; ++k) {
        const std::size_t cut = whole.size() * k / 50;
        SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(whole.size()));
        std::ofstream(cutPath, std::ios::binary | std::ios::trunc)
            .write(whole.data(), static_cast<std::streamsize>(cut));
        CAcfRefForm form;
        const FeResult<void> loaded = form.ReadRef(cutPath.c_str());
        ASSERT_FALSE(loaded);
        const std::string& reason = loaded.failure().reason;
        const std::string prefix = cutPath + ": ";
        ASSERT_EQ(reason.compare(0, prefix.size(), prefix), 0) << reason;
        const std::string what = reason.substr(prefix.size());
        const bool endsEarly = what.find(" ends ") != std::string::npos && what.ends_with(" early");
        EXPECT_TRUE(endsEarly) << reason;
        imageCuts += what.starts_with("form image ends ") ? 1 : 0;
    }
    // The coded rows are most of the file.
    EXPECT_GT(imageCuts, 25u);
    CAcfRefForm form;
    EXPECT_TRUE(form.ReadRef(Path("form.ref").c_str()));
}
