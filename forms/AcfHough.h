// Detection of the straight lines printed on a form: a Hough accumulator over a narrow band of angles
// around the horizontal or the vertical, fed only by edge pixels, the peak searches that turn it into
// line lists, the perpendicular lines synthesised where one direction has too few, and the end points.
//
// Direction kAcfHorizontal measures x cos(angle) + y sin(angle) = distance, kAcfVertical
// y cos(angle) + x sin(angle) = distance, with x the column and y the row in the memory order of the rows
// (bottom row first for an AcfDib). A pixel votes only when the pixel above it in memory (horizontal) or
// to its right (vertical) is paper, so a rule of any thickness is measured at one edge: in a bottom-up
// bitmap the upper edge of a horizontal rule and the right edge of a vertical one.
//
// Registration compares these distances and angles with the ones stored in .ref files, which were
// measured with exactly this arithmetic; that is why the two degree-to-radian factors below differ in
// their last digits and why every distance is truncated toward zero rather than rounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "forms/AcfDib.h"
#include "forms/AcfLineSet.h"
#include "platform/win/WinTypes.h"

// Used by the accumulator and the peak searches.
inline constexpr double kAcfHoughRadiansPerDegree = 0.017453292519940516;
// Used by the cross lines and the end points.
inline constexpr double kAcfLineRadiansPerDegree = 0.017453292519943295;

// Votes by distance (rows) and angle (columns). Column l stands for 90 - (halfColumns - l) * step degrees,
// so column halfColumns is exactly 90; row r stands for the distance r - offset.
struct AcfHoughAccumulator {
    int rows = 0;
    int columns = 0;
    int offset = 0;
    int halfColumns = 0;
    int span = 0;                      // whole degrees covered, half on each side of 90
    double step = 0.0;                 // degrees from one column to the next
    std::vector<std::int32_t> counts;  // rows x columns, row-major

    double AngleOf(int column) const { return 90.0 - (halfColumns - column) * step; }
    std::int32_t At(int row, int column) const {
        return counts[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
                      static_cast<std::size_t>(column)];
    }
    // Whether the counters match the declared shape; searches over anything else find no line.
    bool IsConsistent() const;
};

// Accumulates one-bit rows padded to 32 bits, `height` rows of `width` pixels, most significant bit
// leftmost, 1 = ink. Pixels beyond the width are paper whatever the padding bits hold. Null when the
// arguments describe no usable image or band (only one bit per pixel; 0 <= span <= 180; a finite step
// above 0) or when the counters would be too many to allocate.
std::unique_ptr<AcfHoughAccumulator> HoughAccumulate(const BYTE* rows, int bitsPerPixel, int width,
                                                     int height, int direction, int span, double step);
std::unique_ptr<AcfHoughAccumulator> HoughFromDib(const AcfDib& image, int direction, int span, double step);

struct AcfHoughPair {
    std::unique_ptr<AcfHoughAccumulator> horizontal;
    std::unique_ptr<AcfHoughAccumulator> vertical;
};
// Both directions in one pass over the rows, each as HoughAccumulate makes it (null where it gives null).
AcfHoughPair HoughAccumulateBoth(const BYTE* rows, int bitsPerPixel, int width, int height, int span,
                                 double step);

// One line per peak distance, close weaker neighbours suppressed, in increasing distance; end points not
// set. A threshold of 0 means 0.3 of the image's extent along the lines.
AcfLineList FindPeakLines(const AcfHoughAccumulator& accumulator, int width, int height, int threshold,
                          int direction);
// The most frequent angle, the first seen on a tie; 90 for an empty list.
double ModeAngle(const AcfLineList& lines);
// The stricter search in the one column of `angle`; no lines for an angle outside the band.
AcfLineList FindPeakLinesAtAngle(const AcfHoughAccumulator& accumulator, int width, int height, int threshold,
                                 int direction, double angle);

// Synthesises up to two perpendicular lines per detected source line, at the first ink met walking in
// from each side of the image along it, and inserts them into `target` unless a line of `target` is
// within 0.5 % of the image size. `direction` is the source lines' direction. Pixels outside the image
// are paper.
void AddCrossLines(const AcfDib& image, int width, int height, int direction, AcfLineList& target,
                   const AcfLineList& source);
// Inserts in increasing distance; FALSE, with the list unchanged, when a line met on the way is within
// `minDistance` of the new one.
BOOL InsertLineSorted(AcfLineList& lines, const AcfLine& line, LONG minDistance);
// Sets the end points across a width x height image; answers the number of lines.
LONG ComputeLineEndpoints(AcfLineList& lines, int width, int height, int direction);
void AppendLine(AcfLineList& lines, const AcfLine& line);
// FALSE for an empty list.
BOOL FreeLineList(AcfLineList& lines);

// The lines of one direction of a line-detection image: the peaks, then the search again at their most
// frequent angle, with the given threshold.
AcfLineList DetectLines(const AcfDib& image, int direction, int span, double step, int threshold);

// The lines of a form's line-detection image, as the reference and the document form both measure them:
// both directions, the search repeated at each direction's most frequent angle, the set's kind, the
// single line of a kind-2 or kind-3 set replaced by cross lines, and the end points. Fills the set's kind
// and lists and leaves its size and zoom to the caller. FALSE, with the set unchanged, for an image that
// is not one bit per pixel or when neither direction has a line.
BOOL DetectFormLines(const AcfDib& image, int span, double step, AcfLineSet& set);
