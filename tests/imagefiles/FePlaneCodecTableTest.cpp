/*
 * These tests check how a codec table names, numbers, owns and hands out its codecs. Two of them
 * go through the current context, whose table starts with the built-in codecs and is reached by
 * `hasCodec`, `encoderFor` and `decoderFor`; the others fill a local table with fakes. Ids count
 * up from 1 in order of registration, and 0 stands for not found or refused. Ownership is checked
 * through `FakeRowCodec::alive`, a shared count that is compared with its value at the start of
 * the test.
 */
#include "imagefiles/FePlaneCodecTable.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "imagefiles/FeGenDecPlaneCodec.h"
#include "imagefiles/FePlaneCodecId.h"
#include "imaging/FeInit.h"
#include "imaging/FeLibrary.h"
#include "tests/imagefiles/FakeRowCodec.h"

// The library is brought up by each test that needs a context: no source file of this program may hold
// a start-up counter of its own.

namespace {

// Wraps one fake row codec in a plane codec that the caller owns, so each call raises
// `FakeRowCodec::alive` by one until the result is destroyed.
std::unique_ptr<FePlaneCodec> fakePlaneCodec(bool decoder) {
    FakeRowCodecSettings settings;
    settings.decoder = decoder;
    return std::make_unique<FeGenDecPlaneCodec>(std::make_unique<FakeRowCodec>(settings));
}

// A codec family that can make a codec for direction 1, variant 0 and answers null otherwise, so
// registering it yields an entry with a decoder and no encoder.
std::unique_ptr<FeCodecInterface> fakeDecoderOnlyFamily(int direction, int variant) {
    if (direction != 1 || variant != 0) {
        return nullptr;
    }
    FakeRowCodecSettings settings;
    settings.name = "FAKE DECODE ONLY";
    return std::make_unique<FakeRowCodec>(settings);
}

}  // namespace

TEST(FePlaneCodecTable, ANewContextFindsTheBuiltInCodecsByExactName) {
    const FeInit library;
    const FePlaneCodecTable& table = *feCurrentContext()->planeCodecs;
    // PackBits, the eight facsimile variants and the four LZW variants, in that order.
    EXPECT_EQ(table.count(), 13);
    struct Case {
        const char* name;
        FePlaneCodecId id;
    };
    // The ids follow from the order above: PackBits takes 1, facsimile 2 to 9 and LZW 10 to 13. A
    // different case, a trailing space, a mere prefix or a null name must all give 0.
    const Case cases[] = {
        {"MACPAINT PACKBITS", 1},   {"CCITT G3 1D BYTE-ALIGN", 2},
        {"CCITT G4 2D", 6},         {"LZW", 10},
        {"TIFF LZW PREDICTOR", 13}, {"macpaint packbits", 0},
        {"MACPAINT PACKBITS ", 0},  {"MACPAINT", 0},
        {"UNCOMPRESSED", 0},        {nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name != nullptr ? c.name : "null");
        EXPECT_EQ(table.findPlaneCodec(c.name), c.id);
    }
    EXPECT_TRUE(hasCodec(1));
    EXPECT_TRUE(hasCodec(13));
    // 0 and 14 lie just outside the valid ids 1 to 13.
    EXPECT_FALSE(hasCodec(0));
    EXPECT_FALSE(hasCodec(14));
    const std::unique_ptr<FePlaneCodec> encoder = encoderFor(1);
    const std::unique_ptr<FePlaneCodec> decoder = decoderFor(1);
    ASSERT_NE(encoder, nullptr);
    ASSERT_NE(decoder, nullptr);
    EXPECT_STREQ(encoder->name(), "MACPAINT PACKBITS");
    EXPECT_TRUE(encoder->isEncoder());
    EXPECT_TRUE(decoder->isDecoder());
    EXPECT_EQ(encoderFor(0), nullptr);
    EXPECT_EQ(decoderFor(200), nullptr);
}

TEST(FePlaneCodecTable, ClonesHandedOutAreIndependentOfEachOtherAndOfTheTable) {
    const FeInit library;
    const std::unique_ptr<FePlaneCodec> first = decoderFor(1);
    const std::unique_ptr<FePlaneCodec> second = decoderFor(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first.get(), second.get());
    // `useCount` returns a pointer, so this compares addresses: each clone has its own counter.
    EXPECT_NE(first->useCount(), second->useCount());
    ++*first->useCount();
    EXPECT_EQ(*second->useCount(), 0);
    // A clone made after the increment still starts at 0, so the table's own codec was not
    // touched.
    EXPECT_EQ(*decoderFor(1)->useCount(), 0);

    // Two chunks decoded a row at a time, interleaved: each clone keeps its own position.
    BYTE streamA[] = {0xFD, 0x11, 0xFD, 0x22};
    // In PackBits 0xFD is -3 and repeats the next byte four times, while 0x03 copies the four
    // bytes that follow. Each stream therefore holds two rows of four bytes.
    BYTE streamB[] = {0x03, 1, 2, 3, 4, 0xFD, 0x33};
    const SampleNormaliser asStored;
    first->setup(CsSpace(), FePixelType(2), &asStored);
    second->setup(CsSpace(), FePixelType(2), &asStored);
    BYTE rowsA[8] = {};
    BYTE rowsB[8] = {};
    FePlaneRowBuf bufferA(rowsA, 0, FALSE, 4, 2);
    FePlaneRowBuf bufferB(rowsB, 0, FALSE, 4, 2);
    first->begin(FeCell(2, 4), 1, sizeof streamA);
    second->begin(FeCell(2, 4), 1, sizeof streamB);
    EXPECT_EQ(first->process(bufferA, streamA), fePlaneCodecRowsDone);
    EXPECT_EQ(second->process(bufferB, streamB), fePlaneCodecRowsDone);
    // The buffers must step to their second row here, or the next calls would write over the
    // first.
    bufferA.nextRow();
    bufferB.nextRow();
    first->process(bufferA, streamA);
    second->process(bufferB, streamB);
    const BYTE expectedA[8] = {0x11, 0x11, 0x11, 0x11, 0x22, 0x22, 0x22, 0x22};
    const BYTE expectedB[8] = {1, 2, 3, 4, 0x33, 0x33, 0x33, 0x33};
    EXPECT_EQ(std::memcmp(rowsA, expectedA, 8), 0);
    EXPECT_EQ(std::memcmp(rowsB, expectedB, 8), 0);
    EXPECT_EQ(first->failurePoint(), -1);
    EXPECT_EQ(second->failurePoint(), -1);
}

TEST(FePlaneCodecTable, CompletingAnEntryKeepsItsOwnCodecsAndFreesTheOffered) {
    const int aliveBefore = FakeRowCodec::alive;
    {
        FePlaneCodecTable table;
        // The last argument 0 asks for a new entry. Passing an existing id, as below, fills in
        // what that entry lacks.
        const FePlaneCodecId id = table.registerPlaneCodec("FAKE", nullptr, fakePlaneCodec(true), nullptr, 0);
        ASSERT_EQ(id, 1);
        EXPECT_EQ(table.encoderFor(id), nullptr);
        EXPECT_EQ(FakeRowCodec::alive, aliveBefore + 1);

        EXPECT_EQ(
            table.registerPlaneCodec("IGNORED", fakePlaneCodec(false), fakePlaneCodec(true), nullptr, id),
            id);
        // The table held one decoder and takes the encoder, which makes two; a third would mean
        // that the surplus decoder had been kept.
        EXPECT_EQ(FakeRowCodec::alive, aliveBefore + 2) << "the offered decoder is freed";
        EXPECT_EQ(table.count(), 1);
        EXPECT_STREQ(table.nameOf(id), "FAKE");
        EXPECT_NE(table.encoderFor(id), nullptr);
    }
    // Leaving the block destroys the table and with it both codecs.
    EXPECT_EQ(FakeRowCodec::alive, aliveBefore);
}

TEST(FePlaneCodecTable, AFullTableRefusesAndFreesWhatItWasOffered) {
    const int aliveBefore = FakeRowCodec::alive;
    auto userBlock = std::make_shared<std::string>("module data");
    // The weak pointer sees when the block dies without keeping it alive. The block is moved into
    // the first entry, since a copy left in `userBlock` would outlast the table and the last check
    // would fail.
    const std::weak_ptr<std::string> watch = userBlock;
    {
        FePlaneCodecTable table;
        for (int i = 1; i <= 31; ++i) {
            const std::string name = "CODEC " + std::to_string(i);
            EXPECT_EQ(table.registerPlaneCodec(name.c_str(), nullptr, fakePlaneCodec(true),
                                               i == 1 ? std::move(userBlock) : nullptr, 0),
                      i);
        }
        EXPECT_EQ(FakeRowCodec::alive, aliveBefore + 31);
        EXPECT_EQ(
            table.registerPlaneCodec("ONE TOO MANY", fakePlaneCodec(false), fakePlaneCodec(true), nullptr, 0),
            0);
        // The family can make a codec, but no place is left for it, so it must be freed as well
        // and the count stays at 31 above the start.
        EXPECT_EQ(table.registerCodecFamily(fakeDecoderOnlyFamily, 0), 0);
        EXPECT_EQ(FakeRowCodec::alive, aliveBefore + 31);
        EXPECT_EQ(table.count(), 31);
        EXPECT_EQ(table.findPlaneCodec("ONE TOO MANY"), 0);
        EXPECT_EQ(table.findPlaneCodec("CODEC 31"), 31);
        EXPECT_FALSE(watch.expired());
    }
    EXPECT_EQ(FakeRowCodec::alive, aliveBefore);
    EXPECT_TRUE(watch.expired()) << "the user block goes with its entry";
}

TEST(FePlaneCodecTable, FamilyRegistrationAndWalkingTheEntries) {
    FePlaneCodecTable table;
    // The family answers null for variant 1, and the failed call uses up no id: the next
    // registration still gets 1.
    EXPECT_EQ(table.registerCodecFamily(fakeDecoderOnlyFamily, 1), 0) << "no such variant";
    EXPECT_EQ(table.registerPlaneCodec("EMPTY", nullptr, nullptr, nullptr, 0), 1);
    // No name is passed here; the entry takes the name that the family's codec reports.
    EXPECT_EQ(table.registerCodecFamily(fakeDecoderOnlyFamily, 0), 2);
    EXPECT_EQ(table.findPlaneCodec("FAKE DECODE ONLY"), 2);
    EXPECT_EQ(table.encoderFor(2), nullptr);
    EXPECT_NE(table.decoderFor(2), nullptr);
    EXPECT_FALSE(table.hasCodec(1));
    EXPECT_EQ(table.nextPlaneCodec(0), 2) << "an entry without codecs is skipped";
    EXPECT_EQ(table.nextPlaneCodec(2), 0);

    // The built-in codecs are appended after the two entries already there, so PackBits gets 3
    // instead of 1 and the count becomes 2 + 13 = 15.
    registerAllPlaneCodecs(table);
    EXPECT_EQ(table.findPlaneCodec("MACPAINT PACKBITS"), 3);
    EXPECT_EQ(table.count(), 15);
}
