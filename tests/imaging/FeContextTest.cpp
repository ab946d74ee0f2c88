/*
 * Checks the life of the library's single context and the settings kept in it. FeInit objects and
 * feInitialize count users up, the last FeInit to go removes the context, and feTerminate removes
 * it at once. The tests reach the state through feCurrentContext and feSettings, which both answer
 * null while the library is down. Each test must therefore start and end with the library down,
 * which the fixture verifies.
 */
#include "imaging/FeContext.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/FeInit.h"
#include "imaging/FeLibrary.h"

// These tests bring the library up and down themselves, so no source file of this program may hold a
// start-up counter of the imaging library (a colour-system counter is fine).

namespace {

class FeContextTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(feCurrentContext(), nullptr) << "a static FeInit keeps the library up";
    }
    // Runs after the test body's locals are gone, so an FeInit declared there has already been
    // released.
    void TearDown() override { EXPECT_EQ(feSettings(), nullptr); }
};

// Serves only as an address to compare in the progress callback test.
int stopAtOnce(std::int32_t) {
    return 1;
}

}  // namespace

TEST_F(FeContextTest, CountersShareOneContextAndTheLastOneShutsTheLibraryDown) {
    constexpr int kUsers = 5;
    std::vector<std::unique_ptr<FeInit>> users;
    users.push_back(std::make_unique<FeInit>());
    FeContext* context = feCurrentContext();
    ASSERT_NE(context, nullptr);
    for (int i = 1; i < kUsers; ++i) {
        users.push_back(std::make_unique<FeInit>());
    }
    EXPECT_EQ(feCurrentContext(), context);
    EXPECT_EQ(context->count, kUsers);
    EXPECT_EQ(feSettings()->refCount(), kUsers);

    while (users.size() > 1) {
        users.pop_back();
    }
    EXPECT_EQ(feCurrentContext(), context);
    EXPECT_EQ(context->count, 1);
    EXPECT_NE(feSettings(), nullptr);

    users.clear();
    EXPECT_EQ(feCurrentContext(), nullptr);
}

// The limit of 2097152 words is 8 MiB at 4 bytes a word, and the high-water mark is one and a half
// times that.
TEST_F(FeContextTest, AFreshContextHasTheDefaultBudgetAndSettings) {
    const FeInit user;
    const FeContext& context = *feCurrentContext();
    EXPECT_EQ(context.limitWords, 2097152u);
    EXPECT_EQ(context.highWaterWords, 3145728u);
    EXPECT_EQ(context.wordsInUse, 0u);
    EXPECT_FALSE(context.exhausted);
    EXPECT_EQ(context.tileRing.count(), 0);
    EXPECT_EQ(context.swapBlockBytes, 0x4000);
    EXPECT_EQ(context.swapMode, 0);
    EXPECT_FALSE(context.swapEnabled);
    EXPECT_EQ(context.progressCallback, nullptr);
    EXPECT_STREQ(context.defaultIOKind(), "stdio");
}

// The return value is the number of users so far. 0x100000 bytes make 0x40000 words, and the
// second request does not change that. A single feTerminate ends the library although two
// start-ups were counted.
TEST_F(FeContextTest, ALaterStartUpKeepsTheFirstLimit) {
    EXPECT_EQ(feInitialize(0x100000, 0, true), 1);
    EXPECT_EQ(feInitialize(0x800000, 0, true), 2);
    EXPECT_EQ(feCurrentContext()->limitWords, 0x40000u);
    EXPECT_EQ(feCurrentContext()->highWaterWords, 0x60000u);
    feTerminate();
}

// Bytes are divided by 4 and cut, and the mark is the limit plus its half, also cut: 7 bytes give
// 1 word and the mark 1 + 0 = 1.
TEST_F(FeContextTest, SetMemoryLimitAnswersTheHighWaterMarkInWords) {
    const FeInit user;
    struct Case {
        std::uint32_t bytes;
        std::uint32_t limitWords;
        std::uint32_t highWaterWords;
    };
    const std::vector<Case> cases = {
        {0x800000, 0x200000, 0x300000}, {7, 1, 1}, {3, 0, 0}, {0xFFFFFFFF, 0x3FFFFFFF, 0x5FFFFFFE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(feSettings()->setMemoryLimit(c.bytes), c.highWaterWords);
        EXPECT_EQ(feCurrentContext()->limitWords, c.limitWords);
    }
    EXPECT_EQ(feConfigure(0x400000), 0x180000u);
}

// 0x40000001 words are 0x100000004 bytes, which no longer fit in 32 bits, so the answer must be
// widened before multiplying.
TEST_F(FeContextTest, MemoryInUseIsTheTrackedWordsInBytes) {
    const FeInit user;
    for (std::uint32_t words : {0u, 1u, 3u, 0x40000001u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(words);
        feCurrentContext()->wordsInUse = words;
        EXPECT_EQ(feSettings()->memoryInUse(), std::uint64_t{words} * 4);
        EXPECT_EQ(feSettings()->memoryInUse() % 4, 0u);
    }
    // The count was set by hand with no memory behind it, so it goes back to zero before the
    // library shuts down.
    feCurrentContext()->wordsInUse = 0;
}

// Fifteen characters are the longest name accepted. A refused name, null included, answers null
// and leaves the current one in place.
TEST_F(FeContextTest, SetDefaultIOKindAnswersThePreviousNameAndRefusesOneThatDoesNotFit) {
    const FeInit user;
    FeRep& library = *feSettings();
    EXPECT_STREQ(library.setDefaultIOKind("memory"), "stdio");
    EXPECT_STREQ(library.setDefaultIOKind("fifteen-chars.."), "memory");
    EXPECT_STREQ(feCurrentContext()->defaultIOKind(), "fifteen-chars..");

    EXPECT_EQ(library.setDefaultIOKind("sixteen-chars..."), nullptr);
    EXPECT_EQ(library.setDefaultIOKind(std::string(300, 'x').c_str()), nullptr);
    EXPECT_EQ(library.setDefaultIOKind(nullptr), nullptr);
    EXPECT_STREQ(feCurrentContext()->defaultIOKind(), "fifteen-chars..");

    EXPECT_STREQ(library.setDefaultIOKind("stdio"), "fifteen-chars..");
}

TEST_F(FeContextTest, SetProgressCallbackAnswersTheOneItReplaces) {
    const FeInit user;
    EXPECT_EQ(feSettings()->setProgressCallback(stopAtOnce), nullptr);
    EXPECT_EQ(feCurrentContext()->progressCallback, stopAtOnce);
    EXPECT_EQ(feSettings()->setProgressCallback(nullptr), stopAtOnce);
}

TEST_F(FeContextTest, TheContextLetsGoOfItsTilesWhenItIsDeleted) {
    // Declared outside the block so that the tile outlives the context and its links can be
    // inspected afterwards.
    FeListNode tile;
    {
        const FeInit user;
        feCurrentContext()->tileRing.insert(tile);
        EXPECT_TRUE(tile.isLinked());
    }
    EXPECT_FALSE(tile.isLinked());
    // Unlinking a node that is already out of its ring must do no harm.
    tile.unlink();
}

TEST_F(FeContextTest, ACounterThatOutlivesAShutDownFindsNoContext) {
    auto user = std::make_unique<FeInit>();
    feTerminate();
    EXPECT_EQ(feCurrentContext(), nullptr);
    EXPECT_EQ(feSettings(), nullptr);
    EXPECT_EQ(feConfigure(0x1000), 0u);
    // The counter's destructor runs with no context left and must neither fail nor bring one back.
    user.reset();
    EXPECT_EQ(feCurrentContext(), nullptr);
}
