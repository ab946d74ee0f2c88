#include "forms/RunLabeller.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

#include "imaging/BitAddress.h"

namespace {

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

template <class T>
void TrimOne(std::vector<T>& values, std::size_t keptBytes) {
    if (values.capacity() * sizeof(T) > keptBytes) {
        std::vector<T>().swap(values);
    }
}

}  // namespace

void LabelWork::Trim() {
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

RunLabeller::RunLabeller(int width, LabelWork& work)
    : m_width(width),
      m_byteCount((std::int64_t{width} + 7) / 8),
      m_lastMask(static_cast<BYTE>(0xFFu << ((8 - width % 8) % 8))),
      m_tailKeep(TailKeep(width)),
      m_parent(work.parent),
      m_stats(work.stats),
      m_survivors(work.survivors) {
    // A row holds at most one run in every two pixels, and a sentinel: the run rows never grow once
    // made.
    const auto most = static_cast<std::size_t>(width / 2 + 2);
    work.changes.resize(std::max(work.changes.size(), most));
    work.above.resize(std::max(work.above.size(), most));
    work.current.resize(std::max(work.current.size(), most));
    work.moves.resize(std::max(work.moves.size(), most));
    m_changes = work.changes.data();
    m_moves = work.moves.data();
    m_above = work.above.data();
    m_current = work.current.data();
    m_parent.assign(1, 0);
    m_stats.assign(1, LabelStats{});
    m_parent.reserve(kFirstLabels);
    m_stats.reserve(kFirstLabels);
}

void RunLabeller::ScanRow(const BYTE* row, LONG rowIndex, Likeness likeness) {
    if (m_previous != nullptr &&
        (likeness == Likeness::kSame || (likeness == Likeness::kUnknown && SameAsPrevious(row)))) {
        return;  // every run goes on as it is
    }
    // Where most runs above would change, looking at every run of the row is quicker.
    const bool carry = m_previous != nullptr && ListChanges(row, m_aboveCount / 2);
    m_previous = row;
    m_currentCount = 0;
    m_nextAbove = 0;
    if (!carry) {
        for (std::size_t i = 0; i < m_aboveCount; ++i) {
            Settle(m_above[i], rowIndex);
        }
        ScanSpan(row, 0, m_width, rowIndex);
        FinishRow();
        return;
    }
    // Rows where only ends move come in stretches (the middle of skewed bars, a speck at a side),
    // and so do the rows where bars begin and end: after a row that needed the full pass, the next
    // few go to it directly.
    if (m_movedInPlace || ++m_rowsSinceMoveTried >= kRowsBetweenMoveTries) {
        m_rowsSinceMoveTried = 0;
        m_movedInPlace = MoveEdgesInPlace(rowIndex);
        if (m_movedInPlace) {
            return;
        }
    }
    // Pixels before `from` are labelled; it is 0 or paper in both rows. The runs above before
    // `undecided` are carried or settled; those from it on begin after every change so far.
    LONG from = 0;
    bool changedSinceFrom = false;
    std::size_t undecided = 0;
    for (std::size_t c = 0; c < m_changeCount; ++c) {
        const Change& change = m_changes[c];
        // The runs that end before the change and its neighbours: no change reaches them. They are
        // copied as they are found, after the stretch before them, to pass over them only once.
        std::size_t reached = undecided;
        if (reached < m_aboveCount && m_above[reached].end < change.first - 1) {
            if (changedSinceFrom) {
                ScanSpan(row, from, m_above[reached].start - 1, rowIndex);
                changedSinceFrom = false;
            }
            do {
                m_current[m_currentCount++] = m_above[reached];
                ++reached;
            } while (m_above[reached].end < change.first - 1);  // the sentinel ends past every change
            m_nextAbove = reached;
            from = m_above[reached - 1].end + 1;
        }
        undecided = reached;
        if (const std::size_t used = MoveEdges(row, c, reached, from, changedSinceFrom, rowIndex); used > 0) {
            c += used - 1;
            undecided = reached + 1;
            continue;
        }
        // The ends of bars that a skew or a slant leaves one above the other: a run that is gone
        // entirely, and a run that touches no run above.
        if (reached < m_aboveCount && change.first == m_above[reached].start &&
            change.last == m_above[reached].end) {
            if (changedSinceFrom) {
                ScanSpan(row, from, change.first - 1, rowIndex);
                changedSinceFrom = false;
            }
            Settle(m_above[reached], rowIndex);
            undecided = reached + 1;
            m_nextAbove = reached + 1;
            from = change.last + 1;
            continue;
        }
        // A run settled for an earlier change may reach on past this one.
        if (m_above[reached].start > change.last + 1 &&  // the sentinel starts past every change
            (reached == 0 || m_above[reached - 1].end < change.first - 1)) {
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
        while (undecided < m_aboveCount && m_above[undecided].start <= change.last + 1) {
            Settle(m_above[undecided], rowIndex);
            ++undecided;
        }
        changedSinceFrom = true;
    }
    Carry(row, undecided, m_aboveCount, from, changedSinceFrom, rowIndex);
    if (changedSinceFrom) {
        ScanSpan(row, from, m_width, rowIndex);
    }
    FinishRow();
}

const std::vector<std::uint32_t>& RunLabeller::Resolve(LONG rows) {
    for (std::size_t i = 0; i < m_aboveCount; ++i) {
        Settle(m_above[i], rows);
    }
    m_aboveCount = 0;
    std::vector<std::uint32_t>& survivors = m_survivors;
    survivors.clear();
    survivors.reserve(m_parent.size());
    for (std::uint32_t label = 1; label < m_parent.size(); ++label) {
        const std::uint32_t root = Find(label);
        if (root == label) {
            survivors.push_back(label);
            continue;
        }
        LabelStats& into = m_stats[root];
        const LabelStats& from = m_stats[label];
        into.minX = std::min(into.minX, from.minX);
        into.minRow = std::min(into.minRow, from.minRow);
        into.maxX = std::max(into.maxX, from.maxX);
        into.maxRow = std::max(into.maxRow, from.maxRow);
        into.pixelCount += from.pixelCount;
    }
    return survivors;
}

void RunLabeller::FinishRow() {
    std::swap(m_above, m_current);
    m_aboveCount = m_currentCount;
    m_above[m_aboveCount] = Run{std::numeric_limits<LONG>::max(), std::numeric_limits<LONG>::max(), 0,
                                std::numeric_limits<LONG>::max()};
}

bool RunLabeller::SameAsPrevious(const BYTE* row) const {
    return SamePixels(row, m_previous, m_byteCount, m_tailKeep, m_lastMask);
}

bool RunLabeller::ListChanges(const BYTE* row, std::size_t most) {
    m_changeCount = 0;
    const bool listed = ForEachStretch(
        0, m_width,
        [&](std::int64_t base) {
            return loadRowWord(row, base / 8, m_byteCount) ^ loadRowWord(m_previous, base / 8, m_byteCount);
        },
        [&](LONG first, LONG last) {
            if (m_changeCount == most) {
                return false;
            }
            m_changes[m_changeCount++] = Change{first, last};
            return true;
        });
    m_changes[m_changeCount] = Change{std::numeric_limits<LONG>::max(), std::numeric_limits<LONG>::max()};
    return listed;
}

void RunLabeller::Carry(const BYTE* row, std::size_t first, std::size_t last, LONG& from,
                        bool& changedSinceFrom, LONG rowIndex) {
    if (first == last) {
        return;
    }
    if (changedSinceFrom) {
        ScanSpan(row, from, m_above[first].start - 1, rowIndex);
        changedSinceFrom = false;
    }
    // Blocks are short: a loop beats a call to copy them.
    for (std::size_t i = first; i < last; ++i) {
        m_current[m_currentCount++] = m_above[i];
    }
    m_nextAbove = last;
    from = m_above[last - 1].end + 1;
}

RunLabeller::Move RunLabeller::PlanMove(std::size_t c, std::size_t r) const {
    if (r >= m_aboveCount) {
        return Move{};
    }
    const Run& run = m_above[r];
    Move move{r, 0, run.start, run.end};
    for (; c + move.used < m_changeCount && m_changes[c + move.used].first <= run.end + 1; ++move.used) {
        const Change& change = m_changes[c + move.used];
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
    if (move.start > move.end || (move.start < run.start && r > 0 && m_above[r - 1].end >= move.start - 1) ||
        (move.end > run.end && m_above[r + 1].start <= move.end + 1)) {
        return Move{};
    }
    return move;
}

void RunLabeller::ApplyMove(const Move& move, LONG rowIndex) {
    const Run& run = m_above[move.run];
    Settle(run, rowIndex);
    LabelStats& stats = m_stats[run.label];
    stats.minX = std::min(stats.minX, move.start);
    stats.maxX = std::max(stats.maxX, move.end);
    stats.maxRow = rowIndex;
    stats.pixelCount += std::int64_t{move.end} - move.start + 1;
}

std::size_t RunLabeller::MoveEdges(const BYTE* row, std::size_t c, std::size_t r, LONG& from,
                                   bool& changedSinceFrom, LONG rowIndex) {
    const Move move = PlanMove(c, r);
    if (move.used == 0) {
        return 0;
    }
    if (changedSinceFrom) {
        ScanSpan(row, from, move.start - 1, rowIndex);
        changedSinceFrom = false;
    }
    ApplyMove(move, rowIndex);
    const Run& run = m_above[r];
    from = std::max(move.end, run.end) + 1;
    Append(move.start, move.end, run.label, rowIndex);
    m_nextAbove = r + 1;
    return move.used;
}

bool RunLabeller::MoveEdgesInPlace(LONG rowIndex) {
    std::size_t planned = 0;
    std::size_t r = 0;
    for (std::size_t c = 0; c < m_changeCount;) {
        while (m_above[r].end < m_changes[c].first - 1) {  // the sentinel ends past every change
            ++r;
        }
        const Move move = PlanMove(c, r);
        if (move.used == 0) {
            return false;
        }
        m_moves[planned++] = move;
        c += move.used;
        ++r;
    }
    for (std::size_t m = 0; m < planned; ++m) {
        const Move& move = m_moves[m];
        ApplyMove(move, rowIndex);
        Run& run = m_above[move.run];
        run.start = move.start;
        run.end = move.end;
        run.pendingFrom = rowIndex + 1;
    }
    return true;
}

void RunLabeller::Settle(const Run& run, LONG rowIndex) {
    if (run.pendingFrom >= rowIndex) {
        return;
    }
    LabelStats& stats = m_stats[run.label];
    stats.maxRow = std::max(stats.maxRow, rowIndex - 1);
    stats.pixelCount += (std::int64_t{rowIndex} - run.pendingFrom) * (std::int64_t{run.end} - run.start + 1);
}

void RunLabeller::ScanSpan(const BYTE* row, std::int64_t from, std::int64_t to, LONG rowIndex) {
    ForEachStretch(
        from, to, [&](std::int64_t base) { return loadRowWord(row, base / 8, m_byteCount); },
        [&](LONG start, LONG end) {
            CloseRun(start, end, rowIndex);
            return true;
        });
}

void RunLabeller::CloseRun(LONG start, LONG end, LONG rowIndex) {
    const std::int64_t length = std::int64_t{end} - start + 1;
    while (m_nextAbove < m_aboveCount && m_above[m_nextAbove].end < start - 1) {
        ++m_nextAbove;
    }
    // The run that ends furthest right may touch the next run too, so it stays at m_nextAbove.
    std::size_t touching = m_nextAbove;
    if (touching == m_aboveCount || m_above[touching].start > end + 1) {
        Append(start, end, NewLabel(start, end, rowIndex, length), rowIndex);
        return;
    }
    // A one-pixel run keeps the first labelled neighbour of up-left, up, up-right; a longer run ends
    // with the smallest label it meets above, as relabelling the run pixel by pixel would leave it.
    std::uint32_t label = m_above[touching].label;
    for (; touching < m_aboveCount && m_above[touching].start <= end + 1; ++touching) {
        if (end > start) {
            label = std::min(label, m_above[touching].label);
        }
        Unite(m_above[m_nextAbove].label, m_above[touching].label);
    }
    LabelStats& stats = m_stats[label];
    stats.minX = std::min(stats.minX, start);
    stats.maxX = std::max(stats.maxX, end);
    stats.maxRow = rowIndex;
    stats.pixelCount += length;
    Append(start, end, label, rowIndex);
}

void RunLabeller::Append(LONG start, LONG end, std::uint32_t label, LONG rowIndex) {
    Run& run = m_current[m_currentCount++];
    run.start = start;
    run.end = end;
    run.label = label;
    run.pendingFrom = rowIndex + 1;
}

std::uint32_t RunLabeller::NewLabel(LONG start, LONG end, LONG rowIndex, std::int64_t length) {
    if (m_parent.size() > static_cast<std::size_t>(std::numeric_limits<LONG>::max())) {
        throw std::length_error("more components than labels");
    }
    const auto label = static_cast<std::uint32_t>(m_parent.size());
    m_parent.push_back(label);
    m_stats.push_back(LabelStats{start, rowIndex, start, rowIndex, end, rowIndex, length});
    return label;
}

std::uint32_t RunLabeller::Find(std::uint32_t label) {
    while (m_parent[label] != label) {
        m_parent[label] = m_parent[m_parent[label]];
        label = m_parent[label];
    }
    return label;
}

void RunLabeller::Unite(std::uint32_t a, std::uint32_t b) {
    a = Find(a);
    b = Find(b);
    if (a != b) {
        m_parent[std::min(a, b)] = std::max(a, b);
    }
}

SpecklessRows::SpecklessRows(const BYTE* rows, std::int64_t stride, int width, int height, LabelWork& work)
    : m_rows(work.rows),
      m_likeness(work.likeness),
      m_height(height),
      m_stride(stride),
      m_byteCount((std::int64_t{width} + 7) / 8),
      m_words((m_byteCount + 7) / 8),
      m_lastByteKeep(static_cast<BYTE>(0xFFu << ((8 - width % 8) % 8))),
      m_tailKeep(TailKeep(width)),
      m_lastWordKeep(~std::uint64_t{0} << ((64 - width % 64) % 64)),
      m_groups(static_cast<std::size_t>((m_words + 63) / 64)),
      m_image(rows) {
    m_rows.resize(static_cast<std::size_t>(height));
    m_likeness.resize(static_cast<std::size_t>(height));
    work.words.resize(m_groups);
    m_marked = work.words.data();
    work.paper.assign(static_cast<std::size_t>(m_words) * 8, 0);
    m_paper = work.paper.data();
    work.storage.resize(std::max(work.storage.size(),
                                 static_cast<std::size_t>(height) * static_cast<std::size_t>(m_words) * 8));
    m_storage = work.storage.data();
    // A row equal to a neighbour has no pixel unlike both; a row equal to the one above is answered
    // as it is, and so is the one above.
    // Rows answered as they are keep what is known of their pixels against the row above.
    bool sameAsAbove = false;
    bool aboveAsItIs = false;
    for (LONG y = 0; y < height; ++y) {
        const BYTE* row = RowAt(y);
        const bool sameAsBelow = y + 1 < height && Same(row, RowAt(y + 1));
        const BYTE* answered = sameAsAbove || sameAsBelow ? row : Clean(y);
        m_rows[static_cast<std::size_t>(y)] = answered;
        const bool asItIs = answered == row;
        Likeness likeness = Likeness::kUnknown;
        if (sameAsAbove) {
            likeness = Likeness::kSame;
        } else if (y > 0 && asItIs && aboveAsItIs) {
            likeness = Likeness::kDifferent;
        }
        m_likeness[static_cast<std::size_t>(y)] = static_cast<char>(likeness);
        sameAsAbove = sameAsBelow;
        aboveAsItIs = asItIs;
    }
}

bool SpecklessRows::Same(const BYTE* a, const BYTE* b) const {
    return SamePixels(a, b, m_byteCount, m_tailKeep, m_lastByteKeep);
}

const BYTE* SpecklessRows::RowAt(LONG y) const {
    return y >= 0 && y < m_height ? m_image + static_cast<std::ptrdiff_t>(m_stride) * y : m_paper;
}

SpecklessRows::Word SpecklessRows::WordAt(const BYTE* row, std::int64_t i) const {
    std::uint64_t pixels = loadRowWord(row, i * 8, m_byteCount);
    if (i + 1 == m_words) {
        pixels &= m_lastWordKeep;
    }
    const std::uint64_t before = i > 0 ? row[i * 8 - 1] & 1u : 0;
    const std::uint64_t after = i + 1 < m_words ? row[i * 8 + 8] >> 7 : 0;
    return Word{pixels, (pixels >> 1) | (before << 63) | (pixels << 1) | after};
}

SpecklessRows::Cleaned SpecklessRows::CleanWord(const BYTE* up, const BYTE* row, const BYTE* down,
                                                std::int64_t i) const {
    const Word above = WordAt(up, i);
    const Word here = WordAt(row, i);
    const Word below = WordAt(down, i);
    const std::uint64_t unlike = (here.pixels ^ above.pixels) & (here.pixels ^ below.pixels);
    const std::uint64_t alone =
        here.pixels & ~(here.sides | above.pixels | above.sides | below.pixels | below.sides);
    const std::uint64_t enclosed = ~here.pixels & above.pixels & below.pixels & here.sides;
    return Cleaned{here.pixels, here.pixels ^ (unlike & (alone | enclosed))};
}

std::uint64_t SpecklessRows::Unlike(const BYTE* up, const BYTE* row, const BYTE* down, std::int64_t offset,
                                    std::uint64_t keep) {
    const std::uint64_t here = Bytes(row, offset);
    return (here ^ Bytes(up, offset)) & (here ^ Bytes(down, offset)) & keep;
}

const BYTE* SpecklessRows::Clean(LONG y) {
    const BYTE* row = RowAt(y);
    const BYTE* up = RowAt(y - 1);
    const BYTE* down = RowAt(y + 1);
    // Most rows of a print have no speck: one pass over the whole row, without a branch, says so
    // and marks the words that may hold one. Where specks lie is a matter of chance, so the words
    // are then visited by their marks rather than tested one by one.
    const std::int64_t wholeWords = m_byteCount / 8;
    std::fill_n(m_marked, m_groups, std::uint64_t{0});
    std::uint64_t any = 0;
    for (std::int64_t i = 0; i < wholeWords; ++i) {
        const std::uint64_t mark = Unlike(up, row, down, i * 8, ~std::uint64_t{0}) != 0 ? 1 : 0;
        m_marked[i / 64] |= mark << (i % 64);
        any |= mark;
    }
    if (wholeWords < m_words) {
        const std::uint64_t mark =
            m_byteCount < 8 || Unlike(up, row, down, m_byteCount - 8, m_tailKeep) != 0 ? 1 : 0;
        m_marked[wholeWords / 64] |= mark << (wholeWords % 64);
        any |= mark;
    }
    if (any == 0) {
        return row;
    }
    BYTE* copy = m_storage + m_used * static_cast<std::size_t>(m_words) * 8;
    bool copied = false;
    std::uint64_t changed = 0;
    for (std::size_t group = 0; group < m_groups; ++group) {
        for (std::uint64_t marks = m_marked[group]; marks != 0; marks &= marks - 1) {
            if (!copied) {
                std::memcpy(copy, row, static_cast<std::size_t>(m_byteCount));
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
                std::memcpy(copy + i * 8, &stored, static_cast<std::size_t>(m_byteCount - i * 8));
            }
        }
    }
    if (changed == 0) {
        return row;  // the copy's room is used by the next row that loses a speck
    }
    ++m_used;
    return copy;
}
