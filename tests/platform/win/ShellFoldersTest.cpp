/*
 * Checks that the local application data folder is XDG_DATA_HOME when that holds an absolute path,
 * and .local/share below HOME when it is unset, empty or relative. Each case sets both variables
 * through ScopedEnv and asks for the folder; the old values return as the objects leave scope.
 */
#include "platform/win/ShellFolders.h"

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

// Sets (or, for null, removes) an environment variable for the length of a test.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied, as setenv may overwrite the string behind this pointer.
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace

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
        ScopedEnv data("XDG_DATA_HOME", c.dataHome);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(GetLocalAppDataFolder(), c.folder) << (c.dataHome ? c.dataHome : "(unset)");
    }
}
