// The options dialog driven as a user drives it: a page reads its option when first shown, OK stores what
// the shown pages hold and nothing else, Cancel stores nothing, and no control leaves its range.
#include "server/COptionsSheet.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "server/CVorlatixDoc.h"
#include "server/ServerStrings.h"
#include "tests/server/OffscreenApp.h"
#include "tests/server/RefFixture.h"

namespace {

// Messages are dropped, since these tests look at the stored options and the controls.
class SilentPrompter : public Prompter {
  public:
    void ShowMessage(std::string_view) override {}
};

// The application is the first member, so it exists before the document and before any sheet a
// test builds. The settings file lies in the test's own folder, which keeps stored options from
// reaching another test.
struct SheetRig {
    explicit SheetRig(const TempFolder& folder) : settings(folder.Path("Vorlatix.ini").string()) {}

    QApplication& application = TheApplication();
    SettingsStore settings;
    SilentPrompter prompter;
    CVorlatixDoc doc{settings, prompter};
};

// The cast is unchecked, so the type has to match the index: 0 is CSkew, 1 CScale, 2 COrient, 3
// COmr and 4 CWarning. COptionsPage, the common base, fits every index. An index outside the pages
// would give a null pointer to dereference.
template <typename Page>
Page& PageAt(COptionsSheet& sheet, int index) {
    return *static_cast<Page*>(sheet.Pages()->widget(index));
}

// Each round is a full press and release sent straight to the widget, so the result does not
// depend on which control has the focus.
void Press(QWidget* widget, Qt::Key key, int times) {
    for (int i = 0; i < times; ++i) {
        QTest::keyClick(widget, key);
    }
}

// A page inside a hidden window gets no show event, so the sheet has to be visible before this is
// called. The last page is the current one afterwards.
void ShowEveryPage(COptionsSheet& sheet) {
    for (int i = 0; i < sheet.Pages()->count(); ++i) {
        sheet.Pages()->setCurrentIndex(i);
    }
}

// The click goes through the real button, so the sheet ends the way it does for a user. The button
// asked for must be one that the box has.
void Click(COptionsSheet& sheet, QDialogButtonBox::StandardButton which) {
    QTest::mouseClick(sheet.findChild<QDialogButtonBox*>()->button(which), Qt::LeftButton);
}

}  // namespace

TEST(COptionsSheetTest, HasFivePagesWithTheirTextsAndNoApplyButton) {
    TempFolder folder{"vorlatix-options"};
    SheetRig rig(folder);
    COptionsSheet sheet(rig.doc);
    sheet.show();
    EXPECT_EQ(sheet.windowTitle(), QStringLiteral("Options"));
    QStringList titles;
    for (int i = 0; i < sheet.Pages()->count(); ++i) {
        titles << sheet.Pages()->tabText(i);
    }
    // The order matters as well as the texts, because the other tests reach the pages by these
    // positions.
    EXPECT_EQ(titles,
              QStringList({"Skew Angle", "Scale Match", "Orientation", "OMR Setting", "Warning Level"}));
    const auto* buttons = sheet.findChild<QDialogButtonBox*>();
    // Comparing the whole set, not testing for single buttons, is what rules out an Apply button.
    EXPECT_EQ(buttons->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    ShowEveryPage(sheet);
    const char* descriptions[] = {ServerStrings::kSkewText, ServerStrings::kScaleText,
                                  ServerStrings::kOrientText, "", ServerStrings::kWarningText};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(PageAt<COptionsPage>(sheet, i).Description()->text(), QString::fromUtf8(descriptions[i]))
            << i;
    }
    EXPECT_EQ(PageAt<CScale>(sheet, 1).Box()->text(), QStringLiteral("Auto Scale"));
    EXPECT_EQ(PageAt<COrient>(sheet, 2).Box()->text(), QStringLiteral("Correct Upside Down"));
    QComboBox* levels = PageAt<CWarning>(sheet, 4).Levels();
    EXPECT_FALSE(levels->isEditable());
    EXPECT_EQ(levels->count(), 3);
    // Positions count from 0 while the texts count from 1, so position 2 shows "Level 3".
    EXPECT_EQ(levels->itemText(2), QStringLiteral("Level 3"));
    sheet.reject();
}

TEST(COptionsSheetTest, OkStoresOnlyThePagesThatWereShown) {
    TempFolder folder{"vorlatix-options"};
    SheetRig rig(folder);
    rig.doc.SetMaxSkew(2);
    COptionsSheet sheet(rig.doc);
    sheet.show();
    // A client changes the options under the dialog: the pages not shown must keep what it set.
    rig.doc.SetAutoScale(FALSE);
    rig.doc.SetOrient(FALSE);
    rig.doc.SetWarningLevel(2);
    // The first page is current as soon as the sheet is shown, so it has already read the 2 stored
    // before. One step up makes it 3, and OK stores that.
    QSpinBox* spinner = PageAt<CSkew>(sheet, 0).Spinner();
    EXPECT_EQ(spinner->value(), 2);
    Press(spinner, Qt::Key_Up, 1);
    Click(sheet, QDialogButtonBox::Ok);
    EXPECT_EQ(rig.doc.GetMaxSkew(), 3);
    EXPECT_FALSE(rig.doc.IsAutoScale());
    EXPECT_FALSE(rig.doc.IsAutoOrient());
    EXPECT_EQ(rig.doc.GetWarningLevel(), 1);
    // The page was not opened, and the flag that says so is still clear after OK.
    EXPECT_FALSE(PageAt<COptionsPage>(sheet, 3).WasShown());
}

TEST(COptionsSheetTest, EveryControlStopsAtTheEndsOfItsRange) {
    struct Case {
        Qt::Key key;
        SHORT skew;
        LONG threshold;
        LONG level;
    };
    // Each row drives the controls towards one end. The skew starts at 3 and ends at 5 or 0, the
    // threshold ends at 5 or -5, and the level starts from the value set below and ends at 2 or 0.
    for (const Case& c : {Case{Qt::Key_Up, 5, 5, 2}, Case{Qt::Key_Down, 0, -5, 0}}) {
        TempFolder folder{"vorlatix-options"};
        SheetRig rig(folder);
        rig.doc.SetMaxSkew(3);
        rig.doc.SetWarningLevel(2);
        // The two check boxes start in opposite states and get one Space each, so after OK both
        // must be reversed: scaling off and orientation on, in either row.
        rig.doc.SetAutoScale(TRUE);
        rig.doc.SetOrient(FALSE);
        COptionsSheet sheet(rig.doc);
        sheet.show();
        // Eight presses are more than the five steps between 0 and 5, so the end is passed
        // whatever the start. The same goes for 12 presses on the ten steps from -5 to 5, and for
        // 4 presses on a list of three.
        Press(PageAt<CSkew>(sheet, 0).Spinner(), c.key, 8);
        sheet.Pages()->setCurrentIndex(1);
        QTest::keyClick(PageAt<CScale>(sheet, 1).Box(), Qt::Key_Space);
        sheet.Pages()->setCurrentIndex(2);
        QTest::keyClick(PageAt<COrient>(sheet, 2).Box(), Qt::Key_Space);
        sheet.Pages()->setCurrentIndex(3);
        // The slider is driven with Right and Left in place of Up and Down: Right raises the
        // threshold and Left lowers it.
        Press(PageAt<COmr>(sheet, 3).Trackbar(), c.key == Qt::Key_Up ? Qt::Key_Right : Qt::Key_Left, 12);
        // The list goes down towards Level 3.
        sheet.Pages()->setCurrentIndex(4);
        Press(PageAt<CWarning>(sheet, 4).Levels(), c.key == Qt::Key_Up ? Qt::Key_Down : Qt::Key_Up, 4);
        Click(sheet, QDialogButtonBox::Ok);
        EXPECT_EQ(rig.doc.GetMaxSkew(), c.skew);
        EXPECT_EQ(rig.doc.GetOMRThreshold(), c.threshold);
        EXPECT_EQ(rig.doc.GetWarningLevel(), c.level);
        EXPECT_FALSE(rig.doc.IsAutoScale());
        EXPECT_TRUE(rig.doc.IsAutoOrient());
    }
}

TEST(COptionsSheetTest, CancelStoresNothing) {
    TempFolder folder{"vorlatix-options"};
    SheetRig rig(folder);
    rig.doc.SetMaxSkew(1);
    COptionsSheet sheet(rig.doc);
    sheet.show();
    // Two steps up put the spinner at 3, while the document must still answer 1 after Cancel.
    Press(PageAt<CSkew>(sheet, 0).Spinner(), Qt::Key_Up, 2);
    sheet.Pages()->setCurrentIndex(1);
    QTest::keyClick(PageAt<CScale>(sheet, 1).Box(), Qt::Key_Space);
    sheet.Pages()->setCurrentIndex(3);
    Press(PageAt<COmr>(sheet, 3).Trackbar(), Qt::Key_Right, 2);
    sheet.Pages()->setCurrentIndex(4);
    Press(PageAt<CWarning>(sheet, 4).Levels(), Qt::Key_Down, 1);
    // These values are read just before the click, so the comparison below shows that Cancel
    // itself leaves the document as it was.
    const BOOL autoScale = rig.doc.IsAutoScale();
    const LONG threshold = rig.doc.GetOMRThreshold();
    const LONG level = rig.doc.GetWarningLevel();
    Click(sheet, QDialogButtonBox::Cancel);
    EXPECT_EQ(rig.doc.GetMaxSkew(), 1);
    EXPECT_EQ(rig.doc.IsAutoScale(), autoScale);
    EXPECT_EQ(rig.doc.GetOMRThreshold(), threshold);
    EXPECT_EQ(rig.doc.GetWarningLevel(), level);
}
