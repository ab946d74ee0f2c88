/*
 * Checks the Windows-style temp file calls on a POSIX system: the temp folder's path, the making
 * of unique names and files, and deletion. The fixture makes a folder for each test, and since
 * some tests change TMPDIR for the whole process, it saves the variable first and restores it in
 * TearDown. Results are compared both by return value and by what lies on disk or in the caller's
 * buffer afterwards.
 */
#include "platform/win/TempFiles.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

class TempFilesTest : public testing::Test {
  protected:
    void SetUp() override {
        if (const char* tmpdir = std::getenv("TMPDIR")) {
            savedTmpdir_ = tmpdir;
        }
        std::string pattern = (std::filesystem::temp_directory_path() / "tempfiles-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        if (savedTmpdir_) {
            setenv("TMPDIR", savedTmpdir_->c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
        std::filesystem::remove_all(folder_);
    }

    // The length answered on success leaves out the terminating NUL, which the comparison with
    // strlen checks on every call.
    std::string TempPath() const {
        char buffer[MAX_PATH];
        const DWORD length = GetTempPath(MAX_PATH, buffer);
        EXPECT_EQ(length, std::strlen(buffer));
        return buffer;
    }

    std::filesystem::path folder_;
    std::optional<std::string> savedTmpdir_;
};

TEST_F(TempFilesTest, TempPathFollowsTmpdirWhenItIsADirectory) {
    const std::string folder = folder_.string();
    const std::string plainFile = folder + "/plain";
    std::ofstream(plainFile) << "x";
    struct Case {
        std::optional<std::string> tmpdir;
        std::string expected;
    };
    // A directory is used with exactly one slash at its end, whether or not TMPDIR has one. Unset,
    // empty, a plain file and a missing folder all lead to /tmp/.
    const Case cases[] = {
        {std::nullopt, "/tmp/"},      {"", "/tmp/"},        {folder, folder + "/"},
        {folder + "/", folder + "/"}, {plainFile, "/tmp/"}, {folder + "/missing", "/tmp/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tmpdir.value_or("(unset)"));
        if (c.tmpdir) {
            setenv("TMPDIR", c.tmpdir->c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
        EXPECT_EQ(TempPath(), c.expected);
    }
}

TEST_F(TempFilesTest, SmallBufferAnswersTheNeededSizeAndStaysUntouched) {
    setenv("TMPDIR", folder_.c_str(), 1);
    const std::string expected = folder_.string() + "/";
    const auto length = static_cast<DWORD>(expected.size());

    char buffer[MAX_PATH];
    std::memset(buffer, '#', sizeof buffer);
    // On success the answer is the length without the NUL, but when the buffer is too small it is
    // the size needed with it. A result above the size passed in therefore means failure, and a
    // caller can ask with size 0 and a null buffer first.
    EXPECT_EQ(GetTempPathA(length, buffer), length + 1) << "no room for the NUL";
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(GetTempPathA(0, nullptr), length + 1);
    EXPECT_EQ(GetTempPathA(length + 1, buffer), length);
    EXPECT_EQ(std::string(buffer), expected);
}

TEST_F(TempFilesTest, UniqueFilesAreCreatedEmptyAndDistinct) {
    const std::string folder = folder_.string();
    char first[MAX_PATH];
    char second[MAX_PATH];
    EXPECT_NE(GetTempFileName(folder.c_str(), "fecpart", 0, first), 0u);
    // The slash at the end must not be doubled; the size check below would see the extra
    // character.
    EXPECT_NE(GetTempFileName((folder + "/").c_str(), "fecpart", 0, second), 0u);
    EXPECT_STRNE(first, second);
    for (const char* name : {first, second}) {
        SCOPED_TRACE(name);
        const std::string created = name;
        EXPECT_EQ(created.substr(0, folder.size() + 4), folder + "/fec") << "prefix cut to three";
        // The folder, one slash, three characters of the prefix and six that make the name unique.
        EXPECT_EQ(created.size(), folder.size() + 1 + 3 + 6);
        ASSERT_TRUE(std::filesystem::is_regular_file(created));
        EXPECT_EQ(std::filesystem::file_size(created), 0u);
        EXPECT_TRUE(DeleteFile(name));
        EXPECT_FALSE(DeleteFile(name)) << "already gone";
    }
}

TEST_F(TempFilesTest, NonzeroUniqueOnlyFormsTheName) {
    const std::string folder = folder_.string();
    struct Case {
        const char* prefix;
        UINT unique;
        std::string expectedName;
    };
    // Only the low 16 bits go into the name, as four hex digits: 0x12ABCD gives ABCD and 7 gives
    // 0007. The answer is still the full number passed in, and a null prefix adds nothing.
    const Case cases[] = {
        {"abcdef", 0x12ABCD, "abcABCD.tmp"},
        {"ab", 7, "ab0007.tmp"},
        {nullptr, 0xFFFF, "FFFF.tmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectedName);
        char name[MAX_PATH];
        EXPECT_EQ(GetTempFileNameA(folder.c_str(), c.prefix, c.unique, name), c.unique);
        EXPECT_EQ(std::string(name), folder + "/" + c.expectedName);
        EXPECT_FALSE(std::filesystem::exists(name));
    }
}

TEST_F(TempFilesTest, FailuresAnswerZeroAndCreateNothing) {
    const std::string longFolder = folder_.string() + "/" + std::string(MAX_PATH, 'd');
    const std::string missingFolder = folder_.string() + "/missing";
    struct Case {
        const char* path;
        UINT unique;
    };
    // The missing folder is tried only with 0, the value that asks for a file to be created. The
    // long folder alone exceeds MAX_PATH, so it must fail even when just a name is wanted.
    const Case cases[] = {
        {nullptr, 0},
        {nullptr, 1},
        {longFolder.c_str(), 0},
        {longFolder.c_str(), 1},
        {missingFolder.c_str(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path == nullptr ? "(null)" : c.path);
        char name[MAX_PATH];
        std::memset(name, '#', sizeof name);
        EXPECT_EQ(GetTempFileNameA(c.path, "fec", c.unique, name), 0u);
        // The buffer is left untouched on failure, so the caller must go by the zero answer and
        // not by the name.
        EXPECT_EQ(name[0], '#');
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder_));
    EXPECT_FALSE(DeleteFileA(nullptr));
    EXPECT_FALSE(DeleteFileA(folder_.c_str())) << "a folder is no file";
}

}  // namespace
