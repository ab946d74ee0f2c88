/*
 * Checks how the per-user data folder is chosen from two environment variables: an absolute
 * XDG_DATA_HOME is taken as it stands, while an unset, empty or relative one gives way to
 * .local/share under HOME.
 */
#include "platform/win/ShellFolders.h"
#include "tests/platform/ScopedEnv.h"

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {}  // namespace

TEST(ShellFolders, LocalAppDataFollowsTheDataHomeOrTheHomeFolder) {
    struct Case {
        const char* dataHome;
        const char* home;
        const char* folder;
    };
    for (const Case& c : {Case{"/xdg/data", "/home/ann", "/xdg/data"},
                          {nullptr, "/home/ann", "/home/ann/.local/share"},
                          {"", "/home/ann", "/home/ann/.local/share"},
                          {"relative/data", "/home/ann", "/home/ann/.local/share"}}) {
        // A null dataHome stands for the unset variable.
        ScopedEnv data("XDG_DATA_HOME", c.dataHome);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(GetLocalAppDataFolder(), c.folder) << (c.dataHome ? c.dataHome : "(unset)");
    }
}
