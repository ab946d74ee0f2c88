// The window widget on Qt's offscreen platform: it shows the view's pixels and its scroll bars follow
// the view, and the user's scrolling moves the view.
#include "server/FormViewWidget.h"

#include <QApplication>
#include <QScrollBar>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "server/CVorlatixDoc.h"
#include "tests/server/OffscreenApp.h"
#include "tests/server/RefFixture.h"

namespace {

class SilentPrompter : public Prompter {
  public:
    void ShowMessage(std::string_view) override {}
};

}  // namespace

TEST(FormViewWidgetTest, ShowsTheViewsPixelsAndScrollsWithIt) {
    TheApplication();
    TempFolder folder{"vorlatix-widget"};
    const std::string ref = MakeEveryKindRef(folder);
    ASSERT_FALSE(ref.empty());
    SettingsStore settings{folder.Path("Vorlatix.ini").string()};
    SilentPrompter prompter;
    CVorlatixDoc doc{settings, prompter};
    CVorlatixView view{doc};
    doc.SetView(&view);
    {
        FormViewWidget widget(view);
        widget.resize(300 + widget.width() - widget.maximumViewportSize().width(),
                      200 + widget.height() - widget.maximumViewportSize().height());
        widget.show();
        QApplication::processEvents();
        ASSERT_EQ(view.GetClientSize(), CSize(300, 200));
        ASSERT_TRUE(doc.OpenRefForm(ref.c_str()));

        // The frame of the data field at (60, 60) as the window shows it.
        const QImage shown = widget.Render();
        ASSERT_EQ(shown.size(), QSize(300, 200));
        EXPECT_EQ(shown.pixel(100, 89) & 0xFFFFFF, 0xFF0000u);
        EXPECT_EQ(widget.horizontalScrollBar()->maximum(), 500 - 300);
        EXPECT_EQ(widget.verticalScrollBar()->maximum(), 400 - 200);

        view.ScrollViewX(1);
        EXPECT_EQ(widget.horizontalScrollBar()->value(), 75);
        widget.verticalScrollBar()->setValue(30);
        EXPECT_EQ(view.GetScrollPosition(), CPoint(75, 30));
        // The repaint after the scroll shows the bare image where the frame was.
        EXPECT_EQ(widget.Render().pixel(100 - 75, 89 - 30) & 0xFFFFFF, 0xFFFFFFu);
    }
    doc.SetView(nullptr);
}
