/*
 * Checks CFile against real files in a temporary folder made for each test, with emphasis on
 * 64-bit offsets, open flags and the cause reported for each failure. Failures are looked at both
 * ways CFile reports them: through the CFileException passed to Open, and through the one thrown
 * by the constructor and the other operations. Several tests go around CFile, using streams and
 * POSIX calls to prepare a file or to inspect its mode and descriptor.
 */
#include "platform/afx/CFile.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

class CFileTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "cfile-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string PathOf(const char* name) const { return (folder_ / name).string(); }

    // The stream is a temporary that closes at the end of the statement, so the content is in the
    // file before the caller opens it.
    void MakeFile(const std::string& path, const std::string& content) const {
        std::ofstream(path, std::ios::binary) << content;
    }

    std::filesystem::path folder_;
};

// Returns up to count bytes from the current position. The string shrinks to what Read returned,
// so asking for more than is left gives just the remainder, and an empty string at the end.
std::string ReadString(CFile& file, UINT count) {
    std::string text(count, '\0');
    text.resize(file.Read(text.data(), count));
    return text;
}

TEST_F(CFileTest, RoundTripPastFourGibibytes) {
    const std::string path = PathOf("big.bin");
    // 5 GiB does not fit in 32 bits: an offset cut to that size would become 1 GiB, and the checks
    // below would fail.
    constexpr ULONGLONG kFarOffset = 5ULL << 30;
    {
        CFile file(path.c_str(), CFile::modeCreate | CFile::modeReadWrite | CFile::typeBinary);
        file.Write("head", 4);
        // A sparse extension: cheap, and the hole must read back as zeros.
        file.SetLength(kFarOffset);
        // Growing the file leaves the position where the write of the head ended.
        EXPECT_EQ(file.GetPosition(), 4u);
        EXPECT_EQ(file.Seek(static_cast<LONGLONG>(kFarOffset), CFile::begin), kFarOffset);
        file.Write("tail", 4);
        EXPECT_EQ(file.GetLength(), kFarOffset + 4);
        file.Close();
    }

    CFile file(path.c_str(), CFile::modeRead | CFile::shareDenyWrite);
    EXPECT_EQ(file.GetFilePath().View(), path);
    // The length is kFarOffset + 4, so four bytes back from the end is where the tail starts.
    EXPECT_EQ(file.Seek(-4, CFile::end), kFarOffset);
    EXPECT_EQ(ReadString(file, 16), "tail");
    EXPECT_EQ(file.Read(nullptr, 0), 0u);
    EXPECT_EQ(ReadString(file, 1), "") << "reading at the end answers 0 bytes";

    // Cut to 32 bits this offset would be 3, and the read would start with the d of head instead
    // of zeros from the hole.
    EXPECT_EQ(file.Seek((1LL << 32) + 3, CFile::begin), (1ULL << 32) + 3);
    EXPECT_EQ(ReadString(file, 2), std::string(2, '\0'));
    // The two bytes read moved the position to 2^32 + 5, so going back by 2^32 + 2 lands on 3, the
    // last letter of head.
    EXPECT_EQ(file.Seek(-2 - (1LL << 32), CFile::current), 3u);
    EXPECT_EQ(ReadString(file, 1), "d");
    file.SeekToBegin();
    EXPECT_EQ(ReadString(file, 4), "head");
    EXPECT_EQ(file.SeekToEnd(), kFarOffset + 4);
}

TEST_F(CFileTest, OpenFailuresNameTheirCause) {
    MakeFile(PathOf("plain"), "x");
    struct Case {
        std::string path;
        int cause;
        int osError;
    };
    // A missing file and a missing folder give the same cause, while using a plain file as a
    // folder is a bad path. POSIX lets a folder be opened read-only, so the last case shows that
    // CFile turns it down with EISDIR.
    const Case cases[] = {
        {PathOf("missing"), CFileException::fileNotFound, ENOENT},
        {PathOf("no-folder/missing"), CFileException::fileNotFound, ENOENT},
        {PathOf("plain/under-a-file"), CFileException::badPath, ENOTDIR},
        {folder_.string(), CFileException::accessDenied, EISDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CFile file;
        CFileException error;
        EXPECT_FALSE(file.Open(c.path.c_str(), CFile::modeRead, &error));
        EXPECT_EQ(error.m_cause, c.cause);
        EXPECT_EQ(error.m_lOsError, c.osError);
        EXPECT_EQ(error.m_strFileName, c.path);
        // A failed Open leaves the object without a handle.
        EXPECT_EQ(file.m_hFile, CFile::hFileNull);

        try {
            CFile thrown(c.path.c_str(), CFile::modeRead);
            ADD_FAILURE() << "no exception";
        } catch (const CFileException& e) {
            EXPECT_EQ(e.m_cause, c.cause);
            EXPECT_EQ(e.m_strFileName, c.path);
        }
    }
    // Opening for reading must not have created the missing file.
    EXPECT_FALSE(std::filesystem::exists(PathOf("missing")));
}

TEST_F(CFileTest, CreateTruncatesUnlessNoTruncate) {
    struct Case {
        UINT flags;
        ULONGLONG lengthAfterOpen;
    };
    // Only modeCreate without modeNoTruncate empties an existing file; the other two keep the 7
    // bytes of the content.
    const Case cases[] = {
        {CFile::modeCreate | CFile::modeWrite, 0},
        {CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite, 7},
        {CFile::modeReadWrite, 7},
    };
    const std::string path = PathOf("kept");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // Rewritten for each case, because the first one truncates the file.
        MakeFile(path, "content");
        CFile file(path.c_str(), c.flags);
        EXPECT_EQ(file.GetLength(), c.lengthAfterOpen);
        EXPECT_EQ(file.GetPosition(), 0u);
    }
}

TEST_F(CFileTest, CreatedFileHasModeUnderUmaskAndAClosedOnExecDescriptor) {
    // The umask belongs to the whole process, so it is set to a known value and put back once the
    // file exists. With 022, a requested mode of 0666 becomes 0644.
    const mode_t previous = umask(022);
    const std::string path = PathOf("created");
    int descriptor;
    {
        CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive);
        descriptor = file.m_hFile;
        // With this flag set, a program started through exec does not inherit the descriptor.
        EXPECT_NE(fcntl(descriptor, F_GETFD) & FD_CLOEXEC, 0);
    }
    umask(previous);
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);
    // fcntl fails on a number that is not open. This holds as long as nothing between the
    // destructor and here opens a descriptor that reuses the number.
    EXPECT_EQ(fcntl(descriptor, F_GETFD), -1) << "the destructor closes the descriptor";
}

TEST_F(CFileTest, SeekBeforeTheStartIsABadSeekAndLeavesThePosition) {
    const std::string path = PathOf("short");
    MakeFile(path, "abcdef");
    CFile file(path.c_str(), CFile::modeRead);
    file.Seek(2, CFile::begin);
    try {
        // From position 2 this aims at -1. The seek must fail as a whole, not stop at 0.
        file.Seek(-3, CFile::current);
        FAIL() << "no exception";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::badSeek);
    }
    EXPECT_EQ(file.GetPosition(), 2u);
}

TEST_F(CFileTest, WriteToAFullDeviceIsDiskFull) {
    if (access("/dev/full", W_OK) != 0) {
        GTEST_SKIP() << "no /dev/full here";
    }
    CFile file("/dev/full", CFile::modeWrite);
    const std::vector<BYTE> bytes(100, 0x55);
    try {
        // The error has to come out of Write itself, not wait for a later Flush or Close.
        file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
        FAIL() << "no exception";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::diskFull);
        EXPECT_EQ(e.m_lOsError, ENOSPC);
    }
}

TEST_F(CFileTest, EveryOperationAfterCloseIsAnInvalidFile) {
    const std::string path = PathOf("closed");
    CFile file(path.c_str(), CFile::modeCreate | CFile::modeReadWrite);
    file.Close();
    EXPECT_EQ(file.m_hFile, CFile::hFileNull);
    EXPECT_TRUE(file.GetFilePath().IsEmpty());

    BYTE byte = 0;
    // Close is in the list too: a second Close throws, whereas Abort below accepts a file that is
    // already closed.
    const std::vector<std::function<void()>> operations = {
        [&] { file.Read(&byte, 1); }, [&] { file.Write(&byte, 1); }, [&] { file.Seek(0, CFile::begin); },
        [&] { file.SeekToBegin(); },  [&] { file.SeekToEnd(); },     [&] { file.GetLength(); },
        [&] { file.GetPosition(); },  [&] { file.SetLength(1); },    [&] { file.Flush(); },
        [&] { file.Close(); },
    };
    for (std::size_t i = 0; i < operations.size(); ++i) {
        try {
            operations[i]();
            ADD_FAILURE() << "operation " << i << " did not throw";
        } catch (const CFileException& e) {
            EXPECT_EQ(e.m_cause, CFileException::invalidFile) << "operation " << i;
        }
    }
    EXPECT_NO_THROW(file.Abort());
    EXPECT_TRUE(file.Open(path.c_str(), CFile::modeRead)) << "a closed CFile opens again";
    CFileException error;
    EXPECT_FALSE(file.Open(path.c_str(), CFile::modeRead, &error)) << "but not while it is open";
    // The refusal comes from the object's own state, since the same path and mode were accepted
    // just before.
    EXPECT_EQ(error.m_cause, CFileException::genericException);
}

}  // namespace
