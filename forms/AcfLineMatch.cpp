/*
 * Matches the ruled lines of a document against those of a reference, measuring the offset, the
 * angle difference and candidate scales between them. Two fields of every line carry the work:
 * mark is scratch space for the pairing being tried, state holds the accepted result, and
 * CommitLineMarks copies the first into the second. MatchLineSets resets both fields, chooses a
 * method by the list sizes and leaves the winning pairing in the states. CollectLinePairs turns
 * those states into index pairs, so it must run after a match and before the lists are reset or
 * reordered, and MeasurePairedShift refines the offset from such pairs. The ScaleRatios functions
 * need no match: they compare spacings within each list, which a common shift does not change.
 */
#include "forms/AcfLineMatch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <numbers>

#include "forms/AcfHough.h"
#include "forms/AcfTruncate.h"

namespace {

// Value of both mark and state for a paired line; 0 means unpaired.
constexpr LONG kMarked = -1;
constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;
// Farther than any two lines of a page can be: shifts and offsets this large are never taken.
constexpr long long kFarAway = 100000;

bool IsDirection(int direction) {
    return direction == kAcfHorizontal || direction == kAcfVertical;
}

// Not the nearest integer for negative values (-2.7 gives -2): distances measured before were rounded so.
LONG Rounded(double value) {
    // Positive halves go up (2.5 gives 3), while negative values move toward zero even when whole:
    // -2.0 becomes -1.5 and then -1. Offsets of opposite sign are therefore not mirror images, so
    // swapping the operands of a subtraction can change a result by a pixel.
    return Truncated(value + 0.5);
}

// Both ends of the tolerance count as within. The subtraction is done in long long, so distances
// near the limits of LONG cannot overflow.
bool IsWithin(LONG distance, long long position, long long tolerance) {
    return std::llabs(static_cast<long long>(distance) - position) <= tolerance;
}

void ResetMatch(AcfLineList& lines) {
    for (AcfLine& line : lines) {
        line.mark = 0;
        line.state = 0;
    }
}

// With one line on each side there is no choice to make, so the pair is accepted at any distance
// and the score is a fixed 0.75. A reference at 100 and a document line at 60 with scale 1.5 give
// an offset of 100 - 90 = 10, split into its parts along the cosine and sine of the reference
// angle.
double MatchSingleLines(AcfLine& reference, AcfLine& document, double& cosine, double& sine, double& angle,
                        double scale) {
    const LONG offset = Rounded(reference.distance - scale * document.distance);
    const double radians = reference.angle * kRadiansPerDegree;
    cosine = std::cos(radians) * offset;
    sine = std::sin(radians) * offset;
    angle = document.angle - reference.angle;
    reference.state = kMarked;
    document.state = kMarked;
    return 0.75;
}

// NearestLineOffset picks the document line and leaves it as the only marked one, so committing
// the marks makes it the only paired one. When no line is near enough the outputs keep their old
// values and the score is 0.
double MatchSingleReference(AcfLine& reference, AcfLineList& document, double& cosine, double& sine,
                            double& angle, double scale) {
    LONG offset = 0;
    double difference = 0.0;
    if (!NearestLineOffset(document, reference, scale, 1.0, offset, difference)) {
        return 0.0;
    }
    // The offset was measured document minus reference, the other way round from every other case.
    const double radians = reference.angle * kRadiansPerDegree;
    cosine = -std::cos(radians) * offset;
    sine = -std::sin(radians) * offset;
    angle = difference;
    CommitLineMarks(document);
    reference.state = kMarked;
    return 0.5;
}

double MatchSingleDocument(AcfLineList& reference, AcfLine& document, double& cosine, double& sine,
                           double& angle, double scale) {
    LONG offset = 0;
    double difference = 0.0;
    if (!NearestLineOffset(reference, document, 1.0, scale, offset, difference)) {
        return 0.0;
    }
    // The first reference line's angle, not the nearest one's: forms registered before were measured so.
    const double radians = reference.front().angle * kRadiansPerDegree;
    cosine = std::cos(radians) * offset;
    sine = std::sin(radians) * offset;
    // NearestLineOffset answered reference minus document here; the sign change restores document
    // minus reference, as the other cases report it.
    angle = -difference;
    CommitLineMarks(reference);
    document.state = kMarked;
    return 0.5;
}

// The pairs that one shift makes: each document line in order marks the first unmarked reference line
// within the tolerance of its scaled distance minus the shift. A trial gives up as soon as it cannot reach
// the number of pairs it needs to win, which is most trials once a good shift has been seen.
class ShiftTrial {
  public:
    // Keeps references to both lists, which must outlive the trial with their distances unchanged,
    // because the order is checked just once here. Marks and states may change between runs. Equal
    // neighbouring distances still count as ordered.
    ShiftTrial(const AcfLineList& reference, const std::vector<long long>& scaled, LONG tolerance)
        : m_reference(reference),
          m_scaled(scaled),
          m_tolerance(tolerance),
          m_ordered(
              std::is_sorted(reference.begin(), reference.end(),
                             [](const AcfLine& a, const AcfLine& b) { return a.distance < b.distance; }) &&
              std::is_sorted(scaled.begin(), scaled.end())) {}

    // The number of pairs, or -1 when fewer than `needed` were still possible. The pairs are in
    // referenceHits() and documentHits(), in document order.
    long long Run(long long shift, long long needed) {
        m_referenceHits.clear();
        m_documentHits.clear();
        return m_ordered ? RunOrdered(shift, needed) : RunUnordered(shift, needed);
    }
    const std::vector<std::size_t>& referenceHits() const { return m_referenceHits; }
    const std::vector<std::size_t>& documentHits() const { return m_documentHits; }

  private:
    // Asked only after a miss, since a hit adds one pair and uses up one line, leaving the
    // reachable total as it was. With 10 document lines, 2 pairs so far and a miss at index 4, at
    // most 2 + 5 = 7 pairs remain possible, so a trial needing 8 stops.
    bool CanStillReach(std::size_t documentIndex, long long needed) const {
        const auto remaining = static_cast<long long>(m_scaled.size() - documentIndex - 1);
        return static_cast<long long>(m_documentHits.size()) + remaining >= needed;
    }

    // With both lists in order the positions only grow, and every line that an earlier document line could
    // have marked and did not lies below the window. So the first unmarked line of a window is the first
    // line at or above its lower end that comes after the last marked one: one walk through each list.
    long long RunOrdered(long long shift, long long needed) {
        // The first document line has the lowest window of the run, so a binary search can skip
        // every reference line below it. Both lists must hold at least one line; MatchLineSets
        // sends only lists of two or more here.
        const long long low = m_scaled.front() - shift - m_tolerance;
        std::size_t candidate = static_cast<std::size_t>(
            std::partition_point(m_reference.begin(), m_reference.end(),
                                 [low](const AcfLine& line) { return line.distance < low; }) -
            m_reference.begin());
        for (std::size_t index = 0; index < m_scaled.size(); ++index) {
            const long long position = m_scaled[index] - shift;
            while (candidate < m_reference.size() &&
                   m_reference[candidate].distance < position - m_tolerance) {
                ++candidate;
            }
            if (candidate < m_reference.size() && m_reference[candidate].distance <= position + m_tolerance) {
                m_referenceHits.push_back(candidate);
                m_documentHits.push_back(index);
                // Stepping past the line just taken keeps it from being paired twice. With
                // tolerance 2, reference lines at 100 and 103 and positions 101 and 102, the first
                // position takes 100 and the second takes 103.
                ++candidate;
            } else if (!CanStillReach(index, needed)) {
                return -1;
            }
        }
        return static_cast<long long>(m_documentHits.size());
    }

    long long RunUnordered(long long shift, long long needed) {
        // Flags local to the trial, so the marks in the lists stay untouched until a shift wins.
        // Without order each document line has to search the reference list from its start.
        m_marked.assign(m_reference.size(), 0);
        for (std::size_t index = 0; index < m_scaled.size(); ++index) {
            const long long position = m_scaled[index] - shift;
            bool hit = false;
            for (std::size_t r = 0; r < m_reference.size() && !hit; ++r) {
                if (m_marked[r] == 0 && IsWithin(m_reference[r].distance, position, m_tolerance)) {
                    m_marked[r] = 1;
                    m_referenceHits.push_back(r);
                    m_documentHits.push_back(index);
                    hit = true;
                }
            }
            if (!hit && !CanStillReach(index, needed)) {
                return -1;
            }
        }
        return static_cast<long long>(m_documentHits.size());
    }

    const AcfLineList& m_reference;
    const std::vector<long long>& m_scaled;
    long long m_tolerance;
    bool m_ordered;
    std::vector<std::size_t> m_referenceHits;
    std::vector<std::size_t> m_documentHits;
    std::vector<char> m_marked;
};

// Remembers the shifts already tried: a shift tried again pairs the same lines and cannot win a second time,
// and on a regularly ruled form most anchors repeat a shift. Shifts beyond a span that a page can have are
// simply tried again.
class ShiftsSeen {
  public:
    ShiftsSeen(long long lowest, long long highest) {
        constexpr long long kMaxSpan = 1LL << 22;
        // One slot for each whole shift from lowest to highest, both included. A wider range
        // leaves the table empty, which Insert reads as "not remembered" and lets every shift
        // through; that costs time but does not change the winner.
        if (highest - lowest < kMaxSpan) {
            m_lowest = lowest;
            m_seen.assign(static_cast<std::size_t>(highest - lowest + 1), false);
        }
    }
    // TRUE the first time.
    bool Insert(long long shift) {
        if (m_seen.empty()) {
            return true;
        }
        const auto slot = static_cast<std::size_t>(shift - m_lowest);
        if (m_seen[slot]) {
            return false;
        }
        m_seen[slot] = true;
        return true;
    }

  private:
    long long m_lowest = 0;
    std::vector<bool> m_seen;
};

// Marks from an earlier trial are cleared first, so the marks describe exactly the given hits.
// States are left alone.
void MarkHits(AcfLineList& lines, const std::vector<std::size_t>& hits) {
    ClearLineMarks(lines);
    for (const std::size_t index : hits) {
        lines[index].mark = kMarked;
    }
}

// Every reference line against every document line as the anchor of a shift; the shift that pairs the
// most lines wins, the smallest among those, the first tried among equals. The marks left are those of the
// last anchor, the states those of the winner.
double MatchManyLines(AcfLineList& reference, AcfLineList& document, double& cosine, double& sine,
                      double& angle, double scale, LONG tolerance) {
    std::vector<long long> scaled;
    try {
        scaled.reserve(document.size());
        for (const AcfLine& line : document) {
            // Scaled and rounded once, so every trial compares the same whole-pixel positions.
            scaled.push_back(Rounded(scale * line.distance));
        }
        const auto [lowestScaled, highestScaled] = std::minmax_element(scaled.begin(), scaled.end());
        const auto [lowestLine, highestLine] =
            std::minmax_element(reference.begin(), reference.end(),
                                [](const AcfLine& a, const AcfLine& b) { return a.distance < b.distance; });
        // The extremes bound every shift the loops can form: scaled lines from 50 to 900 against
        // reference lines from 40 to 880 give -830 to 860. Insert relies on this, as it indexes
        // its table without a range check.
        ShiftsSeen seen(*lowestScaled - highestLine->distance, *highestScaled - lowestLine->distance);
        ShiftTrial trial(reference, scaled, tolerance);
        // A line is paired at most once, so the shorter list limits the number of pairs. Once that
        // number is reached, only a smaller shift can still win.
        const auto most = static_cast<long long>(std::min(reference.size(), document.size()));
        long long bestMatched = 0;
        long long bestShift = kFarAway;
        bool anchored = false;
        long long offset = 0;
        double radians = 0.0;
        double difference = 0.0;
        for (const AcfLine& anchor : reference) {
            for (const long long anchorScaled : scaled) {
                const long long shift = anchorScaled - anchor.distance;
                const long long size = std::llabs(shift);
                // A smaller shift wins with an equal number of pairs, any other needs one more.
                // After 5 pairs at shift 12, a shift of -7 needs 5 while -12 or 20 needs 6. This
                // bar only rises, which is why a shift that failed once need not be tried again.
                const long long needed = size < bestShift ? bestMatched : bestMatched + 1;
                if (needed > most || !seen.Insert(shift)) {
                    continue;
                }
                const long long matched = trial.Run(shift, needed);
                if (matched < needed) {
                    continue;
                }
                bestMatched = matched;
                bestShift = size;
                // The order matters: the mean angles are taken over the marks, so the hits must be
                // marked first, and the commit then saves them as states before a later winner
                // overwrites the marks.
                MarkHits(reference, trial.referenceHits());
                MarkHits(document, trial.documentHits());
                double referenceMean = 0.0;
                double documentMean = 0.0;
                MeanMarkedAngle(reference, referenceMean);
                MeanMarkedAngle(document, documentMean);
                // The shift is scaled document minus reference; the offset handed out is reference
                // minus document.
                offset = -shift;
                radians = referenceMean * kRadiansPerDegree;
                difference = documentMean - referenceMean;
                CommitLineMarks(reference);
                CommitLineMarks(document);
                anchored = true;
            }
        }
        // Runs the last anchor again for its marks alone. Needing 0 pairs keeps the trial from
        // giving up early, so the hits are complete, and the states of the winner are not touched.
        trial.Run(scaled.back() - reference.back().distance, 0);
        MarkHits(reference, trial.referenceHits());
        MarkHits(document, trial.documentHits());
        if (!anchored) {
            return 0.0;
        }
        // The offset is in reference pixels; dividing by the scale expresses it in the document's
        // own pixels, so 30 at scale 1.5 becomes 20.
        cosine = std::cos(radians) * static_cast<double>(offset) / scale;
        sine = std::sin(radians) * static_cast<double>(offset) / scale;
        angle = difference;
        // Share of all lines on both sides that found a partner: 6 pairs from 8 and 7 lines give
        // 12 / 15 = 0.8, and 1 requires every line to be paired.
        return static_cast<double>(2 * bestMatched) / static_cast<double>(reference.size() + document.size());
    } catch (const std::bad_alloc&) {
        // A winner may already have been committed when memory runs out, so both lists are reset
        // to agree with the score of 0.
        ResetMatch(reference);
        ResetMatch(document);
        return 0.0;
    }
}

// Spacings of zero or less (two lines at one distance, a list out of order) measure no scale, and spacings
// beyond LONG come from no page; neither votes.
bool IsSpacing(long long spacing) {
    return spacing > 0 && spacing <= std::numeric_limits<LONG>::max();
}

void MergeRatio(AcfScaleRatioList& ratios, double ratio, LONG spacing) {
    const auto close = std::find_if(ratios.begin(), ratios.end(), [ratio](const AcfScaleRatio& entry) {
        return std::fabs(entry.ratio - ratio) < 0.005 * ratio;
    });
    if (close == ratios.end()) {
        ratios.push_back({ratio, 1, spacing});
        return;
    }
    ++close->votes;
    if (close->spacing < spacing) {
        close->spacing = spacing;
        close->ratio = ratio;
    }
}

// A pixel of difference is the measuring error of the lines, not a scale.
void VoteSpacings(AcfScaleRatioList& ratios, long long referenceSpacing, long long documentSpacing) {
    if (!IsSpacing(referenceSpacing) || !IsSpacing(documentSpacing)) {
        return;
    }
    // Spacings of 301 and 300 vote for 1.0 rather than 1.0033.
    const double ratio = std::llabs(referenceSpacing - documentSpacing) <= 1
                             ? 1.0
                             : static_cast<double>(referenceSpacing) / static_cast<double>(documentSpacing);
    MergeRatio(ratios, ratio, static_cast<LONG>(documentSpacing));
}

long long Spacing(const AcfLine& from, const AcfLine& to) {
    // Widened before subtracting, so the difference cannot overflow LONG; IsSpacing then filters
    // what does not fit back into it.
    return static_cast<long long>(to.distance) - from.distance;
}

}  // namespace

double MatchLineSets(AcfLineList& reference, AcfLineList& document, double& cosine, double& sine,
                     double& angle, double scale, LONG tolerance) {
    // Reset before the early return, so a rejected call leaves no pairing of an earlier match for
    // CollectLinePairs to find.
    ResetMatch(reference);
    ResetMatch(document);
    if (reference.empty() || document.empty() || !std::isfinite(scale) || scale <= 0.0) {
        return 0.0;
    }
    if (reference.size() == 1 && document.size() == 1) {
        return MatchSingleLines(reference.front(), document.front(), cosine, sine, angle, scale);
    }
    if (reference.size() == 1) {
        return MatchSingleReference(reference.front(), document, cosine, sine, angle, scale);
    }
    if (document.size() == 1) {
        return MatchSingleDocument(reference, document.front(), cosine, sine, angle, scale);
    }
    return MatchManyLines(reference, document, cosine, sine, angle, scale, tolerance);
}

// Pairs the first paired reference line with the first paired document line, the second with the
// second, and so on: states set at 0, 2, 3 and at 1, 2, 5 give (0,1), (2,2), (3,5). For lists in
// increasing distance these are the pairs the match made. Unequal numbers of paired lines answer 0
// with an empty list, while an unknown direction leaves the pairs as they were.
LONG CollectLinePairs(const AcfLineList& reference, const AcfLineList& document, AcfLinePairs& pairs,
                      int direction) {
    if (!IsDirection(direction)) {
        return 0;
    }
    AcfLinePairList& list = pairs.Pairs(direction);
    list.clear();
    AcfLinePairList collected;
    try {
        for (std::size_t index = 0; index < reference.size(); ++index) {
            if (reference[index].state == kMarked) {
                collected.push_back({index, 0});
            }
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    std::size_t next = 0;
    for (std::size_t index = 0; index < document.size(); ++index) {
        if (document[index].state != kMarked) {
            continue;
        }
        if (next == collected.size()) {
            return 0;
        }
        collected[next++].document = index;
    }
    // A reference line left without a partner would name a document line that does not exist.
    if (next != collected.size()) {
        return 0;
    }
    // The result is built aside and moved in only when complete, so no failure leaves half-filled
    // pairs behind.
    list = std::move(collected);
    return static_cast<LONG>(list.size());
}

// Reference spacings all run to the last line. Document spacings run to the last line too, or from
// the first line when fromFirst is set: lines at 10, 40 and 100 give 90 and 60, or 90 and 30. The
// second form can still find the scale when the document's last line is not the reference's last.
AcfScaleRatioList ScaleRatiosToEnd(const AcfLineList& reference, const AcfLineList& document,
                                   BOOL fromFirst) {
    AcfScaleRatioList ratios;
    if (reference.size() < 2 || document.size() < 2) {
        return ratios;
    }
    try {
        for (std::size_t r = 0; r + 1 < reference.size(); ++r) {
            const long long referenceSpacing = Spacing(reference[r], reference.back());
            for (std::size_t d = 0; d + 1 < document.size(); ++d) {
                const long long documentSpacing =
                    fromFirst ? Spacing(document.front(), document[document.size() - 1 - d])
                              : Spacing(document[d], document.back());
                VoteSpacings(ratios, referenceSpacing, documentSpacing);
            }
        }
    } catch (const std::bad_alloc&) {
        return {};
    }
    return ratios;
}

// Every spacing within one list votes against every spacing within the other, so a missing or
// extra line at either end spoils only some votes. The work grows with the product of the pair
// counts: 20 lines on each side make 190 x 190 = 36100 votes. Lists of fewer than two lines skip
// the loops and give no ratio.
AcfScaleRatioList ScaleRatiosAllPairs(const AcfLineList& reference, const AcfLineList& document, BOOL) {
    AcfScaleRatioList ratios;
    try {
        for (std::size_t i = reference.size(); i >= 2; --i) {
            for (std::size_t j = 1; j < i; ++j) {
                const long long referenceSpacing = Spacing(reference[j - 1], reference[i - 1]);
                for (std::size_t k = document.size(); k >= 2; --k) {
                    for (std::size_t l = 1; l < k; ++l) {
                        VoteSpacings(ratios, referenceSpacing, Spacing(document[l - 1], document[k - 1]));
                    }
                }
            }
        }
    } catch (const std::bad_alloc&) {
        return {};
    }
    return ratios;
}

// Compares the spacing of the first two reference lines with each gap between neighbouring
// document lines. Reference lines at 100 and 160 against document lines at 50, 80 and 120 give 60
// / 30 = 2.0 and 60 / 40 = 1.5. Ratios are neither merged nor snapped to 1.0 here, so each entry
// keeps a single vote and equal ratios can repeat.
AcfScaleRatioList ScaleRatiosTwoLines(const AcfLineList& reference, const AcfLineList& document, BOOL) {
    AcfScaleRatioList ratios;
    if (reference.size() < 2) {
        return ratios;
    }
    const long long referenceSpacing = Spacing(reference[0], reference[1]);
    if (!IsSpacing(referenceSpacing)) {
        return ratios;
    }
    try {
        for (std::size_t d = 0; d + 1 < document.size(); ++d) {
            const long long documentSpacing = Spacing(document[d], document[d + 1]);
            if (IsSpacing(documentSpacing)) {
                ratios.push_back(
                    {static_cast<double>(referenceSpacing) / static_cast<double>(documentSpacing), 1,
                     static_cast<LONG>(documentSpacing)});
            }
        }
    } catch (const std::bad_alloc&) {
        return {};
    }
    return ratios;
}

BOOL FreeScaleRatios(AcfScaleRatioList& ratios) {
    if (ratios.empty()) {
        return FALSE;
    }
    ratios.clear();
    ratios.shrink_to_fit();
    return TRUE;
}

BOOL FreePairList(AcfLinePairList& pairs) {
    if (pairs.empty()) {
        return FALSE;
    }
    pairs.clear();
    pairs.shrink_to_fit();
    return TRUE;
}

// Takes the first unmarked line in list order, not the nearest. Marks are not cleared here, so
// repeated calls with one position take different lines until none is left.
BOOL MarkLineNear(AcfLineList& lines, LONG position, LONG tolerance) {
    for (AcfLine& line : lines) {
        if (line.mark != kMarked && IsWithin(line.distance, position, tolerance)) {
            line.mark = kMarked;
            return TRUE;
        }
    }
    return FALSE;
}

// Reads the marks, not the states, so it must run before another trial replaces them. A mean of 0
// with a count of 0 means that nothing was marked.
LONG MeanMarkedAngle(const AcfLineList& lines, double& mean) {
    LONG count = 0;
    double sum = 0.0;
    for (const AcfLine& line : lines) {
        if (line.mark == kMarked) {
            sum += line.angle;
            ++count;
        }
    }
    mean = count == 0 ? 0.0 : sum / count;
    return count;
}

// Copies zeros as well, so states of an earlier winner do not survive beside the new ones.
void CommitLineMarks(AcfLineList& lines) {
    for (AcfLine& line : lines) {
        line.state = line.mark;
    }
}

void ClearLineMarks(AcfLineList& lines) {
    for (AcfLine& line : lines) {
        line.mark = 0;
    }
}

// The offset is list line minus single line, each times its own factor, so a caller that passes
// the document as the list gets the opposite sign. List lines at 100 and 130 against a single 120,
// factors 1, give -19 and 10, and 130 is chosen; on a tie the earlier line stays. On FALSE the
// marks are cleared and both outputs unchanged.
BOOL NearestLineOffset(AcfLineList& lines, const AcfLine& single, double listFactor, double singleFactor,
                       LONG& offset, double& angleDifference) {
    const LONG singleDistance = single.distance;
    const double singleAngle = single.angle;
    ClearLineMarks(lines);
    AcfLine* nearest = nullptr;
    LONG nearestOffset = 0;
    long long best = kFarAway;
    for (AcfLine& line : lines) {
        const LONG candidate = Rounded(line.distance * listFactor - singleDistance * singleFactor);
        if (std::llabs(candidate) < best) {
            best = std::llabs(candidate);
            nearest = &line;
            nearestOffset = candidate;
        }
    }
    if (nearest == nullptr) {
        return FALSE;
    }
    nearest->mark = kMarked;
    offset = nearestOffset;
    angleDifference = nearest->angle - singleAngle;
    return TRUE;
}

// Measured from the most frequent angle because one stray line would pull a mean: for 90, 90, 90
// and 93 the mode stays 90 while the mean is 90.75. An empty list answers TRUE.
BOOL AnglesWithinTolerance(const AcfLineList& lines, double tolerance) {
    const double mode = ModeAngle(lines);
    return std::all_of(
               lines.begin(), lines.end(),
               [mode, tolerance](const AcfLine& line) { return std::fabs(line.angle - mode) <= tolerance; })
               ? TRUE
               : FALSE;
}

// Removing lines moves the later ones to lower indexes, so pairs collected earlier no longer name
// the same lines. With a tolerance of 0 or more, the lines at the most frequent angle always
// remain.
LONG DropAngleOutliers(AcfLineList& lines, double tolerance) {
    const double mode = ModeAngle(lines);
    std::erase_if(
        lines, [mode, tolerance](const AcfLine& line) { return std::fabs(line.angle - mode) > tolerance; });
    return static_cast<LONG>(lines.size());
}

double MeanAngle(const AcfLineList& lines) {
    if (lines.empty()) {
        // The same neutral angle that ModeAngle gives for an empty list.
        return 90.0;
    }
    double sum = 0.0;
    for (const AcfLine& line : lines) {
        sum += line.angle;
    }
    return sum / static_cast<double>(lines.size());
}

// Uses the median of the shifts, so a few wrong pairs hardly matter: 3, 4, 5 and 40 give 4.5,
// where the mean would be 13. The sign and the division by scale agree with MatchManyLines. The
// scale must be finite and above 0. Too few lines, no pairs, or a pair that does not fit the lists
// leaves cosine and sine as the caller set them.
void MeasurePairedShift(const AcfLineList& reference, const AcfLineList& document,
                        const AcfLinePairList& pairs, double scale, double& cosine, double& sine) {
    if (reference.size() < 2 || document.size() < 2 || pairs.empty()) {
        return;
    }
    std::vector<long long> shifts;
    shifts.reserve(pairs.size());
    double angles = 0.0;
    for (const AcfLinePair& pair : pairs) {
        if (!pair.Fits(reference, document)) {
            return;
        }
        shifts.push_back(static_cast<long long>(reference[pair.reference].distance) -
                         Rounded(scale * document[pair.document].distance));
        angles += reference[pair.reference].angle;
    }
    std::sort(shifts.begin(), shifts.end());
    const std::size_t middle = shifts.size() / 2;
    const double shift = shifts.size() % 2 == 1
                             ? static_cast<double>(shifts[middle])
                             : static_cast<double>(shifts[middle - 1] + shifts[middle]) / 2.0;
    const double radians = angles / static_cast<double>(pairs.size()) * kRadiansPerDegree;
    cosine = std::cos(radians) * shift / scale;
    sine = std::sin(radians) * shift / scale;
}
