// The window widget on Qt's offscreen platform: it shows the view's pixels and its scroll bars follow
// the view, and the user's scrolling moves the view.
#include "server/FormViewWidget.h"

#include <QApplication>
#include <QScrollBar>
#include <algorithm>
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

        // The frame of the data field at (60, 60) as the window shows it, also once the bars that the
        // larger image brought are laid out.
        QApplication::processEvents();
        const QImage shown = widget.Render();
        const QSize client = widget.viewport()->size();
        ASSERT_EQ(shown.size(), client);
        EXPECT_EQ(shown.pixel(100, 89) & 0xFFFFFF, 0xFF0000u);
        EXPECT_EQ(widget.horizontalScrollBar()->maximum(), 500 - client.width());
        EXPECT_EQ(widget.verticalScrollBar()->maximum(), 400 - client.height());

        // A quarter of the client area across.
        view.ScrollViewX(1);
        const int across = client.width() / 4;
        EXPECT_EQ(widget.horizontalScrollBar()->value(), across);
        widget.verticalScrollBar()->setValue(30);
        EXPECT_EQ(view.GetScrollPosition(), CPoint(across, 30));
        // The repaint after the scroll shows the bare image where the frame was.
        EXPECT_EQ(widget.Render().pixel(100 - across, 89 - 30) & 0xFFFFFF, 0xFFFFFFu);
    }
    doc.SetView(nullptr);
}

// A bar shows only when the 500 x 400 image reaches past the client area in its direction, with the room
// the other bar takes counted; an empty window has none.
TEST(FormViewWidgetTest, ShowsEachScrollBarOnlyWhenThereIsSomethingToScroll) {
    TheApplication();
    TempFolder folder{"vorlatix-widget"};
    const std::string ref = MakeEveryKindRef(folder);
    ASSERT_FALSE(ref.empty());
    SettingsStore settings{folder.Path("Vorlatix.ini").string()};
    SilentPrompter prompter;
    struct Case {
        QSize room;
        bool across;
        bool down;
    };
    for (const Case& c :
         {Case{{300, 200}, true, true}, Case{{600, 500}, false, false}, Case{{540, 300}, false, true},
          Case{{300, 440}, true, false}, Case{{505, 402}, false, false}, Case{{505, 395}, true, true}}) {
        CVorlatixDoc doc{settings, prompter};
        CVorlatixView view{doc};
        doc.SetView(&view);
        {
            FormViewWidget widget(view);
            widget.resize(c.room + widget.size() - widget.maximumViewportSize());
            widget.show();
            QApplication::processEvents();
            EXPECT_FALSE(widget.horizontalScrollBar()->isVisible()) << c.room.width();
            EXPECT_FALSE(widget.verticalScrollBar()->isVisible()) << c.room.width();
            EXPECT_EQ(view.GetClientSize(), CSize(c.room.width(), c.room.height()));

            ASSERT_TRUE(doc.OpenRefForm(ref.c_str()));
            QApplication::processEvents();
            EXPECT_EQ(widget.horizontalScrollBar()->isVisible(), c.across) << c.room.width();
            EXPECT_EQ(widget.verticalScrollBar()->isVisible(), c.down) << c.room.width();
            const QSize client = widget.viewport()->size();
            EXPECT_EQ(view.GetClientSize(), CSize(client.width(), client.height()));
            EXPECT_EQ(widget.horizontalScrollBar()->maximum(), std::max(0, 500 - client.width()));
            EXPECT_EQ(widget.verticalScrollBar()->maximum(), std::max(0, 400 - client.height()));

            // A window made just large enough for the whole image loses its bars, and gets them back
            // when made small again.
            const QSize frame = widget.size() - c.room;
            widget.resize(QSize(505, 402) + frame);
            QApplication::processEvents();
            EXPECT_FALSE(widget.horizontalScrollBar()->isVisible()) << c.room.width();
            EXPECT_FALSE(widget.verticalScrollBar()->isVisible()) << c.room.width();
            EXPECT_EQ(view.GetClientSize(), CSize(505, 402));
            widget.resize(QSize(300, 200) + frame);
            QApplication::processEvents();
            EXPECT_TRUE(widget.horizontalScrollBar()->isVisible()) << c.room.width();
            EXPECT_TRUE(widget.verticalScrollBar()->isVisible()) << c.room.width();
        }
        doc.SetView(nullptr);
    }
}
