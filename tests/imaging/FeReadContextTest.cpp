/*
 * Drives chains of read nodes in which the head pulls rows, plane by plane, through its inputs
 * down to a source. Nodes own their inputs and planes, so deleting the head must delete the chain,
 * which the live counters of the test nodes confirm. Rows come either from pullPlaneRow, which
 * answers null at the end, or from nextRowData, which opens a fresh node by itself and starts a
 * restartable source again after its last row. Those counters are shared by the tests, so nodes
 * left alive by one would upset the counts in another.
 */
#include "imaging/FeReadContext.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/CsInit.h"
#include "imaging/CsSystem.h"
#include "tests/imaging/FeTestNodes.h"

using fetest::SourceNode;
using fetest::StepNode;

namespace {

// Lives for the whole run and not for one test. Nothing refers to it by name; it is here for what
// its construction and destruction do.
const CsInit colourSystem;

// A node that only describes an image, for the geometry answers.
class ShapeNode final : public FeReadContext {
  public:
    // Declares no inputs and installs no planes, so planeCount can be above 0 while there is still
    // nothing to pull.
    ShapeNode(FeCell extent, std::int32_t type, BOOL planar) : FeReadContext(0) {
        setup(extent, FePixelType(type), csNonVisualSpace(), planar);
    }
};

// Builds from the source upwards and returns the head, which owns the rest. `restartable` reaches
// the source alone, so the steps above have to pass its effect on. A count above 3 still gives
// three nodes.
std::unique_ptr<FeReadContext> chainOf(std::int32_t nodes, std::int32_t rows, std::int32_t width,
                                       std::int32_t bands, bool restartable = true) {
    std::unique_ptr<FeReadContext> head = std::make_unique<SourceNode>(rows, width, bands, restartable);
    // The second node adds 1; a third passes the second's planes on unchanged.
    if (nodes >= 2) {
        head = std::make_unique<StepNode>(std::move(head), BYTE{1});
    }
    if (nodes >= 3) {
        head = std::make_unique<StepNode>(std::move(head), BYTE{0});
    }
    return head;
}

}  // namespace

TEST(FeReadContext, GeometryOfASetUpNode) {
    struct Case {
        const char* name;
        FeCell extent;
        std::int32_t type;
        BOOL planar;
        FePoint size;
        // Rounded up to a multiple of 4 bytes: 33 one-bit pixels need 5 bytes and give 8. Type 3
        // counts 32 bits a pixel, so 10 pixels give 40 in either layout.
        std::int32_t rowBytes;
        // Type 3 splits into three planes of 8 bits when planar and is a single plane of 32 bits
        // when interleaved.
        std::int32_t planes;
        std::int32_t bitsPerPlane;
    };
    const std::array<Case, 7> cases{{
        {"pair (3, 5) is 5 wide, 3 high", FeCell(3, 5), 2, FALSE, FePoint(5, 3), 8, 1, 8},
        {"1-bit, width 1", FeCell(1, 1), 1, FALSE, FePoint(1, 1), 4, 1, 1},
        {"1-bit, width 33", FeCell(1, 33), 1, FALSE, FePoint(33, 1), 8, 1, 1},
        {"8-bit 3-band planar keeps the interleaved length", FeCell(2, 10), 3, TRUE, FePoint(10, 2), 40, 3,
         8},
        {"8-bit 3-band interleaved", FeCell(2, 10), 3, FALSE, FePoint(10, 2), 40, 1, 32},
        {"negative extent reads as empty", FeCell(-4, -9), 2, FALSE, FePoint(0, 0), 0, 1, 8},
        {"a row too long for an int answers 0", FeCell(1, 0x7FFFFFFF), 3, FALSE, FePoint(0x7FFFFFFF, 1), 0, 1,
         32},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShapeNode node(c.extent, c.type, c.planar);
        EXPECT_EQ(node.size(), c.size);
        EXPECT_EQ(node.rowBytes(), c.rowBytes);
        EXPECT_EQ(node.planeCount(), c.planes);
        EXPECT_EQ(node.bitsPerPlane(), c.bitsPerPlane);
        EXPECT_EQ(node.state(), FeReadContext::stateSetUp);
        EXPECT_EQ(node.validExtent(), FeExtentRecord{});
        EXPECT_EQ(node.readContext(), &node);
    }
}

TEST(FeReadContext, ColourSpaceIsARelabelling) {
    SourceNode node(2, 3, 1);
    EXPECT_TRUE(node.colorSpace() == csGraySpace());
    node.setColorSpace(csBitonalSpace());
    EXPECT_TRUE(node.colorSpace() == csBitonalSpace());
    // The sample is still the one the source generates for plane 0, row 0, column 2, so the new
    // colour space converted nothing.
    EXPECT_EQ(node.nextRowData()[2], fetest::sampleOf(0, 0, 2));
}

TEST(FeReadContext, FirstRowOpensAFreshNodeWithModeOne) {
    SourceNode fresh(3, 4, 1);
    ASSERT_NE(fresh.nextRowData(), nullptr);
    EXPECT_EQ(fresh.openMode(), FeReadContext::defaultOpenMode);
    EXPECT_EQ(fresh.sourcePlane(0)->openMode, FeReadContext::defaultOpenMode);
    EXPECT_EQ(fresh.state(), FeReadContext::stateReading);

    // Opened by hand with a mode other than the default. Both reads must keep that mode, and a
    // single open on the plane shows that neither opened it again.
    SourceNode opened(3, 4, 1);
    opened.open(7);
    EXPECT_EQ(opened.state(), FeReadContext::stateOpen);
    ASSERT_NE(opened.nextRowData(), nullptr);
    ASSERT_NE(opened.nextRowData(), nullptr);
    EXPECT_EQ(opened.openMode(), 7);
    EXPECT_EQ(opened.sourcePlane(0)->opens, 1);
}

// Every row of every plane, pulled plane by plane, twice with a rewind between.
TEST(FeReadContext, ChainsPullTheExactRowsPlaneByPlaneAndAgainAfterRewind) {
    constexpr std::int32_t rows = 4;
    constexpr std::int32_t width = 5;
    for (std::int32_t nodes = 1; nodes <= 3; ++nodes) {
        for (std::int32_t bands : {1, 3}) {
            SCOPED_TRACE("nodes " + std::to_string(nodes) + ", bands " + std::to_string(bands));
            auto head = chainOf(nodes, rows, width, bands);
            // The third node adds 0, so chains of two and of three nodes give the same samples.
            const BYTE added = nodes >= 2 ? 1 : 0;
            ASSERT_EQ(head->planeCount(), bands);
            EXPECT_EQ(head->size(), FePoint(width, rows));
            head->open(1);
            for (int pass = 0; pass < 2; ++pass) {
                for (std::int32_t r = 0; r < rows; ++r) {
                    // Asked before any plane of row r is pulled, when all planes stand at the same
                    // row.
                    EXPECT_EQ(head->rowsRemaining(), rows - r);
                    for (std::int32_t p = 0; p < bands; ++p) {
                        FePlaneRowBuf* row = head->pullPlaneRow(p);
                        ASSERT_NE(row, nullptr);
                        ASSERT_EQ(row->rowLength(), width);
                        for (std::int32_t j = 0; j < width; ++j) {
                            // The sum is an int; the cast brings it back to a byte, so 255 + 1
                            // would compare as 0.
                            ASSERT_EQ(row->readRow()[j], static_cast<BYTE>(fetest::sampleOf(p, r, j) + added))
                                << "pass " << pass << " row " << r << " plane " << p << " sample " << j;
                        }
                    }
                }
                EXPECT_EQ(head->rowsRemaining(), 0);
                EXPECT_EQ(head->pullPlaneRow(0), nullptr);
                // Rewinding an exhausted chain puts it back to open, not to set up, so the second
                // pass needs no further call of open.
                head->rewind();
                EXPECT_EQ(head->state(), FeReadContext::stateOpen);
            }
            head->close();
        }
    }
}

TEST(FeReadContext, PassThroughHandsOnTheInputsOwnBuffer) {
    auto source = std::make_unique<SourceNode>(2, 3, 3);
    // Taken before the move; it stays valid for as long as the head, which owns the source.
    SourceNode* below = source.get();
    StepNode head(std::move(source), BYTE{0});
    FePlaneRowBuf* row = head.pullPlaneRow(1);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(head.planeRowsRemaining(1), 1);
    // One pull through the head also moved the input: of its two rows one is left, and both nodes
    // report the same count.
    EXPECT_EQ(below->planeRowsRemaining(1), 1);
    EXPECT_EQ(below->state(), FeReadContext::stateReading);
    // Rewinds the input without telling the head. The next pull through the head must still hand
    // on the same buffer object, not a copy.
    below->rewind();
    EXPECT_EQ(head.pullPlaneRow(1), row);
    EXPECT_EQ(head.plane(1)->state(), FePlaneReadCxt::stateOpen);
    head.plane(1)->close();
    EXPECT_EQ(head.plane(1)->state(), FePlaneReadCxt::stateClosed);
}

TEST(FeReadContext, NextRowDataRestartsARestartableSourceAndStopsOneThatCannot) {
    for (std::int32_t nodes = 1; nodes <= 3; ++nodes) {
        SCOPED_TRACE(nodes);
        auto restarting = chainOf(nodes, 2, 4, 1);
        const BYTE* first = restarting->nextRowData();
        ASSERT_NE(first, nullptr);
        // Kept by value, because the pointer leads into a row buffer that later reads may fill
        // again.
        const BYTE firstSample = first[3];
        ASSERT_NE(restarting->nextRowData(), nullptr);
        // The third read of a two-row image passes the end and so restarts it, giving row 0 again
        // and leaving one row.
        const BYTE* again = restarting->nextRowData();
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again[3], firstSample);
        EXPECT_EQ(restarting->rowsRemaining(), 1);

        auto once = chainOf(nodes, 2, 4, 1, false);
        EXPECT_NE(once->nextRowData(), nullptr);
        EXPECT_NE(once->nextRowData(), nullptr);
        EXPECT_EQ(once->nextRowData(), nullptr);
        // Asked once more to show that the end is lasting and a failed read does not start the
        // source over.
        EXPECT_EQ(once->nextRowData(), nullptr);
    }
}

TEST(FeReadContext, NodeWithoutPlanesGivesNoRows) {
    // Type 0 has no planes even when planar, so the four rows of the extent must not be reported
    // as remaining.
    ShapeNode empty(FeCell(4, 4), 0, TRUE);
    EXPECT_EQ(empty.planeCount(), 0);
    EXPECT_EQ(empty.rowsRemaining(), 0);
    EXPECT_EQ(empty.nextRowData(), nullptr);
}

TEST(FeReadContext, IndexesOutsideThePlanesAndInputsAreRefused) {
    SourceNode node(2, 2, 3);
    // With three planes the valid indexes are 0 to 2, so 3 is the first one past the end.
    for (std::int32_t i : {-1, 3, 4, 1000}) {
        EXPECT_EQ(node.pullPlaneRow(i), nullptr);
        EXPECT_EQ(node.planeRowsRemaining(i), 0);
        EXPECT_EQ(node.plane(i), nullptr);
        EXPECT_EQ(node.input(i), nullptr);
        EXPECT_FALSE(node.setPlane(i, std::make_unique<fetest::SourcePlane>(&node, 0, 1, 1, true)));
    }
    // A source has no inputs; a node given none is still deleted.
    EXPECT_FALSE(node.setInput(0, std::make_unique<SourceNode>(1, 1, 1)));
    // Only `node` is left: the source passed to the refused setInput was deleted and not leaked.
    EXPECT_EQ(fetest::liveNodes, 1);
    // The refused pulls did not open the node either.
    EXPECT_EQ(node.state(), FeReadContext::stateSetUp);
}

TEST(FeReadContext, OpenAndDeletionSkipMissingPlanesAndInputs) {
    // Leaves gaps on purpose: input 0 and planes 0 and 1 stay empty, so walking the inputs or
    // planes has to step over nulls before reaching a real one.
    class TwoInputs final : public FeReadContext {
      public:
        TwoInputs() : FeReadContext(2) {
            setup(FeCell(1, 1), FePixelType(3), csRgbSpace(), TRUE);
            setInput(1, std::make_unique<SourceNode>(1, 1, 1));
            setPlane(2, std::make_unique<fetest::SourcePlane>(this, 2, 1, 1, true));
        }
    };
    {
        TwoInputs node;
        node.open(4);
        EXPECT_EQ(node.input(1)->openMode(), 4);
        // The cast holds because the constructor above put a SourceNode at input 1. The mode must
        // reach the input's planes as well as the input.
        EXPECT_EQ(static_cast<SourceNode*>(node.input(1))->sourcePlane(0)->openMode, 4);
        node.rewind();
        EXPECT_EQ(node.pullPlaneRow(0), nullptr);
        EXPECT_NE(node.pullPlaneRow(2), nullptr);
    }
    EXPECT_EQ(fetest::liveNodes, 0);
    EXPECT_EQ(fetest::livePlanes, 0);
}

// Run under LeakSanitizer as well: a plane buffer or node left behind shows there too.
TEST(FeReadContext, DeletingTheHeadDeletesTheWholeChain) {
    for (std::int32_t nodes = 1; nodes <= 3; ++nodes) {
        // The second round deletes the chain in mid-read, with planes 0 and 1 one row ahead of
        // plane 2.
        for (bool pulled : {false, true}) {
            SCOPED_TRACE(nodes);
            auto head = chainOf(nodes, 3, 4, 3);
            EXPECT_EQ(fetest::liveNodes, nodes);
            // Pass-through planes are not counted; the sanitizers see them.
            EXPECT_EQ(fetest::livePlanes, nodes == 1 ? 3 : 6);
            if (pulled) {
                head->open(1);
                head->pullPlaneRow(0);
                head->pullPlaneRow(1);
            }
            head.reset();
            EXPECT_EQ(fetest::liveNodes, 0);
            EXPECT_EQ(fetest::livePlanes, 0);
        }
    }
}
