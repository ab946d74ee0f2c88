#include "forms/CAcfBlobAnalyzer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "imaging/BitAddress.h"

namespace {

constexpr LONG kReservedMark = -10;
constexpr std::int64_t kLargestHistogramArea = 40000;
constexpr int kHistogramBins = 20;

// Where one run of ink lies in its row, the provisional label it was given, and the first row of it
// not yet added to its label's statistics (see RunLabeller).
struct Run {
    LONG start;
    LONG end;
    std::uint32_t label;
    LONG pendingFrom;
};

// Pixels first..last of a row, all different from the row scanned before.
struct Change {
    LONG first;
    LONG last;
};

// What is known of a row's pixels against those of the row before it.
enum class Likeness : char { kUnknown, kSame, kDifferent };

// Where run `run` of the row above goes on in the next row when `used` changes move its ends (see
// RunLabeller::PlanMove); used 0 where they do not.
struct Move {
    std::size_t run = 0;
    std::size_t used = 0;
    LONG start = 0;
    LONG end = 0;
};

// What the runs of one provisional label add up to; merged into the component's survivor at the end.
struct LabelStats {
    LONG firstRunX;
    LONG firstRunRow;
    LONG minX;
    LONG minRow;
    LONG maxX;
    LONG maxRow;
    std::int64_t pixelCount;
};

// The working memory of a labelling. The bar-area search keeps one for each thread from one field
// image to the next, so that a form's many small fields are labelled without allocating.
struct LabelWork {
    std::vector<Change> changes;
    std::vector<Move> moves;
    std::vector<Run> above;
    std::vector<Run> current;
    std::vector<std::uint32_t> parent;
    std::vector<LabelStats> stats;
    std::vector<std::uint32_t> survivors;
    // The speck filter's.
    std::vector<const BYTE*> rows;
    std::vector<char> likeness;
    std::vector<std::uint64_t> words;
    std::vector<BYTE> paper;
    std::vector<BYTE> storage;

    // Gives back what a large image made the memory grow to, so that one large field does not stay
    // with the thread.
    void Trim() {
        constexpr std::size_t kKeptBytes = std::size_t{1} << 20;
        TrimOne(changes, kKeptBytes);
        TrimOne(moves, kKeptBytes);
        TrimOne(above, kKeptBytes);
        TrimOne(current, kKeptBytes);
        TrimOne(parent, kKeptBytes);
        TrimOne(stats, kKeptBytes);
        TrimOne(survivors, kKeptBytes);
        TrimOne(rows, kKeptBytes);
        TrimOne(likeness, kKeptBytes);
        TrimOne(words, kKeptBytes);
        TrimOne(paper, kKeptBytes);
        TrimOne(storage, kKeptBytes);
    }

  private:
    template <class T>
    static void TrimOne(std::vector<T>& values, std::size_t keptBytes) {
        if (values.capacity() * sizeof(T) > keptBytes) {
            std::vector<T>().swap(values);
        }
    }
};

// The eight bytes of a row from `offset` as they lie in memory.
inline std::uint64_t Bytes(const BYTE* row, std::int64_t offset) {
    std::uint64_t bytes = 0;
    std::memcpy(&bytes, row + offset, 8);
    return bytes;
}

// The pixels of the last eight bytes of a row `width` pixels wide, as those bytes lie in memory.
std::uint64_t TailKeep(int width) {
    const auto lastByte = static_cast<BYTE>(0xFFu << ((8 - width % 8) % 8));
    BYTE keep[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, lastByte};
    std::uint64_t mask = 0;
    std::memcpy(&mask, keep, 8);
    return mask;
}

// Whether two rows of `byteCount` bytes hold the same pixels; `tailKeep` (see TailKeep) and `lastMask`
// keep the pixels of the last byte. Every byte is compared without stopping at the first difference,
// which lies at a place no branch can foresee.
inline bool SamePixels(const BYTE* a, const BYTE* b, std::int64_t byteCount, std::uint64_t tailKeep,
                       BYTE lastMask) {
    if (byteCount < 8) {
        unsigned differs = (a[byteCount - 1] ^ b[byteCount - 1]) & lastMask;
        for (std::int64_t i = 0; i + 1 < byteCount; ++i) {
            differs |= a[i] ^ b[i];
        }
        return differs == 0;
    }
    std::uint64_t differs = (Bytes(a, byteCount - 8) ^ Bytes(b, byteCount - 8)) & tailKeep;
    for (std::int64_t i = 0; i < byteCount - 8; i += 8) {
        differs |= Bytes(a, i) ^ Bytes(b, i);
    }
    return differs == 0;
}

// Calls `found(first, last)` for each stretch of set pixels among pixels from..to-1, in ascending order,
// reading the pixels 64 at a time through `wordAt(base)`: pixels base..base+63, the first in the most
// significant bit. Stops, answering false, as soon as `found` answers false.
template <class WordAt, class Found>
inline bool ForEachStretch(std::int64_t from, std::int64_t to, WordAt wordAt, Found found) {
    bool inStretch = false;
    std::int64_t first = 0;
    for (std::int64_t base = from & ~std::int64_t{63}; base < to; base += 64) {
        std::uint64_t word = wordAt(base);
        if (base < from) {
            word &= ~std::uint64_t{0} >> (from - base);
        }
        if (to - base < 64) {
            word &= ~std::uint64_t{0} << (64 - (to - base));
        }
        // Most words are all clear, or all set inside a stretch: nothing begins or ends in them.
        if (word == (inStretch ? ~std::uint64_t{0} : 0)) {
            continue;
        }
        int pos = 0;
        while (pos < 64) {
            const std::uint64_t rest = (inStretch ? ~word : word) << pos;
            if (rest == 0) {
                break;
            }
            pos += std::countl_zero(rest);
            if (!inStretch) {
                first = base + pos;
            } else if (!found(static_cast<LONG>(first), static_cast<LONG>(base + pos - 1))) {
                return false;
            }
            inStretch = !inStretch;
        }
    }
    return !inStretch || found(static_cast<LONG>(first), static_cast<LONG>(to - 1));
}

// Labels runs row by row. A run gets a new label exactly when no run of the row above touches it (8
// neighbours); otherwise it takes the label of a run above that it touches. Every contact unites the
// two labels, the larger label becoming the root, so that the survivor of a component is its largest
// provisional label.
//
// Bars, rules and the strokes of glyphs repeat their runs from row to row, and a scan differs from the
// row above in a few specks. A run whose pixels and the pixel on either side equal those above is the
// run above again: it touches that run only (runs lie two pixels apart), takes its label, unites nothing
// and widens no box. Such runs are carried over from the row above without looking at their bits, and
// only the stretches around pixels that changed are scanned. A carried run owes its label the rows since
// it was last scanned, which are added in one go when it ends or the image does.
class RunLabeller {
    // Room for the labels of a field image before the tables grow.
    static constexpr std::size_t kFirstLabels = 256;
    // Changed rows after one that could not move its runs in place before the next try.
    static constexpr int kRowsBetweenMoveTries = 4;

  public:
    RunLabeller(int width, LabelWork& work)
        : width_(width),
          byteCount_((std::int64_t{width} + 7) / 8),
          lastMask_(static_cast<BYTE>(0xFFu << ((8 - width % 8) % 8))),
          tailKeep_(TailKeep(width)),
          parent_(work.parent),
          stats_(work.stats),
          survivors_(work.survivors) {
        // A row holds at most one run in every two pixels, and a sentinel: the run rows never grow once
        // made.
        const auto most = static_cast<std::size_t>(width / 2 + 2);
        work.changes.resize(std::max(work.changes.size(), most));
        work.above.resize(std::max(work.above.size(), most));
        work.current.resize(std::max(work.current.size(), most));
        work.moves.resize(std::max(work.moves.size(), most));
        changes_ = work.changes.data();
        moves_ = work.moves.data();
        above_ = work.above.data();
        current_ = work.current.data();
        parent_.assign(1, 0);
        stats_.assign(1, LabelStats{});
        parent_.reserve(kFirstLabels);
        stats_.reserve(kFirstLabels);
    }

    // `likeness`: what is known of the row against the row before it.
    void ScanRow(const BYTE* row, LONG rowIndex, Likeness likeness = Likeness::kUnknown) {
        if (previous_ != nullptr &&
            (likeness == Likeness::kSame || (likeness == Likeness::kUnknown && SameAsPrevious(row)))) {
            return;  // every run goes on as it is
        }
        // Where most runs above would change, looking at every run of the row is quicker.
        const bool carry = previous_ != nullptr && ListChanges(row, aboveCount_ / 2);
        previous_ = row;
        currentCount_ = 0;
        nextAbove_ = 0;
        if (!carry) {
            for (std::size_t i = 0; i < aboveCount_; ++i) {
                Settle(above_[i], rowIndex);
            }
            ScanSpan(row, 0, width_, rowIndex);
            FinishRow();
            return;
        }
        // Rows where only ends move come in stretches (the middle of skewed bars, a speck at a side),
        // and so do the rows where bars begin and end: after a row that needed the full pass, the next
        // few go to it directly.
        if (movedInPlace_ || ++rowsSinceMoveTried_ >= kRowsBetweenMoveTries) {
            rowsSinceMoveTried_ = 0;
            movedInPlace_ = MoveEdgesInPlace(rowIndex);
            if (movedInPlace_) {
                return;
            }
        }
        // Pixels before `from` are labelled; it is 0 or paper in both rows. The runs above before
        // `undecided` are carried or settled; those from it on begin after every change so far.
        LONG from = 0;
        bool changedSinceFrom = false;
        std::size_t undecided = 0;
        for (std::size_t c = 0; c < changeCount_; ++c) {
            const Change& change = changes_[c];
            // The runs that end before the change and its neighbours: no change reaches them. They are
            // copied as they are found, after the stretch before them, to pass over them only once.
            std::size_t reached = undecided;
            if (reached < aboveCount_ && above_[reached].end < change.first - 1) {
                if (changedSinceFrom) {
                    ScanSpan(row, from, above_[reached].start - 1, rowIndex);
                    changedSinceFrom = false;
                }
                do {
                    current_[currentCount_++] = above_[reached];
                    ++reached;
                } while (above_[reached].end < change.first - 1);  // the sentinel ends past every change
                nextAbove_ = reached;
                from = above_[reached - 1].end + 1;
            }
            undecided = reached;
            if (const std::size_t used = MoveEdges(row, c, reached, from, changedSinceFrom, rowIndex);
                used > 0) {
                c += used - 1;
                undecided = reached + 1;
                continue;
            }
            // The ends of bars that a skew or a slant leaves one above the other: a run that is gone
            // entirely, and a run that touches no run above.
            if (reached < aboveCount_ && change.first == above_[reached].start &&
                change.last == above_[reached].end) {
                if (changedSinceFrom) {
                    ScanSpan(row, from, change.first - 1, rowIndex);
                    changedSinceFrom = false;
                }
                Settle(above_[reached], rowIndex);
                undecided = reached + 1;
                nextAbove_ = reached + 1;
                from = change.last + 1;
                continue;
            }
            // A run settled for an earlier change may reach on past this one.
            if (above_[reached].start > change.last + 1 &&  // the sentinel starts past every change
                (reached == 0 || above_[reached - 1].end < change.first - 1)) {
                if (changedSinceFrom) {
                    ScanSpan(row, from, change.first - 1, rowIndex);
                    changedSinceFrom = false;
                }
                const std::int64_t length = std::int64_t{change.last} - change.first + 1;
                Append(change.first, change.last, NewLabel(change.first, change.last, rowIndex, length),
                       rowIndex);
                from = change.last + 1;
                continue;
            }
            // The runs that the change or its neighbours reach are labelled again with its stretch.
            while (undecided < aboveCount_ && above_[undecided].start <= change.last + 1) {
                Settle(above_[undecided], rowIndex);
                ++undecided;
            }
            changedSinceFrom = true;
        }
        Carry(row, undecided, aboveCount_, from, changedSinceFrom, rowIndex);
        if (changedSinceFrom) {
            ScanSpan(row, from, width_, rowIndex);
        }
        FinishRow();
    }

    // Folds every label into its root and answers the roots in ascending order; `rows` is the height.
    const std::vector<std::uint32_t>& Resolve(LONG rows) {
        for (std::size_t i = 0; i < aboveCount_; ++i) {
            Settle(above_[i], rows);
        }
        aboveCount_ = 0;
        std::vector<std::uint32_t>& survivors = survivors_;
        survivors.clear();
        survivors.reserve(parent_.size());
        for (std::uint32_t label = 1; label < parent_.size(); ++label) {
            const std::uint32_t root = Find(label);
            if (root == label) {
                survivors.push_back(label);
                continue;
            }
            LabelStats& into = stats_[root];
            const LabelStats& from = stats_[label];
            into.minX = std::min(into.minX, from.minX);
            into.minRow = std::min(into.minRow, from.minRow);
            into.maxX = std::max(into.maxX, from.maxX);
            into.maxRow = std::max(into.maxRow, from.maxRow);
            into.pixelCount += from.pixelCount;
        }
        return survivors;
    }

    const LabelStats& Stats(std::uint32_t label) const { return stats_[label]; }

  private:
    void FinishRow() {
        std::swap(above_, current_);
        aboveCount_ = currentCount_;
        above_[aboveCount_] = Run{std::numeric_limits<LONG>::max(), std::numeric_limits<LONG>::max(), 0,
                                  std::numeric_limits<LONG>::max()};
    }

    bool SameAsPrevious(const BYTE* row) const {
        return SamePixels(row, previous_, byteCount_, tailKeep_, lastMask_);
    }

    // Lists the stretches of pixels where `row` differs from the last row scanned, in ascending order
    // and followed by one past the row; false, with the list unfinished, when there are more than `most`.
    bool ListChanges(const BYTE* row, std::size_t most) {
        changeCount_ = 0;
        const bool listed = ForEachStretch(
            0, width_,
            [&](std::int64_t base) {
                return loadRowWord(row, base / 8, byteCount_) ^ loadRowWord(previous_, base / 8, byteCount_);
            },
            [&](LONG first, LONG last) {
                if (changeCount_ == most) {
                    return false;
                }
                changes_[changeCount_++] = Change{first, last};
                return true;
            });
        changes_[changeCount_] = Change{std::numeric_limits<LONG>::max(), std::numeric_limits<LONG>::max()};
        return listed;
    }

    // Carries the runs above first..last-1 over to this row, after labelling the stretch since `from`
    // when it changed.
    void Carry(const BYTE* row, std::size_t first, std::size_t last, LONG& from, bool& changedSinceFrom,
               LONG rowIndex) {
        if (first == last) {
            return;
        }
        if (changedSinceFrom) {
            ScanSpan(row, from, above_[first].start - 1, rowIndex);
            changedSinceFrom = false;
        }
        // Blocks are short: a loop beats a call to copy them.
        for (std::size_t i = first; i < last; ++i) {
            current_[currentCount_++] = above_[i];
        }
        nextAbove_ = last;
        from = above_[last - 1].end + 1;
    }

    // Where the only changes that reach run r above move its ends, the run goes on as one run that touches
    // it alone: it takes its label, unites nothing, and needs no scan. A skewed bar moves an end a pixel
    // every few rows, its slanted top and bottom a few pixels, and a speck at its side does so for one row.
    // Answers how many changes from c that takes (0 where they do otherwise) and where the run then lies.
    Move PlanMove(std::size_t c, std::size_t r) const {
        if (r >= aboveCount_) {
            return Move{};
        }
        const Run& run = above_[r];
        Move move{r, 0, run.start, run.end};
        for (; c + move.used < changeCount_ && changes_[c + move.used].first <= run.end + 1; ++move.used) {
            const Change& change = changes_[c + move.used];
            if (move.used == 2) {
                return Move{};
            }
            if (move.used == 0 && change.last == run.start - 1) {
                move.start = change.first;  // ink added before the run
            } else if (move.used == 0 && change.first == run.start && change.last < run.end) {
                move.start = change.last + 1;
            } else if (change.first > run.start && change.last == run.end) {
                move.end = change.first - 1;
            } else if (change.first == run.end + 1) {
                move.end = change.last;  // ink added after the run
            } else {
                return Move{};
            }
        }
        // The run must not vanish, nor reach the run before or after it above. The pixels beside its new
        // ends did not change, and were paper.
        if (move.start > move.end ||
            (move.start < run.start && r > 0 && above_[r - 1].end >= move.start - 1) ||
            (move.end > run.end && above_[r + 1].start <= move.end + 1)) {
            return Move{};
        }
        return move;
    }

    // Adds a moved run's pixels in this row, and its ends, to its label.
    void ApplyMove(const Move& move, LONG rowIndex) {
        const Run& run = above_[move.run];
        Settle(run, rowIndex);
        LabelStats& stats = stats_[run.label];
        stats.minX = std::min(stats.minX, move.start);
        stats.maxX = std::max(stats.maxX, move.end);
        stats.maxRow = rowIndex;
        stats.pixelCount += std::int64_t{move.end} - move.start + 1;
    }

    // Carries run r of the row above into this row where the changes from c move only its ends, after
    // labelling the stretch before it; answers how many changes that takes, 0 where they do otherwise.
    std::size_t MoveEdges(const BYTE* row, std::size_t c, std::size_t r, LONG& from, bool& changedSinceFrom,
                          LONG rowIndex) {
        const Move move = PlanMove(c, r);
        if (move.used == 0) {
            return 0;
        }
        if (changedSinceFrom) {
            ScanSpan(row, from, move.start - 1, rowIndex);
            changedSinceFrom = false;
        }
        ApplyMove(move, rowIndex);
        const Run& run = above_[r];
        from = std::max(move.end, run.end) + 1;
        Append(move.start, move.end, run.label, rowIndex);
        nextAbove_ = r + 1;
        return move.used;
    }

    // Where every change of the row moves an end of a run above, the runs are moved where they lie and
    // all others go on as they are, with no copy of the row; false, with nothing changed, otherwise.
    bool MoveEdgesInPlace(LONG rowIndex) {
        std::size_t planned = 0;
        std::size_t r = 0;
        for (std::size_t c = 0; c < changeCount_;) {
            while (above_[r].end < changes_[c].first - 1) {  // the sentinel ends past every change
                ++r;
            }
            const Move move = PlanMove(c, r);
            if (move.used == 0) {
                return false;
            }
            moves_[planned++] = move;
            c += move.used;
            ++r;
        }
        for (std::size_t m = 0; m < planned; ++m) {
            const Move& move = moves_[m];
            ApplyMove(move, rowIndex);
            Run& run = above_[move.run];
            run.start = move.start;
            run.end = move.end;
            run.pendingFrom = rowIndex + 1;
        }
        return true;
    }

    // Adds the rows a run owes its label up to the row before `rowIndex`.
    void Settle(const Run& run, LONG rowIndex) {
        if (run.pendingFrom >= rowIndex) {
            return;
        }
        LabelStats& stats = stats_[run.label];
        stats.maxRow = std::max(stats.maxRow, rowIndex - 1);
        stats.pixelCount +=
            (std::int64_t{rowIndex} - run.pendingFrom) * (std::int64_t{run.end} - run.start + 1);
    }

    // Labels the runs of pixels from..to-1 of the row; the pixel before `from` and the pixel at `to` are
    // paper or outside the row.
    void ScanSpan(const BYTE* row, std::int64_t from, std::int64_t to, LONG rowIndex) {
        ForEachStretch(
            from, to, [&](std::int64_t base) { return loadRowWord(row, base / 8, byteCount_); },
            [&](LONG start, LONG end) {
                CloseRun(start, end, rowIndex);
                return true;
            });
    }

    void CloseRun(LONG start, LONG end, LONG rowIndex) {
        const std::int64_t length = std::int64_t{end} - start + 1;
        while (nextAbove_ < aboveCount_ && above_[nextAbove_].end < start - 1) {
            ++nextAbove_;
        }
        // The run that ends furthest right may touch the next run too, so it stays at nextAbove_.
        std::size_t touching = nextAbove_;
        if (touching == aboveCount_ || above_[touching].start > end + 1) {
            Append(start, end, NewLabel(start, end, rowIndex, length), rowIndex);
            return;
        }
        // A one-pixel run keeps the first labelled neighbour of up-left, up, up-right; a longer run ends
        // with the smallest label it meets above, as relabelling the run pixel by pixel would leave it.
        std::uint32_t label = above_[touching].label;
        for (; touching < aboveCount_ && above_[touching].start <= end + 1; ++touching) {
            if (end > start) {
                label = std::min(label, above_[touching].label);
            }
            Unite(above_[nextAbove_].label, above_[touching].label);
        }
        LabelStats& stats = stats_[label];
        stats.minX = std::min(stats.minX, start);
        stats.maxX = std::max(stats.maxX, end);
        stats.maxRow = rowIndex;
        stats.pixelCount += length;
        Append(start, end, label, rowIndex);
    }

    // Field by field: a whole Run built on the stack and copied in stalls on its store.
    void Append(LONG start, LONG end, std::uint32_t label, LONG rowIndex) {
        Run& run = current_[currentCount_++];
        run.start = start;
        run.end = end;
        run.label = label;
        run.pendingFrom = rowIndex + 1;
    }

    std::uint32_t NewLabel(LONG start, LONG end, LONG rowIndex, std::int64_t length) {
        if (parent_.size() > static_cast<std::size_t>(std::numeric_limits<LONG>::max())) {
            throw std::length_error("more components than labels");
        }
        const auto label = static_cast<std::uint32_t>(parent_.size());
        parent_.push_back(label);
        stats_.push_back(LabelStats{start, rowIndex, start, rowIndex, end, rowIndex, length});
        return label;
    }

    std::uint32_t Find(std::uint32_t label) {
        while (parent_[label] != label) {
            parent_[label] = parent_[parent_[label]];
            label = parent_[label];
        }
        return label;
    }

    void Unite(std::uint32_t a, std::uint32_t b) {
        a = Find(a);
        b = Find(b);
        if (a != b) {
            parent_[std::min(a, b)] = std::max(a, b);
        }
    }

    int width_;
    std::int64_t byteCount_;
    BYTE lastMask_;             // the pixels of the last byte of a row
    std::uint64_t tailKeep_;    // the pixels of the last eight bytes of a row, as they lie in memory
    Change* changes_;           // where the row differs from the last row scanned
    Move* moves_;               // the moves planned for a row
    bool movedInPlace_ = true;  // whether the last row tried moved its runs in place
    int rowsSinceMoveTried_ = 0;
    std::size_t changeCount_ = 0;
    const BYTE* previous_ = nullptr;  // the last row scanned; the rows skipped since equal it
    Run* above_;                      // the runs of the row above, the first aboveCount_ of them
    Run* current_;
    std::size_t aboveCount_ = 0;
    std::size_t currentCount_ = 0;
    std::size_t nextAbove_ = 0;  // the first run above that may still touch a run of this row
    std::vector<std::uint32_t>& parent_;
    std::vector<LabelStats>& stats_;
    std::vector<std::uint32_t>& survivors_;
};

AcfBlob* AsBlob(void* value) {
    return static_cast<AcfBlob*>(value);
}

// The row stride in bytes, or -1 for sizes that do not describe a readable image.
std::int64_t RowStride(const BYTE* rows, int bitsPerPixel, int alignment, int width, int height) {
    if (rows == nullptr || bitsPerPixel <= 0 || alignment <= 0 || width <= 0 || height <= 0) {
        return -1;
    }
    const std::int64_t rowBits = std::int64_t{bitsPerPixel} * width;
    const std::int64_t stride = (rowBits + alignment - 1) / alignment * alignment / 8;
    // An alignment that is not a whole number of bytes can give rows shorter than their pixels.
    if (stride * 8 < width || stride > std::numeric_limits<std::ptrdiff_t>::max() / height) {
        return -1;
    }
    return stride;
}

void LabelRows(RunLabeller& labeller, const BYTE* rows, std::int64_t stride, int height) {
    for (LONG row = 0; row < height; ++row) {
        labeller.ScanRow(rows + static_cast<std::ptrdiff_t>(stride) * row, row);
    }
}

// The rows of an image without the specks a scan adds, for a search that keeps only the boxes of
// elongated components, so that a noisy row differs from the row above only where the shapes do. A
// speck here is a pixel unlike both the pixel above and the pixel below it:
// - an ink pixel with paper all around it is a component of one pixel, which a factor of 2 or more never
//   keeps, and touches no other component;
// - a paper pixel with ink above and below it and ink to its left or right has ink neighbours that
//   already touch one another, so filling it joins no two components, and it lies inside the box of the
//   one it joins.
// Every decision is made on the pixels as they are. No pixel taken away borders a pixel filled, and two
// pixels filled side by side join the same component, so the boxes of all components of two pixels or
// more stay as they are.
class SpecklessRows {
  public:
    SpecklessRows(const BYTE* rows, std::int64_t stride, int width, int height, LabelWork& work)
        : rows_(work.rows),
          likeness_(work.likeness),
          height_(height),
          stride_(stride),
          byteCount_((std::int64_t{width} + 7) / 8),
          words_((byteCount_ + 7) / 8),
          lastByteKeep_(static_cast<BYTE>(0xFFu << ((8 - width % 8) % 8))),
          tailKeep_(TailKeep(width)),
          lastWordKeep_(~std::uint64_t{0} << ((64 - width % 64) % 64)),
          groups_(static_cast<std::size_t>((words_ + 63) / 64)),
          image_(rows) {
        rows_.resize(static_cast<std::size_t>(height));
        likeness_.resize(static_cast<std::size_t>(height));
        work.words.resize(groups_);
        marked_ = work.words.data();
        work.paper.assign(static_cast<std::size_t>(words_) * 8, 0);
        paper_ = work.paper.data();
        work.storage.resize(std::max(
            work.storage.size(), static_cast<std::size_t>(height) * static_cast<std::size_t>(words_) * 8));
        storage_ = work.storage.data();
        // A row equal to a neighbour has no pixel unlike both; a row equal to the one above is answered
        // as it is, and so is the one above.
        // Rows answered as they are keep what is known of their pixels against the row above.
        bool sameAsAbove = false;
        bool aboveAsItIs = false;
        for (LONG y = 0; y < height; ++y) {
            const BYTE* row = RowAt(y);
            const bool sameAsBelow = y + 1 < height && Same(row, RowAt(y + 1));
            const BYTE* answered = sameAsAbove || sameAsBelow ? row : Clean(y);
            rows_[static_cast<std::size_t>(y)] = answered;
            const bool asItIs = answered == row;
            Likeness likeness = Likeness::kUnknown;
            if (sameAsAbove) {
                likeness = Likeness::kSame;
            } else if (y > 0 && asItIs && aboveAsItIs) {
                likeness = Likeness::kDifferent;
            }
            likeness_[static_cast<std::size_t>(y)] = static_cast<char>(likeness);
            sameAsAbove = sameAsBelow;
            aboveAsItIs = asItIs;
        }
    }

    const BYTE* Row(LONG y) const { return rows_[static_cast<std::size_t>(y)]; }
    // What is known of row y against the row above, as answered.
    Likeness AgainstAbove(LONG y) const {
        return static_cast<Likeness>(likeness_[static_cast<std::size_t>(y)]);
    }

  private:
    bool Same(const BYTE* a, const BYTE* b) const {
        return SamePixels(a, b, byteCount_, tailKeep_, lastByteKeep_);
    }

    const BYTE* RowAt(LONG y) const {
        return y >= 0 && y < height_ ? image_ + static_cast<std::ptrdiff_t>(stride_) * y : paper_;
    }

    // Word i of a row, leftmost pixel in the most significant bit, with the pixels just before and after
    // it on either side of the word; pixels outside the row are paper.
    struct Word {
        std::uint64_t pixels;
        std::uint64_t sides;  // the pixels with ink to their left or right
    };
    Word WordAt(const BYTE* row, std::int64_t i) const {
        std::uint64_t pixels = loadRowWord(row, i * 8, byteCount_);
        if (i + 1 == words_) {
            pixels &= lastWordKeep_;
        }
        const std::uint64_t before = i > 0 ? row[i * 8 - 1] & 1u : 0;
        const std::uint64_t after = i + 1 < words_ ? row[i * 8 + 8] >> 7 : 0;
        return Word{pixels, (pixels >> 1) | (before << 63) | (pixels << 1) | after};
    }

    // Word i of row y as it is and without its specks.
    struct Cleaned {
        std::uint64_t here;
        std::uint64_t clean;
    };
    Cleaned CleanWord(const BYTE* up, const BYTE* row, const BYTE* down, std::int64_t i) const {
        const Word above = WordAt(up, i);
        const Word here = WordAt(row, i);
        const Word below = WordAt(down, i);
        const std::uint64_t unlike = (here.pixels ^ above.pixels) & (here.pixels ^ below.pixels);
        const std::uint64_t alone =
            here.pixels & ~(here.sides | above.pixels | above.sides | below.pixels | below.sides);
        const std::uint64_t enclosed = ~here.pixels & above.pixels & below.pixels & here.sides;
        return Cleaned{here.pixels, here.pixels ^ (unlike & (alone | enclosed))};
    }

    // The pixels in the eight bytes from `offset` that are unlike both the pixels above and below, in
    // memory order: equal bytes are equal pixels. `keep` masks the bits past the width.
    static std::uint64_t Unlike(const BYTE* up, const BYTE* row, const BYTE* down, std::int64_t offset,
                                std::uint64_t keep) {
        const std::uint64_t here = Bytes(row, offset);
        return (here ^ Bytes(up, offset)) & (here ^ Bytes(down, offset)) & keep;
    }

    // Row y without its specks: the row itself when it has none, else a copy in the storage. A word is
    // first looked at in memory order, as equal bytes are equal pixels; the last word of a row that does
    // not end on a word is looked at through the eight bytes that end the row.
    const BYTE* Clean(LONG y) {
        const BYTE* row = RowAt(y);
        const BYTE* up = RowAt(y - 1);
        const BYTE* down = RowAt(y + 1);
        // Most rows of a print have no speck: one pass over the whole row, without a branch, says so
        // and marks the words that may hold one. Where specks lie is a matter of chance, so the words
        // are then visited by their marks rather than tested one by one.
        const std::int64_t wholeWords = byteCount_ / 8;
        std::fill_n(marked_, groups_, std::uint64_t{0});
        std::uint64_t any = 0;
        for (std::int64_t i = 0; i < wholeWords; ++i) {
            const std::uint64_t mark = Unlike(up, row, down, i * 8, ~std::uint64_t{0}) != 0 ? 1 : 0;
            marked_[i / 64] |= mark << (i % 64);
            any |= mark;
        }
        if (wholeWords < words_) {
            const std::uint64_t mark =
                byteCount_ < 8 || Unlike(up, row, down, byteCount_ - 8, tailKeep_) != 0 ? 1 : 0;
            marked_[wholeWords / 64] |= mark << (wholeWords % 64);
            any |= mark;
        }
        if (any == 0) {
            return row;
        }
        BYTE* copy = storage_ + used_ * static_cast<std::size_t>(words_) * 8;
        bool copied = false;
        std::uint64_t changed = 0;
        for (std::size_t group = 0; group < groups_; ++group) {
            for (std::uint64_t marks = marked_[group]; marks != 0; marks &= marks - 1) {
                if (!copied) {
                    std::memcpy(copy, row, static_cast<std::size_t>(byteCount_));
                    copied = true;
                }
                const auto i = static_cast<std::int64_t>(group * 64) + std::countr_zero(marks);
                const auto [here, clean] = CleanWord(up, row, down, i);
                changed |= here ^ clean;
                const std::uint64_t stored =
                    std::endian::native == std::endian::little ? __builtin_bswap64(clean) : clean;
                if (i < wholeWords) {
                    std::memcpy(copy + i * 8, &stored, 8);
                } else {
                    std::memcpy(copy + i * 8, &stored, static_cast<std::size_t>(byteCount_ - i * 8));
                }
            }
        }
        if (changed == 0) {
            return row;  // the copy's room is used by the next row that loses a speck
        }
        ++used_;
        return copy;
    }

    std::vector<const BYTE*>& rows_;
    std::vector<char>& likeness_;
    int height_;
    std::int64_t stride_;
    std::int64_t byteCount_;
    std::int64_t words_;
    BYTE lastByteKeep_;           // the pixels of the row's last byte
    std::uint64_t tailKeep_;      // the pixels of the row's last eight bytes, as they lie in memory
    std::uint64_t lastWordKeep_;  // the pixels of the row's last word
    std::size_t groups_;          // words of marks, one mark for each word of a row
    std::uint64_t* marked_;       // a bit per word of the row being cleaned that may hold a speck
    const BYTE* image_;
    const BYTE* paper_;  // the rows above and below the image
    BYTE* storage_;      // the rows that lost specks, words_ * 8 bytes each
    std::size_t used_ = 0;
};

// Boxes are records or label statistics, both with inclusive corners.
template <class Box>
std::pair<std::int64_t, std::int64_t> ShortAndLongSide(const Box& box) {
    const std::int64_t width = std::int64_t{box.maxX} - box.minX + 1;
    const std::int64_t height = std::int64_t{box.maxRow} - box.minRow + 1;
    return {std::min(width, height), std::max(width, height)};
}

// Whether KeepElongatedBounds drops the box. Truncating in double keeps the integer cut-off without an
// out-of-range conversion for a large factor.
template <class Box>
bool IsShortForItsWidth(const Box& box, double factor) {
    const auto [shortSide, longSide] = ShortAndLongSide(box);
    return static_cast<double>(longSide) < std::trunc(factor * static_cast<double>(shortSide));
}

// Boxes as rectangles with inclusive corners: (min x, min row, max x, max row).
template <class Box>
CRect BoxOf(const Box& box) {
    return CRect(box.minX, box.minRow, box.maxX, box.maxRow);
}

template <class Box>
void Include(CRect& rect, const Box& box) {
    rect.left = std::min(rect.left, box.minX);
    rect.top = std::min(rect.top, box.minRow);
    rect.right = std::max(rect.right, box.maxX);
    rect.bottom = std::max(rect.bottom, box.maxRow);
}

// The union of the boxes given to Add, answered as KeepElongatedBounds gives it.
class BoxUnion {
  public:
    template <class Box>
    void Add(const Box& box) {
        if (any_) {
            Include(united_, box);
        } else {
            united_ = BoxOf(box);
            any_ = true;
        }
    }

    RECT Bounds() const {
        if (any_ && std::int64_t{united_.right} - united_.left >= 1 &&
            std::int64_t{united_.bottom} - united_.top >= 1) {
            return united_;
        }
        return RECT{0, 0, 0, 0};
    }

  private:
    bool any_ = false;
    CRect united_;
};

template <class Visit>
void ForEachBlob(const CMapDWordToPtr& blobs, Visit visit) {
    POSITION position = blobs.GetStartPosition();
    while (position != nullptr) {
        DWORD key = 0;
        void* value = nullptr;
        blobs.GetNextAssoc(position, key, value);
        visit(key, *AsBlob(value));
    }
}

}  // namespace

CAcfBlobAnalyzer::~CAcfBlobAnalyzer() {
    RemoveAll();
}

BOOL CAcfBlobAnalyzer::Analyze(const BYTE* rows, int bitsPerPixel, int alignment, int width, int height,
                               int mode) {
    RemoveAll();
    const std::int64_t stride = RowStride(rows, bitsPerPixel, alignment, width, height);
    if (stride < 0) {
        return FALSE;
    }
    try {
        Label(rows, stride, width, height);
        ComputeAreas();
        ClassifyAll(mode, height);
    } catch (const std::bad_alloc&) {
        RemoveAll();
        return FALSE;
    } catch (const std::length_error&) {
        RemoveAll();
        return FALSE;
    }
    return TRUE;
}

LONG CAcfBlobAnalyzer::ElongatedBounds(const BYTE* rows, int bitsPerPixel, int alignment, int width,
                                       int height, double factor, RECT& bounds) {
    bounds = RECT{0, 0, 0, 0};
    const std::int64_t stride = RowStride(rows, bitsPerPixel, alignment, width, height);
    if (stride < 0) {
        return -1;
    }
    // A form has many barcode fields and each is searched once: their labellings share this memory.
    thread_local LabelWork work;
    struct TrimAfterwards {
        LabelWork& work;
        ~TrimAfterwards() { work.Trim(); }
    } trim{work};
    try {
        RunLabeller labeller(width, work);
        // A speck of one pixel is never kept below a factor of 2: taking specks away changes nothing
        // then, and makes noisy rows repeat.
        if (std::trunc(factor) >= 2.0) {
            const SpecklessRows clean(rows, stride, width, height, work);
            for (LONG row = 0; row < height; ++row) {
                labeller.ScanRow(clean.Row(row), row, clean.AgainstAbove(row));
            }
        } else {
            LabelRows(labeller, rows, stride, height);
        }
        BoxUnion united;
        LONG kept = 0;
        for (const std::uint32_t label : labeller.Resolve(height)) {
            const LabelStats& stats = labeller.Stats(label);
            if (!IsShortForItsWidth(stats, factor)) {
                united.Add(stats);
                ++kept;
            }
        }
        bounds = united.Bounds();
        return kept;
    } catch (const std::bad_alloc&) {
        return -1;
    } catch (const std::length_error&) {
        return -1;
    }
}

void CAcfBlobAnalyzer::Label(const BYTE* rows, std::int64_t stride, int width, int height) {
    LabelWork work;
    RunLabeller labeller(width, work);
    LabelRows(labeller, rows, stride, height);
    const std::vector<std::uint32_t>& survivors = labeller.Resolve(height);
    blobs_.InitHashTable(static_cast<UINT>(survivors.size()));
    // Reserved in full, so that the table's pointers into it never move.
    records_.reserve(survivors.size());
    for (const std::uint32_t label : survivors) {
        const LabelStats& stats = labeller.Stats(label);
        const auto signedLabel = static_cast<LONG>(label);
        const LONG pixels =
            static_cast<LONG>(std::min<std::int64_t>(stats.pixelCount, std::numeric_limits<LONG>::max()));
        records_.push_back(AcfBlob{signedLabel, signedLabel, kReservedMark, stats.firstRunX,
                                   stats.firstRunRow, stats.minX, stats.minRow, stats.maxX, stats.maxRow,
                                   pixels, AcfBlob::kUnclassified, nullptr});
        blobs_[label] = &records_.back();
        ++blobCount_;
    }
}

void CAcfBlobAnalyzer::ComputeAreas() {
    std::array<std::int64_t, kHistogramBins> histogram{};
    std::int64_t sum = 0;
    std::int64_t counted = 0;
    for (const AcfBlob& blob : records_) {
        const std::int64_t area = blob.Area();
        if (area > kLargestHistogramArea) {
            continue;
        }
        sum += area;
        ++counted;
        // sqrt(40000) / 10 is 20, one past the last bin: that box belongs with its neighbours in bin 19.
        const int bin =
            std::min(static_cast<int>(std::sqrt(static_cast<double>(area)) / 10), kHistogramBins - 1);
        ++histogram[static_cast<std::size_t>(bin)];
    }
    if (counted == 0) {
        return;
    }
    meanArea_ = static_cast<LONG>(sum / counted);
    const auto modeBin =
        static_cast<LONG>(std::max_element(histogram.begin(), histogram.end()) - histogram.begin());
    typicalArea_ = modeBin * modeBin * 100;
}

LONG CAcfBlobAnalyzer::Classify(const AcfBlob& blob, std::int64_t referenceArea, int mode, int imageHeight) {
    const double height = static_cast<double>(blob.Height());
    const double aspect = static_cast<double>(blob.Width()) / height;
    if (mode != 0) {
        const bool spansImage = height >= static_cast<double>(imageHeight) - 2;
        return aspect > 10 || (aspect < 0.1 && spansImage) ? AcfBlob::kLine : AcfBlob::kCharacter;
    }
    if (aspect > 10 || aspect < 0.1) {
        return AcfBlob::kLine;
    }
    const std::int64_t area = blob.Area();
    if (area > 20 * referenceArea) {
        return AcfBlob::kLarge;
    }
    if (static_cast<double>(area) <= 0.01 * static_cast<double>(referenceArea)) {
        return AcfBlob::kNoise;
    }
    return AcfBlob::kCharacter;
}

void CAcfBlobAnalyzer::ClassifyAll(int mode, int imageHeight) {
    const std::int64_t referenceArea = std::max(typicalArea_, meanArea_);
    AcfBlob** lineTail = &lineList_;
    AcfBlob** largeTail = &largeList_;
    AcfBlob** charTail = &charList_;
    for (AcfBlob& record : records_) {
        AcfBlob* blob = &record;
        const LONG blobClass = Classify(*blob, referenceArea, mode, imageHeight);
        AcfBlob*** tail = nullptr;
        LONG* count = nullptr;
        switch (blobClass) {
            case AcfBlob::kLine:
                tail = &lineTail;
                count = &lineCount_;
                break;
            case AcfBlob::kLarge:
                tail = &largeTail;
                count = &largeCount_;
                break;
            case AcfBlob::kCharacter:
                tail = &charTail;
                count = &charCount_;
                break;
            default:
                blob->blobClass = AcfBlob::kUnclassified;
                continue;
        }
        blob->blobClass = blobClass;
        blob->next = nullptr;
        **tail = blob;
        *tail = &blob->next;
        ++*count;
    }
}

std::array<CAcfBlobAnalyzer::ClassList, 4> CAcfBlobAnalyzer::ClassLists() {
    return {ClassList{&lineList_, &lineCount_}, ClassList{&largeList_, &largeCount_},
            ClassList{&charList_, &charCount_}, ClassList{&noiseList_, &noiseCount_}};
}

void CAcfBlobAnalyzer::RemoveAll() {
    blobs_.RemoveAll();
    records_.clear();
    blobCount_ = 0;
    Reset();
}

void CAcfBlobAnalyzer::Reset() {
    lineList_ = largeList_ = charList_ = noiseList_ = nullptr;
    lineCount_ = largeCount_ = charCount_ = noiseCount_ = 0;
    typicalArea_ = meanArea_ = 0;
}

template <class Predicate>
void CAcfBlobAnalyzer::RemoveWhere(Predicate remove) {
    for (const ClassList& list : ClassLists()) {
        AcfBlob** link = list.head;
        while (*link != nullptr) {
            if (remove(**link)) {
                *link = (*link)->next;
                --*list.count;
            } else {
                link = &(*link)->next;
            }
        }
    }
    ForEachBlob(blobs_, [&](DWORD key, AcfBlob& blob) {
        if (remove(blob)) {
            blobs_.RemoveKey(key);
            --blobCount_;
        }
    });
}

void CAcfBlobAnalyzer::RemoveSmall(LONG areaLimit) {
    RemoveWhere([areaLimit](const AcfBlob& blob) { return blob.Area() <= areaLimit; });
}

void CAcfBlobAnalyzer::RemoveElongated(double ratio) {
    RemoveWhere([ratio](const AcfBlob& blob) {
        const auto [shortSide, longSide] = ShortAndLongSide(blob);
        return static_cast<double>(shortSide) / static_cast<double>(longSide) <= ratio;
    });
}

void CAcfBlobAnalyzer::KeepElongatedBounds(double factor, RECT& bounds) {
    RemoveWhere([factor](const AcfBlob& blob) { return IsShortForItsWidth(blob, factor); });
    BoxUnion united;
    ForEachBlob(blobs_, [&](DWORD, const AcfBlob& blob) { united.Add(blob); });
    bounds = united.Bounds();
}

AcfBlob* CAcfBlobAnalyzer::GetLargest() const {
    AcfBlob* largest = nullptr;
    ForEachBlob(blobs_, [&largest](DWORD, AcfBlob& blob) {
        if (largest == nullptr || blob.Area() > largest->Area()) {
            largest = &blob;
        }
    });
    return largest;
}

std::unique_ptr<CRect> CAcfBlobAnalyzer::BlobListBounds(const AcfBlob* list) {
    if (list == nullptr) {
        return nullptr;
    }
    auto bounds = std::make_unique<CRect>(BoxOf(*list));
    for (const AcfBlob* blob = list->next; blob != nullptr; blob = blob->next) {
        Include(*bounds, *blob);
    }
    return bounds;
}

AcfBlob* CAcfBlobAnalyzer::SelectTallBlobs(AcfBlob* list, int unused, int height) {
    static_cast<void>(unused);
    ClassList owner{nullptr, nullptr};
    for (const ClassList& candidate : ClassLists()) {
        if (list != nullptr && *candidate.head == list) {
            owner = candidate;
        }
    }
    if (owner.head == nullptr) {
        return nullptr;
    }
    std::int64_t tallest = 0;
    for (const AcfBlob* blob = list; blob != nullptr; blob = blob->next) {
        tallest = std::max(tallest, std::int64_t{blob->maxRow} - blob->minRow);
    }
    const std::int64_t third = tallest / 3;
    AcfBlob* selected = nullptr;
    AcfBlob** selectedTail = &selected;
    AcfBlob** link = owner.head;
    while (*link != nullptr) {
        AcfBlob* blob = *link;
        const bool tall = std::int64_t{blob->maxRow} - blob->minRow > third;
        const bool spansRows = blob->minRow <= 0 && std::int64_t{blob->maxRow} > std::int64_t{height} - 1;
        if (!tall && !spansRows) {
            link = &blob->next;
            continue;
        }
        *link = blob->next;
        --*owner.count;
        blob->blobClass = AcfBlob::kCharacter;
        blob->next = nullptr;
        *selectedTail = blob;
        selectedTail = &blob->next;
    }
    return selected;
}
