#include "platform/win/SettingsStore.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

class SettingsStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "settings-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        path_ = (folder_ / "Halvorsten" / "Vorlatix.ini").string();
    }
    void TearDown() override { fs::remove_all(folder_); }

    void WriteFile(const std::string& text) {
        fs::create_directories(fs::path(path_).parent_path());
        std::ofstream(path_, std::ios::binary) << text;
    }
    std::string ReadFile() const {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path folder_;
    std::string path_;
};

// Sets an environment variable for the length of a test and restores it after.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace

TEST_F(SettingsStoreTest, AbsentValuesAnswerTheDefaultAndWritesCreateTheFile) {
    SettingsStore store(path_);
    EXPECT_EQ(store.GetProfileInt("Options", "MaxSkew", 3), 3u);
    EXPECT_EQ(store.GetProfileString("Settings", "HelpPath", "none"), "none");
    EXPECT_FALSE(fs::exists(path_));

    EXPECT_TRUE(store.WriteProfileInt("Options", "MaxSkew", 5));
    EXPECT_TRUE(store.WriteProfileInt("Options", "OMRThreshold", -4));
    EXPECT_TRUE(store.WriteProfileString("Settings", "HelpPath", "/usr/share/help"));
    EXPECT_EQ(store.GetProfileInt("options", "maxskew", 3), 5u);
    EXPECT_EQ(static_cast<int>(store.GetProfileInt("Options", "OMRThreshold", 0)), -4);
    EXPECT_EQ(store.GetProfileString("Settings", "HelpPath"), "/usr/share/help");
    EXPECT_EQ(ReadFile(),
              "[Options]\nMaxSkew=5\nOMRThreshold=-4\n[Settings]\nHelpPath=\"/usr/share/help\"\n");
    EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(SettingsStoreTest, AValueOfTheOtherTypeAnswersTheDefault) {
    WriteFile("[Options]\nMaxSkew=\"3\"\n[Settings]\nHelpPath=7\n");
    SettingsStore store(path_);
    EXPECT_EQ(store.GetProfileInt("Options", "MaxSkew", 1), 1u);
    EXPECT_EQ(store.GetProfileString("Settings", "HelpPath", "d"), "d");
}

TEST_F(SettingsStoreTest, NullStringRemovesTheValueAndKeepsTheRest) {
    WriteFile("; options of the form reader\n[Options]\nAutoOrient=1\nMaxSkew=2\n");
    SettingsStore store(path_);
    EXPECT_TRUE(store.WriteProfileString("Options", "AutoOrient", nullptr));
    EXPECT_EQ(store.GetProfileInt("Options", "AutoOrient", 9), 9u);
    EXPECT_EQ(ReadFile(), "; options of the form reader\n[Options]\nMaxSkew=2\n");
}

TEST_F(SettingsStoreTest, DamagedOrUnreadableFileReadsAsAbsentAndIsNeverReplaced) {
    const std::string damaged = "[Options]\nMaxSkew=3\ngarbage line\n";
    WriteFile(damaged);
    SettingsStore store(path_);
    EXPECT_EQ(store.GetProfileInt("Options", "MaxSkew", 1), 1u);
    EXPECT_FALSE(store.WriteProfileInt("Options", "MaxSkew", 4));
    EXPECT_EQ(ReadFile(), damaged);

    fs::remove(path_);
    fs::create_directory(path_);
    EXPECT_EQ(store.GetProfileInt("Options", "MaxSkew", 1), 1u);
    EXPECT_FALSE(store.WriteProfileInt("Options", "MaxSkew", 4));
    EXPECT_TRUE(fs::is_directory(path_));
}

TEST_F(SettingsStoreTest, NamesThatCannotBeStoredAreRefused) {
    SettingsStore store(path_);
    EXPECT_FALSE(store.WriteProfileInt("", "MaxSkew", 1));
    EXPECT_FALSE(store.WriteProfileInt("Options", "Max=Skew", 1));
    EXPECT_FALSE(store.WriteProfileString("Opt]ions", "HelpPath", "x"));
    EXPECT_FALSE(fs::exists(path_));
}

TEST_F(SettingsStoreTest, WritesLeaveNoTempFilesBehind) {
    SettingsStore store(path_);
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(store.WriteProfileInt("Options", "MaxSkew", i));
    }
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::path(path_).parent_path())) {
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"Vorlatix.ini", "Vorlatix.ini.lock"}));
}

// Each server process writes its options back when its object is released; processes that end at the
// same time must not lose each other's values.
TEST_F(SettingsStoreTest, ConcurrentWritersFromSeveralProcessesLoseNothing) {
    constexpr int kProcesses = 6;
    constexpr int kValuesEach = 15;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            SettingsStore store(path_);
            bool ok = true;
            for (int v = 0; v < kValuesEach; ++v) {
                ok = store.WriteProfileInt("P" + std::to_string(p), "V" + std::to_string(v), p * 100 + v) &&
                     ok;
            }
            _exit(ok ? 0 : 1);
        }
    }
    for (int p = 0; p < kProcesses; ++p) {
        int status = 0;
        wait(&status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    SettingsStore store(path_);
    for (int p = 0; p < kProcesses; ++p) {
        for (int v = 0; v < kValuesEach; ++v) {
            EXPECT_EQ(store.GetProfileInt("P" + std::to_string(p), "V" + std::to_string(v), -1),
                      static_cast<UINT>(p * 100 + v));
        }
    }
}

TEST(SettingsStorePath, EnvironmentChoosesTheFile) {
    {
        ScopedEnv config("VORLATIX_CONFIG", "/tmp/vx/test.ini");
        EXPECT_EQ(SettingsStore::DefaultPath("Halvorsten", "Vorlatix"), "/tmp/vx/test.ini");
    }
    ScopedEnv noOverride("VORLATIX_CONFIG", nullptr);
    ScopedEnv home("HOME", "/home/ann");
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "/xdg");
        EXPECT_EQ(SettingsStore::DefaultPath("Halvorsten", "Vorlatix"), "/xdg/Halvorsten/Vorlatix.ini");
    }
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "relative/config");
        EXPECT_EQ(SettingsStore::DefaultPath("Halvorsten", "Vorlatix"),
                  "/home/ann/.config/Halvorsten/Vorlatix.ini");
    }
    ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(SettingsStore::DefaultPath("Halvorsten", "Vorlatix"),
              "/home/ann/.config/Halvorsten/Vorlatix.ini");
}
