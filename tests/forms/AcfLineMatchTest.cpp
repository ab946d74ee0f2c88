/*
 * Checks how two lists of ruled lines, one from a reference form and one from a scan, are paired,
 * and how shift, turn and candidate scales are worked out from them. Small builders make the
 * lists, the calls under test change them in place, and the tests read back line states and marks
 * beside the returned scores and components. A mark of -1 is provisional and belongs to the
 * candidate being tried; committing turns marks into states, and CollectLinePairs forms index
 * pairs from the states. Collecting therefore has to follow a match on the same two lists. Most
 * doubles are compared exactly, so the order of operations in an expected value matters.
 */
#include "forms/AcfLineMatch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <numbers>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Kept as one factor because the results are compared with EXPECT_EQ: writing angle * pi / 180
// instead could change the last bit of a cosine or sine.
constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

// State and mark keep their defaults, and several tests rely on those being 0, meaning neither
// matched nor marked.
AcfLine Line(LONG distance, double angle = 90.0) {
    AcfLine line;
    line.distance = distance;
    line.angle = angle;
    return line;
}

// The order given is kept, without sorting, so a test can also build lists that run backwards or
// repeat a distance.
AcfLineList Lines(std::initializer_list<LONG> distances, double angle = 90.0) {
    AcfLineList lines;
    for (const LONG distance : distances) {
        lines.push_back(Line(distance, angle));
    }
    return lines;
}

// A state of -1 says the line belongs to the committed match. Copying the states out lets one
// expectation compare a whole list.
std::vector<LONG> States(const AcfLineList& lines) {
    std::vector<LONG> states;
    for (const AcfLine& line : lines) {
        states.push_back(line.state);
    }
    return states;
}

// Marks are read apart from states because a search goes on overwriting them after its best
// candidate has been committed.
std::vector<LONG> Marks(const AcfLineList& lines) {
    std::vector<LONG> marks;
    for (const AcfLine& line : lines) {
        marks.push_back(line.mark);
    }
    return marks;
}

// The outputs of a match, preset to values that no match produces so that "left unchanged" can be seen.
struct MatchOutput {
    double cosine = 1234.5;
    double sine = -1234.5;
    double angle = 77.0;
};

// A reference form's horizontal lines, unevenly spaced as printed forms are, in zoomed pixels.
const std::vector<LONG> kReferenceDistances = {120, 260, 430, 515, 700, 890, 1040, 1300, 1480, 1620};

// A fresh list for each caller, since a match writes states and marks into the lines it is given.
AcfLineList ReferenceLines() {
    AcfLineList lines;
    for (const LONG distance : kReferenceDistances) {
        lines.push_back(Line(distance));
    }
    return lines;
}

// The same lines on a scan: scaled by `factor`, shifted by `shift`, turned by `turn` degrees, with the
// reference lines at the indices in `missing` lost and the lines at `extra` added.
AcfLineList ScannedLines(double factor, double shift, double turn, const std::set<std::size_t>& missing,
                         std::initializer_list<LONG> extra) {
    // The extra distances are already scan pixels, so they are neither scaled nor shifted.
    std::vector<LONG> distances(extra);
    for (std::size_t index = 0; index < kReferenceDistances.size(); ++index) {
        if (!missing.contains(index)) {
            // The cast drops the fraction, as whole scan pixels do: 260 at 2/3 gives 173.33 and so
            // 173. Scaled back by 1.5 that is 259.5, so tests at this scale also carry rounding
            // error.
            distances.push_back(static_cast<LONG>(kReferenceDistances[index] * factor + shift));
        }
    }
    std::sort(distances.begin(), distances.end());
    AcfLineList lines;
    for (const LONG distance : distances) {
        lines.push_back(Line(distance, 90.0 + turn));
    }
    return lines;
}

std::vector<std::pair<std::size_t, std::size_t>> Indices(const AcfLinePairList& pairs) {
    std::vector<std::pair<std::size_t, std::size_t>> indices;
    for (const AcfLinePair& pair : pairs) {
        indices.emplace_back(pair.reference, pair.document);
    }
    return indices;
}

TEST(AcfLineMarks, MarkLineNearTakesTheFirstUnmarkedLineInTheWindowNotTheNearest) {
    AcfLineList lines = Lines({100, 103, 106, 120});
    // The window runs from 100 to 108. The line at 100 lies exactly on its edge and is taken
    // although 103 is nearer, because the list is searched from the front.
    EXPECT_TRUE(MarkLineNear(lines, 104, 4));
    EXPECT_EQ(Marks(lines), (std::vector<LONG>{-1, 0, 0, 0}));
    EXPECT_TRUE(MarkLineNear(lines, 104, 4));
    EXPECT_TRUE(MarkLineNear(lines, 104, 4));  // 108 is exactly 4 away: the window is closed
    EXPECT_EQ(Marks(lines), (std::vector<LONG>{-1, -1, -1, 0}));
    // Three lines lie in the window and three calls have used them up. A marked line is not taken
    // twice, which keeps one reference line from serving two document lines.
    EXPECT_FALSE(MarkLineNear(lines, 104, 4));
    EXPECT_FALSE(MarkLineNear(lines, 125, 4));
    // A negative tolerance leaves an empty window, so even the unmarked line at exactly 120 is not
    // found.
    EXPECT_FALSE(MarkLineNear(lines, 120, -1));
    AcfLineList none;
    EXPECT_FALSE(MarkLineNear(none, 0, 100));
}

TEST(AcfLineMarks, MeanCommitAndClear) {
    AcfLineList lines = {Line(10, 89.5), Line(20, 90.0), Line(30, 90.25)};
    double mean = -1.0;
    // With nothing marked the mean is set to 0, overwriting the -1 put there before, so callers
    // must look at the count and not at the mean.
    EXPECT_EQ(MeanMarkedAngle(lines, mean), 0);
    EXPECT_EQ(mean, 0.0);
    lines[0].mark = -1;
    lines[2].mark = -1;
    // Only the marked lines count: (89.5 + 90.25) / 2 is 89.875, and the 90.0 in between is left
    // out.
    EXPECT_EQ(MeanMarkedAngle(lines, mean), 2);
    EXPECT_EQ(mean, (89.5 + 90.25) / 2);
    CommitLineMarks(lines);
    EXPECT_EQ(States(lines), (std::vector<LONG>{-1, 0, -1}));
    // Clearing touches the marks alone. States survive it, so a search can commit its best
    // candidate and then clear for the next one.
    ClearLineMarks(lines);
    EXPECT_EQ(Marks(lines), (std::vector<LONG>{0, 0, 0}));
    EXPECT_EQ(States(lines), (std::vector<LONG>{-1, 0, -1}));
}

TEST(AcfLineMarks, NearestLineOffsetRoundsUpwardAndKeepsTheFirstOnATie) {
    struct Case {
        const char* name;
        std::vector<LONG> distances;
        double listFactor;
        std::size_t nearest;
        LONG offset;
    };
    // Against a single line at 200: 1.1 * 179 - 200 = -3.1 and 1.1 * 184 - 200 = 2.4 both round to size 2.
    const std::vector<Case> cases = {
        {"tie", {150, 179, 184, 260}, 1.1, 1, -2},
        {"negative half rounds up", {150, 197, 230}, 1.0, 1, -2},
        {"exact", {150, 200, 230}, 1.0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AcfLineList lines;
        for (std::size_t index = 0; index < c.distances.size(); ++index) {
            // Each line gets its own angle, so the returned difference shows which line was
            // chosen: index 1 has 89.25, which gives -1.25 against 90.5.
            lines.push_back(Line(c.distances[index], 89.0 + 0.25 * static_cast<double>(index)));
            // All lines start marked to show that the call removes old marks and leaves just the
            // one on the line it chose.
            lines.back().mark = -1;
        }
        LONG offset = 0;
        double difference = 0.0;
        // The difference is rounded by adding a half and cutting toward zero. For 179 that is -3.1
        // + 0.5 = -2.6, so -2; for 184 it is 2.4 + 0.5 = 2.9, so 2. Equal sizes keep the earlier
        // line. A whole -3 also ends at -2, as the second case shows.
        EXPECT_TRUE(NearestLineOffset(lines, Line(200, 90.5), c.listFactor, 1.0, offset, difference));
        EXPECT_EQ(offset, c.offset);
        EXPECT_EQ(difference, lines[c.nearest].angle - 90.5);
        for (std::size_t index = 0; index < lines.size(); ++index) {
            EXPECT_EQ(lines[index].mark, index == c.nearest ? -1 : 0) << index;
        }
    }
}

TEST(AcfLineMarks, NearestLineOffsetFindsNothingBeyondAHundredThousandPixels) {
    // 100200 is exactly 100000 from the line at 200, so the limit itself already counts as too
    // far.
    AcfLineList lines = Lines({100200, 250000});
    lines[0].mark = -1;
    LONG offset = 7;
    double difference = 7.0;
    EXPECT_FALSE(NearestLineOffset(lines, Line(200), 1.0, 1.0, offset, difference));
    EXPECT_EQ(offset, 7);
    EXPECT_EQ(difference, 7.0);
    // The old mark on the first line is gone although the call failed; only the two outputs keep
    // their values.
    EXPECT_EQ(Marks(lines), (std::vector<LONG>{0, 0}));
}

TEST(AcfLineMatch, TwoSingleLinesScoreThreeQuartersInReferenceUnits) {
    struct Case {
        LONG reference;
        LONG document;
        double scale;
        LONG offset;
    };
    const std::vector<Case> cases = {
        {200, 180, 1.0, 20}, {100, 70, 1.5, -4},  // -5 + 0.5 truncates to -4
        {100, 67, 1.5, 0},   {100, 66, 1.5, 1},  {10, 7, 1.1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.reference << " " << c.document << " " << c.scale);
        AcfLineList reference = {Line(c.reference, 90.25)};
        AcfLineList document = {Line(c.document, 90.75)};
        MatchOutput out;
        // One line against one line is paired whatever the gap: the first case is 20 pixels apart
        // with a tolerance of 5. The score is then a fixed 0.75, not the 1.0 that the share of
        // paired lines would give.
        EXPECT_EQ(MatchLineSets(reference, document, out.cosine, out.sine, out.angle, c.scale, 5), 0.75);
        const double radians = 90.25 * kRadiansPerDegree;
        // The offset stays in reference pixels and is not divided by the scale: 10 - 1.1 * 7 = 2.3
        // gives 2.
        EXPECT_EQ(out.cosine, std::cos(radians) * c.offset);
        EXPECT_EQ(out.sine, std::sin(radians) * c.offset);
        EXPECT_EQ(out.angle, 0.5);
        EXPECT_EQ(States(reference), (std::vector<LONG>{-1}));
        EXPECT_EQ(States(document), (std::vector<LONG>{-1}));
    }
}

TEST(AcfLineMatch, OneReferenceLineTakesTheNearestScaledDocumentLineFirstOnATie) {
    AcfLineList reference = {Line(200, 90.25)};
    AcfLineList document = {Line(150, 89.5), Line(179, 90.5), Line(184, 89.75), Line(260, 90.0)};
    MatchOutput out;
    // With one line on just one side the score is a fixed 0.5, lower than for two single lines.
    // Scaled by 1.1, 179 becomes 196.9 and 184 becomes 202.4; both round to size 2 and the earlier
    // one wins.
    EXPECT_EQ(MatchLineSets(reference, document, out.cosine, out.sine, out.angle, 1.1, 5), 0.5);
    // The offset was measured document minus reference, so the components carry the opposite sign.
    const double radians = 90.25 * kRadiansPerDegree;
    EXPECT_EQ(out.cosine, -std::cos(radians) * -2);
    EXPECT_EQ(out.sine, -std::sin(radians) * -2);
    EXPECT_EQ(out.angle, 90.5 - 90.25);
    EXPECT_EQ(States(reference), (std::vector<LONG>{-1}));
    // Only the chosen line is committed, so both lists hold one matched line and can be collected
    // into a pair.
    EXPECT_EQ(States(document), (std::vector<LONG>{0, -1, 0, 0}));
}

TEST(AcfLineMatch, OneDocumentLineUsesTheFirstReferenceLinesAngle) {
    AcfLineList reference = {Line(100, 89.75), Line(205, 90.25), Line(400, 90.5)};
    AcfLineList document = {Line(140, 90.0)};
    MatchOutput out;
    EXPECT_EQ(MatchLineSets(reference, document, out.cosine, out.sine, out.angle, 1.5, 5), 0.5);
    // The components are turned by the angle of the first reference line, 89.75, although the line
    // that matches is the second.
    const double firstRadians = 89.75 * kRadiansPerDegree;
    EXPECT_EQ(out.cosine, std::cos(firstRadians) * -4);  // 205 - 1.5 * 140 = -5 rounds to -4
    EXPECT_EQ(out.sine, std::sin(firstRadians) * -4);
    // The angle difference, unlike the components, does use the matched reference line at 90.25.
    EXPECT_EQ(out.angle, 90.0 - 90.25);
    EXPECT_EQ(States(reference), (std::vector<LONG>{0, -1, 0}));
    EXPECT_EQ(States(document), (std::vector<LONG>{-1}));
}

// Scans of the reference lines, matched with the scale that registration would try for them.
TEST(AcfLineMatch, ScannedLinesAreMatchedUnderScaleShiftTurnAndLoss) {
    struct Case {
        const char* name;
        AcfLineList document;
        double scale;
        double score;
        LONG offset;
        double angle;
        std::vector<std::pair<std::size_t, std::size_t>> pairs;
    };
    // Where no line was lost or added, line i of the reference belongs to line i of the scan.
    std::vector<std::pair<std::size_t, std::size_t>> all;
    for (std::size_t index = 0; index < kReferenceDistances.size(); ++index) {
        all.emplace_back(index, index);
    }
    // Offsets are reference minus scaled document. In the shifted and turned case the first line
    // lands at 89, scaled 133.5, rounded 134, a shift of 14; the second lands at 182, scaled 273,
    // a shift of 13. Both pair all ten lines within 8, so 13 wins and the offset is -13. With the
    // untried scale the best anchor is 430 against 80, offset 350, which pairs four lines by
    // chance.
    const std::vector<Case> cases = {
        {"shifted", ScannedLines(1.0, -12, 0.0, {}, {}), 1.0, 1.0, 12, 0.0, all},
        {"300 to 200 dpi", ScannedLines(2.0 / 3.0, 0, 0.0, {}, {}), 1.5, 1.0, 0, 0.0, all},
        // 9 document pixels are 13.5 reference pixels; the smallest shift that pairs every line wins.
        {"300 to 200 dpi, shifted and turned", ScannedLines(2.0 / 3.0, 9, 0.5, {}, {}), 1.5, 1.0, -13, 0.5,
         all},
        {"enlarged and turned back", ScannedLines(1.05, 5, -0.25, {}, {}), 1 / 1.05, 1.0, -4, -0.25, all},
        {"lines lost and added",
         ScannedLines(1.0, 20, 0.0, {3, 7}, {60, 1200}),
         1.0,
         0.8,
         -20,
         0.0,
         {{0, 1}, {1, 2}, {2, 3}, {4, 4}, {5, 5}, {6, 6}, {8, 8}, {9, 9}}},
        {"scale not tried",
         ScannedLines(2.0 / 3.0, 0, 0.0, {}, {}),
         1.0,
         0.4,
         350,
         0.0,
         {{2, 0}, {3, 1}, {4, 3}, {6, 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AcfLineList reference = ReferenceLines();
        AcfLineList document = c.document;
        MatchOutput out;
        // The score is twice the pairs over the lines of both lists. Eight pairs among ten and ten
        // lines give 16 / 20 = 0.8, so lost and added lines both lower it.
        EXPECT_EQ(MatchLineSets(reference, document, out.cosine, out.sine, out.angle, c.scale, 8), c.score);
        // Only this case divides by the scale, into document units.
        const double radians = 90.0 * kRadiansPerDegree;
        EXPECT_EQ(out.cosine, std::cos(radians) * c.offset / c.scale);
        // An offset of -13 at scale 1.5 becomes about -8.67 scan pixels, close to the 9 by which
        // that scan was shifted.
        EXPECT_EQ(out.sine, std::sin(radians) * c.offset / c.scale);
        EXPECT_EQ(out.angle, c.angle);
        AcfLinePairs pairs;
        // Collecting relies on the states that the match just above left in these same two lists.
        EXPECT_EQ(CollectLinePairs(reference, document, pairs, kAcfHorizontal),
                  static_cast<LONG>(c.pairs.size()));
        EXPECT_EQ(Indices(pairs.horizontal), c.pairs);
        EXPECT_TRUE(pairs.vertical.empty());
    }
}

TEST(AcfLineMatch, AnchorsRankByMatchesThenSmallestShiftThenOrder) {
    struct Case {
        const char* name;
        AcfLineList reference;
        AcfLineList document;
        LONG tolerance;
        double score;
        LONG offset;
        std::vector<std::pair<std::size_t, std::size_t>> pairs;
    };
    // In the first case a shift of 0 pairs only the lines at 100, while a shift of 5 pairs 200 and
    // 300, so two pairs win with 4 / 6. In the second the shifts 4 and -3 pair one line each and 3
    // is smaller. In the third 4 and -4 tie, and the anchor tried first stays.
    const std::vector<Case> cases = {
        {"more matches beat a smaller shift",
         Lines({100, 200, 300}),
         Lines({100, 205, 305}),
         2,
         4.0 / 6.0,
         -5,
         {{1, 1}, {2, 2}}},
        {"smaller shift among equals", Lines({100, 300}), Lines({104, 297}), 1, 0.5, 3, {{1, 1}}},
        {"first anchor on an exact tie", Lines({100, 300}), Lines({104, 296}), 1, 0.5, -4, {{0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AcfLineList reference = c.reference;
        AcfLineList document = c.document;
        MatchOutput out;
        EXPECT_EQ(MatchLineSets(reference, document, out.cosine, out.sine, out.angle, 1.0, c.tolerance),
                  c.score);
        // The scale is 1.0 here, so no division is needed to get from reference to document units.
        EXPECT_EQ(out.sine, std::sin(90.0 * kRadiansPerDegree) * c.offset);
        AcfLinePairs pairs;
        CollectLinePairs(reference, document, pairs, kAcfVertical);
        EXPECT_EQ(Indices(pairs.vertical), c.pairs);
    }
}

// Adds a half and cuts toward zero, so 133.5 gives 134 but a whole -5 gives -4. The step-by-step
// match uses it on distances from 0 up and positive scales, where this is ordinary rounding.
LONG RoundedInTest(double value) {
    return static_cast<LONG>(value + 0.5);
}

// Holds everything a match leaves behind, so one comparison covers it. The marks are included:
// they belong to the last candidate tried and not to the best one.
struct Outcome {
    double score = 0.0;
    double cosine = 0.0;
    double sine = 0.0;
    double angle = 0.0;
    std::vector<LONG> referenceStates;
    std::vector<LONG> documentStates;
    std::vector<LONG> referenceMarks;
    std::vector<LONG> documentMarks;
    // The defaulted comparison is exact for the doubles, with no allowance for error.
    bool operator==(const Outcome&) const = default;
};

// The general case step by step with the single-list operations, every mark found by walking the whole
// list: the matcher must answer the same to the last bit, however it finds the lines.
Outcome MatchStepByStep(AcfLineList reference, AcfLineList document, double scale, LONG tolerance) {
    LONG bestMatched = 0;
    // Until a line has matched, a candidate is accepted only if its shift is below this limit.
    // After that, more matches win whatever the shift.
    long long bestShift = 100000;
    long long offset = 0;
    double radians = 0.0;
    Outcome outcome;
    for (const AcfLine& anchor : reference) {
        for (const AcfLine& candidate : document) {
            const long long shift = RoundedInTest(scale * candidate.distance) - anchor.distance;
            // MarkLineNear passes over marked lines, so marks left by the previous candidate would
            // hide lines from this one.
            ClearLineMarks(reference);
            ClearLineMarks(document);
            for (AcfLine& line : document) {
                // Removing the shift brings the scaled line into reference position; the candidate
                // itself lands exactly on its anchor. Each success uses up one reference line and
                // marks one document line, so both lists end with equally many marks.
                if (MarkLineNear(reference, static_cast<LONG>(RoundedInTest(scale * line.distance) - shift),
                                 tolerance)) {
                    line.mark = -1;
                }
            }
            double referenceMean = 0.0;
            double documentMean = 0.0;
            // The reference count alone serves as the number of pairs because the two counts are
            // equal.
            const LONG matched = MeanMarkedAngle(reference, referenceMean);
            MeanMarkedAngle(document, documentMean);
            // Both comparisons are strict, so on a full tie the earlier anchor and candidate are
            // kept. Turning either into >= or <= would change which pair wins.
            if (matched > bestMatched || (matched == bestMatched && std::llabs(shift) < bestShift)) {
                bestMatched = matched;
                bestShift = std::llabs(shift);
                // The shift is document minus reference, and the reported offset is the opposite.
                offset = -shift;
                radians = referenceMean * kRadiansPerDegree;
                outcome.angle = documentMean - referenceMean;
                // Only a new best is committed. Later candidates overwrite the marks, while the
                // states keep the best match so far.
                CommitLineMarks(reference);
                CommitLineMarks(document);
            }
        }
    }
    outcome.cosine = std::cos(radians) * static_cast<double>(offset) / scale;
    outcome.sine = std::sin(radians) * static_cast<double>(offset) / scale;
    outcome.score = 2.0 * bestMatched / static_cast<double>(reference.size() + document.size());
    outcome.referenceStates = States(reference);
    outcome.documentStates = States(document);
    outcome.referenceMarks = Marks(reference);
    outcome.documentMarks = Marks(document);
    return outcome;
}

TEST(AcfLineMatch, AgreesBitForBitWithTheStepByStepMatchOnRandomLists) {
    // The fixed seed repeats the same sequence from run to run, so a failing trial can be run
    // again by its number.
    std::mt19937 random(2132);
    const std::vector<double> scales = {1.0, 1.5, 2.0 / 3.0, 1.03, 0.97};
    const std::vector<double> angles = {89.5, 89.75, 90.0, 90.25, 90.5};
    // Crowded lists too, where lines share distances and windows overlap.
    auto randomLines = [&](bool ordered, LONG extent) {
        AcfLineList lines;
        // Between 2 and 12 lines. A list with one line would take the separate single-line rules,
        // with their fixed scores, which the step-by-step match does not follow.
        const int count = 2 + static_cast<int>(random() % 11);
        for (int i = 0; i < count; ++i) {
            lines.push_back(Line(static_cast<LONG>(random() % extent), angles[random() % angles.size()]));
        }
        if (ordered) {
            std::sort(lines.begin(), lines.end(),
                      [](const AcfLine& a, const AcfLine& b) { return a.distance < b.distance; });
        }
        return lines;
    };
    for (int trial = 0; trial < 400; ++trial) {
        SCOPED_TRACE(trial);
        // One trial in four leaves the lists unsorted, so a search that counts on ascending
        // distances has to give the same answer there too.
        const bool ordered = trial % 4 != 0;
        // Up to 12 lines within 40 pixels often share a distance, and with tolerances up to 6
        // their windows overlap, so the order in which lines are used up matters.
        const LONG extent = trial % 3 == 0 ? 40 : 300;
        AcfLineList reference = randomLines(ordered, extent);
        AcfLineList document = randomLines(ordered, extent);
        const double scale = scales[random() % scales.size()];
        const auto tolerance = static_cast<LONG>(random() % 7);
        // The lists are passed by value, so the matcher below still gets them without states or
        // marks.
        const Outcome expected = MatchStepByStep(reference, document, scale, tolerance);
        Outcome actual;
        actual.score =
            MatchLineSets(reference, document, actual.cosine, actual.sine, actual.angle, scale, tolerance);
        actual.referenceStates = States(reference);
        actual.documentStates = States(document);
        actual.referenceMarks = Marks(reference);
        actual.documentMarks = Marks(document);
        ASSERT_EQ(actual, expected);
    }
}

TEST(AcfLineMatch, NothingOfAnEarlierMatchIsLeftForTheNext) {
    AcfLineList reference = ReferenceLines();
    AcfLineList document = ScannedLines(1.0, -12, 0.0, {}, {});
    MatchOutput first;
    // A real match comes first, so the lists copied into the cases below already carry states of
    // -1, and pairs holds ten entries.
    ASSERT_EQ(MatchLineSets(reference, document, first.cosine, first.sine, first.angle, 1.0, 8), 1.0);
    AcfLinePairs pairs;
    ASSERT_EQ(CollectLinePairs(reference, document, pairs, kAcfHorizontal), 10);

    struct Case {
        const char* name;
        AcfLineList reference;
        AcfLineList document;
        double scale;
        LONG tolerance;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const std::vector<Case> cases = {
        {"no document lines", reference, {}, 1.0, 8},
        // Every anchor pairs at least itself, so only a tolerance below 0 leaves the shift to decide.
        {"no shift below 100000 pixels", reference, Lines({250000, 250300}), 1.0, -1},
        {"single reference line far away", Lines({100}), Lines({250000, 250300}), 1.0, 8},
        {"single document line far away", reference, Lines({250000}), 1.0, 8},
        {"zero scale", reference, document, 0.0, 8},
        {"negative scale", reference, document, -1.0, 8},
        {"NaN scale", reference, document, nan, 8},
        {"infinite scale", reference, document, infinity, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AcfLineList lines = c.reference;
        // Each reference line is made to look matched and marked, so a case that returns early
        // without resetting the states would show.
        for (AcfLine& line : lines) {
            line.state = -1;
            line.mark = -1;
        }
        AcfLineList scanned = c.document;
        MatchOutput out;
        // A score of 0 goes with untouched outputs, so a caller must check the score before using
        // the components.
        EXPECT_EQ(MatchLineSets(lines, scanned, out.cosine, out.sine, out.angle, c.scale, c.tolerance), 0.0);
        EXPECT_EQ(out.cosine, MatchOutput{}.cosine);
        EXPECT_EQ(out.sine, MatchOutput{}.sine);
        EXPECT_EQ(out.angle, MatchOutput{}.angle);
        EXPECT_EQ(States(lines), std::vector<LONG>(lines.size(), 0));
        EXPECT_EQ(States(scanned), std::vector<LONG>(scanned.size(), 0));
        // With the states reset there is nothing to pair, and the collected list is emptied as
        // well. Without both, the ten pairs of the earlier match could be taken for this one's.
        EXPECT_EQ(CollectLinePairs(lines, scanned, pairs, kAcfHorizontal), 0);
        EXPECT_TRUE(pairs.horizontal.empty());
    }
    AcfLineList empty;
    MatchOutput out;
    // The score divides by the lines of both lists, here 0, and still has to come out as 0 and not
    // as NaN.
    EXPECT_EQ(MatchLineSets(empty, empty, out.cosine, out.sine, out.angle, 1.0, 8), 0.0);
}

TEST(AcfLineMatch, DistancesAtTheEndsOfTheRangeAnswerWithoutOverflow) {
    const LONG top = std::numeric_limits<LONG>::max();
    const LONG bottom = std::numeric_limits<LONG>::min();
    AcfLineList reference = Lines({bottom, 0, top - 10, top});
    AcfLineList document = Lines({bottom, bottom + 5, top - 1, top});
    MatchOutput out;
    // A distance near either end of a 32-bit range times 1e300 exceeds what a double can hold and
    // becomes infinite, so it must be limited before it turns into a LONG. The score only has to
    // be finite; no value is expected.
    const double score = MatchLineSets(reference, document, out.cosine, out.sine, out.angle, 1e300, 8);
    EXPECT_TRUE(std::isfinite(score));
    AcfLinePairs pairs;
    const LONG count = CollectLinePairs(reference, document, pairs, kAcfVertical);
    const std::vector<LONG> states = States(reference);
    // The count agrees with the matched reference lines only if the document has as many, since
    // uneven states are refused with 0.
    EXPECT_EQ(count, static_cast<LONG>(std::count(states.begin(), states.end(), -1)));
    for (const AcfLinePair& pair : pairs.vertical) {
        EXPECT_TRUE(pair.Fits(reference, document));
    }
    // The spacing from the lowest to the highest distance does not fit in a LONG, so these ratios
    // need a wider type for the subtraction.
    for (const AcfScaleRatio& ratio : ScaleRatiosAllPairs(reference, document)) {
        EXPECT_TRUE(std::isfinite(ratio.ratio) && ratio.ratio > 0.0) << ratio.ratio;
    }
    LONG offset = 1;
    double difference = 1.0;
    // Both sides are scaled by 1.5, beyond the LONG range. The last line still meets itself with
    // offset 0, and its neighbour 10 below stays distinguishable at 15.
    EXPECT_TRUE(NearestLineOffset(reference, Line(top), 1.5, 1.5, offset, difference));
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(Marks(reference), (std::vector<LONG>{0, 0, 0, -1}));
}

TEST(AcfLinePairs, CollectPairsTheIthMatchedLinesAndRefusesUnevenStates) {
    struct Case {
        const char* name;
        std::vector<LONG> referenceStates;
        std::vector<LONG> documentStates;
        int direction;
        LONG count;
        std::vector<std::pair<std::size_t, std::size_t>> pairs;
    };
    const std::vector<Case> cases = {
        {"in order", {-1, 0, -1, -1}, {0, -1, -1, 1, -1}, kAcfVertical, 3, {{0, 1}, {2, 2}, {3, 4}}},
        {"none", {0, 1}, {0, 0}, kAcfHorizontal, 0, {}},
        {"more document lines", {-1, 0}, {-1, -1}, kAcfHorizontal, 0, {}},
        {"more reference lines", {-1, -1}, {-1, 0}, kAcfVertical, 0, {}},
        {"no such direction", {-1}, {-1}, 3, 0, {{7, 7}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AcfLineList reference(c.referenceStates.size());
        AcfLineList document(c.documentStates.size());
        for (std::size_t i = 0; i < reference.size(); ++i) {
            reference[i].state = c.referenceStates[i];
        }
        for (std::size_t i = 0; i < document.size(); ++i) {
            document[i].state = c.documentStates[i];
        }
        AcfLinePairs pairs;
        // The preset pair tells a list that was emptied from one that was not touched.
        pairs.horizontal = {{7, 7}};
        pairs.vertical = {{7, 7}};
        EXPECT_EQ(CollectLinePairs(reference, document, pairs, c.direction), c.count);
        // Direction 3 has no list of its own, so the horizontal one is looked at here and the
        // vertical one below; both must still hold the preset.
        const AcfLinePairList& collected =
            pairs.Pairs(c.direction == kAcfVertical ? kAcfVertical : kAcfHorizontal);
        EXPECT_EQ(Indices(collected), c.pairs);
        // The other direction is never touched.
        EXPECT_EQ(Indices(pairs.Pairs(c.direction == kAcfVertical ? kAcfHorizontal : kAcfVertical)),
                  (std::vector<std::pair<std::size_t, std::size_t>>{{7, 7}}));
        EXPECT_EQ(pairs.HorizontalCount(), static_cast<LONG>(pairs.horizontal.size()));
    }
}

// The shift is the median of the pairs' own shifts, wherever in the list the odd pair lies, along the
// reference lines' mean angle and in scan units.
TEST(AcfLinePairs, PairedShiftIsTheMedianOfThePairsShifts) {
    const AcfLineList reference = Lines({100, 200, 300, 400, 500}, 90.0);
    struct Case {
        const char* name;
        AcfLineList document;
        AcfLinePairList pairs;
        double scale;
        double shift;  // reference units
    };
    // A shift is the reference distance minus the scaled document distance. The first case gives
    // 10, 10, 40, 10, 10, where a mean would be 16. Falling shifts of 30, 20, 10 and 0 have an
    // even count, so the two middle ones are averaged to 15.
    const Case cases[] = {
        {"one odd pair in the middle",
         Lines({90, 190, 260, 390, 490}),
         {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}},
         1.0,
         10.0},
        {"one odd pair second of four",
         Lines({95, 150, 295, 395}),
         {{0, 0}, {1, 1}, {2, 2}, {3, 3}},
         1.0,
         5.0},
        {"shifts falling along the list",
         Lines({70, 180, 290, 400}),
         {{0, 0}, {1, 1}, {2, 2}, {3, 3}},
         1.0,
         15.0},
        {"at half the scale", Lines({40, 90, 140}), {{0, 0}, {1, 1}, {2, 2}}, 2.0, 20.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double cosine = -1.0;
        double sine = -1.0;
        MeasurePairedShift(reference, c.document, c.pairs, c.scale, cosine, sine);
        EXPECT_NEAR(cosine, std::cos(90.0 * kRadiansPerDegree) * c.shift / c.scale, 1e-9);
        // At scale 2.0 the reference shift of 20 is 10 scan pixels. The sine of 90 degrees is 1,
        // so the whole shift appears in this component and almost nothing in the other.
        EXPECT_NEAR(sine, c.shift / c.scale, 1e-9);
    }

    double cosine = -1.0;
    double sine = -1.0;
    MeasurePairedShift(reference, Lines({90}), {{0, 0}}, 1.0, cosine, sine);
    MeasurePairedShift(reference, Lines({90, 190}), {}, 1.0, cosine, sine);
    MeasurePairedShift(reference, Lines({90, 190}), {{0, 0}, {1, 2}}, 1.0, cosine, sine);
    EXPECT_EQ(cosine, -1.0);
    EXPECT_EQ(sine, -1.0);
}

TEST(AcfLinePairs, PairsFitOnlyListsLongEnough) {
    // Indices count from 0, so this pair needs at least three reference lines and two document
    // lines.
    const AcfLinePair pair{2, 1};
    EXPECT_TRUE(pair.Fits(Lines({1, 2, 3}), Lines({1, 2})));
    EXPECT_FALSE(pair.Fits(Lines({1, 2}), Lines({1, 2})));
    EXPECT_FALSE(pair.Fits(Lines({1, 2, 3}), Lines({1})));
}

TEST(AcfLinePairs, FreeAnswersWhetherThereWasAnything) {
    AcfLinePairList pairs;
    EXPECT_FALSE(FreePairList(pairs));
    pairs = {{0, 0}, {1, 2}};
    EXPECT_TRUE(FreePairList(pairs));
    EXPECT_TRUE(pairs.empty());
    AcfScaleRatioList ratios;
    EXPECT_FALSE(FreeScaleRatios(ratios));
    ratios = {{1.5, 2, 100}};
    EXPECT_TRUE(FreeScaleRatios(ratios));
    EXPECT_TRUE(ratios.empty());
}

TEST(AcfScaleRatios, ToEndVotesSpacingsToTheLastLines) {
    // Reference spacings to the last line 600, 450, 300; document 401, 299, 199.
    const AcfLineList reference = Lines({100, 250, 400, 700});
    const AcfLineList document = Lines({66, 168, 268, 467});
    // Each entry holds the ratio, its votes and the document spacing behind it. 300 / 199 = 1.5075
    // votes for 450 / 299 = 1.5050, which keeps its value because 299 is the larger spacing. 600 /
    // 401 = 1.4963 lies about 0.58 % away and stays separate, so nine ratios give eight entries.
    const AcfScaleRatioList expected = {
        {600.0 / 401, 1, 401}, {600.0 / 299, 1, 299}, {600.0 / 199, 1, 199},
        {450.0 / 401, 1, 401}, {450.0 / 299, 2, 299},  // 300 / 199 is within 0.5 %, on a smaller spacing
        {450.0 / 199, 1, 199}, {300.0 / 401, 1, 401}, {1.0, 1, 299},  // 300 against 299: a pixel is measuring
                                                                      // error
    };
    EXPECT_EQ(ScaleRatiosToEnd(reference, document), expected);
    // From the first document line instead, last line first: document spacings 401, 202, 102.
    const AcfScaleRatioList fromFirst = ScaleRatiosToEnd(reference, document, TRUE);
    // Asserted, not just expected, because the lines below index into the list. Nine entries mean
    // that none of the nine ratios merged.
    ASSERT_EQ(fromFirst.size(), 9u);
    EXPECT_EQ(fromFirst[0], (AcfScaleRatio{600.0 / 401, 1, 401}));
    EXPECT_EQ(fromFirst[1], (AcfScaleRatio{600.0 / 202, 1, 202}));
    EXPECT_EQ(fromFirst[2], (AcfScaleRatio{600.0 / 102, 1, 102}));
}

TEST(AcfScaleRatios, AllPairsTakesTheRatioOfTheLargestSpacingThatVotedForIt) {
    // 100 / 67 is seen first, on a document spacing of 67; 300 / 200 then votes for it on 200 and replaces
    // it.
    const AcfScaleRatioList ratios = ScaleRatiosAllPairs(Lines({0, 100, 400, 500}), Lines({0, 67, 200}));
    // Six reference spacings times three document spacings cast 18 votes. 400 occurs as 400 - 0
    // and 500 - 100, so its ratios have two each. 100 / 67 gets two from 500 - 400 and 100 - 0,
    // and 300 / 200 adds the third; the entry keeps its place in the list while its ratio becomes
    // 1.5.
    const AcfScaleRatioList expected = {
        {500.0 / 200, 1, 200}, {500.0 / 133, 1, 133}, {500.0 / 67, 1, 67},   {400.0 / 200, 2, 200},
        {400.0 / 133, 2, 133}, {400.0 / 67, 2, 67},   {100.0 / 200, 2, 200}, {100.0 / 133, 2, 133},
        {1.5, 3, 200},         {300.0 / 133, 1, 133}, {300.0 / 67, 1, 67},
    };
    EXPECT_EQ(ratios, expected);
}

TEST(AcfScaleRatios, TwoLinesGivesOneUnmergedRatioPerDocumentSpacing) {
    const AcfScaleRatioList ratios =
        ScaleRatiosTwoLines(Lines({100, 250, 900}), Lines({10, 110, 210, 210, 358}));
    // Only the first reference spacing, 250 - 100 = 150, is used, and the line at 900 has no
    // effect. Neighbouring document lines are 100, 100, 0 and 148 apart; the 0 is skipped and the
    // equal ratios stay two entries with one vote each.
    const AcfScaleRatioList expected = {{1.5, 1, 100}, {1.5, 1, 100}, {150.0 / 148, 1, 148}};
    EXPECT_EQ(ratios, expected);
}

TEST(AcfScaleRatios, DegenerateSpacingsGiveNoCandidate) {
    struct Case {
        const char* name;
        AcfLineList reference;
        AcfLineList document;
        std::size_t toEnd;
        std::size_t allPairs;
        std::size_t twoLines;
    };
    // Lists running backwards give -300 over -200, which would be a plausible 1.5, so the sign of
    // each spacing has to be tested and not only that of the ratio. In the last case 400 - 100
    // occurs twice and merges into one entry, while the two-line form sees only the leading
    // spacing of 0.
    const std::vector<Case> cases = {
        {"empty", {}, {}, 0, 0, 0},
        {"empty document", Lines({100, 200}), {}, 0, 0, 0},
        {"one line each", Lines({100}), Lines({70}), 0, 0, 0},
        {"equal distances", Lines({100, 100, 100}), Lines({50, 50}), 0, 0, 0},
        {"lists out of order", Lines({400, 100}), Lines({200, 0}), 0, 0, 0},
        // The spacing of 0 between the first two reference lines would give a ratio of 0.
        {"two lines at one distance", Lines({100, 100, 400}), Lines({0, 200}), 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AcfScaleRatioList lists[] = {ScaleRatiosToEnd(c.reference, c.document),
                                           ScaleRatiosAllPairs(c.reference, c.document),
                                           ScaleRatiosTwoLines(c.reference, c.document)};
        EXPECT_EQ(lists[0].size(), c.toEnd);
        EXPECT_EQ(lists[1].size(), c.allPairs);
        EXPECT_EQ(lists[2].size(), c.twoLines);
        for (const AcfScaleRatioList& list : lists) {
            for (const AcfScaleRatio& ratio : list) {
                EXPECT_TRUE(std::isfinite(ratio.ratio) && ratio.ratio > 0.0) << ratio.ratio;
                EXPECT_GT(ratio.spacing, 0);
            }
        }
    }
}

TEST(AcfLineAngles, ToleranceOutliersAndMean) {
    AcfLineList lines = {Line(10, 90.0), Line(20, 90.25), Line(30, 90.0), Line(40, 91.0), Line(50, 89.75)};
    EXPECT_TRUE(AnglesWithinTolerance(lines, 1.0));
    EXPECT_FALSE(AnglesWithinTolerance(lines, 0.5));
    // The sum runs in list order because the comparison is exact.
    EXPECT_EQ(MeanAngle(lines), (90.0 + 90.25 + 90.0 + 91.0 + 89.75) / 5);
    // Returns how many lines remain, not how many were dropped. The limit is closed: 90.25 and
    // 89.75 stay at exactly 0.25 from 90.0, and only 91.0 goes.
    EXPECT_EQ(DropAngleOutliers(lines, 0.25), 4);
    EXPECT_EQ(lines, (AcfLineList{Line(10, 90.0), Line(20, 90.25), Line(30, 90.0), Line(50, 89.75)}));
    // With no tolerance just the two lines that share 90.0 are left.
    EXPECT_EQ(DropAngleOutliers(lines, 0.0), 2);
    AcfLineList none;
    EXPECT_TRUE(AnglesWithinTolerance(none, 0.0));
    EXPECT_EQ(DropAngleOutliers(none, 0.0), 0);
    // An empty list yields 90.0, the angle of an unturned line in these tests, and avoids a
    // division by zero.
    EXPECT_EQ(MeanAngle(none), 90.0);
}

}  // namespace
