#include "platform/afx/BusyCursor.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// Records when the cursor would go up ('+') and down ('-').
class RecordingCursor : public BusyCursor {
  public:
    std::string shown;

  protected:
    void Show(bool up) override { shown += up ? '+' : '-'; }
};

}  // namespace

TEST(BusyCursor, ShowsWhileAnyLevelIsOpenAndNeverCountsBelowZero) {
    // Each step: 'b' begins a level, 'e' ends one; then the level and the shows so far.
    struct Step {
        char call;
        int level;
        const char* shown;
    };
    RecordingCursor cursor;
    EXPECT_EQ(cursor.GetLevel(), 0);
    for (const Step& step : {Step{'e', 0, ""}, Step{'b', 1, "+"}, Step{'b', 2, "+"}, Step{'e', 1, "+"},
                             Step{'e', 0, "+-"}, Step{'e', 0, "+-"}, Step{'b', 1, "+-+"}}) {
        step.call == 'b' ? cursor.Begin() : cursor.End();
        EXPECT_EQ(cursor.GetLevel(), step.level) << step.call << " then " << step.shown;
        EXPECT_EQ(cursor.shown, step.shown);
    }
}
