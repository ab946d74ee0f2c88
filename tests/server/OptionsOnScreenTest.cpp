// The options sheet on a real X display (run under xvfb-run), with the fonts a user's screen has: every
// tab is in sight without scroll arrows, and no text on any page is cut.
#include <QApplication>
#include <QLabel>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <cstdlib>

#include <gtest/gtest.h>

#include "server/COptionsSheet.h"
#include "server/CVorlatixDoc.h"
#include "tests/server/RefFixture.h"

namespace {

class SilentPrompter : public Prompter {
  public:
    void ShowMessage(std::string_view) override {}
};

// Made on the first call and never deleted. The arguments are static because QApplication keeps
// references to them, so they must live as long as it does. No platform is forced here, so the
// real display is used.
QApplication& ScreenApplication() {
    static int argc = 1;
    static char name[] = "test-window-onscreen";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

}  // namespace

TEST(OptionsOnScreenTest, EveryTabIsInSightAndNoTextIsCut) {
    // Checked before the application is made, because Qt ends the whole program when it can't
    // reach a display; this way only the test fails.
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs on an X display, as under xvfb-run";
    ScreenApplication();
    TempFolder folder{"vorlatix-options-onscreen"};
    SettingsStore settings(folder.Path("Vorlatix.ini").string());
    SilentPrompter prompter;
    CVorlatixDoc doc(settings, prompter);
    COptionsSheet sheet(doc);
    sheet.show();
    // Sizes and positions are settled only once the window is really shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));

    const QTabBar* tabs = sheet.Pages()->tabBar();
    for (int i = 0; i < tabs->count(); ++i) {
        EXPECT_TRUE(tabs->rect().contains(tabs->tabRect(i))) << tabs->tabText(i).toStdString();
    }
    // The tab bar keeps its arrows as child buttons even when they are not needed, so what counts
    // is whether they are visible.
    for (const QToolButton* arrow : tabs->findChildren<QToolButton*>()) {
        EXPECT_FALSE(arrow->isVisible());
    }

    for (int i = 0; i < sheet.Pages()->count(); ++i) {
        sheet.Pages()->setCurrentIndex(i);
        // Lets a page that has just become current be laid out before its labels are measured.
        QApplication::processEvents();
        const QWidget* page = sheet.Pages()->widget(i);
        for (const QLabel* label : page->findChildren<QLabel*>()) {
            const std::string text = label->text().toStdString();
            EXPECT_TRUE(page->rect().contains(label->geometry())) << text;
            if (label->wordWrap()) {
                // The height of a wrapped text depends on its width, so it is asked for at the
                // width the label really got. A text on fixed lines must fit in both directions.
                EXPECT_LE(label->heightForWidth(label->width()), label->height()) << text;
            } else {
                EXPECT_LE(label->sizeHint().width(), label->width()) << text;
                EXPECT_LE(label->sizeHint().height(), label->height()) << text;
            }
        }
    }
    sheet.reject();
}
