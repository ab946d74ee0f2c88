#include "forms/CAcfDocForm.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <string>
#include <utility>

#include "forms/AcfHough.h"
#include "forms/AcfPixelEntries.h"
#include "forms/AcfTruncate.h"
#include "forms/CAcfBarcodeImage.h"
#include "forms/CAcfCheckBoxImage.h"
#include "forms/CAcfLinearMarkImage.h"
#include "imaging/BitAddress.h"
#include "imaging/FeBitMover.h"

namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;
constexpr double kHoughStep = 0.25;
// Candidates closer than this fraction of the y candidate are one scale.
constexpr double kSameScale = 0.002;
// Totals closer than this are a draw between the normal and the turned scan, decided by the offsets.
constexpr double kSameTotal = 0.02;
constexpr double kCheckBoxInset = 0.3;
// No page reaches this far; a mapped coordinate beyond it comes from a degenerate registration or a
// nonsensical rectangle and is never turned into a position.
constexpr double kBeyondAnyPage = 268435456.0;

constexpr int kCheckBoxType = 2;
constexpr int kBarcodeType = 3;
constexpr int kLinearMarkType = 7;

// Registration's rounding: plus one half, truncated toward zero (so -2.5 gives -2).
LONG Rounded(double value) {
    return Truncated(value + 0.5);
}

// Rounded, but false for a value that is not a number or lies beyond any page.
bool RoundedOnPage(double value, LONG& out) {
    if (!std::isfinite(value) || std::fabs(value) > kBeyondAnyPage) {
        return false;
    }
    out = Rounded(value);
    return true;
}

// A ratio of degenerate spacings can be 0, negative or infinite; such a scale means nothing measured.
double UsableScale(double candidate) {
    return std::isfinite(candidate) && candidate > 0.0 ? candidate : 1.0;
}

LONG MostVotes(const AcfScaleRatioList& ratios) {
    LONG most = 0;
    for (const AcfScaleRatio& ratio : ratios) {
        most = std::max(most, ratio.votes);
    }
    return most;
}

// Distances of stored lines can be anything, so their differences are taken wide.
void LowerToSpacings(const AcfLineList& lines, LONG& limit) {
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const long long spacing = static_cast<long long>(lines[i].distance) - lines[i - 1].distance;
        if (spacing < limit) {
            limit = static_cast<LONG>(std::max<long long>(spacing, std::numeric_limits<LONG>::min()));
        }
    }
}

// A position on the page in fixed point with 32 fraction bits.
std::int64_t ToFixed(double value) {
    return static_cast<std::int64_t>(std::floor(value * 4294967296.0));
}

// Whether every position of a walk of `steps` steps of `step` from `start` (fixed point as above) floors
// to a pixel from 0 to extent - 1. A walk in whole numbers goes one way, so its two ends decide.
bool WalkStaysInside(std::int64_t start, std::int64_t step, LONG steps, LONG extent) {
    const std::int64_t last = start + step * steps;
    return std::min(start, last) >= 0 && (std::max(start, last) >> 32) < extent;
}

// The pixel as 1 for ink, 0 for paper.
unsigned InkBit(const BYTE* rows, LONG stride, LONG x, LONG y) {
    return (rows[static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) +
                 static_cast<std::size_t>(x / 8)] >>
            (7 - x % 8)) &
           1u;
}

constexpr std::int64_t kFixedOne = std::int64_t{1} << 32;
// The most bits taken from one source word: a word loaded at a byte and shifted by up to 7 bits.
constexpr std::int64_t kBitsPerLoad = 56;

// Fills a zeroed row of samples, in order from the left, a word of 64 columns at a time. While the row
// holds all eight bytes of the word being filled, the word is stored after every piece, whole or not: its
// columns still to come are paper until a later store, so nothing wrong is left behind and the walk needs
// no branch on whether the word is full.
class SampleRow {
  public:
    // Of `columns` columns; those before the first appended one stay blank.
    SampleRow(BYTE* out, std::int64_t columns)
        : m_out(out), m_storedWords((columns + 7) / 8 / 8), m_columns(columns) {}

    // Columns from `column` on take the first n bits (1 to kBitsPerLoad) of `bits`, most significant
    // first.
    void Append(std::int64_t column, std::uint64_t bits, std::int64_t n) {
        const std::uint64_t head = bits & ~(~std::uint64_t{0} >> n);
        const std::int64_t word = column >> 6;
        const std::int64_t shift = column & 63;
        m_pending |= head >> shift;
        if (word < m_storedWords) {
            storeMsbFirst(m_out + 8 * word, m_pending);
        }
        // The head's bits past the word begin the next one; a head that ends the word exactly leaves none,
        // as it is shorter than a word.
        m_pending = shift + n >= 64 ? head << (64 - shift) : m_pending;
    }
    // Writes the bytes of a last word that the row cannot hold whole, padded with paper.
    void Finish() {
        const std::int64_t word = m_columns >> 6;
        if (word < m_storedWords) {
            return;
        }
        BYTE* out = m_out + 8 * word;
        for (std::int64_t column = 64 * word; column < m_columns; column += 8) {
            *out++ = static_cast<BYTE>(m_pending >> 56);
            m_pending <<= 8;
        }
    }

  private:
    BYTE* m_out;
    std::int64_t m_storedWords;
    std::int64_t m_columns;
    std::uint64_t m_pending = 0;
};

// The step from one sample of a cut-out row to the next, in fixed point, and what every row's walk
// needs of it.
struct RowStep {
    RowStep(std::int64_t stepX, std::int64_t stepY)
        : x(stepX),
          y(stepY),
          runs(stepX > kFixedOne / 2 && stepX <= kFixedOne),
          rows(runs ? stepY : 0),
          fallbacks(runs ? stepX - kFixedOne : 0) {}

    std::int64_t x;
    std::int64_t y;
    // Whether the samples fall on runs of consecutive source pixels: steps along the row of more than
    // half a pixel; the rest are sampled a pixel at a time.
    bool runs;
    // Along the row the column falls back by one where the step's shortfall from a whole pixel adds up
    // to one; a step of exactly one pixel never falls short, so there only the row ends a run.
    AxisStep rows;
    AxisStep fallbacks;
};

// Samples columns first to end - 1 of one row, the walk starting at (x, y), which the caller has checked
// to stay inside the scan. Walking along a row of the scan, the samples fall on consecutive source pixels
// until either the row changes or a step short of a whole pixel falls on the same column again, so each
// such run is taken from source words as a piece of the row.
void WalkRow(const AcfDib& scan, std::int64_t x, std::int64_t y, const RowStep& step, LONG first, LONG end,
             BYTE* out) {
    const BYTE* rows = scan.GetBits();
    const LONG stride = scan.GetStride();
    if (!step.runs) {
        unsigned gathered = 0;
        for (LONG c = first; c < end; ++c, x += step.x, y += step.y) {
            gathered |= InkBit(rows, stride, static_cast<LONG>(x >> 32), static_cast<LONG>(y >> 32))
                        << (7 - c % 8);
            if (c % 8 == 7) {
                out[c / 8] = static_cast<BYTE>(gathered);
                gathered = 0;
            }
        }
        if ((end - 1) % 8 != 7) {
            out[(end - 1) / 8] = static_cast<BYTE>(gathered);
        }
        return;
    }
    PixelEntries rowEntries(step.rows, y, first);
    PixelEntries fallbacks(step.fallbacks, x, first);
    const BYTE* source = rows + static_cast<std::size_t>(y >> 32) * static_cast<std::size_t>(stride);
    const std::ptrdiff_t nextRow = step.y > 0 ? stride : -static_cast<std::ptrdiff_t>(stride);
    // Never negative inside the scan, so that its byte and bit are a shift and a mask.
    auto pixel = static_cast<std::uint64_t>(x >> 32);
    SampleRow row(out, end);
    std::int64_t c = first;
    // Columns c to stop - 1, at least one, from the current source row.
    const auto copyRun = [&](std::int64_t stop) {
        do {
            const std::int64_t n = std::min(stop - c, kBitsPerLoad);
            row.Append(c, loadRowWord(source, static_cast<std::int64_t>(pixel >> 3), stride) << (pixel & 7),
                       n);
            c += n;
            pixel += static_cast<std::uint64_t>(n);
        } while (c < stop);
    };
    // Fallbacks are rare where runs pay, so between two of them only the row's entries are watched.
    while (true) {
        const std::int64_t segmentEnd = std::min(static_cast<std::int64_t>(end), fallbacks.Next());
        while (rowEntries.Next() < segmentEnd) {
            copyRun(rowEntries.Next());
            source += nextRow;
            rowEntries.Enter();
        }
        copyRun(segmentEnd);
        // The source row after the last column may lie beyond the scan.
        if (c == end) {
            break;
        }
        if (c == rowEntries.Next()) {
            source += nextRow;
            rowEntries.Enter();
        }
        --pixel;
        fallbacks.Enter();
    }
    row.Finish();
}

std::unique_ptr<CAcfDataImage> MakeFieldImage(const CAcfDataField& field, std::vector<BYTE> bits, int width,
                                              int height) {
    switch (field.GetType()) {
        case kCheckBoxType:
            return std::make_unique<CAcfCheckBoxImage>(field.GetId(), std::move(bits), width, height,
                                                       kCheckBoxInset);
        case kBarcodeType: {
            const auto* barcode = dynamic_cast<const CAcfBarcodeField*>(&field);
            const bool extra = field.HasExtra() == 1 && barcode != nullptr;
            return std::make_unique<CAcfBarcodeImage>(field.GetId(), std::move(bits), width, height,
                                                      extra ? barcode->GetBarcodeType() : 0,
                                                      extra ? barcode->GetBarcodeOption() : 0);
        }
        case kLinearMarkType:
            return std::make_unique<CAcfLinearMarkImage>(field.GetId(), width, height, std::move(bits));
        default:
            return std::make_unique<CAcfDataImage>(field.GetType(), field.GetId(), width, height,
                                                   std::move(bits));
    }
}

}  // namespace

CAcfDocForm::CAcfDocForm(CAcfRefInfo& reference) : m_referenceLines(reference.GetLineSet()) {}

CAcfDocForm::~CAcfDocForm() = default;

void CAcfDocForm::DropLines() {
    // The pairs name lines by their positions in the lists, so they go with the lists.
    m_documentLines.reset();
    m_pairs.reset();
}

BOOL CAcfDocForm::LoadImageBits(LONG width, LONG height, const BYTE* rows, LONG rowLength) {
    DropLines();
    return CAcfForm::LoadImageBits(width, height, rows, rowLength);
}

BOOL CAcfDocForm::LoadImageFile(const char* path) {
    DropLines();
    return CAcfForm::LoadImageFile(path);
}

void CAcfDocForm::Tolerances::Lower(LONG xLimit, LONG yLimit) {
    xCoarse = std::min(xCoarse, xLimit);
    xFine = std::min(xFine, xLimit);
    yCoarse = std::min(yCoarse, yLimit);
    yFine = std::min(yFine, yLimit);
}

std::unique_ptr<AcfLineSet> CAcfDocForm::DetectLines(const AcfDib& blob, int span) const {
    const CSize size = blob.GetSize();
    if (blob.GetBits() == nullptr || blob.GetBitCount() != 1 || size.cx <= 0 || size.cy <= 0) {
        return nullptr;
    }
    // The reference measured only what its form has, and the scan looks for the same.
    const LONG referenceKind = m_referenceLines != nullptr ? m_referenceLines->kind : 5;
    const bool searchHorizontal = referenceKind != 1 && referenceKind != 3;
    const bool searchVertical = referenceKind != 0 && referenceKind != 2;
    auto lines = std::make_unique<AcfLineSet>();
    if (searchHorizontal) {
        lines->horizontal = ::DetectLines(blob, kAcfHorizontal, span, kHoughStep, Truncated(0.3 * size.cx));
    }
    if (searchVertical) {
        lines->vertical = ::DetectLines(blob, kAcfVertical, span, kHoughStep, Truncated(0.3 * size.cy));
    }
    const LONG kind = AcfLineSetKind(lines->HorizontalCount(), lines->VerticalCount());
    if (kind < 0) {
        return nullptr;
    }
    lines->kind = kind;
    // Each check sees the lists as they stand, as the reference's own measurement does.
    if (lines->HorizontalCount() > 0 && lines->VerticalCount() <= 1) {
        AddCrossLines(blob, size.cx, size.cy, kAcfHorizontal, lines->vertical, lines->horizontal);
    }
    if (lines->VerticalCount() > 0 && lines->HorizontalCount() <= 1) {
        AddCrossLines(blob, size.cx, size.cy, kAcfVertical, lines->horizontal, lines->vertical);
    }
    ComputeLineEndpoints(lines->horizontal, size.cx, size.cy, kAcfHorizontal);
    ComputeLineEndpoints(lines->vertical, size.cx, size.cy, kAcfVertical);
    const CSize full = GetImageSize();
    lines->width = full.cx;
    lines->height = full.cy;
    lines->zoom = GetFitZoom();
    return lines;
}

BOOL CAcfDocForm::AnalyzeLines(const AcfDib& blob, int span) {
    DropLines();
    m_documentLines = DetectLines(blob, span);
    return m_documentLines != nullptr ? TRUE : FALSE;
}

LONG CAcfDocForm::EstimateScale() {
    m_xCandidate = 1.0;
    m_yCandidate = 1.0;
    if (m_referenceLines == nullptr || m_documentLines == nullptr) {
        return 0;
    }
    const AcfLineList& referenceVertical = m_referenceLines->vertical;
    const AcfLineList& referenceHorizontal = m_referenceLines->horizontal;
    const AcfLineList& documentVertical = m_documentLines->vertical;
    const AcfLineList& documentHorizontal = m_documentLines->horizontal;
    AcfScaleRatioList vertical;
    if (referenceVertical.size() >= 2 && documentVertical.size() >= 2) {
        if (referenceVertical.size() >= 4) {
            vertical = ScaleRatiosToEnd(referenceVertical, documentVertical, FALSE);
        } else if (referenceVertical.size() == 2) {
            vertical = ScaleRatiosTwoLines(referenceVertical, documentVertical, FALSE);
        } else {
            vertical = ScaleRatiosAllPairs(referenceVertical, documentVertical, FALSE);
        }
    }
    AcfScaleRatioList horizontal;
    if (referenceHorizontal.size() >= 2 && documentHorizontal.size() >= 2) {
        horizontal = referenceHorizontal.size() >= 4
                         ? ScaleRatiosToEnd(referenceHorizontal, documentHorizontal, FALSE)
                         : ScaleRatiosAllPairs(referenceHorizontal, documentHorizontal, FALSE);
    }
    const LONG verticalVotes = MostVotes(vertical);
    const LONG horizontalVotes = MostVotes(horizontal);
    if (!vertical.empty() && !horizontal.empty()) {
        double closest = 100.0;
        for (const AcfScaleRatio& x : vertical) {
            if (x.votes != verticalVotes) {
                continue;
            }
            for (const AcfScaleRatio& y : horizontal) {
                const double difference = std::fabs(x.ratio - y.ratio);
                if (y.votes == horizontalVotes && difference < closest) {
                    closest = difference;
                    m_xCandidate = UsableScale(x.ratio);
                    m_yCandidate = UsableScale(y.ratio);
                }
            }
        }
    }
    FreeScaleRatios(vertical);
    FreeScaleRatios(horizontal);
    return verticalVotes + horizontalVotes;
}

void CAcfDocForm::LimitTolerances(LONG& xLimit, LONG& yLimit) const {
    const AcfLineSet* sets[] = {m_referenceLines, m_documentLines.get()};
    for (const AcfLineSet* lines : sets) {
        if (lines != nullptr) {
            LowerToSpacings(lines->horizontal, yLimit);
            LowerToSpacings(lines->vertical, xLimit);
        }
    }
}

CAcfDocForm::Tolerances CAcfDocForm::TolerancesFor(LONG width, LONG height) const {
    Tolerances tolerances;
    if (width >= height) {
        tolerances.xCoarse = Truncated(0.015 * width);
        tolerances.yCoarse = Truncated(0.02 * height);
        tolerances.xFine = Truncated(0.005 * width);
        tolerances.yFine = Truncated(0.007 * height);
    } else {
        tolerances.xCoarse = Truncated(0.02 * width);
        tolerances.yCoarse = Truncated(0.015 * height);
        tolerances.xFine = Truncated(0.007 * width);
        tolerances.yFine = Truncated(0.005 * height);
    }
    LONG xLimit = tolerances.xCoarse;
    LONG yLimit = tolerances.yCoarse;
    LimitTolerances(xLimit, yLimit);
    tolerances.Lower(xLimit, yLimit);
    return tolerances;
}

CAcfDocForm::Pass CAcfDocForm::MatchDirection(int direction, double scale, LONG coarse, LONG fine) {
    Pass pass;
    AcfLineList& reference = m_referenceLines->Lines(direction);
    AcfLineList& document = m_documentLines->Lines(direction);
    if (reference.empty() || document.empty()) {
        return pass;
    }
    AcfLinePairs record;
    LONG paired = 0;
    if (reference.size() == document.size() && coarse > fine) {
        pass.score = MatchLineSets(reference, document, pass.cosine, pass.sine, pass.angle, scale, coarse);
        paired = CollectLinePairs(reference, document, record, direction);
    }
    if (paired < static_cast<LONG>(document.size())) {
        // A match that finds nothing leaves its outputs alone: the coarse match's must not survive it.
        pass = Pass{};
        pass.score = MatchLineSets(reference, document, pass.cosine, pass.sine, pass.angle, scale, fine);
        CollectLinePairs(reference, document, record, direction);
    }
    if (direction == kAcfVertical) {
        pass.angle = -pass.angle;
    }
    pass.pairs = std::move(record.Pairs(direction));
    return pass;
}

CAcfDocForm::Attempt CAcfDocForm::AttemptWith(double scale, const Tolerances& tolerances) {
    Attempt attempt;
    attempt.vertical = MatchDirection(kAcfVertical, scale, tolerances.xCoarse, tolerances.xFine);
    attempt.horizontal = MatchDirection(kAcfHorizontal, scale, tolerances.yCoarse, tolerances.yFine);
    attempt.scaleX = scale;
    attempt.scaleY = scale;
    return attempt;
}

CAcfDocForm::Attempt CAcfDocForm::MatchBothDirections(const Tolerances& tolerances) {
    const double sy = m_yCandidate;
    const double sx = m_xCandidate;
    Attempt first = AttemptWith(sy, tolerances);
    if (!(std::fabs(sy - sx) > kSameScale * sy)) {
        return first;
    }
    Attempt second = AttemptWith(sx, tolerances);
    const double tA = first.Total();
    const double tB = second.Total();
    const double tM = second.vertical.score + first.horizontal.score;
    if (tA < tB && tM < tB) {
        return second;
    }
    // Only the vertical lines ever come from the x candidate: a scan stretched across its lines.
    if ((tA < tB && tM >= tB) || (tA >= tB && tA < tM)) {
        first.vertical = std::move(second.vertical);
        first.scaleX = sx;
        first.scaleY = sy;
    }
    return first;
}

std::unique_ptr<AcfRegResult> CAcfDocForm::Register(int span, BOOL autoScale, BOOL upsideDown) {
    FeResult<std::unique_ptr<AcfRegResult>> result = RegisterScan(span, autoScale, upsideDown);
    return result ? std::move(*result) : nullptr;
}

FeResult<std::unique_ptr<AcfRegResult>> CAcfDocForm::RegisterScan(int span, BOOL autoScale, BOOL upsideDown) {
    if (GetBitmap(0) == nullptr) {
        return FeFailure{"no scan is loaded"};
    }
    if (!IsBilevel()) {
        return FeFailure{"the scan is not one bit per pixel"};
    }
    if (m_referenceLines == nullptr) {
        return FeFailure{"the reference form has no lines"};
    }
    if (!std::isfinite(m_referenceLines->zoom) || m_referenceLines->zoom <= 0.0) {
        return FeFailure{"the reference form's zoom is unusable"};
    }
    std::unique_ptr<AcfDib> blob = CreateBlobImage();
    if (blob == nullptr) {
        return FeFailure{"no line-detection image can be made of the scan"};
    }
    if (!AnalyzeLines(*blob, span)) {
        return FeFailure{"no line found on the scan"};
    }
    const double z = GetFitZoom();
    const double zr = m_referenceLines->zoom;
    const CSize size = GetImageSize();
    const LONG width = Truncated(size.cx * z + 0.5);
    const LONG height = Truncated(size.cy * z + 0.5);

    m_xCandidate = 1.0;
    m_yCandidate = 1.0;
    if (autoScale) {
        EstimateScale();
    }
    const Tolerances tolerances = TolerancesFor(width, height);
    Attempt chosen = MatchBothDirections(tolerances);

    LONG orientation = 0;
    if (upsideDown) {
        blob->Rotate180();
        std::unique_ptr<AcfLineSet> turnedLines = DetectLines(*blob, span);
        if (turnedLines != nullptr) {
            std::unique_ptr<AcfLineSet> normalLines = std::exchange(m_documentLines, std::move(turnedLines));
            m_xCandidate = 1.0;
            m_yCandidate = 1.0;
            if (autoScale) {
                EstimateScale();
            }
            Tolerances turnedTolerances = tolerances;
            LONG xLimit = turnedTolerances.xCoarse;
            LONG yLimit = turnedTolerances.yCoarse;
            LimitTolerances(xLimit, yLimit);
            turnedTolerances.Lower(xLimit, yLimit);
            Attempt turned = MatchBothDirections(turnedTolerances);

            const double normalTotal = chosen.Total();
            const double turnedTotal = turned.Total();
            bool turnedWins = turnedTotal > normalTotal;
            if (std::fabs(turnedTotal - normalTotal) < kSameTotal) {
                const double normalShift = std::fabs(chosen.XSum()) + std::fabs(chosen.YSum());
                const double turnedShift = std::fabs(turned.XSum()) + std::fabs(turned.YSum());
                turnedWins = turnedShift < normalShift;
            }
            if (turnedWins) {
                orientation = AcfRegResult::kTurned;
                chosen = std::move(turned);
            } else {
                m_documentLines = std::move(normalLines);
            }
        }
    }
    blob.reset();
    m_orientation = orientation;
    Rotate180(orientation);

    // The reported offset alone is measured on the pairs; the choices above weigh the anchors' shifts.
    MeasurePairedShift(m_referenceLines->vertical, m_documentLines->vertical, chosen.vertical.pairs,
                       chosen.scaleX, chosen.vertical.cosine, chosen.vertical.sine);
    MeasurePairedShift(m_referenceLines->horizontal, m_documentLines->horizontal, chosen.horizontal.pairs,
                       chosen.scaleY, chosen.horizontal.cosine, chosen.horizontal.sine);
    m_pairs = std::make_unique<AcfLinePairs>();
    m_pairs->vertical = std::move(chosen.vertical.pairs);
    m_pairs->horizontal = std::move(chosen.horizontal.pairs);
    m_similarity = (chosen.vertical.score + chosen.horizontal.score) / 2.0;
    m_skew = (chosen.vertical.angle + chosen.horizontal.angle) / 2.0;
    m_xOffset = Truncated(chosen.XSum() / z + 0.5);
    m_yOffset = Truncated(chosen.YSum() / z + 0.5);
    m_scaleX = z / zr * chosen.scaleX;
    m_scaleY = z / zr * chosen.scaleY;
    PrepareLineFrames();
    return std::make_unique<AcfRegResult>(m_similarity, m_skew, m_scaleX, m_scaleY, m_xOffset, m_yOffset,
                                          m_orientation);
}

std::string CAcfDocForm::UnmatchedLines() const {
    const bool horizontal = m_pairs != nullptr && !m_pairs->horizontal.empty();
    const bool vertical = m_pairs != nullptr && !m_pairs->vertical.empty();
    if (!horizontal && !vertical) {
        return "no printed line of the form matched";
    }
    if (!horizontal) {
        return "no horizontal line of the form matched";
    }
    if (!vertical) {
        return "no vertical line of the form matched";
    }
    return {};
}

void CAcfDocForm::PrepareLineFrames() {
    auto frame = [](const AcfLineSet* lines, int direction, double& sine, double& cosine) {
        const double theta = lines != nullptr && !lines->Lines(direction).empty()
                                 ? (90.0 - lines->Lines(direction).front().angle) * kRadiansPerDegree
                                 : 0.0;
        sine = std::sin(theta);
        cosine = std::cos(theta);
    };
    frame(m_referenceLines, kAcfVertical, m_referenceVerticalSine, m_referenceVerticalCosine);
    frame(m_referenceLines, kAcfHorizontal, m_referenceHorizontalSine, m_referenceHorizontalCosine);
    frame(m_documentLines.get(), kAcfVertical, m_documentVerticalSine, m_documentVerticalCosine);
    frame(m_documentLines.get(), kAcfHorizontal, m_documentHorizontalSine, m_documentHorizontalCosine);
    m_determinant = (m_documentVerticalCosine * m_documentHorizontalCosine -
                     m_documentVerticalSine * m_documentHorizontalSine) *
                    GetFitZoom();
}

double CAcfDocForm::InterpolateLinePairs(double d, int direction, AcfLinePair& pair) const {
    if (m_pairs == nullptr || m_documentLines == nullptr || m_referenceLines == nullptr) {
        return 0.0;
    }
    const AcfLinePairList& pairs = m_pairs->Pairs(direction);
    const AcfLineList& reference = m_referenceLines->Lines(direction);
    const AcfLineList& document = m_documentLines->Lines(direction);
    if (pairs.empty() || !std::all_of(pairs.begin(), pairs.end(),
                                      [&](const AcfLinePair& p) { return p.Fits(reference, document); })) {
        return 0.0;
    }
    // The scale candidate chosen for the direction, in line-space units.
    const double fallback =
        m_referenceLines->zoom / GetFitZoom() * (direction == kAcfHorizontal ? m_scaleY : m_scaleX);
    double slope = fallback;
    AcfLinePair chosen = pairs.front();
    for (std::size_t i = 0; i + 1 < pairs.size(); ++i) {
        const AcfLinePair& earlier = pairs[i];
        const AcfLinePair& later = pairs[i + 1];
        const double a = reference[earlier.reference].distance;
        const double b = reference[later.reference].distance;
        const double segment = (b - a) / (static_cast<double>(document[later.document].distance) -
                                          document[earlier.document].distance);
        if (a > d) {
            // Before the first pair: a segment much shorter than the way out is not trusted to extrapolate.
            slope = b - a >= a - d ? segment : fallback;
            chosen = earlier;
            break;
        }
        if (d < b) {
            chosen = b - d <= d - a ? later : earlier;
            slope = segment;
            break;
        }
        if (b - a >= d - b) {
            slope = segment;
        }
        chosen = later;
    }
    pair = chosen;
    return slope;
}

bool CAcfDocForm::LocateInScan(double x, double y, double& vertical, double& horizontal) const {
    const double dV = x * m_referenceVerticalCosine + y * m_referenceVerticalSine;
    const double dH = x * m_referenceHorizontalSine + y * m_referenceHorizontalCosine;
    AcfLinePair verticalPair;
    AcfLinePair horizontalPair;
    const double sV = InterpolateLinePairs(dV, kAcfVertical, verticalPair);
    const double sH = InterpolateLinePairs(dH, kAcfHorizontal, horizontalPair);
    if (!std::isfinite(sV) || sV == 0.0 || !std::isfinite(sH) || sH == 0.0) {
        return false;
    }
    const AcfLine& rV = m_referenceLines->vertical[verticalPair.reference];
    const AcfLine& eV = m_documentLines->vertical[verticalPair.document];
    const AcfLine& rH = m_referenceLines->horizontal[horizontalPair.reference];
    const AcfLine& eH = m_documentLines->horizontal[horizontalPair.document];
    vertical = eV.distance + (dV - rV.distance) / sV;
    horizontal = eH.distance + (dH - rH.distance) / sH;
    return std::isfinite(vertical) && std::isfinite(horizontal);
}

// The determinant carries the fit zoom, so the intersection comes out in full-size pixels.
bool CAcfDocForm::ToScanPixels(double vertical, double horizontal, LONG& x, LONG& y) const {
    if (!std::isfinite(m_determinant) || m_determinant == 0.0) {
        return false;
    }
    return RoundedOnPage(
               (vertical * m_documentHorizontalCosine - horizontal * m_documentVerticalSine) / m_determinant,
               x) &&
           RoundedOnPage(
               (horizontal * m_documentVerticalCosine - vertical * m_documentHorizontalSine) / m_determinant,
               y);
}

BOOL CAcfDocForm::MapPoint(double x, double y, LONG& xOut, LONG& yOut) const {
    double vertical = 0.0;
    double horizontal = 0.0;
    LONG mappedX = 0;
    LONG mappedY = 0;
    if (!LocateInScan(x, y, vertical, horizontal) || !ToScanPixels(vertical, horizontal, mappedX, mappedY)) {
        return FALSE;
    }
    xOut = mappedX;
    yOut = mappedY;
    return TRUE;
}

BOOL CAcfDocForm::MapFieldRect(const CRect& rect, LONG& x, LONG& y, LONG& width, LONG& height) const {
    if (m_documentLines == nullptr || m_pairs == nullptr) {
        return FALSE;
    }
    const double zr = m_referenceLines->zoom;
    const double z = GetFitZoom();
    const double referenceHeight = m_referenceLines->height;
    double v1 = 0.0;
    double h1 = 0.0;
    double v2 = 0.0;
    double h2 = 0.0;
    if (!LocateInScan(rect.left * zr, (referenceHeight - rect.top - 1) * zr, v1, h1) ||
        !LocateInScan(rect.right * zr, (referenceHeight - rect.bottom - 1) * zr, v2, h2)) {
        return FALSE;
    }
    LONG left = 0;
    LONG row = 0;
    LONG mappedWidth = 0;
    LONG mappedHeight = 0;
    if (!ToScanPixels(v1, h1, left, row) || !RoundedOnPage((v2 - v1) / z, mappedWidth) ||
        !RoundedOnPage((h1 - h2) / z, mappedHeight)) {
        return FALSE;
    }
    x = left;
    y = GetImageSize().cy - row - 1;
    width = mappedWidth;
    height = mappedHeight;
    return TRUE;
}

BOOL CAcfDocForm::MapFieldCorners(CPoint& topLeft, CPoint& bottomLeft, CPoint& topRight, CPoint& bottomRight,
                                  const CRect& rect) const {
    if (m_documentLines == nullptr || m_pairs == nullptr) {
        return FALSE;
    }
    const double zr = m_referenceLines->zoom;
    const double referenceHeight = m_referenceLines->height;
    const LONG documentHeight = GetImageSize().cy;
    CPoint corners[4];
    const LONG xs[4] = {rect.left, rect.left, rect.right, rect.right};
    const LONG ys[4] = {rect.top, rect.bottom, rect.top, rect.bottom};
    for (int i = 0; i < 4; ++i) {
        LONG x = 0;
        LONG y = 0;
        if (!MapPoint(xs[i] * zr, (referenceHeight - ys[i] - 1) * zr, x, y)) {
            return FALSE;
        }
        corners[i] = CPoint(x, documentHeight - y - 1);
    }
    topLeft = corners[0];
    bottomLeft = corners[1];
    topRight = corners[2];
    bottomRight = corners[3];
    return TRUE;
}

bool CAcfDocForm::PlaceByPairs(const CRect& rect, Placement& placement) const {
    LONG top = 0;
    if (!MapFieldRect(rect, placement.x, top, placement.width, placement.height)) {
        return false;
    }
    placement.y = GetImageSize().cy - top - 1;
    return true;
}

bool CAcfDocForm::GlobalPoint(LONG left, LONG top, LONG& x, LONG& y) const {
    LONG referenceX = 0;
    LONG referenceY = 0;
    if (!RoundedOnPage(left / m_scaleX, referenceX) ||
        !RoundedOnPage((static_cast<double>(m_referenceLines->height) - top - 1) / m_scaleY, referenceY)) {
        return false;
    }
    const double dx = static_cast<double>(referenceX) - m_xOffset;
    const double dy = static_cast<double>(referenceY) - m_yOffset;
    const double t = -m_skew * kRadiansPerDegree;
    return RoundedOnPage(dx * std::cos(t) + dy * std::sin(t), x) &&
           RoundedOnPage(-dx * std::sin(t) + dy * std::cos(t), y);
}

bool CAcfDocForm::PlaceGlobally(const CRect& rect, Placement& placement) const {
    const double width = rect.Width() / m_scaleX;
    const double height = rect.Height() / m_scaleY;
    if (!std::isfinite(width) || !std::isfinite(height) || std::fabs(width) > kBeyondAnyPage ||
        std::fabs(height) > kBeyondAnyPage) {
        return false;
    }
    placement.width = Truncated(width);
    placement.height = Truncated(height);
    return GlobalPoint(rect.left, rect.top, placement.x, placement.y);
}

BOOL CAcfDocForm::MapFieldCornersGlobal(const CRect& rect, CPoint& topLeft, CPoint& bottomLeft,
                                        CPoint& topRight, CPoint& bottomRight) const {
    if (m_documentLines == nullptr) {
        return FALSE;
    }
    const LONG documentHeight = GetImageSize().cy;
    CPoint corners[4];
    const LONG xs[4] = {rect.left, rect.left, rect.right, rect.right};
    const LONG ys[4] = {rect.top, rect.bottom, rect.top, rect.bottom};
    for (int i = 0; i < 4; ++i) {
        LONG x = 0;
        LONG y = 0;
        if (!GlobalPoint(xs[i], ys[i], x, y)) {
            return FALSE;
        }
        corners[i] = CPoint(x, documentHeight - y - 1);
    }
    topLeft = corners[0];
    bottomLeft = corners[1];
    topRight = corners[2];
    bottomRight = corners[3];
    return TRUE;
}

// Samples along the skew from the placement's corner, one step down the page before each row. The first
// and last rows are left blank and untested; of every other row, each sample must lie inside the scan and
// so must both end columns, blank or not, as rounded.
bool CAcfDocForm::Sample(const Placement& placement, double skewRadians, std::vector<BYTE>& bits) const {
    const AcfDib* scan = GetBitmap(0);
    if (scan == nullptr || scan->GetBits() == nullptr || scan->GetBitCount() != 1) {
        return false;
    }
    const CSize size = scan->GetSize();
    const BYTE* rows = scan->GetBits();
    const LONG stride = scan->GetStride();
    const LONG rowBytes = CAcfDataImage::RowBytesOf(placement.width);
    const double sine = std::sin(skewRadians);
    const double cosine = std::cos(skewRadians);
    if (placement.width <= 0) {
        return true;
    }
    if (static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(std::max<LONG>(placement.height, 0)) >
        bits.size()) {
        return false;
    }
    // A skew that is not a number rounds to 0 everywhere and has no fixed-point position.
    if (!std::isfinite(sine) || !std::isfinite(cosine)) {
        return false;
    }
    const RowStep step(ToFixed(cosine), ToFixed(sine));
    // Made for the first unskewed row; every row of a placement has the same length.
    std::unique_ptr<FeBitMover> mover;
    double x0 = placement.x;
    double y0 = placement.y;
    for (LONG r = 0; r < placement.height; ++r) {
        x0 += sine;
        y0 -= cosine;
        if (r == 0 || r == placement.height - 1) {
            continue;
        }
        // A field whose border column lies beyond the scan's edge is refused even where no sample falls
        // there.
        const LONG firstX = Rounded(x0 + cosine);
        const LONG firstY = Rounded(y0 + sine);
        const LONG lastX = Rounded(x0 + placement.width * cosine);
        const LONG lastY = Rounded(y0 + placement.width * sine);
        if (std::min(firstX, lastX) < 0 || std::max(firstX, lastX) >= size.cx ||
            std::min(firstY, lastY) < 0 || std::max(firstY, lastY) >= size.cy) {
            return false;
        }
        BYTE* out = bits.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(rowBytes);
        // The border columns often catch the field's own frame, which no recogniser wants.
        const LONG first = placement.width >= 8 ? 1 : 0;
        // Along the row in fixed point with 32 fraction bits: stepping costs an addition per pixel where
        // rounding a product would cost several conversions.
        const std::int64_t x = ToFixed(x0 + (first + 1) * cosine + 0.5);
        const std::int64_t y = ToFixed(y0 + (first + 1) * sine + 0.5);
        const LONG end = placement.width - 1;
        // The rounded ends are not where the walk reads: rounding truncates toward zero where the walk
        // floors (-0.7 rounds onto the scan but is read at -1), and the walk's step is rounded down, so
        // it drifts from the product. The walk's own first and last positions are therefore tested; the
        // rounded ends keep these products well inside 64 bits.
        if (end <= first) {
            continue;
        }
        if (!WalkStaysInside(x, step.x, end - 1 - first, size.cx) ||
            !WalkStaysInside(y, step.y, end - 1 - first, size.cy)) {
            return false;
        }
        if (step.x == kFixedOne && step.y == 0) {
            // An unskewed row is a piece of one scan row, moved whole.
            if (mover == nullptr) {
                mover = newFeRowMover(end - first, 1, false);
                if (mover == nullptr) {
                    return false;
                }
            }
            BYTE* source = const_cast<BYTE*>(rows) +
                           static_cast<std::size_t>(y >> 32) * static_cast<std::size_t>(stride);
            mover->move(BitAddress(source, x >> 32), BitAddress(out, first));
        } else {
            WalkRow(*scan, x, y, step, first, end, out);
        }
    }
    return true;
}

template <class Place>
FeResult<CAcfDocForm::FieldImages> CAcfDocForm::CutOut(const CObList& fields, Place place) const {
    const AcfDib* scan = GetBitmap(0);
    if (m_documentLines == nullptr || scan == nullptr || scan->GetBits() == nullptr) {
        return FeFailure{"the scan is not registered"};
    }
    if (scan->GetBitCount() != 1) {
        return FeFailure{"the scan is not one bit per pixel"};
    }
    const CSize size = GetImageSize();
    const double skewRadians = m_skew * kRadiansPerDegree;
    FieldImages images;
    images.reserve(static_cast<std::size_t>(fields.GetCount()));
    for (POSITION position = fields.GetHeadPosition(); position != nullptr;) {
        const std::string name = "field " + std::to_string(images.size());
        const auto* field = dynamic_cast<const CAcfDataField*>(fields.GetNext(position));
        if (field == nullptr) {
            return FeFailure{name + " is not a field"};
        }
        Placement placement;
        if (FeResult<void> placed = place(field->GetRect(), placement, name); !placed) {
            return placed.failure();
        }
        const std::string mappedSize =
            std::to_string(placement.width) + " x " + std::to_string(placement.height) + " pixels";
        // An inverted rectangle has no image, and nothing inside the scan is longer than its perimeter.
        const LONG longest = size.cx + size.cy;
        if (placement.width < 0 || placement.height < 0) {
            return FeFailure{name + " maps to " + mappedSize + ", a negative size"};
        }
        if (placement.width > longest || placement.height > longest) {
            return FeFailure{name + " maps to " + mappedSize + ", more than the scan holds"};
        }
        // Without a sampled row or column no pixel is tested, so the corner alone must show it is here.
        const bool sampled = placement.height >= 3 && placement.width > 0;
        if (!sampled &&
            (placement.x < 0 || placement.x >= size.cx || placement.y < 0 || placement.y >= size.cy)) {
            return FeFailure{name + " lies outside the scan"};
        }
        const std::size_t bytes = static_cast<std::size_t>(CAcfDataImage::RowBytesOf(placement.width)) *
                                  static_cast<std::size_t>(placement.height);
        if (bytes > CAcfDataImage::kMaxBytes) {
            return FeFailure{name + " maps to " + mappedSize + ", too large a field image"};
        }
        if (placement.width > 0 && !std::isfinite(skewRadians)) {
            return FeFailure{name + " cannot be cut out along a skew that is not a number"};
        }
        std::vector<BYTE> bits(bytes, 0);
        if (!Sample(placement, skewRadians, bits)) {
            return FeFailure{name + " lies outside the scan"};
        }
        std::unique_ptr<CAcfDataImage> image =
            MakeFieldImage(*field, std::move(bits), placement.width, placement.height);
        image->SetResolution(scan->GetResolution());
        images.push_back(std::move(image));
    }
    return images;
}

std::optional<CAcfDocForm::FieldImages> CAcfDocForm::ExtractFieldImages(const CObList& fields) const {
    FeResult<FieldImages> images = CutOutFields(fields);
    return images ? std::optional(std::move(*images)) : std::nullopt;
}

FeResult<CAcfDocForm::FieldImages> CAcfDocForm::CutOutFields(const CObList& fields) const {
    return CutOut(fields,
                  [this](const CRect& rect, Placement& placement, const std::string& name) -> FeResult<void> {
                      if (PlaceByPairs(rect, placement)) {
                          return {};
                      }
                      const std::string unmatched = UnmatchedLines();
                      return FeFailure{!unmatched.empty() ? unmatched : name + " does not map onto the scan"};
                  });
}

std::optional<CAcfDocForm::FieldImages> CAcfDocForm::ExtractFieldImagesGlobal(const CObList& fields) const {
    FeResult<FieldImages> images = CutOut(
        fields, [this](const CRect& rect, Placement& placement, const std::string& name) -> FeResult<void> {
            if (PlaceGlobally(rect, placement)) {
                return {};
            }
            return FeFailure{name + " does not map onto the scan"};
        });
    return images ? std::optional(std::move(*images)) : std::nullopt;
}
