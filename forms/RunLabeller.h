// The labelling behind the blob analyser: the runs of ink of a packed one-bit image, row by row, into
// 8-connected components with their boxes and ink, and the speck filter that lets the bar-area search
// carry most runs of a noisy field from one row to the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/win/WinTypes.h"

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

// What is known of a row's pixels against those of the row before it.
enum class Likeness : char { kUnknown, kSame, kDifferent };

struct LabelWork;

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
    // Where one run of ink lies in its row, the provisional label it was given, and the first row of it
    // not yet added to its label's statistics.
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

    // Where run `run` of the row above goes on in the next row when `used` changes move its ends (see
    // PlanMove); used 0 where they do not.
    struct Move {
        std::size_t run = 0;
        std::size_t used = 0;
        LONG start = 0;
        LONG end = 0;
    };

    // Room for the labels of a field image before the tables grow.
    static constexpr std::size_t kFirstLabels = 256;
    // Changed rows after one that could not move its runs in place before the next try.
    static constexpr int kRowsBetweenMoveTries = 4;

  public:
    RunLabeller(int width, LabelWork& work);

    // Labels row `rowIndex` (rows come in order from 0); `likeness`: what is known of the row against the
    // row before it. `work` and each row scanned must outlive the labeller's use of them. Throws
    // std::length_error for more components than labels, and std::bad_alloc.
    void ScanRow(const BYTE* row, LONG rowIndex, Likeness likeness = Likeness::kUnknown);

    // Folds every label into its root and answers the roots in ascending order; `rows` is the height.
    const std::vector<std::uint32_t>& Resolve(LONG rows);

    // What label `label` adds up to; for a root after Resolve, its whole component.
    const LabelStats& Stats(std::uint32_t label) const { return m_stats[label]; }

  private:
    void FinishRow();

    bool SameAsPrevious(const BYTE* row) const;

    // Lists the stretches of pixels where `row` differs from the last row scanned, in ascending order
    // and followed by one past the row; false, with the list unfinished, when there are more than `most`.
    bool ListChanges(const BYTE* row, std::size_t most);

    // Carries the runs above first..last-1 over to this row, after labelling the stretch since `from`
    // when it changed.
    void Carry(const BYTE* row, std::size_t first, std::size_t last, LONG& from, bool& changedSinceFrom,
               LONG rowIndex);

    // Where the only changes that reach run r above move its ends, the run goes on as one run that touches
    // it alone: it takes its label, unites nothing, and needs no scan. A skewed bar moves an end a pixel
    // every few rows, its slanted top and bottom a few pixels, and a speck at its side does so for one row.
    // Answers how many changes from c that takes (0 where they do otherwise) and where the run then lies.
    Move PlanMove(std::size_t c, std::size_t r) const;

    // Adds a moved run's pixels in this row, and its ends, to its label.
    void ApplyMove(const Move& move, LONG rowIndex);

    // Carries run r of the row above into this row where the changes from c move only its ends, after
    // labelling the stretch before it; answers how many changes that takes, 0 where they do otherwise.
    std::size_t MoveEdges(const BYTE* row, std::size_t c, std::size_t r, LONG& from, bool& changedSinceFrom,
                          LONG rowIndex);

    // Where every change of the row moves an end of a run above, the runs are moved where they lie and
    // all others go on as they are, with no copy of the row; false, with nothing changed, otherwise.
    bool MoveEdgesInPlace(LONG rowIndex);

    // Adds the rows a run owes its label up to the row before `rowIndex`.
    void Settle(const Run& run, LONG rowIndex);

    // Labels the runs of pixels from..to-1 of the row; the pixel before `from` and the pixel at `to` are
    // paper or outside the row.
    void ScanSpan(const BYTE* row, std::int64_t from, std::int64_t to, LONG rowIndex);

    void CloseRun(LONG start, LONG end, LONG rowIndex);

    // Field by field: a whole Run built on the stack and copied in stalls on its store.
    void Append(LONG start, LONG end, std::uint32_t label, LONG rowIndex);

    std::uint32_t NewLabel(LONG start, LONG end, LONG rowIndex, std::int64_t length);

    std::uint32_t Find(std::uint32_t label);

    void Unite(std::uint32_t a, std::uint32_t b);

    int m_width;
    std::int64_t m_byteCount;
    BYTE m_lastMask;             // the pixels of the last byte of a row
    std::uint64_t m_tailKeep;    // the pixels of the last eight bytes of a row, as they lie in memory
    Change* m_changes;           // where the row differs from the last row scanned
    Move* m_moves;               // the moves planned for a row
    bool m_movedInPlace = true;  // whether the last row tried moved its runs in place
    int m_rowsSinceMoveTried = 0;
    std::size_t m_changeCount = 0;
    const BYTE* m_previous = nullptr;  // the last row scanned; the rows skipped since equal it
    Run* m_above;                      // the runs of the row above, the first m_aboveCount of them
    Run* m_current;
    std::size_t m_aboveCount = 0;
    std::size_t m_currentCount = 0;
    std::size_t m_nextAbove = 0;  // the first run above that may still touch a run of this row
    std::vector<std::uint32_t>& m_parent;
    std::vector<LabelStats>& m_stats;
    std::vector<std::uint32_t>& m_survivors;

    friend struct LabelWork;
};

// The working memory of a labelling. The bar-area search keeps one for each thread from one field
// image to the next, so that a form's many small fields are labelled without allocating.
struct LabelWork {
    std::vector<RunLabeller::Change> changes;
    std::vector<RunLabeller::Move> moves;
    std::vector<RunLabeller::Run> above;
    std::vector<RunLabeller::Run> current;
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
    void Trim();
};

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
    // The rows of `height` rows of `width` pixels, `stride` bytes apart; `rows` and `work` must outlive
    // the answers.
    SpecklessRows(const BYTE* rows, std::int64_t stride, int width, int height, LabelWork& work);

    // Row y as answered: the image's own row, or a copy without its specks.
    const BYTE* Row(LONG y) const { return m_rows[static_cast<std::size_t>(y)]; }
    // What is known of row y against the row above, as answered.
    Likeness AgainstAbove(LONG y) const {
        return static_cast<Likeness>(m_likeness[static_cast<std::size_t>(y)]);
    }

  private:
    bool Same(const BYTE* a, const BYTE* b) const;

    const BYTE* RowAt(LONG y) const;

    // Word i of a row, leftmost pixel in the most significant bit, with the pixels just before and after
    // it on either side of the word; pixels outside the row are paper.
    struct Word {
        std::uint64_t pixels;
        std::uint64_t sides;  // the pixels with ink to their left or right
    };
    Word WordAt(const BYTE* row, std::int64_t i) const;

    // Word i of row y as it is and without its specks.
    struct Cleaned {
        std::uint64_t here;
        std::uint64_t clean;
    };
    Cleaned CleanWord(const BYTE* up, const BYTE* row, const BYTE* down, std::int64_t i) const;

    // The pixels in the eight bytes from `offset` that are unlike both the pixels above and below, in
    // memory order: equal bytes are equal pixels. `keep` masks the bits past the width.
    static std::uint64_t Unlike(const BYTE* up, const BYTE* row, const BYTE* down, std::int64_t offset,
                                std::uint64_t keep);

    // Row y without its specks: the row itself when it has none, else a copy in the storage. A word is
    // first looked at in memory order, as equal bytes are equal pixels; the last word of a row that does
    // not end on a word is looked at through the eight bytes that end the row.
    const BYTE* Clean(LONG y);

    std::vector<const BYTE*>& m_rows;
    std::vector<char>& m_likeness;
    int m_height;
    std::int64_t m_stride;
    std::int64_t m_byteCount;
    std::int64_t m_words;
    BYTE m_lastByteKeep;           // the pixels of the row's last byte
    std::uint64_t m_tailKeep;      // the pixels of the row's last eight bytes, as they lie in memory
    std::uint64_t m_lastWordKeep;  // the pixels of the row's last word
    std::size_t m_groups;          // words of marks, one mark for each word of a row
    std::uint64_t* m_marked;       // a bit per word of the row being cleaned that may hold a speck
    const BYTE* m_image;
    const BYTE* m_paper;  // the rows above and below the image
    BYTE* m_storage;      // the rows that lost specks, m_words * 8 bytes each
    std::size_t m_used = 0;
};
