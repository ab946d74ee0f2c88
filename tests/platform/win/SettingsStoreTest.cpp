/*
 * Runs SettingsStore against real files in a temporary folder and compares the bytes on disk, the
 * names in the folder and the text on stderr with what is expected. The fixture gives each test
 * its own folder, and tests put files there directly before the store reads or writes them. Forked
 * children, a second store and a lock taken on the folder play the part of other processes.
 * Children leave through _exit or a signal, so they run neither the fixture's cleanup nor the rest
 * of the test program.
 */
#include "platform/win/SettingsStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/win/FileReplacement.h"
#include "tests/platform/ScopedEnv.h"
#include "tests/platform/win/NonRegularFiles.h"
#include "tests/platform/win/ReplaceCounter.h"

namespace fs = std::filesystem;

namespace {

// Gives each test a fresh folder_ and a path_ two levels below it. The level between is not
// created here, so a test that does not call WriteFile also shows that a write makes the missing
// folder.
class SettingsStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "settings-test-XXXXXX").string();
        // mkdtemp replaces the XXXXXX inside the buffer itself, so folder_ may take the name only
        // after this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        path_ = (folder_ / "Halvorsten" / "Vorlatix.ini").string();
    }
    void TearDown() override { fs::remove_all(folder_); }

    // The temporary stream is closed at the end of the statement, so the whole text is in the file
    // before a store opens it. Binary mode keeps carriage returns and marks as given.
    void WriteFile(const std::string& text) {
        fs::create_directories(fs::path(path_).parent_path());
        std::ofstream(path_, std::ios::binary) << text;
    }
    // A file that cannot be opened gives an empty string, the same as an empty file.
    std::string ReadFile() const {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The names come back as a sorted set, because a folder is listed in no fixed order. The
    // folder must exist, or the iterator throws.
    std::set<std::string> FolderNames() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(fs::path(path_).parent_path())) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    fs::path folder_;
    std::string path_;
};

// Runs `work` in a child process that the alarm ends if it blocks; answers whether it ended by itself and
// answered true.
template <typename Work>
bool EndsWithoutBlocking(Work work) {
    // The alarm's signal ends a blocked child, which then counts as not exited, so the answer is
    // false. Testing child > 0 first matters: after a failed fork, waitpid(-1) would wait for an
    // unrelated child.
    pid_t child = fork();
    if (child == 0) {
        alarm(30);
        _exit(work() ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The search goes on one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
std::size_t CountOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

}  // namespace

TEST_F(SettingsStoreTest, AbsentValuesAnswerTheDefaultAndWritesCreateTheFile) {
    SettingsStore store(path_);
    EXPECT_EQ(store.GetProfileInt("Options", "MaxSkew", 3), 3u);
    EXPECT_EQ(store.GetProfileString("Settings", "HelpPath", "none"), "none");
    // Reading must not create the file; the first write does.
    EXPECT_FALSE(fs::exists(path_));

    EXPECT_TRUE(store.WriteProfileInt("Options", "MaxSkew", 5));
    EXPECT_TRUE(store.WriteProfileInt("Options", "OMRThreshold", -4));
    EXPECT_TRUE(store.WriteProfileString("Settings", "HelpPath", "/usr/share/help"));
    EXPECT_EQ(store.GetProfileInt("options", "maxskew", 3), 5u);
    // The value comes back unsigned, as 4294967292, and the cast to int gives -4 again.
    EXPECT_EQ(static_cast<int>(store.GetProfileInt("Options", "OMRThreshold", 0)), -4);
    EXPECT_EQ(store.GetProfileString("Settings", "HelpPath"), "/usr/share/help");
    EXPECT_EQ(ReadFile(),
              "[Options]\nMaxSkew=5\nOMRThreshold=-4\n[Settings]\nHelpPath=\"/usr/share/help\"\n");
    // A new file is readable and writable by its owner alone.
    EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// The types are not converted: "3" in quotes is text even though it looks like a number, and a
// bare 7 is no string. The defaults differ from the stored values, so a conversion would show.
TEST_F(SettingsStoreTest, AValueOfTheOtherTypeAnswersTheDefault) {
    WriteFile("[Options]\nMaxSkew=\"3\"\n[Settings]\nHelpPath=7\n");
    SettingsStore store(path_);
    EXPECT_EQ(store.GetProfileInt("Options", "MaxSkew", 1), 1u);
    EXPECT_EQ(store.GetProfileString("Settings", "HelpPath", "d"), "d");
}

TEST_F(SettingsStoreTest, NullStringRemovesTheValueAndKeepsTheRest) {
    WriteFile("; options of the form reader\n[Options]\nAutoOrient=1\nMaxSkew=2\n");
    SettingsStore store(path_);
    // A null pointer removes the value, which is not the same as storing an empty string. The
    // comment line and MaxSkew stay.
    EXPECT_TRUE(store.WriteProfileString("Options", "AutoOrient", nullptr));
    EXPECT_EQ(store.GetProfileInt("Options", "AutoOrient", 9), 9u);
    EXPECT_EQ(ReadFile(), "; options of the form reader\n[Options]\nMaxSkew=2\n");
}

TEST_F(SettingsStoreTest, DamagedOrUnreadableFileReadsAsAbsentAndIsNeverReplaced) {
    // The explicit length keeps the NUL and some bytes after it; without it the string would stop
    // at the NUL and the file would be a good one.
    const std::string damaged("[Options]\nMaxSkew=3\n\0garbage line\n", 29);
    WriteFile(damaged);
    SettingsStore store(path_);
    EXPECT_EQ(store.GetProfileInt("Options", "MaxSkew", 1), 1u);
    // A store that took the damaged file for an empty one would replace it here and lose the
    // user's text, so the write has to fail.
    EXPECT_FALSE(store.WriteProfileInt("Options", "MaxSkew", 4));
    EXPECT_EQ(ReadFile(), damaged);

    fs::remove(path_);
    // The same store now meets a folder where the file was: reads answer the default, and the
    // write must not remove the folder.
    fs::create_directory(path_);
    EXPECT_EQ(store.GetProfileInt("Options", "MaxSkew", 1), 1u);
    EXPECT_FALSE(store.WriteProfileInt("Options", "MaxSkew", 4));
    EXPECT_TRUE(fs::is_directory(path_));
}

// Each file reads as far as it can: MaxSkew as given (9 when it cannot be read), AutoScale always, and the
// line that cannot be read is said once however often the unchanged file is read.
TEST_F(SettingsStoreTest, AHandEditedFileReadsAsFarAsItCan) {
    struct Case {
        std::string text;
        UINT maxSkew;
        std::string said;
    };
    // The expected texts are the beginnings of the messages, not the whole of them. In the last
    // row the quoted line is cut to 40 characters: MaxSkew=" is 9 and 31 of the 60 x follow, then
    // the dots. Under the unreadable "[Settings" header MaxSkew belongs to no section, so the
    // default 9 is answered.
    const Case cases[] = {
        {"\xEF\xBB\xBF[Options]\nMaxSkew=3\nAutoScale=1\n", 3, ""},
        {"[Options]\r\nMaxSkew=3\r\nAutoScale=1\r\n", 3, ""},
        {"[Options]\nMaxSkew=+3\nAutoScale=1\n", 3, ""},
        {"[Options]\nMaxSkew=1\nAutoScale=1\nmaxskew=3\n", 3,
         ", line 4 \"maxskew=3\": repeats the value of line 2"},
        {"[Options]\nMaxSkew=abc\nAutoScale=1\n", 9, ", line 2 \"MaxSkew=abc\": value cannot be read"},
        {"[Options]\nMaxSkew\nAutoScale=1\n", 9, ", line 2 \"MaxSkew\": no '=' in the line"},
        {"[Options]\nAutoScale=1\n[Settings\nMaxSkew=3\n", 9,
         ", line 3 \"[Settings\": section header cannot be"},
        {"[Options]\nAutoScale=1\n[options]\nMaxSkew=3\n", 3, ", line 3 \"[options]\": section repeated"},
        {"[Options]\nAutoScale=1\nMaxSkew=\"" + std::string(60, 'x') + "\n", 9,
         ", line 3 \"MaxSkew=\"" + std::string(31, 'x') + "...\": value cannot be read"},
    };
    for (const Case& c : cases) {
        WriteFile(c.text);
        SettingsStore store(path_);
        // Capturing starts before the first read and ends within the same round, since GoogleTest
        // allows one capture of stderr at a time.
        testing::internal::CaptureStderr();
        EXPECT_EQ(store.GetProfileInt("Options", "MaxSkew", 9), c.maxSkew) << c.text;
        EXPECT_EQ(store.GetProfileInt("Options", "AutoScale", 9), 1u) << c.text;
        const std::string said = testing::internal::GetCapturedStderr();
        if (c.said.empty()) {
            EXPECT_EQ(said, "") << c.text;
        } else {
            // Both reads above go through one store, so a message given at each read would be
            // counted twice. Counting the line breaks as well shows that nothing else was said.
            EXPECT_EQ(CountOf(said, "vorlatix: settings file " + path_ + c.said), 1u) << said;
            EXPECT_EQ(CountOf(said, "\n"), 1u) << said;
        }
    }
}

TEST_F(SettingsStoreTest, AWriteKeepsTheLinesThatCannotBeRead) {
    const std::string text = "\xEF\xBB\xBF[Options]\nMaxSkew=abc\n[Settings\nHelp=1\n";
    WriteFile(text);
    SettingsStore store(path_);
    EXPECT_TRUE(store.WriteProfileInt("Options", "AutoScale", 1));
    // The new value goes to the end of [Options], ahead of the "[Settings" line. Placed after that
    // line, it would not be read as part of [Options].
    EXPECT_EQ(ReadFile(), "\xEF\xBB\xBF[Options]\nMaxSkew=abc\nAutoScale=1\n[Settings\nHelp=1\n");
}

TEST_F(SettingsStoreTest, AReadOnlyFileOrFolderIsLeftAsItIs) {
    struct Case {
        fs::perms file;
        fs::perms folder;
        const char* said;
    };
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const fs::perms open = fs::perms::owner_all;
    // The folder keeps its execute bit, without which the file in it could not be reached at all
    // and the case would test something else.
    const Case cases[] = {
        {readOnly, open, " is read-only: values not written\n"},
        {open, readOnly | fs::perms::owner_exec, " is in a read-only folder: values not written\n"},
    };
    const std::string text = "[Options]\nMaxSkew=3\n";
    const fs::path folder = fs::path(path_).parent_path();
    for (const Case& c : cases) {
        WriteFile(text);
        fs::permissions(path_, c.file);
        fs::permissions(folder, c.folder);
        SettingsStore store(path_);
        testing::internal::CaptureStderr();
        // Two values in one call give one message; the single write that follows gives the second,
        // hence line + line.
        const SettingsStore::ProfileInt values[] = {{"MaxSkew", 4}, {"AutoScale", 1}};
        EXPECT_FALSE(store.WriteProfileInts("Options", values));
        EXPECT_FALSE(store.WriteProfileInt("Options", "MaxSkew", 4));
        const std::string line = "vorlatix: settings file " + path_ + c.said;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), line + line);
        // The permissions must be given back in every round: the folder's so that TearDown can
        // remove the file, and the file's, further down, so that WriteFile can write it for the
        // next case.
        fs::permissions(folder, open);
        EXPECT_EQ(ReadFile(), text);
        EXPECT_EQ(FolderNames(), (std::set<std::string>{"Vorlatix.ini"}));
        fs::permissions(path_, open);
    }
}

TEST_F(SettingsStoreTest, AFifoAsTheSettingsFileReadsAsDefaultsAtOnce) {
    fs::create_directories(fs::path(path_).parent_path());
    ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
    // Opening a FIFO for reading normally waits for a writer, and none comes. The work runs in a
    // child so that such a wait fails this test instead of stopping the whole run.
    EXPECT_TRUE(EndsWithoutBlocking([&] {
        SettingsStore store(path_);
        return store.GetProfileInt("Options", "MaxSkew", 7) == 7u &&
               !store.WriteProfileInt("Options", "MaxSkew", 4);
    }));
    // The refused write must not have put a regular file in the FIFO's place.
    EXPECT_TRUE(fs::is_fifo(path_));
}

// The five options of a session go in one replace, and what another process wrote in the meantime stays.
TEST_F(SettingsStoreTest, ABatchWritesAllItsValuesInOneReplace) {
    SettingsStore store(path_);
    ASSERT_TRUE(store.WriteProfileInt("Options", "MaxSkew", 1));
    // The second store changes the file after the first has written it, so the batch below has to
    // start from the file as it is now, not from what the first store last saw.
    SettingsStore other(path_);
    ASSERT_TRUE(other.WriteProfileInt("Options", "Other", 7));
    ASSERT_TRUE(other.WriteProfileString("Settings", "HelpPath", "/help"));
    // Made after the setup writes, so their renames are not counted, and after the folder exists,
    // since it is the folder that is watched.
    ReplaceCounter replaces(path_);
    ASSERT_TRUE(replaces.Watching());
    const SettingsStore::ProfileInt values[] = {
        {"AutoOrient", 1}, {"AutoScale", 1}, {"MaxSkew", 3}, {"OMRThreshold", -2}, {"WarningLevel", 2}};
    // MaxSkew is changed where it stands, after which the four new names follow Other in the order
    // of the array.
    ASSERT_TRUE(store.WriteProfileInts("Options", values));
    EXPECT_EQ(replaces.Count(), 1);
    EXPECT_EQ(ReadFile(),
              "[Options]\nMaxSkew=3\nOther=7\nAutoOrient=1\nAutoScale=1\nOMRThreshold=-2\nWarningLevel=2\n"
              "[Settings]\nHelpPath=\"/help\"\n");
}

// A writer killed between making its temp file and the rename leaves the temp file; the next write, under
// the lock that every writer takes, removes it, and nothing else of a like name.
TEST_F(SettingsStoreTest, TheTempFileOfAKilledWriterGoesWithTheNextWrite) {
    WriteFile("[Options]\nMaxSkew=3\n");
    // This name also begins with the settings file's name, so a removal that matched too much
    // would take it.
    std::ofstream(path_ + ".backup") << "[Options]\nMaxSkew=2\n";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string temp = path_ + ".writing-XXXXXX";
        int fd = mkostemp(temp.data(), O_CLOEXEC);
        if (fd >= 0 && write(fd, "[Opt", 4) == 4) {
            // SIGKILL cannot be caught, so no cleanup runs and the half-written temp file stays.
            // If the file could not be made, the child exits with 1 instead and the WIFSIGNALED
            // check fails.
            raise(SIGKILL);
        }
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    // The settings file, the backup and the temp file: this shows there is something to clean up
    // before the write.
    ASSERT_EQ(FolderNames().size(), 3u);
    SettingsStore store(path_);
    EXPECT_TRUE(store.WriteProfileInt("Options", "MaxSkew", 4));
    EXPECT_EQ(FolderNames(), (std::set<std::string>{"Vorlatix.ini", "Vorlatix.ini.backup"}));
}

// An empty section, an '=' in a value name and a ']' in a section name could not be read back, so
// each write fails before anything is created on disk.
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
    const SettingsStore::ProfileInt values[] = {{"MaxSkew", 9}, {"AutoScale", 1}};
    ASSERT_TRUE(store.WriteProfileInts("Options", values));
    const std::set<std::string> names = FolderNames();
    EXPECT_EQ(names, (std::set<std::string>{"Vorlatix.ini"}));
}

// Each server process writes its options back when its object is released; processes that end at the
// same time must not lose each other's values.
TEST_F(SettingsStoreTest, ConcurrentWritersFromSeveralProcessesLoseNothing) {
    constexpr int kProcesses = 6;
    constexpr int kValuesEach = 15;
    // All children are started before the first wait, so that their writes overlap. Each one ends
    // inside the loop with _exit and therefore starts no children of its own.
    for (int p = 0; p < kProcesses; ++p) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            SettingsStore store(path_);
            bool ok = true;
            for (int v = 0; v < kValuesEach; ++v) {
                // The write comes before && ok, so it is still made after an earlier one has
                // failed.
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
            // Each value is different, such as P3/V7 = 307, and the highest is 514, so neither
            // another writer's value nor the default -1 can pass for the right one.
            EXPECT_EQ(store.GetProfileInt("P" + std::to_string(p), "V" + std::to_string(v), -1),
                      static_cast<UINT>(p * 100 + v));
        }
    }
}

TEST(SettingsStorePath, EnvironmentChoosesTheFile) {
    {
        // The variable gives the whole path of the file; the two names passed to DefaultPath are
        // not added to it.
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
        // A relative XDG_CONFIG_HOME is passed over, as the XDG base directory rules ask, and the
        // path falls back to .config under HOME.
        ScopedEnv xdg("XDG_CONFIG_HOME", "relative/config");
        EXPECT_EQ(SettingsStore::DefaultPath("Halvorsten", "Vorlatix"),
                  "/home/ann/.config/Halvorsten/Vorlatix.ini");
    }
    ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(SettingsStore::DefaultPath("Halvorsten", "Vorlatix"),
              "/home/ann/.config/Halvorsten/Vorlatix.ini");
}

// A settings file that is a link stays a link: the file it names, in its own folder, gets the values.
TEST_F(SettingsStoreTest, AWriteGoesThroughALinkToTheFileItNames) {
    const fs::path settingsFolder = fs::path(path_).parent_path();
    const fs::path realFolder = folder_ / "real";
    const fs::path real = realFolder / "Vorlatix.ini";
    struct Case {
        const char* name;
        fs::path link;  // what path_ links to
        fs::path hop;   // a second link that the first names, when not empty
        bool exists;
        mode_t mode;  // of the real file after the write
    };
    // The relative link is resolved from the folder of path_, so "../real" leads to the real
    // folder. In the chain, path_ names hop.ini, which names the real file. In the dangling case
    // the write creates the file that the link names, with the mode 0600 of a new file.
    const Case cases[] = {
        {"absolute", real, {}, true, 0640},
        {"relative", fs::path("..") / "real" / "Vorlatix.ini", {}, true, 0640},
        {"chain", settingsFolder / "hop.ini", real, true, 0640},
        {"dangling", real, {}, false, 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(settingsFolder);
        fs::remove_all(realFolder);
        fs::create_directories(settingsFolder);
        fs::create_directories(realFolder);
        if (c.exists) {
            std::ofstream(real) << "[Options]\nMaxSkew=3\n";
            // 0640 differs from the 0600 of a new file, so the check below shows that a replace
            // carries the old mode over.
            fs::permissions(real, static_cast<fs::perms>(0640));
        }
        if (!c.hop.empty()) {
            fs::create_symlink(c.hop, c.link);
        }
        // The target does not need to exist for the link to be made, which is what the dangling
        // case relies on.
        fs::create_symlink(c.link, path_);
        SettingsStore store(path_);
        EXPECT_TRUE(store.WriteProfileInt("Options", "MaxSkew", 4));
        EXPECT_TRUE(fs::is_symlink(path_));
        // The stored target is compared as written, so a relative link must not have become an
        // absolute one.
        EXPECT_EQ(fs::read_symlink(path_), c.link);
        std::stringstream text;
        text << std::ifstream(real).rdbuf();
        EXPECT_EQ(text.str(), "[Options]\nMaxSkew=4\n");
        struct stat status {};
        // lstat does not follow links, so a link put in the real file's place would be seen here.
        ASSERT_EQ(lstat(real.c_str(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_EQ(status.st_mode & 0777, c.mode);
        EXPECT_EQ(store.GetProfileInt("Options", "MaxSkew", 9), 4u);
        std::set<std::string> realNames;
        for (const auto& entry : fs::directory_iterator(realFolder)) {
            realNames.insert(entry.path().filename().string());
        }
        // The temp file of a write through a link must be gone from the real folder too, not just
        // from the folder of the link.
        EXPECT_EQ(realNames, std::set<std::string>{"Vorlatix.ini"});
        std::set<std::string> settingsNames{"Vorlatix.ini"};
        if (!c.hop.empty()) {
            settingsNames.insert("hop.ini");
        }
        EXPECT_EQ(FolderNames(), settingsNames);
    }
}

// A write that cannot have the lock in a couple of seconds gives up and says so, leaving the file alone.
TEST_F(SettingsStoreTest, AWriteGivesUpOnALockHeldTooLong) {
    const HangGuard guard;
    WriteFile("[Options]\nMaxSkew=3\n");
    // Writers lock the folder, since the file itself is a new one after every replace. A flock
    // belongs to the open file, not to the process, so this descriptor shuts out the store in the
    // same process.
    const int held = open(fs::path(path_).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    SettingsStore store(path_);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(store.WriteProfileInt("Options", "MaxSkew", 4));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vorlatix: settings file " + path_ +
                  " cannot be locked: another process has held its folder for 2 s: values not written\n");
    EXPECT_EQ(ReadFile(), "[Options]\nMaxSkew=3\n");
    // Closing the one descriptor releases the lock, and the same store can then write: giving up
    // leaves it usable.
    close(held);
    EXPECT_TRUE(store.WriteProfileInt("Options", "MaxSkew", 4));
    EXPECT_EQ(ReadFile(), "[Options]\nMaxSkew=4\n");
}

// Writers that take their turns are waited for, however long the queue: the wait runs out only while no
// other write is seen to finish.
TEST_F(SettingsStoreTest, AWriteWaitsForWritersThatKeepFinishing) {
    const HangGuard guard;
    WriteFile("[Options]\nMaxSkew=3\n");
    const int held = open(fs::path(path_).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    // Holds the lock half as long again as a write waits for a still one, replacing the file now and then.
    std::thread busy([&] {
        // Five steps of 600 ms hold the lock for 3 s, longer than the 2 s after which a write
        // gives up. A replace is seen every 0.6 s, so the wait must start anew each time.
        for (int step = 1; step <= 5; ++step) {
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            const std::string temp = path_ + ".busy";
            // The stream is closed at the end of this statement, so the rename below puts a
            // complete file in place.
            std::ofstream(temp) << "[Options]\nMaxSkew=3\nStep=" << step << "\n";
            fs::rename(temp, path_);
        }
        // The lock goes only after the last replace, so the waiting write finds Step=5.
        close(held);
    });
    SettingsStore store(path_);
    EXPECT_TRUE(store.WriteProfileInt("Options", "MaxSkew", 4));
    busy.join();
    // Step=5 survives only if the store reads the file after it has the lock; a copy read before
    // the wait would have brought back older text.
    EXPECT_EQ(ReadFile(), "[Options]\nMaxSkew=4\nStep=5\n");
}

// What a killed writer left goes when asked, without any write: by the writer's process id for the temp
// files of today, and for those of earlier versions, which carry no id, only while no writer holds the lock.
TEST_F(SettingsStoreTest, TheLeftoversOfKilledWritersGoWithoutAWrite) {
    WriteFile("[Options]\nMaxSkew=3\n");
    std::ofstream(path_ + ".backup") << "[Options]\nMaxSkew=2\n";
    const pid_t killed = fork();
    ASSERT_GE(killed, 0);
    if (killed == 0) {
        std::string legacy = path_ + ".writing-XXXXXX";
        // The child leaves one temp file of each kind, the one from BeginFileReplacement and one
        // named in the old way, and is killed before it can remove either.
        if (BeginFileReplacement(path_).descriptor >= 0 && mkostemp(legacy.data(), O_CLOEXEC) >= 0) {
            raise(SIGKILL);
        }
        _exit(1);
    }
    int status = 0;
    // Waiting also clears the ended child away, so its process id is no longer in use when the
    // store looks for abandoned files.
    ASSERT_EQ(waitpid(killed, &status, 0), killed);
    ASSERT_TRUE(WIFSIGNALED(status));
    // This process is alive, so its own unfinished temp file must outlast both removals below.
    FileReplacement own = BeginFileReplacement(path_);
    ASSERT_GE(own.descriptor, 0);
    const std::string ownName = fs::path(own.path).filename().string();
    // The settings file, the backup, the two files of the killed child and the one this test has
    // open.
    ASSERT_EQ(FolderNames().size(), 5u);
    // Counts the temp files with the old kind of name; the one this test holds does not begin that
    // way.
    auto legacyLeft = [&] {
        const std::set<std::string> names = FolderNames();
        return std::count_if(names.begin(), names.end(), [](const std::string& name) {
            return name.starts_with("Vorlatix.ini.writing-");
        });
    };

    SettingsStore store(path_);
    const int held = open(fs::path(path_).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    // With the lock held by another, only the killed child's file with an id may go, which takes
    // the count from 5 to 4. The old kind could belong to the holder of the lock, so it stays.
    store.RemoveAbandonedTempFiles();
    EXPECT_EQ(legacyLeft(), 1);
    EXPECT_EQ(FolderNames().size(), 4u);
    close(held);
    // The lock is free now, so no writer can be using the old file and it goes as well. The test's
    // own file and the backup remain.
    store.RemoveAbandonedTempFiles();
    EXPECT_EQ(FolderNames(), (std::set<std::string>{"Vorlatix.ini", "Vorlatix.ini.backup", ownName}));
    EXPECT_EQ(ReadFile(), "[Options]\nMaxSkew=3\n");
    AbandonFileReplacement(own);
}
