#include "imaging/FeFileCxt.h"

#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "imagefiles/FeAttributes.h"
#include "imagefiles/FeGenReader.h"
#include "imaging/FeInit.h"
#include "tests/imagefiles/FakeFileInterface.h"

// The library is brought up by each test: no source file of this program may hold a start-up counter.

namespace {

// A one-bit file of three 8-pixel rows, stored as rows with black as 1 (photometric 1): the reader
// inverts them on the way.
struct ThreeRowFile {
    ThreeRowFile() {
        file.attributes = {{ATTR_IMAGE_WIDTH, 8u}, {ATTR_IMAGE_LENGTH, 3u}, {ATTR_PHOTOMETRIC, 1u}};
        file.rows = {{0xFE}, {0xFD}, {0xFB}};
        reader = std::make_unique<FeGenReader>("rows", "FAKE", std::make_unique<FakeFileInterface>(file));
    }

    FakeFile file;
    std::unique_ptr<FeGenReader> reader;
};

}  // namespace

TEST(FeFileCxt, AFileContextReadsTheFileRowsTopToBottomAndStopsAfterTheLast) {
    const FeInit library;
    ThreeRowFile f;
    ASSERT_EQ(f.reader->open(), 1);
    const int suspends = f.file.suspends;
    std::unique_ptr<Fef> context(f.reader->createFileContext());
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(f.file.resumes, 1);
    EXPECT_EQ(context->size(), FePoint(8, 3));
    EXPECT_EQ(context->rowBytes(), 4);
    EXPECT_EQ(context->readContext()->rowBytes(), 4);
    EXPECT_EQ(context->rowsRemaining(), 3);
    for (const BYTE expected : {0x01, 0x02, 0x04}) {
        const BYTE* row = context->nextRowData();
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row[0], expected);
        EXPECT_EQ(row[3], 0);
    }
    EXPECT_EQ(f.file.rowsRead, (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_EQ(context->rowsRemaining(), 0);
    // No rewinding into the file and no row beyond the image.
    EXPECT_EQ(context->nextRowData(), nullptr);
    EXPECT_EQ(f.file.rowsRead.size(), 3u);
    EXPECT_EQ(f.reader->failurePoint(), FePoint(0, 0));

    // Deleting the front object ends the chunk access it began.
    context.reset();
    EXPECT_EQ(f.file.suspends, suspends + 1);
}

TEST(FeFileCxt, DeletingTheNodeFirstTakesTheFrontObjectAndStillEndsTheChunkAccess) {
    const FeInit library;
    ThreeRowFile f;
    ASSERT_EQ(f.reader->open(), 1);
    const int suspends = f.file.suspends;
    Fef* context = f.reader->createFileContext();
    FeReadContext* node = context->readContext();
    ASSERT_NE(node, context);
    EXPECT_NE(node->nextRowData(), nullptr);
    delete node;
    EXPECT_EQ(f.file.suspends, suspends + 1);
    EXPECT_EQ(f.file.resumes, 1);
}
