// Matching the lines of a scan with the lines of its reference form, one direction at a time: which lines
// correspond, how far the scan is shifted along the direction, how much its lines are turned, and a score;
// the scale-ratio candidates that registration tries first; and the matched pairs through which reference
// coordinates are later mapped into the scan.
//
// Registration results must agree with those of forms registered before, so the arithmetic here is fixed
// to the last bit: a "rounded" value is the value plus 0.5 truncated toward zero (so -2.5 rounds to -2),
// degrees become radians by one multiplication with pi / 180, and every tie goes to the first candidate in
// list order.
//
// Matching writes the mark and the state of the lines of both lists, the reference's too: mark is the
// scratch of one trial, state (-1 paired, 0 not) the outcome that CollectLinePairs reads. Every match
// starts by clearing both, so nothing of an earlier match, or of line detection, is ever read as a pair.
#pragma once

#include <cstddef>
#include <vector>

#include "forms/AcfLineSet.h"
#include "platform/win/WinTypes.h"

// One candidate scale: reference spacing over document spacing.
struct AcfScaleRatio {
    double ratio = 0.0;
    LONG votes = 0;
    LONG spacing = 0;  // the largest document spacing that voted for it
    bool operator==(const AcfScaleRatio&) const = default;
};

// Candidates in the order they were first seen.
using AcfScaleRatioList = std::vector<AcfScaleRatio>;

// A matched pair by the positions of its lines in their lists, so that a pair can never outlive the line it
// names unnoticed: it is valid only while both lists are the ones it was collected from, and Fits tells
// whether it still lies inside a pair of lists.
struct AcfLinePair {
    std::size_t reference = 0;
    std::size_t document = 0;
    bool Fits(const AcfLineList& referenceLines, const AcfLineList& documentLines) const {
        return reference < referenceLines.size() && document < documentLines.size();
    }
    bool operator==(const AcfLinePair&) const = default;
};

using AcfLinePairList = std::vector<AcfLinePair>;

// The pairs of one registration, per direction, in increasing distance.
struct AcfLinePairs {
    AcfLinePairList horizontal;
    AcfLinePairList vertical;

    LONG HorizontalCount() const { return static_cast<LONG>(horizontal.size()); }
    LONG VerticalCount() const { return static_cast<LONG>(vertical.size()); }
    AcfLinePairList& Pairs(int direction) { return direction == kAcfHorizontal ? horizontal : vertical; }
    const AcfLinePairList& Pairs(int direction) const {
        return direction == kAcfHorizontal ? horizontal : vertical;
    }
};

// Matches the document's lines of one direction with the reference's under `scale` (reference units per
// document unit) and `tolerance` (zoomed pixels), and answers the score: 0.75 for two single lines, 0.5
// when one side has a single line, otherwise 2m / (reference count + document count) for the m lines of the
// best correspondence. `cosine` and `sine` receive the offset (reference minus scaled document) times the
// cosine and the sine of the reference angle, `angle` the document's lines' angle minus the reference's.
// The states of both lists are -1 on the paired lines and 0 elsewhere. An empty list, a scale that is not
// finite and above 0, or lists so far apart that no shift below 100000 pixels is tried, answer 0.0 with the
// outputs unchanged and no line paired.
double MatchLineSets(AcfLineList& reference, AcfLineList& document, double& cosine, double& sine,
                     double& angle, double scale, LONG tolerance);

// The shift of one direction's matched lines, as the offset components of the match: the median of the
// pairs' own shifts, along their reference lines' mean angle, in scan units. The match itself reports the
// shift of its anchor, the smallest of all that pair the most lines; where the tolerance reaches from a
// rule to its neighbour, anchoring a line on the neighbour pairs every line as well, with a shift off by
// their spacing. Lists of a single line measure the shift of their nearest line already and keep it.
// Leaves `cosine` and `sine` alone when a list has fewer than two lines, there is no pair, or a pair
// does not fit the lists.
void MeasurePairedShift(const AcfLineList& reference, const AcfLineList& document,
                        const AcfLinePairList& pairs, double scale, double& cosine, double& sine);

// Replaces the pairs of `direction` (kAcfHorizontal or kAcfVertical) in `pairs` by the lines of state -1 of
// both lists, the i-th paired reference line with the i-th paired document line, and answers how many. 0,
// with no pairs in that direction, when the two lists do not hold the same number of paired lines or
// memory runs out; 0 with `pairs` unchanged for any other direction.
LONG CollectLinePairs(const AcfLineList& reference, const AcfLineList& document, AcfLinePairs& pairs,
                      int direction);

// Scale candidates voted for by every pair of spacings to the last line of each list (with `fromFirst`,
// the document's spacings are taken from its first line instead, last line first). Spacings within a
// pixel of each other vote for exactly 1.0; a ratio within 0.5 % of an earlier candidate votes for it.
AcfScaleRatioList ScaleRatiosToEnd(const AcfLineList& reference, const AcfLineList& document,
                                   BOOL fromFirst = FALSE);
// The same vote over the spacings between every two lines of each list. The flag is accepted so that all
// three searches can be called alike, and is ignored.
AcfScaleRatioList ScaleRatiosAllPairs(const AcfLineList& reference, const AcfLineList& document,
                                      BOOL = FALSE);
// One candidate per spacing of consecutive document lines against the spacing of the first two reference
// lines, without the one-pixel rule and without merging. The flag is ignored.
AcfScaleRatioList ScaleRatiosTwoLines(const AcfLineList& reference, const AcfLineList& document,
                                      BOOL = FALSE);

// FALSE for an empty list.
BOOL FreeScaleRatios(AcfScaleRatioList& ratios);
BOOL FreePairList(AcfLinePairList& pairs);

// Marks (-1) the first unmarked line in list order, not the nearest, within `tolerance` of `position`;
// TRUE when there was one.
BOOL MarkLineNear(AcfLineList& lines, LONG position, LONG tolerance);
// The number of marked lines; `mean` receives their mean angle, 0 when none is marked.
LONG MeanMarkedAngle(const AcfLineList& lines, double& mean);
void CommitLineMarks(AcfLineList& lines);
void ClearLineMarks(AcfLineList& lines);
// Finds the line q of `lines` with the smallest |rounded(q.distance * listFactor - single.distance *
// singleFactor)|, the first on a tie and only below 100000, and makes it the only marked line of the list.
// `offset` receives that rounded value and `angleDifference` q.angle - single.angle. FALSE, with the outputs
// unchanged and no line marked, when no line qualifies.
BOOL NearestLineOffset(AcfLineList& lines, const AcfLine& single, double listFactor, double singleFactor,
                       LONG& offset, double& angleDifference);

// TRUE when every angle is within `tolerance` degrees of the most frequent one (ModeAngle); TRUE when empty.
BOOL AnglesWithinTolerance(const AcfLineList& lines, double tolerance);
// Removes the lines farther than `tolerance` degrees from the most frequent angle; answers how many remain.
LONG DropAngleOutliers(AcfLineList& lines, double tolerance);
// 90.0 for an empty list.
double MeanAngle(const AcfLineList& lines);
