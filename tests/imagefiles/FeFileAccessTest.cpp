/*
 * Runs the accesses made by createFileAccess through their common interface: "stdio" and "io"
 * against real files, and "null", which touches none. An access is given a name or an attached
 * stream, opened with mode 0 to read or 1 to write, and then read, written and moved; suspend and
 * resume may come between and must keep the position. Tests that loop over "stdio" and "io" hold
 * both kinds to the same answers. Files are prepared and checked with standard streams, so an
 * error in an access cannot hide itself.
 */
#include "imagefiles/FeFileAccess.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/win/NonRegularFiles.h"

namespace fs = std::filesystem;

namespace {

// Gives each test a new folder of its own and removes it with its contents afterwards, so tests
// can reuse short file names without meeting each other's files.
class FeFileAccessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "access-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so the pattern holds the real folder
        // name only after this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string Path(const char* name) const { return (folder_ / name).string(); }
    std::string Write(const char* name, const std::string& bytes) const {
        // The unnamed stream is closed at the end of this statement, so the bytes are written out
        // before the caller gets the path.
        std::ofstream(Path(name), std::ios::binary) << bytes;
        return Path(name);
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    fs::path folder_;
};

// Hands the access to a unique_ptr, which deletes it at the end of its scope. The result is null
// for an unknown kind, so only names known to work may be dereferenced.
std::unique_ptr<FeFileAccess> Access(const char* kind) {
    return std::unique_ptr<FeFileAccess>(createFileAccess(kind));
}

// Asks for count bytes and cuts the string to the number actually read, so a short file shows as a
// shorter string and not as trailing zeros.
std::string ReadAll(FeFileAccess& access, std::size_t count) {
    std::string bytes(count, '\0');
    bytes.resize(access.read(bytes.data(), count));
    return bytes;
}

}  // namespace

TEST_F(FeFileAccessTest, KindsAreFoundByTheirExactNames) {
    EXPECT_NE(Access(nullptr), nullptr);
    EXPECT_NE(Access("stdio"), nullptr);
    EXPECT_NE(Access("io"), nullptr);
    EXPECT_NE(Access("null"), nullptr);
    EXPECT_EQ(Access("STDIO"), nullptr);
    EXPECT_EQ(Access("disk"), nullptr);
    // A new access starts with no holder counted.
    EXPECT_EQ(Access(nullptr)->refCount(), 0);
}

TEST_F(FeFileAccessTest, NullAccessOnlyCountsPositions) {
    auto access = Access("null");
    access->setName("nowhere");
    ASSERT_TRUE(access->open(1));
    char bytes[100] = {};
    EXPECT_EQ(access->write(bytes, 100), 100u);
    EXPECT_EQ(access->write(bytes, 50), 50u);
    EXPECT_EQ(access->tell(), 150);
    // The size is what the writes add up to: 100 + 50 = 150.
    EXPECT_EQ(access->size(), 150);
    EXPECT_EQ(access->seek(10, 0), 10);
    EXPECT_EQ(access->tell(), 10);
    // There is no byte to return, so the answer is 0, and the position does not move: it is still
    // 10 after the suspension below.
    EXPECT_EQ(access->getc(), 0);
    access->suspend();
    ASSERT_TRUE(access->resume());
    EXPECT_EQ(access->tell(), 10);
}

TEST_F(FeFileAccessTest, AttachedStreamCountsFromWhereItStood) {
    const std::string path = Write("attached", std::string(600, 'x'));
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    // The access must take this point as its zero: of the 600 bytes, 600 - 512 = 88 remain as its
    // size.
    std::fseek(stream, 512, SEEK_SET);
    {
        auto access = Access("stdio");
        access->attach(reinterpret_cast<std::intptr_t>(stream));
        EXPECT_EQ(access->tell(), 0);
        EXPECT_EQ(access->size(), 88);
        // Moves the stream to 513 behind the access's back. Seeking to 0 must then bring it to
        // 512, not to the start of the file.
        std::fgetc(stream);
        EXPECT_EQ(access->seek(0, 0), 0);
        EXPECT_EQ(std::ftell(stream), 512);
    }
    EXPECT_EQ(std::ftell(stream), 512) << "an attached stream stays open and the caller's";
    std::fclose(stream);
}

TEST_F(FeFileAccessTest, SuspendAndResumeContinueWhereReadingStopped) {
    for (const char* kind : {"stdio", "io"}) {
        const std::string path = Write("read", "0123456789");
        auto access = Access(kind);
        access->setName(path.c_str());
        access->setMode(0);
        ASSERT_TRUE(access->open(-1)) << kind << ": mode -1 keeps the stored read mode";
        EXPECT_EQ(ReadAll(*access, 4), "0123") << kind;
        access->suspend();
        EXPECT_EQ(access->read(nullptr, 0), 0u);
        // The stream would have "4" next, but a suspended access must answer -1 and not move, so
        // that reading continues with "456" after resume.
        EXPECT_EQ(access->getc(), -1) << kind << ": suspended, nothing is read";
        ASSERT_TRUE(access->resume()) << kind;
        EXPECT_EQ(ReadAll(*access, 3), "456") << kind;
        EXPECT_EQ(access->getc(), '7') << kind;
    }
}

TEST_F(FeFileAccessTest, WritingAfterResumeKeepsWhatWasWritten) {
    for (const char* kind : {"stdio", "io"}) {
        const std::string path = Path(kind);
        auto access = Access(kind);
        access->setName(path.c_str());
        ASSERT_TRUE(access->open(1)) << kind;
        EXPECT_EQ(access->write("first,", 6), 6u);
        access->suspend();
        // Resuming must not open the file the way the first open did, as emptying it would lose
        // "first,". The size of 12 is the 6 bytes from before plus the 6 after.
        ASSERT_TRUE(access->resume()) << kind;
        EXPECT_EQ(access->write("second", 6), 6u);
        EXPECT_EQ(access->size(), 12) << kind;
        // Closing first makes sure that nothing is left in a buffer when Read opens the file
        // separately.
        access->close();
        EXPECT_EQ(Read(path), "first,second") << kind;
    }
}

TEST_F(FeFileAccessTest, ReadingBackWhatWasJustWrittenWorksWithoutASeek) {
    auto access = Access("stdio");
    access->setName(Path("both").c_str());
    ASSERT_TRUE(access->open(1));
    access->write("abcdefghij", 10);
    EXPECT_EQ(access->seek(2, 0), 2);
    // A C stream needs a flush or a seek when it changes between writing and reading, and the
    // caller makes none from here on, so the access has to see to it. Reading "cde" ends at 5,
    // "XY" then replaces "fg", and the next byte is the "h" at 7.
    EXPECT_EQ(ReadAll(*access, 3), "cde");
    EXPECT_EQ(access->write("XY", 2), 2u);
    EXPECT_EQ(access->getc(), 'h');
    access->close();
    EXPECT_EQ(Read(Path("both")), "abcdeXYhij");
}

TEST_F(FeFileAccessTest, AnAccessWithoutAFileAnswersFailure) {
    for (const char* kind : {"stdio", "io"}) {
        auto access = Access(kind);
        char byte = 0;
        EXPECT_EQ(access->read(&byte, 1), 0u) << kind;
        EXPECT_EQ(access->write(&byte, 1), 0u) << kind;
        EXPECT_EQ(access->seek(0, 0), -1) << kind;
        EXPECT_EQ(access->tell(), -1) << kind;
        EXPECT_EQ(access->size(), 0) << kind;
        EXPECT_EQ(access->getc(), -1) << kind;
        EXPECT_FALSE(access->open(0)) << kind << ": no name, no handle";
        // A name alone is not enough: opening to read must not create the file, and resume cannot
        // succeed where open failed.
        access->setName(Path("missing").c_str());
        EXPECT_FALSE(access->open(0)) << kind;
        EXPECT_FALSE(access->resume()) << kind;
    }
}

TEST_F(FeFileAccessTest, OnlyARegularFileOpensToReadAndNothingElseIsWaitedFor) {
    // Opening some special files can block, as a pipe without a writer does. The accesses must
    // refuse them at once.
    const HangGuard guard;
    const NonRegularFiles special(folder_);
    ASSERT_TRUE(special.Made());
    const std::string scan = Write("scan.tif", "II*");
    for (const char* kind : {"stdio", "io"}) {
        for (const NonRegularFile& file : special.All()) {
            auto access = Access(kind);
            access->setName(file.path.c_str());
            EXPECT_FALSE(access->open(0)) << kind << " " << file.path;
            EXPECT_EQ(access->getc(), -1) << kind << " " << file.path;
        }
        auto access = Access(kind);
        access->setName(scan.c_str());
        ASSERT_TRUE(access->open(0)) << kind;
        // Asks for 8 bytes of a file of 3. This regular file shows that the refusals above do not
        // come from an access that refuses everything.
        EXPECT_EQ(ReadAll(*access, 8), "II*") << kind;
        access->suspend();
        EXPECT_TRUE(access->resume()) << kind;
    }
}

TEST_F(FeFileAccessTest, OffsetsPastFourGigabytes) {
    // 5 * 2^30 + 7 is 5368709127, above the 32-bit limit of 4294967296; an offset cut to 32 bits
    // would land at 1073741831. The 64-bit type has to come before the shift, since 5 << 30 does
    // not fit in an int.
    constexpr std::int64_t kFar = (std::int64_t{5} << 30) + 7;
    for (const char* kind : {"stdio", "io"}) {
        const std::string path = Path(kind);
        auto access = Access(kind);
        access->setName(path.c_str());
        ASSERT_TRUE(access->open(1)) << kind;
        EXPECT_EQ(access->seek(kFar, 0), kFar) << kind;
        EXPECT_EQ(access->write("end", 3), 3u) << kind;
        EXPECT_EQ(access->tell(), kFar + 3) << kind;
        EXPECT_EQ(access->size(), kFar + 3) << kind;
        // Origin 2 counts from the end: kFar + 3 - 3 is kFar again, where "end" begins.
        EXPECT_EQ(access->seek(-3, 2), kFar) << kind;
        EXPECT_EQ(ReadAll(*access, 3), "end") << kind;
        access->close();
        // Removed before the next kind runs, because a file system without holes would store more
        // than five gigabytes for each.
        fs::remove(path);
    }
}
