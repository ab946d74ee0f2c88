/*
 * Checks that a path opens for reading only when it names a regular file, and that a refusal of
 * anything else comes back both as a kind and as a sentence. Each test works in a folder of its
 * own, made in SetUp and removed in TearDown. Paths go first through OpenRegularFileForReading,
 * whose descriptor, refusedKind and errno are checked, then through NotARegularFileReason, which
 * answers an empty string for a regular or a missing file.
 */
#include "platform/win/RegularFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/platform/win/NonRegularFiles.h"

namespace {

class RegularFileTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "regular-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path folder_;
    HangGuard guard_;
};

}  // namespace

TEST_F(RegularFileTest, ARegularFileOpensToReadBlockingAndClosedOnExec) {
    const std::string path = (folder_ / "form.ref").string();
    std::ofstream(path) << "bytes";
    const RegularFileOpen opened = OpenRegularFileForReading(path.c_str());
    ASSERT_GE(opened.descriptor, 0);
    EXPECT_EQ(opened.refusedKind, nullptr);
    // The mask keeps the access mode and O_NONBLOCK together, so the equality holds only if the
    // descriptor is read-only and blocking at once.
    EXPECT_EQ(fcntl(opened.descriptor, F_GETFL) & (O_NONBLOCK | O_ACCMODE), O_RDONLY);
    EXPECT_NE(fcntl(opened.descriptor, F_GETFD) & FD_CLOEXEC, 0);
    char bytes[8] = {};
    // Five bytes go into eight zeroed ones, so the NUL that EXPECT_STREQ needs is already there.
    EXPECT_EQ(read(opened.descriptor, bytes, sizeof bytes), 5);
    EXPECT_STREQ(bytes, "bytes");
    close(opened.descriptor);
    EXPECT_EQ(NotARegularFileReason(path.c_str()), "");
}

TEST_F(RegularFileTest, AnythingElseIsRefusedAtOnceAndNamed) {
    const NonRegularFiles special(folder_);
    ASSERT_TRUE(special.Made());
    for (const NonRegularFile& file : special.All()) {
        const RegularFileOpen opened = OpenRegularFileForReading(file.path.c_str());
        EXPECT_EQ(opened.descriptor, -1) << file.path;
        // A socket cannot be opened at all; the open's own error says so.
        if (std::string(file.kind) == "a socket") {
            EXPECT_EQ(opened.refusedKind, nullptr);
            // Read before NotARegularFileReason runs, as that call may set errno anew.
            EXPECT_EQ(errno, ENXIO);
        } else {
            EXPECT_STREQ(opened.refusedKind, file.kind) << file.path;
        }
        EXPECT_EQ(NotARegularFileReason(file.path.c_str()),
                  std::string("not a regular file (") + file.kind + ")")
            << file.path;
    }
}

TEST_F(RegularFileTest, AMissingFileFailsWithTheOpensErrorAndNoKind) {
    const std::string path = (folder_ / "missing.ref").string();
    const RegularFileOpen opened = OpenRegularFileForReading(path.c_str());
    EXPECT_EQ(opened.descriptor, -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(opened.refusedKind, nullptr);
    EXPECT_EQ(NotARegularFileReason(path.c_str()), "");
    EXPECT_EQ(OpenRegularFileForReading(nullptr).descriptor, -1);
}
