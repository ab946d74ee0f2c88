/*
 * Runs the write side of an image pipeline, in which a context takes rows from a chain of source
 * nodes and hands them to one writer per plane. RecordingSink fills the plane slots with
 * RecordingWriters that append to one log, so the order of the log shows the order in which planes
 * and rows moved. Tests either call open, transferRow and close themselves or let pump do the
 * whole run. The pump fixture also installs a progress callback, whose record and stopping point
 * are namespace variables that have to be reset between runs.
 */
#include "imaging/FeWriteContext.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/CsInit.h"
#include "imaging/FeInit.h"
#include "imaging/FeLibrary.h"
#include "tests/imaging/FeTestNodes.h"

using fetest::SourceNode;
using fetest::StepNode;

namespace {

const CsInit colourSystem;

// Holds a copy of the row's bytes, so an entry stays valid whatever the source does with its row
// buffer afterwards.
struct Stored {
    std::int32_t plane;
    std::vector<BYTE> row;
};

// Stores rows into a shared log until it has taken `capacity`.
class RecordingWriter final : public FePlaneWriteCxt {
  public:
    RecordingWriter(FeWriteContext* owner, std::int32_t plane, std::int32_t capacity,
                    std::vector<Stored>& log)
        : FePlaneWriteCxt(owner, plane), capacity_(capacity), log_(log) {}

    void open(std::int32_t) override { state_ = 2; }
    // Checks its capacity before it reads, so a refused row is not taken from the source. The test
    // with 10 source rows and room for 6 relies on this to find 4 left.
    BOOL writeRow() override {
        FePlaneReadCxt* input = sourcePlane();
        if (input == nullptr || capacity_ == 0) {
            return FALSE;
        }
        FePlaneRowBuf* row = input->readRow();
        if (row == nullptr) {
            return FALSE;
        }
        // Notes the state of the source node at the moment a row moves; the row-by-row test uses
        // it to see that the node itself does not start reading.
        sourceStates.push_back(owner()->source()->state());
        log_.push_back({planeIndex(), std::vector<BYTE>(row->readRow(), row->readRow() + row->rowLength())});
        --capacity_;
        return TRUE;
    }
    void close() override { state_ = 5; }
    // Falls by one with each stored row: a writer built for 9 rows reports 6 after storing 3.
    std::int32_t rowsAccepted() override { return capacity_; }
    std::int32_t state() override { return state_; }

    std::vector<std::int32_t> sourceStates;

  private:
    std::int32_t capacity_;
    std::vector<Stored>& log_;
    std::int32_t state_ = 1;
};

// A destination of `planes` planes that each take `capacity` rows.
class RecordingSink final : public FeWriteContext {
  public:
    RecordingSink(std::uint32_t planes, std::int32_t capacity, std::int32_t width, bool withWriters = true)
        : FeWriteContext(planes, FeCell(capacity, width), 0) {
        if (withWriters) {
            for (std::uint32_t p = 0; p < planes; ++p) {
                // Each writer gets the full capacity for its own plane but the same log. This runs
                // in the constructor body, when the log member already exists.
                setWriter(
                    p, std::make_unique<RecordingWriter>(this, static_cast<std::int32_t>(p), capacity, log));
            }
        }
    }
    // The cast holds only for slots filled by the constructor or with a RecordingWriter; a sink
    // given another writer type must not use it.
    RecordingWriter* recorder(std::uint32_t p) const { return static_cast<RecordingWriter*>(writer(p)); }

    using FeWriteContext::setWriter;

    // Destroyed before the base class part that was handed the writers, so a writer must not touch
    // the log in its destructor.
    std::vector<Stored> log;
};

std::vector<BYTE> expectedRow(std::int32_t plane, std::int32_t row, std::int32_t width, BYTE added) {
    std::vector<BYTE> samples(static_cast<std::size_t>(width));
    for (std::int32_t j = 0; j < width; ++j) {
        // The sum is cut to a byte, so a sample that passes 255 wraps round.
        samples[static_cast<std::size_t>(j)] = static_cast<BYTE>(fetest::sampleOf(plane, row, j) + added);
    }
    return samples;
}

std::vector<std::int32_t> progressSeen;
std::int32_t stopAfterCalls = 0;

// Answers 1 on the call whose number equals stopAfterCalls. The count is at least 1 after the
// push, so 0 never matches.
int recordProgress(std::int32_t rowsToCome) {
    progressSeen.push_back(rowsToCome);
    return static_cast<std::int32_t>(progressSeen.size()) == stopAfterCalls ? 1 : 0;
}

// A context whose progress callback records what it is told, stopping at the given call (0: never).
class FeWriteContextPump : public ::testing::Test {
  protected:
    void SetUp() override {
        progressSeen.clear();
        stopAfterCalls = 0;
        feSettings()->setProgressCallback(recordProgress);
    }
    // Takes the callback out again so that later tests that pump do not add to progressSeen.
    void TearDown() override { feSettings()->setProgressCallback(nullptr); }

    const FeInit library_;
};

}  // namespace

TEST_F(FeWriteContextPump, PumpStopsWhereTheDestinationIsFull) {
    RecordingSink sink(1, 6, 4);
    auto source = std::make_unique<SourceNode>(10, 4, 1);
    // Kept for the check after the run, since the sink takes ownership of the node.
    SourceNode* rows = source.get();
    sink.setSource(std::move(source));
    EXPECT_TRUE(sink.pump());
    ASSERT_EQ(sink.log.size(), 6u);
    for (std::int32_t r = 0; r < 6; ++r) {
        EXPECT_EQ(sink.log[static_cast<std::size_t>(r)].row, expectedRow(0, r, 4, 0));
    }
    EXPECT_EQ(rows->rowsRemaining(), 4);
    // The callback runs after a row is stored and is told what is still to come, counted by the
    // smaller side: min(6, 10) - 1 = 5 on the first call, 0 on the last.
    EXPECT_EQ(progressSeen, (std::vector<std::int32_t>{5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(sink.state(), FeWriteContext::stateClosed);
    EXPECT_EQ(sink.recorder(0)->state(), 5);
}

TEST_F(FeWriteContextPump, PumpStopsWhereTheSourceRunsDry) {
    RecordingSink sink(1, 9, 2);
    sink.setSource(std::make_unique<SourceNode>(3, 2, 1));
    // A source that ends before the destination is full still counts as success.
    EXPECT_TRUE(sink.pump());
    EXPECT_EQ(sink.log.size(), 3u);
    EXPECT_EQ(progressSeen, (std::vector<std::int32_t>{2, 1, 0}));
    EXPECT_EQ(sink.recorder(0)->rowsAccepted(), 6);
}

TEST_F(FeWriteContextPump, CallbackAnsweringNonZeroStopsThePump) {
    for (std::int32_t stopAt : {1, 3}) {
        SCOPED_TRACE(stopAt);
        // SetUp runs once for the whole test, so the second pass has to clear the record itself.
        progressSeen.clear();
        stopAfterCalls = stopAt;
        RecordingSink sink(1, 8, 3);
        sink.setSource(std::make_unique<SourceNode>(8, 3, 1));
        EXPECT_FALSE(sink.pump());
        EXPECT_EQ(sink.log.size(), static_cast<std::size_t>(stopAt));
        ASSERT_EQ(progressSeen.size(), static_cast<std::size_t>(stopAt));
        EXPECT_EQ(progressSeen.front(), 7);
        // The row was stored before the callback answered, so stopping at call 3 leaves 3 rows in
        // the log and 8 - 3 = 5 as the last report. The context is closed although pump returns
        // FALSE.
        EXPECT_EQ(progressSeen.back(), 8 - stopAt);
        EXPECT_EQ(sink.state(), FeWriteContext::stateClosed);
    }
}

TEST_F(FeWriteContextPump, PumpWithoutACallbackMovesEveryRow) {
    feSettings()->setProgressCallback(nullptr);
    RecordingSink sink(1, 5, 2);
    sink.setSource(std::make_unique<SourceNode>(5, 2, 1));
    EXPECT_TRUE(sink.pump());
    EXPECT_EQ(sink.log.size(), 5u);
    EXPECT_TRUE(progressSeen.empty());
}

TEST(FeWriteContext, RowByRowStoresEveryPlaneOfARowBeforeTheNext) {
    RecordingSink sink(3, 4, 5);
    sink.setSource(std::make_unique<StepNode>(std::make_unique<SourceNode>(4, 5, 3), BYTE{2}));
    ASSERT_TRUE(sink.open(FeWriteContext::modeRowByRow));
    EXPECT_EQ(sink.recorder(2)->state(), 2);
    EXPECT_EQ(sink.source()->openMode(), FeWriteContext::modeRowByRow);
    // In this mode a row counts once for its three planes; plane by plane, the count covers the
    // rows of every plane.
    EXPECT_EQ(sink.rowsRemaining(), 4);
    EXPECT_TRUE(sink.transferRow());
    EXPECT_TRUE(sink.transferRow());
    EXPECT_EQ(sink.rowsRemaining(), 2);
    ASSERT_EQ(sink.log.size(), 6u);
    for (std::size_t i = 0; i < sink.log.size(); ++i) {
        // Three entries make one image row: entry 4 is plane 4 % 3 = 1 of row 4 / 3 = 1.
        const auto plane = static_cast<std::int32_t>(i % 3);
        const auto row = static_cast<std::int32_t>(i / 3);
        EXPECT_EQ(sink.log[i].plane, plane);
        EXPECT_EQ(sink.log[i].row, expectedRow(plane, row, 5, 2));
    }
    // Writers read the planes directly, so the source node stays open rather than reading.
    EXPECT_EQ(sink.recorder(1)->sourceStates, (std::vector<std::int32_t>{2, 2}));
    sink.close();
}

TEST(FeWriteContext, PlaneByPlaneMovesEachPlaneWholeInTurn) {
    RecordingSink sink(3, 2, 1);
    sink.setSource(std::make_unique<SourceNode>(2, 1, 3));
    ASSERT_TRUE(sink.open(0));
    // Three planes of two rows each, counted separately because one transfer moves one plane's
    // row.
    EXPECT_EQ(sink.rowsRemaining(), 6);
    std::vector<std::int32_t> planes;
    while (sink.rowsRemaining() > 0) {
        ASSERT_TRUE(sink.transferRow());
        planes.push_back(sink.log.back().plane);
    }
    EXPECT_EQ(planes, (std::vector<std::int32_t>{0, 0, 1, 1, 2, 2}));
    // Entries 0 and 1 belong to plane 0, so entry 3 is the second row of plane 1.
    EXPECT_EQ(sink.log[3].row, expectedRow(1, 1, 1, 0));
    EXPECT_FALSE(sink.transferRow());
    // Once finished, the current plane stands one past the last index, 2, and further transfers
    // are refused.
    EXPECT_EQ(sink.currentPlane(), 3);
}

TEST(FeWriteContext, RefusesToRunWithoutItsSourceOrAWriter) {
    RecordingSink noSource(1, 2, 2);
    EXPECT_FALSE(noSource.open(1));
    EXPECT_FALSE(noSource.transferRow());
    EXPECT_FALSE(noSource.pump());
    EXPECT_EQ(noSource.state(), FeWriteContext::stateConstructed);

    RecordingSink missingWriter(2, 2, 2, false);
    missingWriter.setWriter(0, std::make_unique<RecordingWriter>(&missingWriter, 0, 2, missingWriter.log));
    missingWriter.setSource(std::make_unique<SourceNode>(2, 2, 3));
    EXPECT_FALSE(missingWriter.open(1));
    EXPECT_FALSE(missingWriter.pump());
    // Plane 0 does have a writer, but nothing is stored: the empty slot 1 is noticed before any
    // row moves.
    EXPECT_TRUE(missingWriter.log.empty());
    // The sink has slots 0 and 1, so index 2 is rejected.
    EXPECT_FALSE(missingWriter.setWriter(
        2, std::make_unique<RecordingWriter>(&missingWriter, 2, 2, missingWriter.log)));
}

TEST(FeWriteContext, WritersFindNoSourcePlaneOutsideTheSource) {
    // Four writers over a one-plane source: only writer 0 has a plane to read.
    RecordingSink sink(4, 3, 2);
    sink.setSource(std::make_unique<SourceNode>(3, 2, 1));
    EXPECT_NE(sink.sourcePlaneOf(0), nullptr);
    EXPECT_EQ(sink.sourcePlaneOf(1), nullptr);
    EXPECT_EQ(sink.sourcePlaneOf(-1), nullptr);
    ASSERT_TRUE(sink.open(1));
    // Opening does not detect the missing planes. Writer 0 stores its row before writer 1 fails,
    // so a failed transfer can leave part of an image row behind.
    EXPECT_FALSE(sink.transferRow());
    EXPECT_EQ(sink.log.size(), 1u);
}

TEST(FeWriteContext, PumpGivesUpOnAWriterThatStoresNothing) {
    class DeafWriter final : public FePlaneWriteCxt {
      public:
        using FePlaneWriteCxt::FePlaneWriteCxt;
        BOOL writeRow() override { return FALSE; }
        void close() override {}
        // Keeps claiming room for 5 rows while writeRow refuses, so a pump that looped on this
        // number alone would never end.
        std::int32_t rowsAccepted() override { return 5; }
        std::int32_t state() override { return 2; }
    };
    RecordingSink sink(1, 5, 2, false);
    sink.setWriter(0, std::make_unique<DeafWriter>(&sink, 0));
    sink.setSource(std::make_unique<SourceNode>(5, 2, 1, false));
    EXPECT_FALSE(sink.pump());
    EXPECT_EQ(sink.state(), FeWriteContext::stateClosed);
}

// Run under LeakSanitizer as well.
TEST(FeWriteContext, DeletingTheSinkDeletesTheSourceChain) {
    // Covers a chain that was never opened as well as one that has run to the end.
    for (bool pumped : {false, true}) {
        SCOPED_TRACE(pumped);
        auto sink = std::make_unique<RecordingSink>(3, 2, 4);
        sink->setSource(std::make_unique<StepNode>(
            std::make_unique<StepNode>(std::make_unique<SourceNode>(4, 4, 3), BYTE{1}), BYTE{0}));
        // Two step nodes and one source. The counter is shared by the tests, so the figure also
        // depends on earlier ones having released their nodes.
        EXPECT_EQ(fetest::liveNodes, 3);
        if (pumped) {
            EXPECT_TRUE(sink->pump());
            EXPECT_EQ(sink->log.size(), 6u);
        }
        sink.reset();
        EXPECT_EQ(fetest::liveNodes, 0);
        EXPECT_EQ(fetest::livePlanes, 0);
    }
}
