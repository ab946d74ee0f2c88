#include "forms/AcfHough.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <optional>
#include <utility>

#include "forms/AcfTruncate.h"
#include "imaging/BitAddress.h"

namespace {

constexpr int kMaxSpan = 180;
// 128 MB of counters: far above any page (an A4 page at 600 dpi needs under 200 000) and small enough
// that a nonsensical step or size is refused instead of exhausting memory.
constexpr long long kMaxCounters = 32LL * 1024 * 1024;

bool IsDirection(int direction) {
    return direction == kAcfHorizontal || direction == kAcfVertical;
}

// Extent along the lines (A) and across them (B).
int Along(int direction, int width, int height) {
    return direction == kAcfHorizontal ? width : height;
}
int Across(int direction, int width, int height) {
    return direction == kAcfHorizontal ? height : width;
}

// Adds one vote per column for every edge pixel of the rows. Per column the sine and cosine are those the
// vote formula asks for, computed once; the products and the sum are the formula's own, so every vote is
// the one that computing them per pixel would give.
//
// Pixels come in runs along a row or down a column, as the rules that make the lines are drawn. Along a
// run the vote of one column is a product and a sum, each rounded, then truncated: every step of it is
// monotonic, so equal votes lie together and a piece of the run whose two ends vote alike votes alike
// throughout. A run is therefore counted a piece at a time, with the same counts as voting each pixel:
// each piece's end is looked for where the exact line would leave its value, and halving settles it
// where rounding puts it elsewhere.
class Voter {
  public:
    // Horizontal lines: x cos + y sin; vertical lines: y cos + x sin.
    Voter(AcfHoughAccumulator& accumulator, int direction) : m_accumulator(accumulator) {
        const auto columns = static_cast<std::size_t>(accumulator.columns);
        std::vector<double>& cosines = direction == kAcfHorizontal ? m_pixelFactors : m_rowFactors;
        std::vector<double>& sines = direction == kAcfHorizontal ? m_rowFactors : m_pixelFactors;
        cosines.resize(columns);
        sines.resize(columns);
        m_rowTerms.resize(columns);
        for (std::size_t column = 0; column < columns; ++column) {
            const double theta = accumulator.AngleOf(static_cast<int>(column)) * kAcfHoughRadiansPerDegree;
            cosines[column] = std::cos(theta);
            sines[column] = std::sin(theta);
        }
        // A product is cheaper than a division where a piece's end is guessed at.
        for (const auto& [factors, inverses] :
             {std::pair{&m_pixelFactors, &m_pixelInverses}, std::pair{&m_rowFactors, &m_rowInverses}}) {
            inverses->resize(columns);
            std::transform(factors->begin(), factors->end(), inverses->begin(),
                           [](double factor) { return 1.0 / factor; });
        }
    }

    // The row's terms are worked out when the row first votes: most rows of a page have no edge.
    void StartRow(int y) {
        m_y = y;
        m_termsReady = false;
    }

    // Pixels from to last of the row last started.
    void VoteAlongRow(int from, int last) {
        if (!m_termsReady) {
            const double yd = m_y;
            for (std::size_t column = 0; column < m_rowTerms.size(); ++column) {
                m_rowTerms[column] = yd * m_rowFactors[column];
            }
            m_termsReady = true;
        }
        for (std::size_t column = 0; column < m_rowTerms.size(); ++column) {
            const double pixelFactor = m_pixelFactors[column];
            const double rowTerm = m_rowTerms[column];
            VoteRun(column, from, last, rowTerm, pixelFactor, m_pixelInverses[column],
                    [=](int x) { return static_cast<int>(x * pixelFactor + rowTerm); });
        }
    }

    // Pixels of column x in rows from to last.
    void VoteDownColumn(int x, int from, int last) {
        const double xd = x;
        for (std::size_t column = 0; column < m_rowTerms.size(); ++column) {
            const double pixelTerm = xd * m_pixelFactors[column];
            const double rowFactor = m_rowFactors[column];
            VoteRun(column, from, last, pixelTerm, rowFactor, m_rowInverses[column],
                    [=](int y) { return static_cast<int>(pixelTerm + y * rowFactor); });
        }
    }

  private:
    // Where along the run the vote of `base + t * factor` is expected to leave `value`, found without
    // rounding care (`inverse` is 1 / factor): the caller tests the positions around it. Truncation keeps
    // every value in a band of one, except 0, which takes (-1, 1).
    static double Departure(int value, double base, double factor, double inverse) {
        const double boundary =
            factor > 0.0 ? (value >= 0 ? value + 1.0 : value) : (value > 0 ? value : value - 1.0);
        return std::ceil((boundary - base) * inverse);
    }

    // `vote` is `base + t * factor` truncated, as the formula rounds it. The vote only ever moves one
    // way along the run, so the run is one piece when its ends vote alike, and every piece but the last
    // ends before the last pixel.
    template <class Vote>
    void VoteRun(std::size_t column, int from, int last, double base, double factor, double inverse,
                 Vote vote) {
        const int lastValue = vote(last);
        int first = from;
        int value = vote(first);
        while (value != lastValue) {
            // vote(end) is the value and vote(beyond) is not.
            int end = first;
            int beyond = last;
            int beyondValue = lastValue;
            const double departure = Departure(value, base, factor, inverse);
            if (departure > end && departure <= beyond) {
                // guess - 1 lies from end on, where the value is known to hold, to before beyond.
                const int guess = static_cast<int>(departure);
                const int before = vote(guess - 1);
                if (before == value) {
                    end = guess - 1;
                    if (guess < beyond) {
                        const int at = vote(guess);
                        if (at == value) {
                            end = guess;
                        } else {
                            beyond = guess;
                            beyondValue = at;
                        }
                    }
                } else {
                    beyond = guess - 1;
                    beyondValue = before;
                }
            }
            while (beyond - end > 1) {
                const int middle = end + (beyond - end) / 2;
                const int at = vote(middle);
                if (at == value) {
                    end = middle;
                } else {
                    beyond = middle;
                    beyondValue = at;
                }
            }
            Add(column, value, end - first + 1);
            first = beyond;
            value = beyondValue;
        }
        Add(column, value, last - first + 1);
    }

    // |x| and |y| are below the image size and the factors at most 1, so the value fits an int.
    void Add(std::size_t column, int value, int votes) {
        const long long row = m_accumulator.offset + static_cast<long long>(value);
        if (row >= 0 && row < m_accumulator.rows) {
            m_accumulator.counts[static_cast<std::size_t>(row) * m_rowTerms.size() + column] += votes;
        }
    }

    AcfHoughAccumulator& m_accumulator;
    std::vector<double> m_pixelFactors;
    std::vector<double> m_rowFactors;
    std::vector<double> m_pixelInverses;
    std::vector<double> m_rowInverses;
    std::vector<double> m_rowTerms;
    int m_y = 0;
    bool m_termsReady = false;
};

// Gathers the edge pixels, row by row, into the runs that the voter counts: along each row for
// horizontal lines, down each column for vertical ones, where a run stays open while the next row
// continues it.
class RunCollector {
  public:
    RunCollector(Voter& voter, int direction, int width)
        : m_voter(voter), m_alongRows(direction == kAcfHorizontal) {
        if (!m_alongRows) {
            m_columnStart.assign(static_cast<std::size_t>(width), -1);
            m_columnLast.assign(static_cast<std::size_t>(width), -1);
        }
    }

    void StartRow(int y) {
        m_voter.StartRow(y);
        m_y = y;
    }
    bool AlongRows() const { return m_alongRows; }
    // Edge pixels from to last of the current row, for horizontal lines.
    void AddAlongRow(int from, int last) {
        if (m_runStart >= 0 && from == m_runLast + 1) {
            m_runLast = last;
            return;
        }
        EndRowRun();
        m_runStart = from;
        m_runLast = last;
    }
    // One edge pixel of the current row, for vertical lines.
    void AddDownColumn(int x) {
        const auto index = static_cast<std::size_t>(x);
        if (m_columnStart[index] >= 0 && m_columnLast[index] == m_y - 1) {
            m_columnLast[index] = m_y;
            return;
        }
        EndColumnRun(x);
        m_columnStart[index] = m_y;
        m_columnLast[index] = m_y;
    }
    void EndRow() { EndRowRun(); }
    void Finish() {
        EndRowRun();
        for (std::size_t x = 0; x < m_columnStart.size(); ++x) {
            EndColumnRun(static_cast<int>(x));
        }
    }

  private:
    void EndRowRun() {
        if (m_runStart >= 0) {
            m_voter.VoteAlongRow(m_runStart, m_runLast);
            m_runStart = -1;
        }
    }
    void EndColumnRun(int x) {
        const auto index = static_cast<std::size_t>(x);
        if (m_columnStart[index] >= 0) {
            m_voter.VoteDownColumn(x, m_columnStart[index], m_columnLast[index]);
            m_columnStart[index] = -1;
        }
    }

    Voter& m_voter;
    bool m_alongRows;
    int m_y = 0;
    int m_runStart = -1;
    int m_runLast = -1;
    std::vector<int> m_columnStart;
    std::vector<int> m_columnLast;
};

// Hands the set bits of `edges`, pixels `first` on, to the collector: whole runs of them along a row.
void CollectWord(RunCollector& runs, int first, std::uint64_t edges) {
    while (edges != 0) {
        const int start = std::countl_zero(edges);
        if (!runs.AlongRows()) {
            runs.AddDownColumn(first + start);
            edges &= ~(std::uint64_t{1} << (63 - start));
            continue;
        }
        const int length = std::countl_one(edges << start);
        runs.AddAlongRow(first + start, first + start + length - 1);
        // Nothing is set before the run, so clearing it keeps what follows.
        edges = start + length == 64 ? 0 : edges & (~std::uint64_t{0} >> (start + length));
    }
}

// Eight bytes of a row from `byte` on, most significant first, with every pixel beyond the width (in the
// last used byte's padding or past it) as paper.
std::uint64_t RowWord(const BYTE* bytes, int byte, int usedBytes, BYTE lastMask) {
    std::uint64_t word = loadRowWord(bytes, byte, usedBytes);
    const int last = usedBytes - 1 - byte;
    if (last >= 0 && last < 8) {
        word &= ~(std::uint64_t{static_cast<BYTE>(~lastMask)} << (56 - 8 * last));
    }
    return word;
}

// Scans the rows once for whichever of the two accumulators are given: both directions test the same
// words of ink, so a caller that wants both pays for one scan.
void AccumulateRows(const BYTE* rows, int width, int height, AcfHoughAccumulator* horizontal,
                    AcfHoughAccumulator* vertical) {
    const int rowMargin = std::max(1, static_cast<int>(0.005 * height));
    const int byteMargin = (static_cast<int>(0.005 * width) + 7) / 8;
    const std::size_t stride = (static_cast<std::size_t>(width) + 31) / 32 * 4;
    const int usedBytes = (width + 7) / 8;
    const int tailBits = usedBytes * 8 - width;
    const auto lastMask = static_cast<BYTE>(0xFFu << tailBits);
    const int firstByte = byteMargin;
    const int endByte = usedBytes - byteMargin;
    std::optional<Voter> horizontalVoter;
    std::optional<Voter> verticalVoter;
    std::optional<RunCollector> alongRows;
    std::optional<RunCollector> downColumns;
    if (horizontal != nullptr) {
        alongRows.emplace(horizontalVoter.emplace(*horizontal, kAcfHorizontal), kAcfHorizontal, width);
    }
    if (vertical != nullptr) {
        downColumns.emplace(verticalVoter.emplace(*vertical, kAcfVertical), kAcfVertical, width);
    }
    for (int y = rowMargin; y <= height - rowMargin - 1; ++y) {
        const BYTE* bytes = rows + static_cast<std::size_t>(y) * stride;
        // Horizontal edges look at the next memory row, which exists because the row margin is at least 1.
        const BYTE* next = bytes + stride;
        for (std::optional<RunCollector>* runs : {&alongRows, &downColumns}) {
            if (runs->has_value()) {
                (*runs)->StartRow(y);
            }
        }
        for (int byte = firstByte; byte < endByte; byte += 8) {
            // A word clear of the last used byte needs no masking: most words of a row are such.
            const bool clear = byte + 8 < usedBytes;
            const std::uint64_t pixels =
                clear ? loadMsbFirst(bytes + byte) : RowWord(bytes, byte, usedBytes, lastMask);
            // Only the bytes inside the margins can vote; the byte after them still borders them.
            const int inside = std::min(8, endByte - byte);
            const std::uint64_t ink = inside == 8 ? pixels : pixels & ~(~std::uint64_t{0} >> (8 * inside));
            if (ink == 0) {
                continue;
            }
            if (alongRows.has_value()) {
                const std::uint64_t above =
                    clear ? loadMsbFirst(next + byte) : RowWord(next, byte, usedBytes, lastMask);
                CollectWord(*alongRows, byte * 8, ink & ~above);
            }
            if (downColumns.has_value()) {
                const std::uint64_t right =
                    (pixels << 1) |
                    (byte + 9 < usedBytes ? bytes[byte + 8] >> 7
                                          : RowWord(bytes, byte + 8, usedBytes, lastMask) >> 63);
                CollectWord(*downColumns, byte * 8, ink & ~right);
            }
        }
        if (alongRows.has_value()) {
            alongRows->EndRow();
        }
    }
    for (std::optional<RunCollector>* runs : {&alongRows, &downColumns}) {
        if (runs->has_value()) {
            (*runs)->Finish();
        }
    }
}

// The accumulator's shape for a width x height image, or null when it is not allocatable.
std::unique_ptr<AcfHoughAccumulator> ShapeFor(int width, int height, int direction, int span, double step) {
    const double halfSpan = span / 2.0;
    const double halfColumns = halfSpan / step;
    if (!(halfColumns < static_cast<double>(kMaxCounters))) {
        return nullptr;
    }
    const double sinHalf = std::sin(halfSpan * kAcfHoughRadiansPerDegree);
    const double cosHalf = std::cos(halfSpan * kAcfHoughRadiansPerDegree);
    const double along = Along(direction, width, height);
    const double across = Across(direction, width, height);
    const long long offset = Truncated(sinHalf * along);
    const long long rows = offset + Truncated(sinHalf * along + cosHalf * across);
    const long long columns = 2LL * Truncated(halfColumns) + 1;
    if (offset < 0 || rows <= 0 || rows > kMaxCounters || columns > kMaxCounters / rows) {
        return nullptr;
    }
    auto accumulator = std::make_unique<AcfHoughAccumulator>();
    accumulator->rows = static_cast<int>(rows);
    accumulator->columns = static_cast<int>(columns);
    accumulator->offset = static_cast<int>(offset);
    accumulator->halfColumns = static_cast<int>(columns / 2);
    accumulator->span = span;
    accumulator->step = step;
    return accumulator;
}

bool IsAccumulable(const BYTE* rows, int bitsPerPixel, int width, int height, int span, double step) {
    return rows != nullptr && bitsPerPixel == 1 && width > 0 && height > 0 && span >= 0 && span <= kMaxSpan &&
           std::isfinite(step) && step > 0.0 &&
           static_cast<long long>(width) * height <= std::numeric_limits<std::int32_t>::max();
}

void ClearCounts(AcfHoughAccumulator& accumulator) {
    accumulator.counts.assign(
        static_cast<std::size_t>(accumulator.rows) * static_cast<std::size_t>(accumulator.columns), 0);
}

struct RowPeak {
    long long strength = 0;
    double angle = 0.0;
};

// The strongest column of a row (row 0 alone, any other row summed with its two neighbours), the first
// column on a tie. Only a row at least `limit` strong can become a line, so only such a row has its
// column looked for; the strength of every row is needed to compare neighbours.
std::vector<RowPeak> RowPeaks(const AcfHoughAccumulator& accumulator, long long limit) {
    const auto columns = static_cast<std::size_t>(accumulator.columns);
    std::vector<RowPeak> peaks(static_cast<std::size_t>(accumulator.rows - 1));
    std::vector<long long> sums(columns);
    for (std::size_t row = 0; row < peaks.size(); ++row) {
        const std::int32_t* here = accumulator.counts.data() + row * columns;
        const std::int32_t* above = row > 0 ? here - columns : nullptr;
        const std::int32_t* below = here + columns;
        // From row 2 on, the previous row's sum loses the row that leaves and gains the one that enters:
        // two rows read instead of three, the same sums in 64 bits.
        const std::int32_t* leaving = row > 1 ? here - 2 * columns : nullptr;
        const auto sumAt = [&](std::size_t column) {
            if (above == nullptr) {
                return static_cast<long long>(here[column]);
            }
            if (leaving == nullptr) {
                return static_cast<long long>(above[column]) + here[column] + below[column];
            }
            return sums[column] - leaving[column] + below[column];
        };
        // Four running maxima, held apart, keep the comparisons independent of each other.
        long long best0 = sumAt(0);
        long long best1 = best0;
        long long best2 = best0;
        long long best3 = best0;
        std::size_t column = 0;
        for (; column + 4 <= columns; column += 4) {
            const long long s0 = sumAt(column);
            const long long s1 = sumAt(column + 1);
            const long long s2 = sumAt(column + 2);
            const long long s3 = sumAt(column + 3);
            sums[column] = s0;
            sums[column + 1] = s1;
            sums[column + 2] = s2;
            sums[column + 3] = s3;
            best0 = std::max(best0, s0);
            best1 = std::max(best1, s1);
            best2 = std::max(best2, s2);
            best3 = std::max(best3, s3);
        }
        for (; column < columns; ++column) {
            sums[column] = sumAt(column);
            best0 = std::max(best0, sums[column]);
        }
        const long long strength = std::max(std::max(best0, best1), std::max(best2, best3));
        peaks[row].strength = strength;
        if (strength >= limit) {
            const auto strongest =
                static_cast<std::size_t>(std::find(sums.begin(), sums.end(), strength) - sums.begin());
            peaks[row].angle = accumulator.AngleOf(static_cast<int>(strongest));
        }
    }
    return peaks;
}

AcfLine DetectedLine(LONG distance, double angle) {
    AcfLine line;
    line.distance = distance;
    line.angle = angle;
    return line;
}

int ThresholdOrDefault(int threshold, int direction, int width, int height) {
    return threshold != 0 ? threshold : static_cast<int>(0.3 * Along(direction, width, height));
}

bool IsInk(const AcfDib& image, long long x, long long y) {
    const CSize size = image.GetSize();
    if (image.GetBits() == nullptr || image.GetBitCount() != 1 || x < 0 || y < 0 || x >= size.cx ||
        y >= size.cy) {
        return false;
    }
    const BYTE* row =
        image.GetBits() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.GetStride());
    return ((row[x / 8] >> (7 - x % 8)) & 1) != 0;
}

// Whether the source line's band, `band` pixels either side of `centre` (the last one excluded), has ink
// at `along` in the part strictly between `band` and `end - band`: rows at column `along` for horizontal
// source lines, columns in row `along` for vertical ones.
bool HasInkAcross(const AcfDib& image, int direction, long long along, long long centre, int band,
                  long long end) {
    const long long first = std::max(centre - band, static_cast<long long>(band) + 1);
    const long long last = std::min(centre + band - 1, end - band - 1);
    for (long long across = first; across <= last; ++across) {
        if (direction == kAcfHorizontal ? IsInk(image, along, across) : IsInk(image, across, along)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool AcfHoughAccumulator::IsConsistent() const {
    return rows > 0 && columns > 0 && halfColumns >= 0 && halfColumns < columns && std::isfinite(step) &&
           step > 0.0 && counts.size() == static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
}

std::unique_ptr<AcfHoughAccumulator> HoughAccumulate(const BYTE* rows, int bitsPerPixel, int width,
                                                     int height, int direction, int span, double step) {
    if (!IsDirection(direction) || !IsAccumulable(rows, bitsPerPixel, width, height, span, step)) {
        return nullptr;
    }
    std::unique_ptr<AcfHoughAccumulator> accumulator = ShapeFor(width, height, direction, span, step);
    if (accumulator == nullptr) {
        return nullptr;
    }
    try {
        ClearCounts(*accumulator);
        AccumulateRows(rows, width, height, direction == kAcfHorizontal ? accumulator.get() : nullptr,
                       direction == kAcfVertical ? accumulator.get() : nullptr);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return accumulator;
}

AcfHoughPair HoughAccumulateBoth(const BYTE* rows, int bitsPerPixel, int width, int height, int span,
                                 double step) {
    if (!IsAccumulable(rows, bitsPerPixel, width, height, span, step)) {
        return {};
    }
    AcfHoughPair pair;
    pair.horizontal = ShapeFor(width, height, kAcfHorizontal, span, step);
    pair.vertical = ShapeFor(width, height, kAcfVertical, span, step);
    try {
        for (AcfHoughAccumulator* accumulator : {pair.horizontal.get(), pair.vertical.get()}) {
            if (accumulator != nullptr) {
                ClearCounts(*accumulator);
            }
        }
        AccumulateRows(rows, width, height, pair.horizontal.get(), pair.vertical.get());
    } catch (const std::bad_alloc&) {
        // Short of memory for both at once, each direction may still fit on its own.
        pair.horizontal.reset();
        pair.vertical.reset();
        pair.horizontal = HoughAccumulate(rows, bitsPerPixel, width, height, kAcfHorizontal, span, step);
        pair.vertical = HoughAccumulate(rows, bitsPerPixel, width, height, kAcfVertical, span, step);
    }
    return pair;
}

std::unique_ptr<AcfHoughAccumulator> HoughFromDib(const AcfDib& image, int direction, int span, double step) {
    const CSize size = image.GetSize();
    return HoughAccumulate(image.GetBits(), image.GetBitCount(), size.cx, size.cy, direction, span, step);
}

AcfLineList FindPeakLines(const AcfHoughAccumulator& accumulator, int width, int height, int threshold,
                          int direction) {
    if (!accumulator.IsConsistent() || accumulator.rows < 3 || !IsDirection(direction) || width <= 0 ||
        height <= 0) {
        return {};
    }
    const int across = Across(direction, width, height);
    const int near = static_cast<int>(0.005 * across);
    const int far = static_cast<int>(0.02 * across);
    const long long limit = ThresholdOrDefault(threshold, direction, width, height);
    const int lastRow = accumulator.rows - 2;
    std::vector<RowPeak> peaks;
    std::vector<bool> kept;
    try {
        peaks = RowPeaks(accumulator, limit);
        kept.assign(static_cast<std::size_t>(lastRow + 1), false);
    } catch (const std::bad_alloc&) {
        return {};
    }
    auto peak = [&peaks](int row) -> const RowPeak& { return peaks[static_cast<std::size_t>(row)]; };

    // Row 0 starts as the last kept row without being kept: a row within reach of it is kept only when
    // stronger than row 0, and row 0 itself never is.
    int lastKept = 0;
    long long lastStrength = peak(0).strength;
    double lastAngle = 0.0;
    for (int row = 0; row <= accumulator.rows - 3; ++row) {
        const long long strength = peak(row).strength;
        const long long before = row > 0 ? peak(row - 1).strength : 0;
        if (strength < before || strength < peak(row + 1).strength || strength < limit) {
            continue;
        }
        const int separation = peak(row).angle == lastAngle ? near : far;
        if (row - lastKept <= separation) {
            if (strength <= lastStrength) {
                continue;
            }
            kept[static_cast<std::size_t>(lastKept)] = false;
        }
        kept[static_cast<std::size_t>(row)] = true;
        lastKept = row;
        lastStrength = strength;
        lastAngle = peak(row).angle;
    }

    // The first pass only compares a row with the last kept one; a strong row can still have a weaker
    // neighbour of another angle within `far` on either side.
    for (int row = 1; row <= lastRow; ++row) {
        if (!kept[static_cast<std::size_t>(row)]) {
            continue;
        }
        const int from = std::max(1, row - far);
        const int to = std::min(lastRow, row + far - 1);
        for (int other = from; other <= to; ++other) {
            if (other != row && kept[static_cast<std::size_t>(other)] &&
                peak(other).strength < peak(row).strength && peak(other).angle != peak(row).angle) {
                kept[static_cast<std::size_t>(other)] = false;
            }
        }
    }

    AcfLineList lines;
    try {
        for (int row = 0; row <= lastRow; ++row) {
            if (kept[static_cast<std::size_t>(row)]) {
                lines.push_back(DetectedLine(row - accumulator.offset, peak(row).angle));
            }
        }
    } catch (const std::bad_alloc&) {
        // The lines found so far are still a usable, sorted answer.
    }
    return lines;
}

double ModeAngle(const AcfLineList& lines) {
    constexpr std::size_t kMaxDistinct = 180;
    struct Tally {
        double angle;
        int count;
    };
    std::vector<Tally> tallies;
    tallies.reserve(kMaxDistinct);
    for (const AcfLine& line : lines) {
        auto found = std::find_if(tallies.begin(), tallies.end(),
                                  [&line](const Tally& tally) { return tally.angle == line.angle; });
        if (found != tallies.end()) {
            ++found->count;
        } else if (tallies.size() < kMaxDistinct) {
            tallies.push_back({line.angle, 1});
        }
    }
    if (tallies.empty()) {
        return 90.0;
    }
    const Tally* best = &tallies.front();
    for (const Tally& tally : tallies) {
        if (tally.count > best->count) {
            best = &tally;
        }
    }
    return best->angle;
}

AcfLineList FindPeakLinesAtAngle(const AcfHoughAccumulator& accumulator, int width, int height, int threshold,
                                 int direction, double angle) {
    if (!accumulator.IsConsistent() || !IsDirection(direction) || width <= 0 || height <= 0) {
        return {};
    }
    const LONG column = Truncated(accumulator.halfColumns - (90.0 - angle) / accumulator.step);
    if (column < 0 || column >= accumulator.columns) {
        return {};
    }
    const long long limit = ThresholdOrDefault(threshold, direction, width, height);
    AcfLineList lines;
    for (int row = 2; row <= accumulator.rows - 3;) {
        const long long centre = accumulator.At(row, column);
        long long sum = centre;
        bool isPeak = true;
        for (const int neighbour : {row - 2, row - 1, row + 1, row + 2}) {
            const long long count = accumulator.At(neighbour, column);
            isPeak = isPeak && centre > count;
            sum += count;
        }
        if (isPeak && sum > limit) {
            try {
                lines.push_back(DetectedLine(row - accumulator.offset, angle));
            } catch (const std::bad_alloc&) {
                return lines;
            }
            row += 5;
        } else {
            ++row;
        }
    }
    return lines;
}

void AddCrossLines(const AcfDib& image, int width, int height, int direction, AcfLineList& target,
                   const AcfLineList& source) {
    if (!IsDirection(direction) || width <= 0 || height <= 0) {
        return;
    }
    const int marginX = static_cast<int>(0.005 * width);
    const int marginY = static_cast<int>(0.005 * height);
    // Walking along the source lines: x for horizontal ones, y for vertical ones.
    const int alongEnd = direction == kAcfHorizontal ? width : height;
    const int acrossEnd = direction == kAcfHorizontal ? height : width;
    const int alongMargin = direction == kAcfHorizontal ? marginX : marginY;
    const int acrossMargin = direction == kAcfHorizontal ? marginY : marginX;
    for (const AcfLine& line : source) {
        if (line.state == 1) {
            continue;
        }
        const double theta = line.angle * kAcfLineRadiansPerDegree;
        const double rho = line.distance;
        const double slope = line.angle == 90.0 ? 0.0 : -1.0 / std::tan(theta);
        const double intercept = rho / std::sin(theta);
        // Answers whether the walk met ink at `along`, and then inserts the line across it.
        auto crossAt = [&](int along) {
            const LONG centre = Truncated(intercept + slope * along);
            if (!HasInkAcross(image, direction, along, centre, acrossMargin, acrossEnd)) {
                return false;
            }
            AcfLine cross;
            cross.distance = Truncated((along - std::cos(theta) * rho) / std::sin(theta));
            cross.angle = 180.0 - line.angle;
            cross.state = 1;
            InsertLineSorted(target, cross, alongMargin);
            return true;
        };
        for (int along = alongMargin; along <= alongEnd - alongMargin - 1; ++along) {
            if (crossAt(along)) {
                break;
            }
        }
        for (int along = alongEnd - alongMargin; along >= alongMargin + 1; --along) {
            if (crossAt(along)) {
                break;
            }
        }
    }
}

BOOL InsertLineSorted(AcfLineList& lines, const AcfLine& line, LONG minDistance) {
    auto position = lines.begin();
    for (; position != lines.end(); ++position) {
        const long long difference = static_cast<long long>(position->distance) - line.distance;
        if (std::llabs(difference) <= minDistance) {
            return FALSE;
        }
        if (position->distance > line.distance) {
            break;
        }
    }
    try {
        lines.insert(position, line);
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    return TRUE;
}

LONG ComputeLineEndpoints(AcfLineList& lines, int width, int height, int direction) {
    const bool horizontal = direction == kAcfHorizontal;
    const double length = horizontal ? width : height;
    for (AcfLine& line : lines) {
        const double theta = line.angle * kAcfLineRadiansPerDegree;
        const double start = line.distance / std::sin(theta);
        const double run = line.angle == 90.0 ? 0.0 : length / std::tan(theta);
        const LONG near = Truncated(start);
        const LONG far = Truncated(start - run);
        if (horizontal) {
            line.x1 = 0;
            line.y1 = near;
            line.x2 = width - 1;
            line.y2 = far;
        } else {
            line.y1 = 0;
            line.x1 = near;
            line.y2 = height - 1;
            line.x2 = far;
        }
    }
    return static_cast<LONG>(lines.size());
}

void AppendLine(AcfLineList& lines, const AcfLine& line) {
    lines.push_back(line);
}

BOOL FreeLineList(AcfLineList& lines) {
    if (lines.empty()) {
        return FALSE;
    }
    lines.clear();
    lines.shrink_to_fit();
    return TRUE;
}

namespace {

// The peaks, then the search again at their most frequent angle; no lines without an accumulator.
AcfLineList LinesAtModeAngle(const AcfHoughAccumulator* accumulator, int width, int height, int threshold,
                             int direction) {
    if (accumulator == nullptr) {
        return {};
    }
    AcfLineList peaks = FindPeakLines(*accumulator, width, height, threshold, direction);
    if (peaks.empty()) {
        return {};
    }
    const double angle = ModeAngle(peaks);
    FreeLineList(peaks);
    return FindPeakLinesAtAngle(*accumulator, width, height, threshold, direction, angle);
}

}  // namespace

AcfLineList DetectLines(const AcfDib& image, int direction, int span, double step, int threshold) {
    const CSize size = image.GetSize();
    return LinesAtModeAngle(HoughFromDib(image, direction, span, step).get(), size.cx, size.cy, threshold,
                            direction);
}

BOOL DetectFormLines(const AcfDib& image, int span, double step, AcfLineSet& set) {
    const CSize size = image.GetSize();
    if (image.GetBits() == nullptr || image.GetBitCount() != 1 || size.cx <= 0 || size.cy <= 0) {
        return FALSE;
    }
    const int width = size.cx;
    const int height = size.cy;
    AcfLineList horizontal;
    AcfLineList vertical;
    {
        const AcfHoughPair accumulators =
            HoughAccumulateBoth(image.GetBits(), image.GetBitCount(), width, height, span, step);
        horizontal = LinesAtModeAngle(accumulators.horizontal.get(), width, height,
                                      static_cast<int>(width * 0.3), kAcfHorizontal);
        vertical = LinesAtModeAngle(accumulators.vertical.get(), width, height,
                                    static_cast<int>(height * 0.3), kAcfVertical);
    }
    const LONG kind =
        AcfLineSetKind(static_cast<LONG>(horizontal.size()), static_cast<LONG>(vertical.size()));
    if (kind < 0) {
        return FALSE;
    }
    // Registration needs lines of both directions; a direction with one line or none takes the ends of
    // the other direction's lines instead, and a lone line beside many is too weak to anchor anything.
    if (!horizontal.empty() && vertical.size() <= 1) {
        if (kind == 2) {
            vertical.clear();
        }
        AddCrossLines(image, width, height, kAcfHorizontal, vertical, horizontal);
    }
    if (!vertical.empty() && horizontal.size() <= 1) {
        if (kind == 3) {
            horizontal.clear();
        }
        AddCrossLines(image, width, height, kAcfVertical, horizontal, vertical);
    }
    ComputeLineEndpoints(horizontal, width, height, kAcfHorizontal);
    ComputeLineEndpoints(vertical, width, height, kAcfVertical);
    set.kind = kind;
    set.horizontal = std::move(horizontal);
    set.vertical = std::move(vertical);
    return TRUE;
}
