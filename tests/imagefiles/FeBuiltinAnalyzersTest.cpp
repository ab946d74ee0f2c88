// Which built-in module takes which file or format name: by the first bytes and the hint, never by the
// file's name.
#include <cstring>

#include "FormatFixtures.h"
#include "imagefiles/FeBuiltinAnalyzers.h"

namespace {

// One probe of the three readers. The answers stand in the order of the readers array in the test
// below, because both are indexed by the same counter; a reader added to one needs its place in
// the other.
struct ProbeCase {
    const char* what;
    std::vector<BYTE> lead;
    const char* hint;
    std::vector<int> answers;  // TIFF, BMP, PCX readers
};

TEST(FeBuiltinAnalyzers, ReadersTakeFilesByTheirFirstBytesAndHint) {
    // A 2 means the reader claims the file, a 0 that it does not. The hint can only narrow the
    // choice: TIFF bytes with the hint "BMP" get 0 from the TIFF reader because of the hint, and 0
    // from the BMP reader because of the bytes. The short rows check that a signature cut off
    // early counts as no match, even where the bytes present would fit, as in 10, 5, 1.
    const ProbeCase cases[] = {
        {"little-endian TIFF", {'I', 'I', 42, 0}, nullptr, {2, 0, 0}},
        {"big-endian TIFF", {'M', 'M', 0, 42}, nullptr, {2, 0, 0}},
        {"TIFF with its hint", {'I', 'I', 42, 0}, "TIFF", {2, 0, 0}},
        {"TIFF with another hint", {'I', 'I', 42, 0}, "BMP", {0, 0, 0}},
        {"bitmap", {'B', 'M', 0, 0}, nullptr, {0, 2, 0}},
        {"bitmap with the TIFF hint", {'B', 'M', 0, 0}, "TIFF", {0, 0, 0}},
        {"PCX version 5", {10, 5, 1, 8}, nullptr, {0, 0, 2}},
        {"PCX version 0", {10, 0, 1, 1}, "PCX", {0, 0, 2}},
        {"PCX version 4", {10, 4, 1, 8}, nullptr, {0, 0, 0}},
        {"PCX encoding 0", {10, 5, 0, 8}, nullptr, {0, 0, 0}},
        {"three PCX bytes", {10, 5, 1}, nullptr, {0, 0, 0}},
        {"one byte", {'I'}, nullptr, {0, 0, 0}},
        {"empty", {}, nullptr, {0, 0, 0}},
    };
    TempFolder folder("vorlatix-probe");
    FeTIFFAnalyzer tiff;
    FeBMPAnalyzer bmp;
    FePCXAnalyzer pcx;
    FeFileAnalyzer* readers[] = {&tiff, &bmp, &pcx};
    for (const ProbeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The name says BMP whatever the file holds.
        const auto path = folder.Path("scan.bmp");
        // The same path serves every row, so the bytes written here have to replace those of the
        // row before.
        WriteBytes(path, c.lead);
        for (int r = 0; r < 3; ++r) {
            // Each reader gets an access opened anew, so none starts where the previous one
            // stopped reading. The access stays the test's property: identify must not delete it,
            // since that happens below.
            FeFileAccess* access = createFileAccess("stdio");
            access->setName(path.c_str());
            ASSERT_NE(access->open(0), 0);
            EXPECT_EQ(readers[r]->identify(access, c.hint), c.answers[r]) << readers[r]->formatName();
            delete access;
        }
    }
    // With no access there are no bytes to judge, and the reader has to answer 0 without touching
    // the pointer.
    EXPECT_EQ(tiff.identify(nullptr, nullptr), 0);
}

TEST(FeBuiltinAnalyzers, WritersTakeOnlyTheirFormatName) {
    std::unique_ptr<FeFileAnalyzer> writers[] = {std::unique_ptr<FeFileAnalyzer>(newFeBMPWrAnalyzer()),
                                                 std::unique_ptr<FeFileAnalyzer>(newFeTIFFWrAnalyzer()),
                                                 std::unique_ptr<FeFileAnalyzer>(newFePCXWrAnalyzer())};
    for (const auto& writer : writers) {
        SCOPED_TRACE(writer->formatName());
        // A file still to be written has no first bytes, so writers are asked with a null access
        // and decide by the hint alone.
        EXPECT_EQ(writer->identify(nullptr, writer->formatName()), 2);
        EXPECT_EQ(writer->identify(nullptr, nullptr), 0);
        // Lower case on purpose: even the TIFF writer refuses it, so names are compared exactly.
        EXPECT_EQ(writer->identify(nullptr, "tiff"), 0);
        EXPECT_EQ(writer->createReader(nullptr), nullptr);
    }
}

TEST(FeBuiltinAnalyzers, DescribeThemselves) {
    struct Case {
        FeFileAnalyzer* (*factory)();
        const char* format;
        const char* longName;
        std::vector<std::string> extensions;
        bool reader;
    };
    const Case cases[] = {
        {newFeTIFFAnalyzer, "TIFF", "TIFF 5.0", {"tif"}, true},
        {newFeBMPAnalyzer, "BMP", "DIB", {"bmp", "rle"}, true},
        {newFePCXAnalyzer, "PCX", "PCX", {"pcx"}, true},
        {newFeBMPWrAnalyzer, "BMP", "DIB", {"bmp", "rle"}, false},
        {newFeTIFFWrAnalyzer, "TIFF", "TIFF 5.0", {"tif"}, false},
        {newFePCXWrAnalyzer, "PCX", "PCX", {"pcx"}, false},
    };
    for (const Case& c : cases) {
        std::unique_ptr<FeFileAnalyzer> analyzer(c.factory());
        SCOPED_TRACE(c.format);
        EXPECT_STREQ(analyzer->formatName(), c.format);
        EXPECT_STREQ(analyzer->longName(), c.longName);
        EXPECT_EQ(analyzer->analyzerReserved(), 0);
        ASSERT_NE(analyzer->notice(), nullptr);
        // The notice has to fit on one line.
        EXPECT_EQ(std::strchr(analyzer->notice(), '\n'), nullptr);
        std::vector<std::string> extensions;
        // The list ends with a null pointer. Copying it into strings makes the comparison below go
        // by content and order, not by address.
        for (const char* const* e = analyzer->extensions(); *e != nullptr; ++e) {
            extensions.emplace_back(*e);
        }
        EXPECT_EQ(extensions, c.extensions);
        // The "null" access needs no file on disk, so interfaces can be made and opened on it
        // freely.
        FeFileAccess* access = createFileAccess("null");
        std::unique_ptr<FeFileInterface> reader(analyzer->createReader(access));
        std::unique_ptr<FeFileInterface> writer(analyzer->createWriter(access));
        EXPECT_EQ(reader != nullptr, c.reader);
        EXPECT_EQ(writer != nullptr, !c.reader);
        // Each accepts only its own mode.
        FeFileInterface* file = c.reader ? reader.get() : writer.get();
        // The mode is deliberately the wrong one: a reader is opened with 1 and a writer with 0,
        // and both must refuse.
        EXPECT_EQ(file->open(c.reader ? 1 : 0), 0);
        EXPECT_EQ(file->origin().x, 0);
        // Both interfaces were made on this access, so they go first. Left to the end of the
        // scope, they would be destroyed after it.
        reader.reset();
        writer.reset();
        delete access;
    }
}

}  // namespace
