/*
 * Checks replacing a file by way of a temporary file made in the same folder. BeginFileReplacement
 * makes the temporary, and then either a commit moves it onto the target or an abandon removes it;
 * ReplaceFileWith does the whole in one call. Files left by a dead process are cleared by a
 * separate clean-up, tested here with real child processes. Each test works in a new folder of its
 * own, and most compare the full list of names in it, so a stray temporary file fails them.
 */
#include "platform/win/FileReplacement.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/win/NonRegularFiles.h"

namespace fs = std::filesystem;

namespace {

class FileReplacementTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "replace-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string Path(const char* name) const { return (folder_ / name).string(); }

    // Hidden names are listed too, so temporaries show up. Sorted because a directory is iterated
    // in no particular order.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // The names in the folder of temporary files that process `writer` made.
    std::vector<std::string> TempNamesOf(pid_t writer) const {
        std::vector<std::string> names;
        // The dots on both sides make the id match whole: ".123." is not found in a name holding
        // ".1234.".
        const std::string mark = "." + std::to_string(writer) + ".";
        for (const std::string& name : Names()) {
            if (name.front() == '.' && name.find(mark) != std::string::npos) {
                names.push_back(name);
            }
        }
        return names;
    }

    fs::path folder_;
};

// A file that cannot be opened reads as empty.
std::string Read(const std::string& path) {
    std::stringstream bytes;
    bytes << std::ifstream(path).rdbuf();
    return bytes.str();
}

// The clean-up hands this the target's name, not the temporary's: the temporary for "qz_2.tif"
// starts with a dot and would not pass.
bool IsSavedImage(std::string_view name) {
    return name.starts_with("qz_");
}

}  // namespace

TEST_F(FileReplacementTest, ACommittedFileTakesTheTargetsPlaceAndNothingElseStays) {
    const std::string target = Path("qz_1.tif");
    std::ofstream(target) << "old";
    FileReplacement replacement = BeginFileReplacement(target);
    ASSERT_GE(replacement.descriptor, 0);
    const std::string name = fs::path(replacement.path).filename().string();
    // A temporary's name is a dot, the target's name, the writer's process id and six more
    // characters, with dots between.
    const std::string stem = ".qz_1.tif." + std::to_string(getpid()) + ".";
    EXPECT_EQ(name.substr(0, stem.size()), stem);
    EXPECT_EQ(name.size(), stem.size() + 6);
    struct stat status {};
    ASSERT_EQ(stat(replacement.path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);

    std::ofstream(replacement.path) << "new";
    EXPECT_EQ(Read(target), "old");
    EXPECT_TRUE(CommitFileReplacement(replacement, target));
    EXPECT_EQ(replacement.descriptor, -1);
    EXPECT_EQ(Read(target), "new");
    EXPECT_EQ(Names(), std::vector<std::string>{"qz_1.tif"});
}

TEST_F(FileReplacementTest, AnAbandonedFileGoesAndTheTargetStays) {
    const std::string target = Path("qz_1.tif");
    std::ofstream(target) << "old";
    FileReplacement replacement = BeginFileReplacement(target);
    ASSERT_GE(replacement.descriptor, 0);
    AbandonFileReplacement(replacement);
    EXPECT_EQ(Names(), std::vector<std::string>{"qz_1.tif"});
    EXPECT_EQ(Read(target), "old");
    EXPECT_EQ(BeginFileReplacement(Path("no-such-folder/qz_1.tif")).descriptor, -1);
}

TEST_F(FileReplacementTest, ATargetThatIsNoRegularFileIsNotReplaced) {
    // Declared first, so that it also covers making the special files and is the last to go.
    const HangGuard guard;
    const NonRegularFiles special(folder_);
    ASSERT_TRUE(special.Made());
    for (const NonRegularFile& file : special.All()) {
        // Skips "/dev/null" itself, which lies outside the test's folder and must not be a
        // commit's target. The link to it is inside and is tried.
        if (fs::path(file.path).parent_path() != folder_) {
            continue;
        }
        struct stat before {};
        // lstat looks at a link itself, so the two links must still be links afterwards, not just
        // lead to the same kind of file.
        ASSERT_EQ(lstat(file.path.c_str(), &before), 0);
        FileReplacement replacement = BeginFileReplacement(file.path);
        ASSERT_GE(replacement.descriptor, 0) << file.path;
        const std::string temporary = replacement.path;
        EXPECT_FALSE(CommitFileReplacement(replacement, file.path)) << file.path;
        struct stat after {};
        ASSERT_EQ(lstat(file.path.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT) << file.path;
        EXPECT_FALSE(fs::exists(temporary)) << temporary;
    }
}

TEST_F(FileReplacementTest, WhatAKilledWriterLeftGoesAndALiveWritersFileStays) {
    // A writer killed in the middle of two replacements: one of a target the clean-up is for, one not.
    const pid_t killed = fork();
    ASSERT_GE(killed, 0);
    if (killed == 0) {
        // SIGKILL cannot be caught, so no destructor or exit handler gets to remove these two
        // files.
        BeginFileReplacement(Path("qz_2.tif"));
        BeginFileReplacement(Path("notes.txt"));
        raise(SIGKILL);
    }
    // Reaping the child first means its process id is really gone when the clean-up runs, not held
    // by a zombie.
    int status = 0;
    ASSERT_EQ(waitpid(killed, &status, 0), killed);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    // A writer still at work in another process, held until the clean-up has run.
    int ready[2];
    // The child writes a byte to `ready` once its file exists; the parent closes `hold` to let it
    // go.
    int hold[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(hold), 0);
    const pid_t working = fork();
    ASSERT_GE(working, 0);
    if (working == 0) {
        // The child must close its copy of hold[1], or its read below would never see end of file.
        close(ready[0]);
        close(hold[1]);
        BeginFileReplacement(Path("qz_3.tif"));
        char byte = 1;
        const bool told = write(ready[1], &byte, 1) == 1;
        // Blocks until the parent closes hold[1]; 0 is end of file. _exit then leaves without
        // running the test program's exit handlers in the child.
        const bool released = read(hold[0], &byte, 1) == 0;
        _exit(told && released ? 0 : 1);
    }
    // With this end closed, a child that dies early makes the read below return 0 instead of
    // blocking.
    close(ready[1]);
    close(hold[0]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);

    // And this process's own.
    FileReplacement own = BeginFileReplacement(Path("qz_4.tif"));
    ASSERT_GE(own.descriptor, 0);
    // Shaped like a temporary file but with no process id in its place, so it must stay.
    std::ofstream(Path(".qz_5.tif.none.abcdef")) << "not a writer's";
    std::ofstream(Path("qz_6.tif")) << "a saved image";

    // Counted before the clean-up, so that the test cannot pass because the files were never made.
    const std::vector<std::string> killedNames = TempNamesOf(killed);
    ASSERT_EQ(killedNames.size(), 2u);
    const std::vector<std::string> workingNames = TempNamesOf(working);
    ASSERT_EQ(workingNames.size(), 1u);
    const std::vector<std::string> before = Names();
    RemoveAbandonedFileReplacements(folder_.string(), IsSavedImage);
    close(hold[1]);
    ASSERT_EQ(waitpid(working, &status, 0), working);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    std::vector<std::string> expected;
    for (const std::string& name : before) {
        if (!name.starts_with(".qz_2.tif.")) {
            expected.push_back(name);
        }
    }
    // Six names before, five after: only the dead writer's file for "qz_2.tif" goes. Its file for
    // "notes.txt" stays because IsSavedImage turns that name down.
    EXPECT_EQ(expected.size(), before.size() - 1);
    EXPECT_EQ(Names(), expected);
    AbandonFileReplacement(own);
}

TEST_F(FileReplacementTest, AWholeReplacementGivesTheFileItsBytesAndTheModeAsked) {
    struct Case {
        ReplacementMode mode;
        mode_t umask;
        mode_t expected;
    };
    // With the flag set the umask applies: 0666 under 027 gives 0640. Without it the bits are
    // exact: 0640 under 077 stays 0640, where masking would leave 0600.
    const Case cases[] = {
        {{}, 022, 0644},           {{0600}, 022, 0600},
        {{0640}, 077, 0640},  // exact bits are past the umask
        {{0666, true}, 022, 0644}, {{0666, true}, 027, 0640},
    };
    const std::string target = Path("form.ref");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << c.mode.bits << " umask " << c.umask);
        std::ofstream(target) << "old";
        // The umask belongs to the whole process, so it is put back straight after the call,
        // before any check can fail.
        const mode_t before = ::umask(c.umask);
        const int error = ReplaceFileWith(target, "new bytes", c.mode);
        ::umask(before);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(Read(target), "new bytes");
        struct stat status {};
        ASSERT_EQ(stat(target.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, c.expected);
        EXPECT_EQ(Names(), std::vector<std::string>{"form.ref"});
    }
    // Failures come back as errno values, and the list of names below shows that they leave no
    // temporary behind.
    EXPECT_EQ(ReplaceFileWith(Path("no-such-folder/form.ref"), "x"), ENOENT);
    ASSERT_TRUE(fs::create_directory(Path("folder")));
    EXPECT_EQ(ReplaceFileWith(Path("folder"), "x"), EISDIR);
    EXPECT_TRUE(fs::is_directory(Path("folder")));
    EXPECT_EQ(Names(), (std::vector<std::string>{"folder", "form.ref"}));
}

TEST_F(FileReplacementTest, LinksAreFollowedToTheFileTheyNameWhetherOrNotItExists) {
    ASSERT_TRUE(fs::create_directory(Path("real")));
    std::ofstream(Path("real/file")) << "x";
    // An absolute link, a relative one, which counts from the link's own folder and not the
    // working directory, and a link to a link.
    fs::create_symlink(Path("real/file"), Path("absolute"));
    fs::create_symlink("real/file", Path("relative"));
    fs::create_symlink("relative", Path("chain"));
    fs::create_symlink("real/missing", Path("dangling"));
    fs::create_symlink("loop-b", Path("loop-a"));
    fs::create_symlink("loop-a", Path("loop-b"));
    struct Case {
        std::string path;
        std::string expected;
    };
    // A dangling link gives the path of the file it would name, so that file can be created. A
    // loop has no end to reach, so the path comes back as given.
    const Case cases[] = {
        {Path("real/file"), Path("real/file")},   {Path("absolute"), Path("real/file")},
        {Path("relative"), Path("real/file")},    {Path("chain"), Path("real/file")},
        {Path("dangling"), Path("real/missing")}, {Path("missing"), Path("missing")},
        {Path("loop-a"), Path("loop-a")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FollowSymbolicLinks(c.path), c.expected) << c.path;
    }
}
