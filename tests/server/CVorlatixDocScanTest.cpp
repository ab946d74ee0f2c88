// Loading scans into the automation object, registering them and reading their values: scans of one
// generated form (ScanFixture) made by mkscan, loaded from their bits as a file reader would.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/afx/Exceptions.h"
#include "platform/win/FileReplacement.h"
#include "platform/win/RegularFile.h"
#include "server/CVorlatixDoc.h"
#include "tests/platform/ScopedEnv.h"
#include "tests/platform/win/NonRegularFiles.h"
#include "tests/server/RefFixture.h"
#include "tests/server/ScanFixture.h"
#include "tools/ScanTransform.h"

namespace {

// Drops the messages, since these tests look at results, wait levels and diagnostics instead.
class SilentPrompter : public Prompter {
  public:
    void ShowMessage(std::string_view) override {}
};

// A view that records what the document tells it.
class RecordingView : public FormViewPort {
  public:
    void ForgetForms() override { events.push_back("forget"); }
    void ShowReference(const CAcfRefForm&, const CAcfFieldList&) override { events.push_back("reference"); }
    void SetDocument(const CAcfDocForm&) override { events.push_back("document"); }
    // Names of the calls in the order they came; their arguments are not kept.
    std::vector<std::string> events;
};

// The form and the scans of it, made once for all the tests.
struct Scans {
    Scans() {
        ref = MakeScanFormRef(folder);
        // Without a reference there is nothing to make scans of. The optionals then stay empty and
        // Made() reports the failure to each test that asks.
        if (ref.empty()) {
            return;
        }
        upright = MakeScan(folder, "scanform", ScanFormFill());
        // The 4.5 degrees lie outside the 3 that the fixture allows and inside the 5 of a redo,
        // which is what the skew test rests on.
        skewed = MakeScan(folder, "scanform", ScanFormFill(), {"--skew", "4.5"});
        upsideDown = MakeScan(folder, "scanform", ScanFormFill(), {"--rotate180"});
    }
    bool Made() const { return !ref.empty() && upright && skewed && upsideDown; }

    TempFolder folder{"vorlatix-scans"};
    std::string ref;
    std::optional<PbmImage> upright;
    std::optional<PbmImage> skewed;
    std::optional<PbmImage> upsideDown;
};

const Scans& TheScans() {
    // Built on the first call and kept until the program ends, so the tools run once and the
    // folder with the reference file outlasts each test that opens it.
    static const Scans scans;
    return scans;
}

// The top `height` rows of a scan: the rest of the page was not scanned.
PbmImage TopOf(const PbmImage& scan, LONG height) {
    PbmImage top = scan;
    top.height = height;
    // Rows are stored from the top down, so shortening the array cuts off the bottom of the page.
    // TopOf(scan, 790) keeps the first 790 * RowLength() bytes, in step with the new height.
    top.rows.resize(static_cast<std::size_t>(height * scan.RowLength()));
    return top;
}

class CVorlatixDocScanTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the bodies may dereference
        // the three scans without checking them.
        ASSERT_TRUE(TheScans().Made()) << "mkref or mkscan failed";
        doc_.SetBusyCursor(&cursor_);
        // A first start reads every option as 0; these are the defaults a user has.
        doc_.SetOrient(1);
        doc_.SetAutoScale(1);
        doc_.SetMaxSkew(3);
        doc_.SetWarningLevel(2);
    }

    BOOL Open() { return doc_.OpenRefForm(TheScans().ref.c_str()); }

    TempFolder folder_{"vorlatix-doc-scan"};
    // The settings file lies in the folder of this one test, so the options set above do not reach
    // another test.
    SettingsStore settings_{folder_.Path("Vorlatix.ini").string()};
    SilentPrompter prompter_;
    BusyCursor cursor_;
    // Declared last because it takes references to the settings and the prompter. It is therefore
    // destroyed first, while those and the busy cursor it points to still exist.
    CVorlatixDoc doc_{settings_, prompter_};
};

TEST_F(CVorlatixDocScanTest, WithoutAScanEveryResultAndValueIsEmpty) {
    // The load is refused before a wait level is begun, as the next check shows: registration has
    // nothing to compare the scan with.
    EXPECT_FALSE(doc_.LoadDocFormWith(ImageOf(*TheScans().upright))) << "no reference is open";
    EXPECT_EQ(cursor_.GetLevel(), 0);
    ASSERT_TRUE(Open());
    EXPECT_EQ(cursor_.GetLevel(), 0) << "opening a reference begins and ends its own level";
    EXPECT_FALSE(doc_.RedoRegister());
    EXPECT_FALSE(doc_.CheckSimilarity());
    EXPECT_FALSE(doc_.IsRotated());
    EXPECT_FALSE(doc_.GetOrient());
    EXPECT_EQ(doc_.GetSimilarity(), 0.0);
    EXPECT_EQ(doc_.GetSkew(), 0.0f);
    EXPECT_EQ(doc_.GetXOffset(), 0);
    EXPECT_EQ(doc_.GetYOffset(), 0);
    // Without a registration the scale reads as 0 and not as a neutral 1, so a caller must not
    // divide by it unchecked.
    EXPECT_EQ(doc_.GetScaleFactorX(), 0.0f);
    EXPECT_EQ(doc_.GetScaleFactorY(), 0.0f);
    EXPECT_STREQ(doc_.GetChkboxValue(ScanForm::kSingleYMarked), "");
    EXPECT_STREQ(doc_.GetGroupChkboxValue(ScanForm::kColour), "");
    EXPECT_STREQ(doc_.GetBarcodeValue(ScanForm::kBarcode), "");
    // Minus one means that there is no reading. It cannot be mistaken for a fraction such as the
    // 0.5 that a scale marked halfway gives.
    EXPECT_EQ(doc_.GetLinearValue(ScanForm::kLinearHalf), -1.0f);
    // The Desc is the reference's, not the scan's.
    EXPECT_STREQ(doc_.GetFieldValue(ScanForm::kColour + 1), "Green");
    EXPECT_STREQ(doc_.GetFieldValue(ScanForm::kData), "");
    EXPECT_EQ(cursor_.GetLevel(), 0);
}

TEST_F(CVorlatixDocScanTest, LoadsRegistersAndCutsOutAScan) {
    ASSERT_TRUE(Open());
    RecordingView view;
    // Set after the reference was opened, so the events below begin with the first load.
    doc_.SetView(&view);
    ASSERT_TRUE(doc_.LoadDocFormWith(ImageOf(*TheScans().upright)));
    // The blank page has no lines to register. The view is told to forget the old forms but gets
    // no new document, hence the "forget" at the end of the list with no "document" after it.
    EXPECT_FALSE(doc_.LoadDocFormWith(ImageOf(MakeBlankPbm(850, 1100))));
    EXPECT_EQ(view.events, (std::vector<std::string>{"forget", "document", "forget"}));
    // Loaded once more, because the failed load cleared the results that the checks below read.
    ASSERT_TRUE(doc_.LoadDocFormWith(ImageOf(*TheScans().upright)));
    // The document belongs to the fixture and outlives this local view, so the pointer is taken
    // back before the view goes.
    doc_.SetView(nullptr);
    EXPECT_EQ(doc_.GetFieldImageCount(), static_cast<std::size_t>(ScanForm::kFieldCount));
    // Well above the 0.8 that warning level 2 asks for, so the check on the next line passes with
    // room to spare.
    EXPECT_GE(doc_.GetSimilarity(), 0.9);
    EXPECT_TRUE(doc_.CheckSimilarity());
    EXPECT_NEAR(doc_.GetSkew(), 0.0, 0.25);
    EXPECT_NEAR(doc_.GetScaleFactorX(), 1.0, 0.01);
    EXPECT_NEAR(doc_.GetScaleFactorY(), 1.0, 0.01);
    EXPECT_NEAR(doc_.GetXOffset(), 0, 3);
    EXPECT_NEAR(doc_.GetYOffset(), 0, 3);
    EXPECT_FALSE(doc_.IsRotated());
    // The reference form object goes with the first scan; its fields and columns stay for the next ones.
    EXPECT_EQ(doc_.GetNumFields(), ScanForm::kFieldCount);
    // The three are the two good loads and the blank page between them: its registration ran and
    // left a level although it found nothing.
    EXPECT_EQ(cursor_.GetLevel(), 3) << "each registration's level is left for the display";
}

// A scan that cannot be used leaves nothing of the scan before it answering for it.
TEST_F(CVorlatixDocScanTest, AFailedLoadAnswersAsWithoutAScan) {
    struct Case {
        const char* name;
        CVorlatixDoc::DocImageLoader loader;
        bool keepsDocForm;  // a scan with an image may still be registered again
        int levelsLeft;     // the registration's level, when it ran
        bool redoRegisters;
    };
    // The cases fail at three successive stages. The loader refuses, so there is no image and no
    // registration. The blank page gives an image but no lines. The page cut off at row 790
    // registers, but a field lies below what is left, so the cutting out fails.
    const Case cases[] = {
        {"unreadable image", [](CAcfDocForm&) { return FALSE; }, false, 0, false},
        {"no lines to register", ImageOf(MakeBlankPbm(850, 1100)), true, 1, false},
        {"fields beyond the scanned part", ImageOf(TopOf(*TheScans().upright, 790)), true, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Open());
        // A good scan goes first, so that there are old results and images that the failed load
        // has to clear.
        ASSERT_TRUE(doc_.LoadDocFormWith(ImageOf(*TheScans().upright)));
        ASSERT_STREQ(doc_.GetChkboxValue(ScanForm::kSingleYMarked), "Y");
        // Earlier cases and the good load have left levels of their own, so only the difference is
        // compared.
        const int before = cursor_.GetLevel();
        EXPECT_FALSE(doc_.LoadDocFormWith(c.loader));
        EXPECT_EQ(cursor_.GetLevel() - before, c.levelsLeft);
        EXPECT_EQ(doc_.GetRegResult(), nullptr);
        EXPECT_EQ(doc_.GetSimilarity(), 0.0);
        EXPECT_FALSE(doc_.CheckSimilarity());
        EXPECT_EQ(doc_.GetFieldImageCount(), 0u);
        EXPECT_STREQ(doc_.GetChkboxValue(ScanForm::kSingleYMarked), "");
        EXPECT_EQ(doc_.GetLinearValue(ScanForm::kLinearHalf), -1.0f);
        EXPECT_EQ(doc_.GetDocForm() != nullptr, c.keepsDocForm);
        // A scan that registers but reaches outside the fields is registered again, still without images.
        EXPECT_EQ(doc_.RedoRegister() != FALSE, c.redoRegisters);
        // Even a redo that registers gives no images here, because the missing part of the page is
        // still missing.
        EXPECT_EQ(doc_.GetFieldImageCount(), 0u);
    }
}

// A ruled page wide enough that the row below its bottom one, near the left, lies before the bitmap's
// block (whose headers take 62 bytes), where the address sanitizer sees a read of it.
PbmImage WideRuledPage() {
    // A row takes 1600 / 8 = 200 bytes. Column 100, where the tested field starts, is in byte 12,
    // so one row below the bottom it lies 200 - 12 = 188 bytes before the stored rows. That is 126
    // bytes before the block once the 62 bytes of headers are taken off. A narrower page could
    // land inside the headers, where the read would go unseen.
    PbmImage page = MakeBlankPbm(1600, 400);
    // Turned upside down, the outer rules land almost where they were: the one at row 50 goes to
    // 348. The middle one goes from 140 to 258, so it is the middle rules that tell the two ways
    // up apart.
    for (const LONG row : {50, 140, 350}) {
        FillRect(page, {20, row, 1580, row + 2});
    }
    for (const LONG column : {40, 620, 1560}) {
        FillRect(page, {column, 20, column + 2, 380});
    }
    return page;
}

TEST_F(CVorlatixDocScanTest, AFieldReachingOneRowBeyondTheScanFailsTheCutOut) {
    struct Case {
        const char* name;
        LONG bottom;
        bool loads;
    };
    // The bottom of a rectangle is exclusive and the page has 400 rows, 0 to 399. A bottom of 400
    // therefore ends on the last row, while 401 asks for row 400, which does not exist.
    for (const Case& c : {Case{"ending on the last row", 400, true}, Case{"one row beyond it", 401, false}}) {
        SCOPED_TRACE(c.name);
        // Both cases share the test's folder, so each form gets a name of its own.
        const std::string name = "below" + std::to_string(c.bottom);
        const std::string fields =
            R"([{"id": 1, "rect": [100, 360, 140, )" + std::to_string(c.bottom) + R"(], "kind": "data"}])";
        const std::string ref = MakeRef(folder_, name.c_str(), "Vorlatix3.6:Below", fields, WideRuledPage());
        ASSERT_FALSE(ref.empty()) << "mkref failed";
        const std::optional<PbmImage> scan = MakeScan(folder_, name.c_str(), "{}");
        ASSERT_TRUE(scan) << "mkscan failed";
        ASSERT_TRUE(doc_.OpenRefForm(ref.c_str()));
        EXPECT_EQ(doc_.LoadDocFormWith(ImageOf(*scan)) != FALSE, c.loads);
        // The one field either gives its image or leaves none; a failed cut-out does not keep a
        // partial one.
        EXPECT_EQ(doc_.GetFieldImageCount(), c.loads ? 1u : 0u);
    }
}

// A one-bit BMP file of `scan` whose header claims `headerWidth` columns, black first in its colour table
// as common converters write it.
void WriteBmp(const std::string& path, const PbmImage& scan, LONG headerWidth) {
    // Rows of a BMP file are padded to a multiple of four bytes. For 2480 columns that is 2511 /
    // 32 = 78 words or 312 bytes, of which 310 hold pixels.
    const std::size_t rowBytes = static_cast<std::size_t>((scan.width + 31) / 32 * 4);
    // The rows begin after 14 bytes of file header, 40 of bitmap header and two colour entries of
    // 4 bytes each.
    const std::size_t rowsOffset = 62;
    std::vector<BYTE> file(rowsOffset + rowBytes * static_cast<std::size_t>(scan.height), 0);
    // Writes the lowest byte first, as the format wants: put(10, 62, 4) stores 62, 0, 0, 0.
    auto put = [&file](std::size_t at, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            file[at + static_cast<std::size_t>(i)] = static_cast<BYTE>(value >> (8 * i));
        }
    };
    file[0] = 'B';
    file[1] = 'M';
    put(2, static_cast<std::uint32_t>(file.size()), 4);
    put(10, rowsOffset, 4);
    put(14, 40, 4);
    // Only this field takes the claimed width. The row length and the file size above still follow
    // the real one, which is what makes the two disagree in the test below.
    put(18, static_cast<std::uint32_t>(headerWidth), 4);
    // A positive height means that the rows are stored from the bottom up.
    put(22, static_cast<std::uint32_t>(scan.height), 4);
    put(26, 1, 2);
    put(28, 1, 2);
    put(34, static_cast<std::uint32_t>(file.size() - rowsOffset), 4);
    // The second colour becomes white. The first, at offset 54, stays at the zeros the buffer was
    // filled with and is black.
    put(58, 0xFFFFFF, 4);
    const auto length = static_cast<std::size_t>(scan.RowLength());
    for (std::size_t y = 0; y < static_cast<std::size_t>(scan.height); ++y) {
        // Row 0 of the file is the bottom one, so it takes the last row of the scan, which is
        // stored from the top down.
        const BYTE* ink = scan.rows.data() + (static_cast<std::size_t>(scan.height) - 1 - y) * length;
        for (std::size_t i = 0; i < length; ++i) {
            // A set bit is ink in the scan but white in this colour table, so the bits are
            // inverted.
            file[rowsOffset + y * rowBytes + i] = static_cast<BYTE>(~ink[i]);
        }
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
}

// The demo's scan with its header widened from 2480 to 3504 columns: the stored rows are read sheared,
// and what registration makes of them places a field partly outside the scan.
TEST_F(CVorlatixDocScanTest, AScanWhoseHeaderClaimsWiderRowsIsNotReadOutside) {
    const std::string demo = VORLATIX_DEMO_DIR;
    const std::string form = folder_.Path("demo.pbm").string();
    const std::string ref = folder_.Path("demo.ref").string();
    const std::string scanPath = folder_.Path("demo-scan.pbm").string();
    ASSERT_EQ(RunProgram({VORLATIX_MKFORM, "--fields", demo + "/form.json", "--output", form}), 0);
    // The tools depend on each other's output: the form image comes first, then the reference and
    // the scan are both made from it.
    ASSERT_EQ(RunProgram({VORLATIX_MKREF, "--image", form, "--fields", demo + "/form.json", "--output", ref}),
              0);
    // A skew of 1.5 degrees is within the 3 that the fixture allows, so the unchanged file can
    // register.
    ASSERT_EQ(RunProgram({VORLATIX_MKSCAN, "--image", form, "--fields", demo + "/form.json", "--fill",
                          demo + "/fill.json", "--output", scanPath, "--skew", "1.5", "--shift", "12", "-8",
                          "--seed", "7"}),
              0);
    std::string error;
    const std::optional<PbmImage> scan = ReadPbm(scanPath, error);
    ASSERT_TRUE(scan) << error;
    // The row arithmetic of this test holds for this width only, so another demo form stops it
    // here.
    ASSERT_EQ(scan->width, 2480);
    ASSERT_TRUE(doc_.OpenRefForm(ref.c_str()));
    const std::string bmp = folder_.Path("demo.bmp").string();
    WriteBmp(bmp, *scan, scan->width);
    // The same writer with the true width loads, so the refusal below comes from the header's
    // width alone.
    EXPECT_TRUE(doc_.LoadDocForm(bmp.c_str())) << "the file as written reads";
    // For 3504 columns a reader steps 440 bytes a row over rows stored 312 bytes apart. Each row
    // then starts 128 bytes, or 1024 columns, further along than the one before it, and the
    // claimed rows need more bytes than the file has.
    WriteBmp(bmp, *scan, 3504);
    EXPECT_FALSE(doc_.LoadDocForm(bmp.c_str()));
    EXPECT_EQ(doc_.GetFieldImageCount(), 0u);
}

TEST_F(CVorlatixDocScanTest, SearchesTwiceMaxSkewAndTheRedoFiveDegreesEitherWay) {
    ASSERT_TRUE(Open());
    const double skew = -4.5;  // counter-clockwise as viewed, the opposite of the scan maker's sense
    // A search of 3 degrees either way finds no lines; the scan stays loaded for the wider search.
    EXPECT_FALSE(doc_.LoadDocFormWith(ImageOf(*TheScans().skewed)));
    EXPECT_EQ(doc_.GetRegResult(), nullptr);
    // A failed registration keeps the image. Without it the redo would have nothing to work on.
    ASSERT_NE(doc_.GetDocForm(), nullptr);
    // Five degrees either way take in the 4.5 of this scan, with the allowed skew still set to 3.
    ASSERT_TRUE(doc_.RedoRegister());
    EXPECT_NEAR(doc_.GetSkew(), skew, 0.3);
    EXPECT_EQ(doc_.GetFieldImageCount(), static_cast<std::size_t>(ScanForm::kFieldCount));
    // Reading the marks of the grid shows more than a matching angle does: the fields were cut out
    // in the right places.
    EXPECT_STREQ(doc_.GetGroupArrayChkboxValue(doc_.GetIndexCol(ScanForm::kIdGrid)), "3102");

    // With the wider setting the load finds the lines by itself and needs no redo.
    doc_.SetMaxSkew(5);
    ASSERT_TRUE(doc_.LoadDocFormWith(ImageOf(*TheScans().skewed)));
    EXPECT_NEAR(doc_.GetSkew(), skew, 0.3);
}

TEST_F(CVorlatixDocScanTest, TurnsAnUpsideDownScanAsAutoOrientSaysAndTheRedoTheOtherWay) {
    ASSERT_TRUE(Open());
    ASSERT_TRUE(doc_.LoadDocFormWith(ImageOf(*TheScans().upsideDown)));
    // With automatic orientation on, the load tries the page upside down as well and reports that
    // it turned it.
    EXPECT_TRUE(doc_.IsRotated());
    EXPECT_TRUE(doc_.GetOrient());
    EXPECT_STREQ(doc_.GetGroupArrayChkboxValue(doc_.GetIndexCol(ScanForm::kIdGrid)), "3102");
    // The scan now lies upright, and the redo does not look for it upside down.
    ASSERT_TRUE(doc_.RedoRegister());
    EXPECT_FALSE(doc_.IsRotated());
    EXPECT_TRUE(doc_.CheckSimilarity());

    // Now the load takes the page as it lies. Its return value is left unchecked, because what
    // matters here is that the page was not turned and the similarity is too low.
    doc_.SetOrient(0);
    doc_.LoadDocFormWith(ImageOf(*TheScans().upsideDown));
    EXPECT_FALSE(doc_.IsRotated());
    EXPECT_FALSE(doc_.CheckSimilarity());
    // The redo does the opposite of the setting, so this time it looks for the page upside down
    // and finds it.
    ASSERT_TRUE(doc_.RedoRegister());
    EXPECT_TRUE(doc_.IsRotated());
    EXPECT_TRUE(doc_.CheckSimilarity());
    EXPECT_STREQ(doc_.GetGroupArrayChkboxValue(doc_.GetIndexCol(ScanForm::kIdGrid)), "3102");
}

TEST_F(CVorlatixDocScanTest, EachRegistrationLeavesOneWaitLevelForTheDisplay) {
    ASSERT_TRUE(Open());
    ASSERT_TRUE(doc_.LoadDocFormWith(ImageOf(*TheScans().upright)));
    ASSERT_TRUE(doc_.LoadDocFormWith(ImageOf(*TheScans().upright)));
    EXPECT_EQ(cursor_.GetLevel(), 2);
    cursor_.End();  // as displaying the scan does
    // Two loads left 2, the display took one away, and the redo below adds one again. A display
    // that did not end its level would leave the wait cursor on.
    EXPECT_EQ(cursor_.GetLevel(), 1);
    ASSERT_TRUE(doc_.RedoRegister());
    EXPECT_EQ(cursor_.GetLevel(), 2);
}

TEST(CVorlatixDocSimilarity, IsCheckedAgainstTheWarningLevelsThreshold) {
    struct Case {
        LONG warningLevel;
        double similarity;
        bool enough;
    };
    // The comparison includes the threshold itself: 0.65 passes level 1 and 0.8 passes level 2,
    // while 0.649 and 0.79 do not. Level 0 asks for 0.5. A level outside these, such as 7, is not
    // the lenient one, as 0.79 fails there too.
    for (const Case& c : {Case{1, 0.65, true},
                          {1, 0.649, false},
                          {2, 0.79, false},
                          {2, 0.8, true},
                          {0, 0.5, true},
                          {0, 0.499, false},
                          {7, 0.79, false}}) {
        EXPECT_EQ(c.similarity >= CVorlatixDoc::SimilarityThreshold(c.warningLevel), c.enough)
            << c.warningLevel << " " << c.similarity;
    }
}

TEST_F(CVorlatixDocScanTest, ReadsTheValuesOfARegisteredScan) {
    ASSERT_TRUE(Open());
    ASSERT_TRUE(doc_.LoadDocFormWith(ImageOf(*TheScans().upright)));
    using namespace ScanForm;
    struct Case {
        const char* method;
        SHORT index;
        const char* value;
    };
    // An absent answer differs by method: a lone box gives an empty text, a group or an array a
    // single space. A question mark is the answer of a group whose rule does not settle on one
    // box.
    const Case cases[] = {
        {"box", kSingleYMarked, "Y"}, {"box", kSingleYBlank, ""},    {"box", kSingleYesNoBlank, "No"},
        {"box", kColour + 1, "Yes"},  // a box of a group reads on its own too, in its own style
        {"box", kLinearHalf, ""},     // not a check box
        {"group", kColour, "Green"},  {"group", kSize, " "},         {"group", kRuleTwo, "?"},
        {"group", kRuleOne, " "},     {"group", kRuleZero, "Cross"},  // the fuller of the two
        {"group", kComment, "Other"},  // the kept box detects comments: the group's first Desc
        {"group", kMulti, "y"},       {"group", kIdGrid + 4, "1"},   {"group", kData, " "},
        {"array", kIdGrid, "3102"},   {"array", kColour, "Green"},   {"array", kLinearHalf, " "},
    };
    for (const Case& c : cases) {
        const std::string method = c.method;
        // The array method takes an index column and not a field index, so the field's index is
        // translated first. The other two take the field index directly.
        const CString value = method == "box"     ? doc_.GetChkboxValue(c.index)
                              : method == "group" ? doc_.GetGroupChkboxValue(c.index)
                                                  : doc_.GetGroupArrayChkboxValue(doc_.GetIndexCol(c.index));
        EXPECT_STREQ(value, c.value) << c.method << " " << c.index;
    }
    EXPECT_NEAR(doc_.GetLinearValue(kLinearHalf), 0.5f, 0.01f);
    // A scale without a mark gives the same -1 as a field that is no scale, so the value alone
    // does not tell the two apart.
    EXPECT_EQ(doc_.GetLinearValue(kLinearBlank), -1.0f);
    EXPECT_EQ(doc_.GetLinearValue(kColour), -1.0f);
    EXPECT_STREQ(doc_.GetBarcodeValue(kBarcode), "") << "nothing is printed there";
    // The nearest indexes outside the valid range of 0 to kFieldCount - 1. The readers throw for
    // them, whereas a valid index of the wrong kind of field gives an empty answer.
    for (SHORT index : {SHORT{-1}, SHORT{kFieldCount}}) {
        EXPECT_THROW(doc_.GetChkboxValue(index), CInvalidArgException) << index;
        EXPECT_THROW(doc_.GetGroupChkboxValue(index), CInvalidArgException) << index;
        EXPECT_THROW(doc_.GetBarcodeValue(index), CInvalidArgException) << index;
        EXPECT_THROW(doc_.GetLinearValue(index), CInvalidArgException) << index;
        EXPECT_THROW(doc_.GetFieldValue(index), CInvalidArgException) << index;
    }
}

TEST_F(CVorlatixDocScanTest, ReadsABarcodePrintedOnTheScan) {
    ASSERT_TRUE(Open());
    // Made in the shared folder, where the form of that name already is; the three shared scans
    // have no barcode printed on them.
    const std::optional<PbmImage> scan =
        MakeScan(TheScans().folder, "scanform", ScanFormFillWithBarcode("VX-2024"));
    ASSERT_TRUE(scan) << "mkscan could not print the barcode (it needs zint)";
    ASSERT_TRUE(doc_.LoadDocFormWith(ImageOf(*scan)));
    EXPECT_STREQ(doc_.GetBarcodeValue(ScanForm::kBarcode), "VX-2024");
    EXPECT_STREQ(doc_.GetBarcodeValue(ScanForm::kBarcode), "VX-2024") << "reading twice reads the same";
    // A field that is not a barcode gives an empty text and does not throw.
    EXPECT_STREQ(doc_.GetBarcodeValue(ScanForm::kData), "");
}

// A 44 x 44 box image with its frame on columns and rows 2 to 41 and `ink` pixels inside, filled row by
// row from the corner of the rectangle that the value tests count: with the quarter inset it is
// (12, 12, 31, 31), 19 pixels a side.
CAcfCheckBoxImage BoxWithInk(LONG ink) {
    const int side = 44;
    const std::size_t rowBytes = static_cast<std::size_t>(CAcfDataImage::RowBytesOf(side));
    std::vector<BYTE> bits(rowBytes * side, 0);
    // The leftmost pixel is the highest bit of its byte: x = 12 goes to byte 1 with 0x80 >> 4 =
    // 0x08.
    auto set = [&](int x, int y) { bits[y * rowBytes + x / 8] |= static_cast<BYTE>(0x80u >> (x % 8)); };
    for (int i = 2; i <= 41; ++i) {
        for (int t = 0; t < 2; ++t) {
            set(i, 2 + t);
            set(i, 40 + t);
            set(2 + t, i);
            set(40 + t, i);
        }
    }
    // Each run of 19 pixels fills one row, so n = 19 starts the second row at (12, 13). The
    // largest count used below is 91, which ends in the fifth row. The ink thus stays clear of
    // column and row 31, and both ways of counting see the same number.
    for (LONG n = 0; n < ink; ++n) {
        set(12 + static_cast<int>(n % 19), 12 + static_cast<int>(n / 19));
    }
    return CAcfCheckBoxImage(1, std::move(bits), side, side, 0.3);
}

TEST(CVorlatixDocCheckBoxes, ASingleBoxCountsItsLastRowAndColumnAndAGroupBoxDoesNot) {
    struct Case {
        LONG ink;
        double ratio;
        bool single;  // more than 20 x 20 x ratio
        bool group;   // more than 19 x 19 x ratio
    };
    // At a ratio of 0.15 a single box needs more than 400 x 0.15 = 60 pixels and a group box more
    // than 361 x 0.15 = 54.15. So 60 marks the group box alone, 61 marks both and 54 neither. The
    // other ratios move these limits to 90 and 81.2, and to 30 and 27.1.
    for (const Case& c : {Case{60, 0.15, false, true},
                          {61, 0.15, true, true},
                          {54, 0.15, false, false},
                          {55, 0.15, false, true},
                          {90, 0.225, false, true},
                          {91, 0.225, true, true},
                          {30, 0.075, false, true},
                          {31, 0.075, true, true}}) {
        CAcfCheckBoxImage box = BoxWithInk(c.ink);
        EXPECT_EQ(CVorlatixDoc::IsSingleBoxMarked(box, c.ratio), c.single ? TRUE : FALSE) << c.ink;
        EXPECT_EQ(box.GetInnerRect(), CRect(12, 12, 31, 31));
        // Filled in by the call whether or not the box counts as marked: with 54 pixels the answer
        // is no and the count is still 54.
        LONG counted = 0;
        EXPECT_EQ(CVorlatixDoc::IsGroupBoxMarked(box, c.ratio, counted), c.group ? TRUE : FALSE) << c.ink;
        EXPECT_EQ(counted, c.ink);
    }
}

TEST(CVorlatixDocCheckBoxes, TheInkRatioFollowsTheFillInFlagAndTheOmrThreshold) {
    struct Case {
        LONG flags;
        LONG omrThreshold;
        double ratio;
    };
    // The flag with value 4 raises the base from 0.15 to 0.5; the flags 1 and 2 change nothing
    // here. The threshold then adds its tenths of the base: 5 gives 0.15 x 1.5 = 0.225, and -5
    // gives 0.15 x 0.5 = 0.075.
    for (const Case& c : {Case{0, 0, 0.15},
                          {0, 5, 0.225},
                          {0, -5, 0.075},
                          {1, 0, 0.15},
                          {4, 0, 0.5},
                          {5, 5, 0.75},
                          {6, -5, 0.25}}) {
        AcfCheckBoxAttr box;
        box.flags = c.flags;
        EXPECT_DOUBLE_EQ(CVorlatixDoc::InkRatio(box, c.omrThreshold), c.ratio)
            << c.flags << " " << c.omrThreshold;
    }
}

TEST(CVorlatixDocCheckBoxes, YesNoStylesGiveTheTextsOfMarkedAndUnmarkedBoxes) {
    // Styles come in pairs that share the marked text. The even one also has a text for an
    // unmarked box, while the odd one leaves it blank.
    const char* const marked[] = {"Yes", "Yes", "Y", "Y", "True", "True", "T", "T", "1", "1"};
    const char* const unmarked[] = {"No", "", "N", "", "False", "", "F", "", "0", ""};
    for (LONG style = 0; style < 10; ++style) {
        EXPECT_STREQ(CVorlatixDoc::YesNoValue(style, TRUE), marked[style]) << style;
        EXPECT_STREQ(CVorlatixDoc::YesNoValue(style, FALSE), unmarked[style]) << style;
    }
    // Styles outside 0 to 9 give an empty text for both states, so a marked box of such a style
    // reads like an unmarked one.
    for (LONG style : {-1, 10, 255}) {
        EXPECT_STREQ(CVorlatixDoc::YesNoValue(style, TRUE), "") << style;
        EXPECT_STREQ(CVorlatixDoc::YesNoValue(style, FALSE), "") << style;
    }
}

TEST_F(CVorlatixDocScanTest, SavedImagesGoToTheApplicationsLocalDataFolder) {
    const ScopedEnv dataHome("XDG_DATA_HOME", "/xdg/data");
    // Only the path is put together, with nothing written, so the number is not checked against
    // the fields and -3 gets a name too.
    EXPECT_STREQ(doc_.GetSavedImageTempPath(7), "/xdg/data/Halvorsten/Vorlatix/qz_vorlatix_7.tif");
    EXPECT_STREQ(doc_.SavedImagePath(-3), "/xdg/data/Halvorsten/Vorlatix/qz_vorlatix_-3.tif");
}

TEST_F(CVorlatixDocScanTest, SavesAFieldImageAsATiffFileInAFolderItMakes) {
    // Points the data folder into the test's own folder, so the user's saved images are not
    // touched.
    const ScopedEnv dataHome("XDG_DATA_HOME", folder_.Path("data").c_str());
    ASSERT_TRUE(Open());
    EXPECT_FALSE(doc_.SaveImageToFile(0)) << "no scan, no field images";
    ASSERT_TRUE(doc_.LoadDocFormWith(ImageOf(*TheScans().upright)));
    // An index outside the fields makes a save return false; the value readers throw for the same
    // index.
    EXPECT_FALSE(doc_.SaveImageToFile(-1));
    EXPECT_FALSE(doc_.SaveImageToFile(ScanForm::kFieldCount));
    ASSERT_TRUE(doc_.SaveImageToFile(ScanForm::kSingleYMarked));
    const std::string path = doc_.GetSavedImageTempPath(ScanForm::kSingleYMarked).GetString();
    EXPECT_EQ(path, folder_.Path("data").string() + "/Halvorsten/Vorlatix/qz_vorlatix_0.tif");
    AcfDib image;
    ASSERT_TRUE(image.LoadFromFile(path.c_str()));
    EXPECT_EQ(image.GetResolution(), 100);
    EXPECT_EQ(image.GetBitCount(), 1);
    // A second save of the same field replaces the file.
    EXPECT_TRUE(doc_.SaveImageToFile(ScanForm::kSingleYMarked));
}

// A path that names something other than a regular file fails as a missing file does, at once, and says
// why on the diagnostics.
TEST_F(CVorlatixDocScanTest, APathThatIsNoRegularFileFailsAtOnceSayingWhy) {
    const HangGuard guard;
    // Opening a FIFO that has no writer normally blocks a reader, which is why these paths are
    // tried under the guard.
    const NonRegularFiles special(folder_.Path(""));
    ASSERT_TRUE(special.Made());
    std::ostringstream diagnostics;
    // The document keeps the address of this local stream and outlives it, so the pointer is set
    // back to null at the end.
    doc_.SetDiagnostics(&diagnostics);
    std::vector<std::string> paths{folder_.Path("missing.tif").string()};
    for (const NonRegularFile& file : special.All()) {
        paths.push_back(file.path);
    }
    std::string expected;
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(Open());
        // Loaded anew for each path, because the two failed calls below take the scan and then its
        // images away.
        ASSERT_TRUE(doc_.LoadDocFormWith(ImageOf(*TheScans().upright)));
        const CAcfRefInfo* reference = doc_.GetRefInfo();
        EXPECT_FALSE(doc_.OpenRefForm(path.c_str()));
        // A reference that fails to open leaves the one before it in place, the same object and
        // not a fresh copy.
        EXPECT_EQ(doc_.GetRefInfo(), reference);
        EXPECT_EQ(doc_.GetNumFields(), ScanForm::kFieldCount);
        // The failed open drops the scan's form yet keeps its field images. The failed load
        // further down clears those as well.
        EXPECT_EQ(doc_.GetDocForm(), nullptr);
        EXPECT_EQ(doc_.GetFieldImageCount(), static_cast<std::size_t>(ScanForm::kFieldCount));

        EXPECT_FALSE(doc_.LoadDocForm(path.c_str()));
        EXPECT_EQ(doc_.GetRefInfo(), reference);
        EXPECT_EQ(doc_.GetNumFields(), ScanForm::kFieldCount);
        EXPECT_EQ(doc_.GetFieldImageCount(), 0u);
        const std::string reason = NotARegularFileReason(path.c_str());
        // An empty reason means that the path names no special file, which here is the missing
        // one.
        if (reason.empty()) {
            // A form or scan that is not there says so too, in one line of its own.
            expected += "OpenRefForm: " + path + ": cannot be opened (no such file or directory)\n";
            expected += "LoadDocForm: " + path + ": cannot be opened (no such file or directory)\n";
        } else {
            expected += "OpenRefForm: " + path + ": " + reason + "\n";
            expected += "LoadDocForm: " + path + ": " + reason + "\n";
        }
    }
    // The expected text is built with the same function that explains the refusal, so both sides
    // could agree on a wrong text. This checks that a FIFO was really among the paths and was
    // named as one.
    EXPECT_NE(expected.find("(a FIFO)"), std::string::npos);
    EXPECT_EQ(diagnostics.str(), expected);
    doc_.SetDiagnostics(nullptr);
}

TEST_F(CVorlatixDocScanTest, ASaveRemovesWhatKilledServersLeftButNotWhatALiveOneIsWriting) {
    const ScopedEnv dataHome("XDG_DATA_HOME", folder_.Path("data").c_str());
    ASSERT_TRUE(Open());
    ASSERT_TRUE(doc_.LoadDocFormWith(ImageOf(*TheScans().upright)));
    const std::filesystem::path folder =
        std::filesystem::path(doc_.SavedImagePath(0).GetString()).parent_path();
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    // A server killed while it saved field images 3 and -2, and a file of another program beside them.
    const pid_t killed = fork();
    ASSERT_GE(killed, 0);
    if (killed == 0) {
        BeginFileReplacement(doc_.SavedImagePath(3).GetString());
        BeginFileReplacement(doc_.SavedImagePath(-2).GetString());
        BeginFileReplacement((folder / "qz_vorlatix_notes.txt").string());
        // The kill ends the child at once, without running destructors. Otherwise the copy would
        // go on through the rest of the test and remove the folder that the parent still uses.
        raise(SIGKILL);
    }
    int status = 0;
    // Until it is waited for, a killed child remains as a zombie whose process id is still taken.
    // The save below must find that process gone.
    ASSERT_EQ(waitpid(killed, &status, 0), killed);
    ASSERT_TRUE(WIFSIGNALED(status));
    // And this server, in the middle of saving field image 4.
    FileReplacement inProgress = BeginFileReplacement(doc_.SavedImagePath(4).GetString());
    ASSERT_GE(inProgress.descriptor, 0);

    ASSERT_TRUE(doc_.SaveImageToFile(ScanForm::kSingleYMarked));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // A directory is listed in no fixed order. Sorted, the names starting with a dot come first,
    // and among those the digit 4 comes before the n of the notes.
    std::sort(names.begin(), names.end());
    // An unfinished file is named with a dot, the target's name and the id of the process writing
    // it. What follows is not fixed, so the notes file is compared by its beginning only.
    const std::string killedMark = "." + std::to_string(killed) + ".";
    const std::string notes = ".qz_vorlatix_notes.txt" + killedMark;
    // Left are the file in progress, the other program's file and the new image. The leftovers of
    // images 3 and -2 are gone; the notes file stays, although its writer is dead, because its
    // name is not that of a field image.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], std::filesystem::path(inProgress.path).filename());
    EXPECT_EQ(names[1].substr(0, notes.size()), notes);
    EXPECT_EQ(names[2], "qz_vorlatix_0.tif");
    AbandonFileReplacement(inProgress);
}

TEST_F(CVorlatixDocScanTest, ASavedImageDoesNotReplaceADirectoryOrAFifo) {
    const HangGuard guard;
    const ScopedEnv dataHome("XDG_DATA_HOME", folder_.Path("data").c_str());
    std::ostringstream diagnostics;
    doc_.SetDiagnostics(&diagnostics);
    ASSERT_TRUE(Open());
    ASSERT_TRUE(doc_.LoadDocFormWith(ImageOf(*TheScans().upright)));
    const std::string directory = doc_.SavedImagePath(0).GetString();
    const std::string fifo = doc_.SavedImagePath(1).GetString();
    // Making this directory also makes the folders above it, in which the FIFO is then created.
    ASSERT_TRUE(std::filesystem::create_directories(directory));
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    EXPECT_FALSE(doc_.SaveImageToFile(0));
    EXPECT_FALSE(doc_.SaveImageToFile(1));
    EXPECT_TRUE(std::filesystem::is_directory(directory));
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_EQ(diagnostics.str(), "SaveImageToFile: " + directory + ": not a regular file (a directory)\n" +
                                     "SaveImageToFile: " + fifo + ": not a regular file (a FIFO)\n");
    // Just the directory and the FIFO remain, so a refused save leaves no unfinished file beside
    // them.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(std::filesystem::path(fifo).parent_path()),
                            std::filesystem::directory_iterator()),
              2);
    doc_.SetDiagnostics(nullptr);
}

// A save that the system refuses says what the system said: the file size limit reached while the image
// is written, no descriptor left for the new file.
TEST_F(CVorlatixDocScanTest, AFailedSaveSaysWhyTheSystemRefusedIt) {
    const ScopedEnv dataHome("XDG_DATA_HOME", folder_.Path("data").c_str());
    std::ostringstream diagnostics;
    doc_.SetDiagnostics(&diagnostics);
    ASSERT_TRUE(Open());
    ASSERT_TRUE(doc_.LoadDocFormWith(ImageOf(*TheScans().upright)));
    const std::string path = doc_.SavedImagePath(ScanForm::kSingleYMarked).GetString();
    // The folder has to be there beforehand, as it is checked to be empty after each refusal.
    ASSERT_TRUE(std::filesystem::create_directories(std::filesystem::path(path).parent_path()));
    struct Case {
        int resource;
        rlim_t limit;
        const char* cause;
    };
    // Sixteen bytes are too few for the image, so writing it fails partway. A limit of 3
    // descriptors leaves room for 0, 1 and 2 only, which the standard streams normally hold, so
    // the new file cannot be opened.
    const Case cases[] = {
        {RLIMIT_FSIZE, 16, "file too large"},
        {RLIMIT_NOFILE, 3, "too many open files"},
    };
    // By default this signal ends the process when a write passes the size limit. Ignored, it lets
    // the write fail with an error that the save can report.
    const sighandler_t fileSizeSignal = std::signal(SIGXFSZ, SIG_IGN);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cause);
        diagnostics.str("");
        rlimit before{};
        ASSERT_EQ(getrlimit(c.resource, &before), 0);
        rlimit lowered = before;
        // Only the soft limit is lowered. The hard one stays, so the old value can be set again
        // without special rights.
        lowered.rlim_cur = c.limit;
        ASSERT_EQ(setrlimit(c.resource, &lowered), 0);
        const BOOL written = doc_.SaveImageToFile(ScanForm::kSingleYMarked);
        // The limit is lifted before the results are checked, because the checks may need
        // descriptors or write output themselves.
        ASSERT_EQ(setrlimit(c.resource, &before), 0);
        EXPECT_FALSE(written);
        EXPECT_EQ(diagnostics.str(), "SaveImageToFile: " + path + ": cannot be written (" + c.cause + ")\n");
        // The half-written file of the first case has been removed too, so a failed save leaves
        // nothing behind.
        EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::path(path).parent_path()));
    }
    std::signal(SIGXFSZ, fileSizeSignal);
    doc_.SetDiagnostics(nullptr);
}

}  // namespace
