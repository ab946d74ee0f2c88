/*
 * Drives the server document through its public calls and checks what it answers, what it reports
 * and what it leaves in the settings file. A document reads its options from the settings store
 * when it is made and writes changed ones back when it is destroyed, so tests on saving close an
 * inner scope before they look at the file. Reference forms are built in a temporary folder and
 * opened by path. A refused version reaches the user through the prompter, while other failed
 * opens leave a line on the diagnostics stream. Each test has its own folder, store and prompter,
 * so no options carry over from one to the next.
 */
#include "server/CVorlatixDoc.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/afx/Exceptions.h"
#include "tests/platform/win/NonRegularFiles.h"
#include "tests/platform/win/ReplaceCounter.h"
#include "tests/server/RefFixture.h"

namespace {

class RecordingPrompter : public Prompter {
  public:
    void ShowMessage(std::string_view text) override { texts.emplace_back(text); }
    // Owned copies of the messages: a string_view need not stay valid after ShowMessage returns,
    // and tests read the texts later.
    std::vector<std::string> texts;
};

class CVorlatixDocTest : public ::testing::Test {
  protected:
    std::string SettingsPath() const { return folder_.Path("Vorlatix.ini").string(); }

    // Replaces the whole file. The temporary stream is closed at the end of the statement, so the
    // text is on disk before a document or store reads it.
    void WriteSettings(const std::string& text) const { std::ofstream(SettingsPath()) << text; }

    // Must stay declared before settings_: members are built in declaration order, and the
    // initialiser of settings_ calls SettingsPath(), which uses this folder.
    TempFolder folder_{"vorlatix-doc"};
    SettingsStore settings_{SettingsPath()};
    RecordingPrompter prompter_;
};

TEST_F(CVorlatixDocTest, TriesTheLinearMarkThenTwelveBarcodeTypes) {
    CVorlatixDoc doc(settings_, prompter_);
    const CAcfRecognizerSet& set = doc.GetRecognizers();
    ASSERT_EQ(set.GetCount(), 13);
    // Entry 0 differs from entry 1, and the loop requires the rest to match entry 1, so the linear
    // mark is the one odd kind and stands first.
    EXPECT_NE(set.GetAt(0)->GetImageKind(), set.GetAt(1)->GetImageKind());
    for (INT_PTR i = 1; i < set.GetCount(); ++i) {
        EXPECT_EQ(set.GetAt(i)->GetImageKind(), set.GetAt(1)->GetImageKind()) << i;
    }
}

TEST_F(CVorlatixDocTest, ClampsMaxSkewAndWarningLevel) {
    CVorlatixDoc doc(settings_, prompter_);
    struct SkewCase {
        SHORT value;
        SHORT stored;
    };
    // The sign is dropped and the result is capped at 5: -2 is stored as 2, -7 becomes 7 and then
    // 5. -32768 has no positive counterpart in 16 bits, so this case holds only if the negation is
    // done in a wider type.
    for (SkewCase c : {SkewCase{-7, 5}, {-2, 2}, {-32768, 5}, {4, 4}, {0, 0}, {32767, 5}}) {
        doc.SetMaxSkew(c.value);
        EXPECT_EQ(doc.GetMaxSkew(), c.stored) << c.value;
    }
    // The flag is fixed when the document is made, from the default of 3.
    doc.SetMaxSkew(5);
    EXPECT_FALSE(doc.IsMaxSkew());

    struct LevelCase {
        SHORT value;
        LONG stored;
        float threshold;
    };
    // The setter takes levels from 1 and the getter answers from 0: 2 is stored as 1, which gives
    // the threshold 0.65. The sign is dropped first, so -3 acts as 3; 0 falls to the lowest level,
    // and 9 and -32768 end at the highest.
    for (LevelCase c : {LevelCase{0, 0, 0.5f},
                        {1, 0, 0.5f},
                        {2, 1, 0.65f},
                        {3, 2, 0.8f},
                        {-3, 2, 0.8f},
                        {9, 2, 0.8f},
                        {-32768, 2, 0.8f}}) {
        doc.SetWarningLevel(c.value);
        EXPECT_EQ(doc.GetWarningLevel(), c.stored) << c.value;
        EXPECT_FLOAT_EQ(doc.GetSettingLevel(), c.threshold) << c.value;
    }
    // A value other than 1 still counts as on, so 7 must read back as TRUE.
    doc.SetOrient(7);
    doc.SetAutoScale(0);
    EXPECT_TRUE(doc.IsAutoOrient());
    EXPECT_FALSE(doc.IsAutoScale());
}

TEST_F(CVorlatixDocTest, OptionsRoundTripThroughTheSettingsFile) {
    WriteSettings("[Options]\nAutoOrient=1\nMaxSkew=9\nOMRThreshold=-4\nWarningLevel=2\n");
    {
        // The inner scope matters: the options are stored when this document is destroyed, so the
        // store can be checked only after the closing brace.
        CVorlatixDoc doc(settings_, prompter_);
        EXPECT_TRUE(doc.IsAutoOrient());
        EXPECT_FALSE(doc.IsAutoScale());  // absent reads as 0, which is in range
        EXPECT_EQ(doc.GetMaxSkew(), 3);   // 9 is refused: the default stays
        EXPECT_EQ(doc.GetOMRThreshold(), -4);
        EXPECT_EQ(doc.GetWarningLevel(), 2);
        doc.SetMaxSkew(4);
        doc.SetAutoScale(1);
    }
    // The default of -1 differs from each value expected here, so a key that was never written
    // cannot pass for a stored one.
    EXPECT_EQ(settings_.GetProfileInt("Options", "MaxSkew", -1), 4u);
    EXPECT_EQ(settings_.GetProfileInt("Options", "AutoScale", -1), 1u);
    CVorlatixDoc again(settings_, prompter_);
    EXPECT_EQ(again.GetMaxSkew(), 4);
    EXPECT_TRUE(again.IsAutoScale());
    EXPECT_EQ(again.GetOMRThreshold(), -4);
}

// A kill or a second server must never find one session's options mixed with another's.
TEST_F(CVorlatixDocTest, TheOptionsAreWrittenInOneReplaceOfTheSettingsFile) {
    WriteSettings("[Options]\nMaxSkew=2\n[Settings]\nHelpPath=\"/help\"\n");
    // Made after the starting text is in place and before the document, so that it counts this
    // session's replaces alone.
    ReplaceCounter replaces(SettingsPath());
    ASSERT_TRUE(replaces.Watching());
    {
        CVorlatixDoc doc(settings_, prompter_);
        doc.SetMaxSkew(4);
        doc.SetWarningLevel(3);
    }
    EXPECT_EQ(replaces.Count(), 1);
    std::ifstream in(SettingsPath());
    std::stringstream text;
    text << in.rdbuf();
    // MaxSkew is changed on its own line, and the options that had no line are added at the end of
    // their section, even those whose value is the 0 that an absent option reads as. Level 3 is
    // stored as 2. The [Settings] section must come through untouched.
    EXPECT_EQ(text.str(),
              "[Options]\nMaxSkew=4\nAutoOrient=0\nAutoScale=0\nOMRThreshold=0\nWarningLevel=2\n"
              "[Settings]\nHelpPath=\"/help\"\n");
}

// At its end a session writes only the options that differ from what the settings held: nothing at all
// when none does, and a stored value that was refused is replaced by the one in force.
TEST_F(CVorlatixDocTest, TheEndOfASessionWritesOnlyTheOptionsThatDifferFromTheSettings) {
    const std::string stored =
        "[Options]\nAutoOrient=1\nAutoScale=0\nMaxSkew=3\nOMRThreshold=-2\nWarningLevel=2\n";
    // Gives the stored text with the first occurrence of `from` exchanged, such as MaxSkew=3 for
    // MaxSkew=4. `from` must occur in it, or replace throws for a position past the end. The
    // deduced return type is a plain string, so the caller gets a copy and not a reference to the
    // local.
    auto with = [&](const std::string& from, const std::string& to) {
        std::string text = stored;
        return text.replace(text.find(from), from.size(), to);
    };
    struct Case {
        const char* name;
        std::string before;
        // Runs while the document is alive, between its reading of the settings and the write at
        // its end.
        std::function<void(CVorlatixDoc&)> session;
        std::string after;
        int replaces;
    };
    const Case cases[] = {
        {"nothing changed", stored + "; mine\n", [](CVorlatixDoc&) {}, stored + "; mine\n", 0},
        {"set to what it was", stored, [](CVorlatixDoc& doc) { doc.SetMaxSkew(3); }, stored, 0},
        {"one changed", stored, [](CVorlatixDoc& doc) { doc.SetMaxSkew(4); }, with("MaxSkew=3", "MaxSkew=4"),
         1},
        {"refused value", with("MaxSkew=3", "MaxSkew=9"), [](CVorlatixDoc&) {}, stored, 1},
        // Read as absent, so as 0; written where the line stood.
        {"unreadable value", with("MaxSkew=3", "MaxSkew=abc"), [](CVorlatixDoc&) {},
         with("MaxSkew=3", "MaxSkew=0"), 1},
        {"another session's value stays", stored,
         [&](CVorlatixDoc& doc) {
             // The document read OMRThreshold as -2 and never changes it, so its end must not put
             // -2 back over the 5 that the other store wrote meanwhile. Level 1 is stored as 0.
             // The two replaces are the other store's write and the document's own.
             doc.SetWarningLevel(1);
             SettingsStore other(SettingsPath());
             other.WriteProfileInt("Options", "OMRThreshold", 5);
         },
         with("OMRThreshold=-2\nWarningLevel=2", "OMRThreshold=5\nWarningLevel=0"), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSettings(c.before);
        ReplaceCounter replaces(SettingsPath());
        // Some cases expect a count of 0, which a counter that is not watching could also give, so
        // the test stops here if the watch failed.
        ASSERT_TRUE(replaces.Watching());
        {
            CVorlatixDoc doc(settings_, prompter_);
            c.session(doc);
        }
        EXPECT_EQ(replaces.Count(), c.replaces);
        std::stringstream text;
        text << std::ifstream(SettingsPath()).rdbuf();
        EXPECT_EQ(text.str(), c.after);
    }
}

// A session that has nothing to write ends at once under a lock that another process holds; one that has
// waits a couple of seconds for it, then says that its options were not written.
TEST_F(CVorlatixDocTest, TheEndOfASessionDoesNotWaitLongForTheSettingsLock) {
    const HangGuard guard;
    // Holds all five options with valid values: an absent or refused one would be written at the
    // end, and the unchanged session would then need the lock too.
    const std::string stored =
        "[Options]\nAutoOrient=1\nAutoScale=1\nMaxSkew=3\nOMRThreshold=0\nWarningLevel=1\n";
    WriteSettings(stored);
    // The lock is taken on the folder, not on the settings file. flock belongs to the open file
    // description, so this descriptor also shuts out another one opened on the folder within the
    // same process, and no second process is needed.
    const int held = open(folder_.Path("").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "changed" : "unchanged");
        // Capturing spans the whole life of the document, because the message is printed when it
        // is destroyed.
        testing::internal::CaptureStderr();
        {
            CVorlatixDoc doc(settings_, prompter_);
            if (changed) {
                doc.SetMaxSkew(5);
            }
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  changed ? "vorlatix: settings file " + SettingsPath() +
                                " cannot be locked: another process has held its folder for 2 s: values not "
                                "written\n"
                          : "");
        std::stringstream text;
        text << std::ifstream(SettingsPath()).rdbuf();
        // The file stays the same in both rounds: the first has nothing to write, and the second
        // gives up its MaxSkew of 5.
        EXPECT_EQ(text.str(), stored);
    }
    // Closing the only descriptor of this open folder releases the lock.
    close(held);
}

// An absent option is not the same as a refused one: its 0 lies within the range and takes the
// place of the default, so MaxSkew is 0 here, whereas a stored 9 leaves it at 3.
TEST_F(CVorlatixDocTest, AFirstStartReadsEveryAbsentOptionAsZero) {
    CVorlatixDoc doc(settings_, prompter_);
    EXPECT_FALSE(doc.IsAutoOrient());
    EXPECT_FALSE(doc.IsAutoScale());
    EXPECT_EQ(doc.GetMaxSkew(), 0);
    EXPECT_EQ(doc.GetWarningLevel(), 0);
}

// The cut is at the first dot, not the last, so "a.b.c" becomes "a". A dot in first place does not
// count, since cutting there would leave no title: ".hidden" stays whole.
TEST_F(CVorlatixDocTest, ServerTitleIsCutAtAFirstDotPastTheStart) {
    CVorlatixDoc doc(settings_, prompter_);
    struct Case {
        const char* title;
        const char* expected;
    };
    for (Case c :
         {Case{"Book1.xls", "Book1"}, {".hidden", ".hidden"}, {"NoDot", "NoDot"}, {"a.b.c", "a"}, {"", ""}}) {
        doc.SetServerTitle(c.title);
        EXPECT_EQ(doc.GetTitle(), c.expected) << c.title;
    }
}

TEST_F(CVorlatixDocTest, AcceptsTheThreeVersionMagicsOnly) {
    struct Case {
        const char* formName;
        BOOL opens;
    };
    // Numbers the files, magic0, magic1 and so on, so that each case opens a reference of its own.
    int n = 0;
    for (Case c : {Case{"Vorlatix3.6:Form", TRUE},
                   {"Vorlatix3.0:Form", TRUE},
                   {"Vorlatix1.0:Form", TRUE},
                   {"Vorlatix2.0:Form", FALSE},
                   {"Vorlatix3.6", FALSE},
                   {"Other", FALSE}}) {
        const std::string name = "magic" + std::to_string(n++);
        const std::string ref = MakeEveryKindRef(folder_, name.c_str(), c.formName);
        ASSERT_FALSE(ref.empty()) << c.formName;
        // A new prompter for each case keeps the count at 0 or 1 instead of adding up over the
        // refusals.
        RecordingPrompter prompter;
        CVorlatixDoc doc(settings_, prompter);
        EXPECT_EQ(doc.OpenRefForm(ref.c_str()), c.opens) << c.formName;
        EXPECT_EQ(doc.GetNumFields(), c.opens ? 13 : 0) << c.formName;
        EXPECT_EQ(prompter.texts.size(), c.opens ? 0u : 1u) << c.formName;
        if (!c.opens) {
            EXPECT_EQ(prompter.texts.front(), CVorlatixDoc::kIncompatibleMessage);
        }
    }
}

TEST_F(CVorlatixDocTest, RefFileNameIsThePartAfterTheLastSeparator) {
    struct Case {
        const char* path;
        const char* title;
    };
    // Slash and backslash both separate, and the last of either kind decides:
    // "forms/old\mixed.ref" is cut at the backslash, "C:\forms/mixed.ref" at the slash. A path
    // that ends in a separator gives an empty name.
    const Case cases[] = {
        {"C:\\forms\\survey.ref", "survey.ref"},
        {"/home/ana/forms/survey.ref", "survey.ref"},
        {"forms/old\\mixed.ref", "mixed.ref"},
        {"C:\\forms/mixed.ref", "mixed.ref"},
        {"plain.ref", "plain.ref"},
        {"/forms/", ""},
    };
    CVorlatixDoc doc(settings_, prompter_);
    for (const Case& c : cases) {
        // None of these opens succeeds, yet the name follows the path that was asked for.
        EXPECT_FALSE(doc.OpenRefForm(c.path)) << c.path;
        EXPECT_STREQ(doc.GetRefFileName(), c.title) << c.path;
    }
    ASSERT_TRUE(doc.OpenRefForm(MakeEveryKindRef(folder_).c_str()));
    EXPECT_STREQ(doc.GetRefFileName(), "every.ref");
}

// The form of `ref` with a blank image, saved as an older version whose lines are detected afresh.
std::string WithoutLines(const std::string& ref, const std::string& path) {
    CAcfRefForm form;
    if (!form.LoadRef(ref.c_str())) {
        return std::string();
    }
    const CSize size = form.GetImageSize();
    // Rows are packed eight pixels to a byte and rounded up to whole bytes: a width of 500 takes
    // (500 + 7) / 8 = 63.
    const LONG rowLength = (size.cx + 7) / 8;
    const std::vector<BYTE> blank(static_cast<std::size_t>(rowLength * size.cy), 0);
    // The prefix must be one of the accepted versions; otherwise the open would fail on the
    // version before any line is looked for.
    form.SetName("Vorlatix3.0:Blank");
    // Saving is tried only after the blank image was taken in. An empty result means that a step
    // failed, and callers must check for it.
    return form.LoadImageBits(size.cx, size.cy, blank.data(), rowLength) && form.SaveRef(path.c_str())
               ? path
               : std::string();
}

TEST_F(CVorlatixDocTest, AFailedOpenKeepsTheOpenReference) {
    const std::string good = MakeEveryKindRef(folder_);
    const std::string wrongVersion = MakeEveryKindRef(folder_, "old", "Vorlatix2.0:Old");
    const std::string broken = folder_.Path("broken.ref").string();
    std::ofstream(broken) << "not a reference form";
    const std::string missing = folder_.Path("missing.ref").string();
    const std::string blank = WithoutLines(good, folder_.Path("blank.ref").string());
    ASSERT_FALSE(blank.empty());
    CVorlatixDoc doc(settings_, prompter_);
    std::ostringstream diagnostics;
    doc.SetDiagnostics(&diagnostics);
    ASSERT_TRUE(doc.OpenRefForm(good.c_str()));
    // Kept to compare addresses: after each failed open the same record must still be there, not
    // an equal one loaded again.
    const CAcfRefInfo* info = doc.GetRefInfo();
    ASSERT_NE(info, nullptr);

    struct Case {
        std::string path;
        std::string line;  // on the diagnostics; the wrong version has its message box instead
    };
    const Case cases[] = {
        {wrongVersion, ""},
        {broken, "OpenRefForm: " + broken + ": not a reference form (bad signature)\n"},
        {missing, "OpenRefForm: " + missing + ": cannot be opened (no such file or directory)\n"},
        {blank, "OpenRefForm: " + blank + ": no line found on the form's image\n"},
    };
    for (const Case& c : cases) {
        const std::string& bad = c.path;
        // Empties the stream so that each case is compared with its own line only.
        diagnostics.str("");
        EXPECT_FALSE(doc.OpenRefForm(bad.c_str())) << bad;
        EXPECT_EQ(diagnostics.str(), c.line);
        EXPECT_EQ(doc.GetNumFields(), 13) << bad;
        EXPECT_EQ(doc.GetIndexCol(8), 4) << bad;
        EXPECT_EQ(doc.GetRefInfo(), info) << bad;
    }
    // Four opens failed and one message was shown: only the wrong version puts up a box.
    EXPECT_EQ(prompter_.texts, std::vector<std::string>{CVorlatixDoc::kIncompatibleMessage});
    // The stream is declared after the document and so is destroyed first. It is detached here so
    // that the document does not hold a pointer to it while it is being destroyed.
    doc.SetDiagnostics(nullptr);
}

// A view that records what the document tells it.
class RecordingView : public FormViewPort {
  public:
    void ForgetForms() override { events.push_back("forget"); }
    void ShowReference(const CAcfRefForm& form, const CAcfFieldList& fields) override {
        events.push_back("show " + form.GetName() + " " + std::to_string(fields.GetCount()));
    }
    void SetDocument(const CAcfDocForm&) override { events.push_back("document"); }
    std::vector<std::string> events;
};

TEST_F(CVorlatixDocTest, TheViewForgetsTheFormsAndIsShownANewReference) {
    const std::string good = MakeEveryKindRef(folder_);
    CVorlatixDoc doc(settings_, prompter_);
    ASSERT_TRUE(doc.OpenRefForm(good.c_str())) << "no view is needed";
    RecordingView view;
    doc.SetView(&view);
    ASSERT_TRUE(doc.OpenRefForm(good.c_str()));
    EXPECT_FALSE(doc.OpenRefForm(folder_.Path("missing.ref").c_str()));
    // The first open came before the view was set and leaves no event. The failed open still sends
    // "forget", with no "show" after it, so a view must be ready to have no form even though the
    // document keeps its reference.
    EXPECT_EQ(view.events, (std::vector<std::string>{"forget", "show Vorlatix3.6:Every 13", "forget"}));
}

TEST_F(CVorlatixDocTest, ReopeningResetsTheCurrentRecords) {
    const std::string ref = MakeEveryKindRef(folder_);
    CVorlatixDoc doc(settings_, prompter_);
    ASSERT_TRUE(doc.OpenRefForm(ref.c_str()));
    // These calls are made for the current records they leave behind, not for the types they
    // return. The second open must clear those records, or the attribute getters would go on
    // answering from the earlier form.
    doc.GetFieldType(0);
    doc.GetFieldType(3);
    doc.GetFieldType(10);
    doc.GetFieldType(11);
    ASSERT_STREQ(doc.GetDtAttrName(), "Surname");
    ASSERT_TRUE(doc.OpenRefForm(ref.c_str()));
    EXPECT_STREQ(doc.GetDtAttrName(), "");
    EXPECT_STREQ(doc.GetCkAttrDesc(), "");
    EXPECT_STREQ(doc.GetBarAttrName(), "");
    EXPECT_STREQ(doc.GetLinearAttrName(), "");
    EXPECT_EQ(doc.GetCurrentIndex(), 0);
}

TEST_F(CVorlatixDocTest, FieldIndexesOutsideTheListRaise) {
    CVorlatixDoc doc(settings_, prompter_);
    EXPECT_EQ(doc.GetNumFields(), 0);
    EXPECT_THROW(doc.GetFieldType(0), CInvalidArgException);
    ASSERT_TRUE(doc.OpenRefForm(MakeEveryKindRef(folder_).c_str()));
    // With 13 fields the valid indexes are 0 to 12, so 13 is the first one past the end. Negative
    // values must raise as well, not wrap round to a valid index.
    for (SHORT index : {SHORT{-1}, SHORT{13}, SHORT{-32768}, SHORT{32767}}) {
        EXPECT_THROW(doc.GetIndexCol(index), CInvalidArgException) << index;
        EXPECT_THROW(doc.IsChkbox(index), CInvalidArgException) << index;
        EXPECT_THROW(doc.GetOCR(index), CInvalidArgException) << index;
    }
}

TEST_F(CVorlatixDocTest, OcrFlagAndLanguageFromTheDataOptionsWord) {
    const std::string ref = MakeRef(folder_, "ocr", "Vorlatix3.6:Ocr", R"([
        {"id": 1, "rect": [60, 60, 300, 90], "kind": "data", "record": {"Name": "a", "options": 3841}},
        {"id": 2, "rect": [60, 100, 300, 130], "kind": "data", "record": {"Name": "b", "options": 5377}},
        {"id": 3, "rect": [60, 140, 300, 170], "kind": "data", "record": {"Name": "c", "options": 5633}},
        {"id": 4, "rect": [60, 220, 300, 250], "kind": "data", "record": {"Name": "d", "options": 3843}},
        {"id": 5, "rect": [60, 260, 80, 280], "kind": "checkbox", "record": {"Desc": "box", "options": 3843}},
        {"id": 6, "rect": [60, 300, 300, 330], "kind": "barcode", "barcodeType": 15, "orientation": 0,
         "record": {"Name": "e", "ShowInput": 5378}},
        {"id": 7, "rect": [60, 340, 300, 370], "kind": "linear", "record": {"Name": "f", "ShowInput": 257}}
    ])");
    CVorlatixDoc doc(settings_, prompter_);
    ASSERT_TRUE(doc.OpenRefForm(ref.c_str()));
    struct Case {
        SHORT index;
        BOOL ocr;
        LONG language;
        const char* currentData;
        BOOL showInput;
    };
    // Makes "d" the current data record, so that the check box, which has to be the first case,
    // can be seen to leave it in place.
    doc.SetCurField(3);
    // A check box answers FALSE / 0 and leaves the current data record alone; a barcode or linear mark
    // record keeps its options word in ShowInput.
    for (Case c : {Case{4, FALSE, 0, "d", TRUE},
                   {0, FALSE, 21, "a", TRUE},
                   {1, FALSE, 31, "b", TRUE},
                   {2, FALSE, 0, "c", TRUE},
                   {3, TRUE, 21, "d", TRUE},
                   {5, TRUE, 31, "e", FALSE},
                   {6, FALSE, 0x0404, "f", TRUE}}) {
        // Must come before the name and show-input checks: asking about a field also makes its
        // record the current data record, unless it is a check box.
        EXPECT_EQ(doc.GetOCR(c.index), c.ocr) << c.index;
        EXPECT_EQ(doc.GetLanguageID(c.index), c.language) << c.index;
        EXPECT_STREQ(doc.GetDtAttrName(), c.currentData) << c.index;
        EXPECT_EQ(doc.GetDtAttrShowInput(), c.showInput) << c.index;
    }
}

TEST(LanguageCodeTest, MapsTheLanguageIndexToAWindowsLanguageId) {
    struct Case {
        int index;
        LONG id;
    };
    // Indexes 0 to 21 are the table's range; 22, -1 and 255 lie outside it and give 0 instead of
    // raising. 255 is the largest index that the high byte of an options word can hold.
    for (Case c : {Case{0, 0x0804},
                   {1, 0x0404},
                   {5, 9},
                   {15, 21},
                   {19, 29},
                   {20, 0x0800},
                   {21, 31},
                   {22, 0},
                   {-1, 0},
                   {255, 0}}) {
        EXPECT_EQ(CVorlatixDoc::LanguageCode(c.index), c.id) << c.index;
    }
}

}  // namespace
