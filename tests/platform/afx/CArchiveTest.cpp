/*
 * Checks CArchive against real files in a temporary folder that is made for each test and removed
 * after it. A typical test stores through an archive in an inner scope, so that archive and file
 * are closed, then looks at the raw bytes or loads them back through a second archive. The archive
 * is declared after its file and so is destroyed first, while the file it flushes into still
 * exists. The rest cover misuse, truncated input and a device that refuses writes.
 */
#include "platform/afx/CArchive.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

class CArchiveTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "carchive-XXXXXX").string();
        // mkdtemp writes the unique name over the X characters in place, so it needs the string's
        // own writable buffer, and the path is taken from pattern only afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        path_ = (folder_ / "stream.bin").string();
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // Reads the file through CFile, without an archive. The vector is cut to the number of bytes
    // Read returned, so a short read shows up as a size mismatch instead of trailing zeros.
    std::vector<BYTE> FileBytes() const {
        CFile file(path_.c_str(), CFile::modeRead);
        std::vector<BYTE> bytes(static_cast<std::size_t>(file.GetLength()));
        bytes.resize(file.Read(bytes.data(), static_cast<UINT>(bytes.size())));
        return bytes;
    }

    std::filesystem::path folder_;
    std::string path_;
};

// One value with its expected bytes in the file. The two functions hide the value's type, so
// values of different types can share one table and one stream.
struct ValueCase {
    std::string name;
    std::function<void(CArchive&)> store;
    std::function<void(CArchive&)> loadAndCheck;
    std::vector<BYTE> bytes;
};

// T is named by the caller because it selects the archive operator: a plain 0xAB would be deduced
// as int and take four bytes instead of one. The lambdas hold copies, since they run long after
// this call has returned.
template <typename T>
ValueCase Value(std::string name, T value, std::vector<BYTE> bytes) {
    return {name, [value](CArchive& ar) { ar << value; },
            [value, name](CArchive& ar) {
                T loaded{};
                ar >> loaded;
                EXPECT_EQ(loaded, value) << name;
            },
            std::move(bytes)};
}

// Built once and used for both storing and loading, which must go in the same order because the
// stream carries no type marks here. The bytes are lowest first: -0x12345678 is 0xEDCBA988 in
// two's complement, hence 88 A9 CB ED.
const std::vector<ValueCase>& ValueCases() {
    static const std::vector<ValueCase> cases = {
        Value<BYTE>("BYTE", 0xAB, {0xAB}),
        Value<WORD>("WORD", 0x1234, {0x34, 0x12}),
        Value<SHORT>("SHORT", -2, {0xFE, 0xFF}),
        Value<LONG>("LONG", -0x12345678, {0x88, 0xA9, 0xCB, 0xED}),
        Value<DWORD>("DWORD", 0xDEADBEEF, {0xEF, 0xBE, 0xAD, 0xDE}),
        Value<int>("int", 0x01020304, {0x04, 0x03, 0x02, 0x01}),
        Value<unsigned int>("unsigned int", 0xFFFFFFFEu, {0xFE, 0xFF, 0xFF, 0xFF}),
        Value<LONGLONG>("LONGLONG", 0x0102030405060708LL, {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}),
        Value<LONGLONG>("LONGLONG min", std::numeric_limits<LONGLONG>::min(), {0, 0, 0, 0, 0, 0, 0, 0x80}),
        Value<ULONGLONG>("ULONGLONG", 0xF0E0D0C0B0A09080ULL,
                         {0x80, 0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0}),
        Value<float>("float", 1.5f, {0x00, 0x00, 0xC0, 0x3F}),
        Value<float>("float negative", -2.0f, {0x00, 0x00, 0x00, 0xC0}),
        Value<double>("double", -0.1, {0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xB9, 0xBF}),
        Value<double>("double one", 1.0, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}),
    };
    return cases;
}

TEST_F(CArchiveTest, ValuesStoreLittleEndianAndLoadBack) {
    std::vector<BYTE> expected;
    {
        CFile file(path_.c_str(), CFile::modeCreate | CFile::modeWrite);
        CArchive ar(&file, CArchive::store);
        EXPECT_TRUE(ar.IsStoring());
        EXPECT_FALSE(ar.IsLoading());
        EXPECT_EQ(ar.GetFile(), &file);
        for (const ValueCase& c : ValueCases()) {
            c.store(ar);
            expected.insert(expected.end(), c.bytes.begin(), c.bytes.end());
        }
        // Closing flushes and also detaches the archive from its file.
        ar.Close();
        EXPECT_EQ(ar.GetFile(), nullptr);
    }
    EXPECT_EQ(FileBytes(), expected);

    CFile file(path_.c_str(), CFile::modeRead);
    CArchive ar(&file, CArchive::load);
    EXPECT_TRUE(ar.IsLoading());
    for (const ValueCase& c : ValueCases()) {
        c.loadAndCheck(ar);
    }
    // Every byte has been taken by now. Read reports the end by returning a count of 0, unlike the
    // >> operators, which throw when a value is cut short.
    BYTE extra = 0;
    EXPECT_EQ(ar.Read(&extra, 1), 0u);
}

TEST_F(CArchiveTest, LongStreamCrossesTheBufferBothWays) {
    constexpr DWORD kWords = 3000;
    std::vector<BYTE> block(10000);
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<BYTE>(i * 7);
    }
    {
        CFile file(path_.c_str(), CFile::modeCreate | CFile::modeWrite);
        CArchive ar(&file, CArchive::store);
        // The single byte shifts the four-byte values to odd offsets, so one of them would
        // straddle the end of any buffer whose size is a multiple of four.
        ar << BYTE{1};
        for (DWORD i = 0; i < kWords; ++i) {
            ar << i;
        }
        ar.Write(block.data(), static_cast<UINT>(block.size()));
        ar << WORD{0xBEEF};
    }
    // 1 + 12000 + 10000 + 2 gives 22003 bytes. There was no Close call, so the tail can only have
    // arrived through the destructor.
    ASSERT_EQ(FileBytes().size(), 1 + 4 * kWords + block.size() + 2) << "the destructor flushed";

    CFile file(path_.c_str(), CFile::modeRead);
    CArchive ar(&file, CArchive::load);
    BYTE first = 0;
    ar >> first;
    EXPECT_EQ(first, 1);
    for (DWORD i = 0; i < kWords; ++i) {
        DWORD loaded = 0;
        ar >> loaded;
        ASSERT_EQ(loaded, i);
    }
    std::vector<BYTE> loaded(block.size());
    // One call has to deliver all 10000 bytes, however many buffer refills that takes.
    EXPECT_EQ(ar.Read(loaded.data(), static_cast<UINT>(loaded.size())), loaded.size());
    EXPECT_EQ(loaded, block);
    WORD last = 0;
    ar >> last;
    EXPECT_EQ(last, 0xBEEF);
}

TEST_F(CArchiveTest, LoadingATruncatedStreamThrowsEndOfFile) {
    {
        CFile file(path_.c_str(), CFile::modeCreate | CFile::modeWrite);
        CArchive ar(&file, CArchive::store);
        ar << LONG{7} << WORD{0x0102};
    }
    {
        CFile file(path_.c_str(), CFile::modeReadWrite);
        // Six bytes were stored. Cutting to five keeps the LONG whole and leaves one byte of the
        // WORD, so the second load fails partway through a value rather than at a clean end.
        file.SetLength(5);
    }
    CFile file(path_.c_str(), CFile::modeRead);
    CArchive ar(&file, CArchive::load);
    LONG first = 0;
    ar >> first;
    EXPECT_EQ(first, 7);
    WORD second = 0xAAAA;
    try {
        ar >> second;
        FAIL() << "no exception";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
        EXPECT_EQ(e.m_strFileName, path_);
    }
    EXPECT_EQ(second, 0xAAAA) << "a failed load leaves the target alone";
}

TEST_F(CArchiveTest, WrongDirectionAndClosedArchiveThrow) {
    CFile file(path_.c_str(), CFile::modeCreate | CFile::modeReadWrite);
    // The three archives can share one file because no operation below is meant to transfer
    // anything.
    CArchive loading(&file, CArchive::load);
    CArchive storing(&file, CArchive::store);
    CArchive closed(&file, CArchive::store);
    closed.Close();
    DWORD value = 0;
    struct Case {
        const char* name;
        std::function<void()> operation;
        int cause;
    };
    // An open archive names the direction it does allow: storing into a loading one gives
    // readOnly, loading from a storing one writeOnly. Once closed, both directions give
    // genericException.
    const Case cases[] = {
        {"<< on load", [&] { loading << value; }, CArchiveException::readOnly},
        {"Write on load", [&] { loading.Write(&value, 4); }, CArchiveException::readOnly},
        {">> on store", [&] { storing >> value; }, CArchiveException::writeOnly},
        {"Read on store", [&] { storing.Read(&value, 4); }, CArchiveException::writeOnly},
        {"<< after Close", [&] { closed << value; }, CArchiveException::genericException},
        {">> after Close", [&] { closed >> value; }, CArchiveException::genericException},
    };
    for (const Case& c : cases) {
        try {
            c.operation();
            ADD_FAILURE() << c.name << " did not throw";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, c.cause) << c.name;
        }
    }
    // The refused operations left nothing in the file.
    EXPECT_EQ(file.GetLength(), 0u);
}

TEST_F(CArchiveTest, FlushWhileLoadingLeavesTheFileAfterWhatWasTaken) {
    {
        CFile file(path_.c_str(), CFile::modeCreate | CFile::modeWrite);
        CArchive ar(&file, CArchive::store);
        ar << DWORD{0x11111111} << DWORD{0x22222222};
    }
    CFile file(path_.c_str(), CFile::modeRead);
    {
        CArchive ar(&file, CArchive::load);
        DWORD first = 0;
        ar >> first;
        // The archive may have read past the first value into its buffer. Flush must move the file
        // back to offset 4; had all 8 bytes been fetched and kept, the direct read below would
        // find nothing left.
        ar.Flush();
        EXPECT_EQ(file.GetPosition(), 4u);
    }
    DWORD second = 0;
    EXPECT_EQ(file.Read(&second, 4), 4u);
    EXPECT_EQ(second, 0x22222222u);
}

TEST_F(CArchiveTest, CloseReportsAFailedFlushAndTheDestructorSwallowsIt) {
    // On Linux this device accepts being opened for writing but fails each write with a disk-full
    // error. Systems without it skip the test.
    if (access("/dev/full", W_OK) != 0) {
        GTEST_SKIP() << "no /dev/full here";
    }
    CFile full("/dev/full", CFile::modeWrite);
    {
        CArchive ar(&full, CArchive::store);
        // Four bytes only go into the buffer, so the failure does not appear until Close flushes
        // them.
        ar << DWORD{1};
        try {
            ar.Close();
            FAIL() << "no exception";
        } catch (const CFileException& e) {
            EXPECT_EQ(e.m_cause, CFileException::diskFull);
        }
        // The archive lets go of its file even when the flush fails, so its destructor has nothing
        // to try again.
        EXPECT_EQ(ar.GetFile(), nullptr);
    }
    // Here nobody calls Close and the destructor meets the same failure. An exception leaving a
    // destructor would normally end the program, so it has to be dropped.
    EXPECT_NO_THROW({
        CArchive ar(&full, CArchive::store);
        ar << DWORD{2};
    });
}

}  // namespace
