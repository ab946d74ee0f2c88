// A scanned, filled-in copy of a reference form. It registers the scan against the reference by the
// straight lines printed on both: it measures the scan's own lines, estimates the scan's scale from their
// spacings, matches them with the reference's (also with the scan turned by 180 degrees, when asked), and
// keeps the matched line pairs. Reference coordinates are then carried into the scan locally, between the
// two nearest matched lines of each direction, so that a scan stretched unevenly still maps well, and
// every field is cut out of the scan along the skew into a field image of its kind.
//
// The reference's lines are borrowed from its CAcfRefInfo, which must outlive the document form; matching
// writes their marks and states. The scan comes in from an image file or as rows (LoadImageBits).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "forms/AcfLineMatch.h"
#include "forms/AcfLineSet.h"
#include "forms/AcfRegResult.h"
#include "forms/CAcfDataField.h"
#include "forms/CAcfDataImage.h"
#include "forms/CAcfForm.h"
#include "forms/CAcfRefForm.h"
#include "imaging/FeFailure.h"
#include "platform/afx/CObList.h"
#include "platform/afx/CRect.h"

class CAcfDocForm : public CAcfForm {
  public:
    // One image per field, in field order; the caller owns them.
    using FieldImages = std::vector<std::unique_ptr<CAcfDataImage>>;

    explicit CAcfDocForm(CAcfRefInfo& reference);
    ~CAcfDocForm() override;

    // Drops the scan's lines and the pairs into them, then loads the scan as the base does.
    BOOL LoadImageBits(LONG width, LONG height, const BYTE* rows, LONG rowLength) override;
    BOOL LoadImageFile(const char* path) override;
    // Null before a registration found lines.
    const AcfLineSet* GetLineSet() const override { return m_documentLines.get(); }

    // `span` is the band of angles searched for lines in whole degrees (twice the largest skew expected).
    // Null when the scan is not one bit per pixel, no line-detection image can be made, the reference's
    // zoom is unusable or the scan has no line. After a win of the turned scan the bitmap stays turned.
    std::unique_ptr<AcfRegResult> Register(int span, BOOL autoScale, BOOL upsideDown);
    // Register, saying why a scan cannot be registered ("no line found on the scan").
    FeResult<std::unique_ptr<AcfRegResult>> RegisterScan(int span, BOOL autoScale, BOOL upsideDown);

    // Replaces the scan's lines, and drops the pairs into the old ones, by the lines of `blob` (the scan at
    // its fit zoom with the text painted out); FALSE, leaving no lines, when there is none.
    BOOL AnalyzeLines(const AcfDib& blob, int span);
    // Sets the two scale candidates from the spacings of the lines; answers the sum of the chosen ratios'
    // votes.
    LONG EstimateScale();
    // Lowers both limits to the smallest spacing of consecutive lines, reference and scan alike.
    void LimitTolerances(LONG& xLimit, LONG& yLimit) const;

    double GetXCandidate() const { return m_xCandidate; }
    double GetYCandidate() const { return m_yCandidate; }
    LONG GetOrientation() const { return m_orientation; }
    // Null before a registration and after the lines they name were dropped.
    const AcfLinePairs* GetLinePairs() const { return m_pairs.get(); }

    // The frames of the four line lists; registration calls it last.
    void PrepareLineFrames();
    // The matched pair to measure the reference line-space distance `d` from, and the reference units per
    // scan unit to measure with. 0, with `pair` unchanged, when the direction has no pair.
    double InterpolateLinePairs(double d, int direction, AcfLinePair& pair) const;
    // A point of reference line space in full-size scan pixels, rows from the bottom. FALSE when a
    // direction has no pair or the point does not map to a position on any page.
    BOOL MapPoint(double x, double y, LONG& xOut, LONG& yOut) const;
    // A reference rectangle's top-left corner in the scan (rows from the top) and its size there, measured
    // along the lines; FALSE without lines or pairs, or when the rectangle does not map to a position.
    BOOL MapFieldRect(const CRect& rect, LONG& x, LONG& y, LONG& width, LONG& height) const;
    // The four corners in the scan, rows from the top; fails like MapFieldRect.
    BOOL MapFieldCorners(CPoint& topLeft, CPoint& bottomLeft, CPoint& topRight, CPoint& bottomRight,
                         const CRect& rect) const;

    // Cuts every CAcfDataField of `fields` out of the scan. Nothing when a field cannot be mapped, maps to
    // a negative or impossibly large size, or reaches outside the scan; an empty list for no fields.
    std::optional<FieldImages> ExtractFieldImages(const CObList& fields) const;
    // ExtractFieldImages, saying why nothing is cut out: "field 12 lies outside the scan", the fields
    // counted from 0 in list order as the automation methods count them, or "no printed line of the form
    // matched" when a direction has no pair to map through.
    FeResult<FieldImages> CutOutFields(const CObList& fields) const;
    // The same two operations through the registration result alone (scales, offsets, skew) instead of
    // the line pairs.
    std::optional<FieldImages> ExtractFieldImagesGlobal(const CObList& fields) const;
    BOOL MapFieldCornersGlobal(const CRect& rect, CPoint& topLeft, CPoint& bottomLeft, CPoint& topRight,
                               CPoint& bottomRight) const;

    // Where a field's cut-out starts (rows from the bottom) and its size.
    struct Placement {
        LONG x = 0;
        LONG y = 0;
        LONG width = 0;
        LONG height = 0;
    };
    // The cut-out of one placement from the loaded one-bit scan, along the skew, into `bits` (height rows
    // of CAcfDataImage::RowBytesOf(width) bytes, zeroed); false, with rows partly written, when a sample
    // would lie outside the scan or a row's end columns do not round onto it, or without such a scan.
    bool Sample(const Placement& placement, double skewRadians, std::vector<BYTE>& bits) const;

  private:
    struct Tolerances {
        LONG xCoarse = 0;
        LONG yCoarse = 0;
        LONG xFine = 0;
        LONG yFine = 0;
        void Lower(LONG xLimit, LONG yLimit);
    };
    // One direction matched under one scale.
    struct Pass {
        double score = 0.0;
        double cosine = 0.0;
        double sine = 0.0;
        double angle = 0.0;
        AcfLinePairList pairs;
    };
    // Both directions of one registration attempt.
    struct Attempt {
        Pass vertical;
        Pass horizontal;
        double scaleX = 1.0;
        double scaleY = 1.0;
        double Total() const { return vertical.score + horizontal.score; }
        double XSum() const { return vertical.sine + horizontal.cosine; }
        double YSum() const { return vertical.cosine + horizontal.sine; }
    };

    std::unique_ptr<AcfLineSet> DetectLines(const AcfDib& blob, int span) const;
    Tolerances TolerancesFor(LONG width, LONG height) const;
    Pass MatchDirection(int direction, double scale, LONG coarse, LONG fine);
    Attempt AttemptWith(double scale, const Tolerances& tolerances);
    Attempt MatchBothDirections(const Tolerances& tolerances);
    void DropLines();

    // Steps of the mapping: a reference line-space point as the distances of its two scan lines.
    bool LocateInScan(double x, double y, double& vertical, double& horizontal) const;
    bool ToScanPixels(double vertical, double horizontal, LONG& x, LONG& y) const;
    bool PlaceByPairs(const CRect& rect, Placement& placement) const;
    bool PlaceGlobally(const CRect& rect, Placement& placement) const;
    bool GlobalPoint(LONG left, LONG top, LONG& x, LONG& y) const;
    // The directions in which registration paired no line, as a reason; empty when both have pairs.
    std::string UnmatchedLines() const;
    // `place` answers whether a rectangle maps, and the failure when it does not, given the field's name.
    template <class Place>
    FeResult<FieldImages> CutOut(const CObList& fields, Place place) const;

    AcfLineSet* m_referenceLines;
    std::unique_ptr<AcfLineSet> m_documentLines;
    std::unique_ptr<AcfLinePairs> m_pairs;
    LONG m_orientation = 0;
    double m_scaleX = 1.0;
    double m_scaleY = 1.0;
    double m_skew = 0.0;
    double m_similarity = 0.0;
    LONG m_xOffset = 0;
    LONG m_yOffset = 0;
    double m_yCandidate = 1.0;
    double m_xCandidate = 1.0;
    double m_referenceVerticalSine = 0.0;
    double m_referenceHorizontalSine = 0.0;
    double m_referenceVerticalCosine = 1.0;
    double m_referenceHorizontalCosine = 1.0;
    double m_documentVerticalSine = 0.0;
    double m_documentHorizontalSine = 0.0;
    double m_documentVerticalCosine = 1.0;
    double m_documentHorizontalCosine = 1.0;
    double m_determinant = 1.0;
};
