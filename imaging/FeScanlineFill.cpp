/*
 * Floods a region by turning runs of fillable pixels into spans on a stack and looking for
 * touching runs in the rows above and below each span. Each row reached has a block of two halves:
 * the bits still fillable, and the bits filled but not yet in the target. Filling a run moves its
 * bits from the first half to the second, so no pixel is taken twice and the flood ends. The
 * target changes only when the stack is empty, and until then the row bits are the valid record.
 * Those rows are kept between floods of the same object.
 */
#include "imaging/FeScanlineFill.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "imaging/BitAddress.h"
#include "imaging/FePixSel.h"
#include "imaging/IieCxt.h"

namespace {

constexpr std::uint64_t allOnes = ~std::uint64_t{0};

// Bits `from` to `to` (0 the top bit) of a word.
std::uint64_t bitsBetween(std::int32_t from, std::int32_t to) {
    // A shift by 64 is undefined, so a range that ends at bit 63 has its own case. From 2 to 5,
    // the ones from bit 2 on lose those from bit 6 on.
    return (allOnes >> from) & ~(to == 63 ? 0 : allOnes >> (to + 1));
}

}  // namespace

// The value becomes 0 or 1 so that it can be compared with a pixel. Row storage is counted in
// whole image words: columns 70 to 200 give first word 1 and 3 words, covering columns 64 to 255.
// The rows themselves stay unallocated until a flood reaches them.
FeScanlineFill::FeScanlineFill(IieCxt& target, FePixSel& selector, std::uint32_t value, std::int32_t left,
                               std::int32_t top, std::int32_t right, std::int32_t bottom)
    : target_(target),
      selector_(selector),
      value_(value != 0 ? 1 : 0),
      left_(left),
      top_(top),
      right_(right),
      bottom_(bottom),
      firstWord_(left >> 6),
      rowWords_(static_cast<std::size_t>((right >> 6) - (left >> 6) + 1)),
      rows_(static_cast<std::size_t>(std::int64_t{bottom} - top + 1)) {}

FeScanlineFill::~FeScanlineFill() = default;

bool FeScanlineFill::fillable(std::int32_t x, std::int32_t y) {
    if (x < left_ || x > right_ || y < top_ || y > bottom_) {
        return false;
    }
    // A row already worked out answers from its bits, which include earlier fills; otherwise one
    // pixel is tested without building the row.
    if (const std::uint64_t* row = rows_[static_cast<std::size_t>(y - top_)].bits.get()) {
        return isSet(row, x);
    }
    return target_.pixel(x, y) != value_ && selector_.select(x, y) != 0;
}

void FeScanlineFill::scanlineFill(std::int32_t x, std::int32_t y) {
    if (!fillable(x, y)) {
        return;
    }
    // The row's bits decide, so that a flood never starts from a pixel its row does not hold fillable.
    std::uint64_t* row = fillableRow(y);
    if (!isSet(row, x)) {
        return;
    }
    fillRun(row, runStart(row, x), runEnd(row, x), y, both);
    while (!stack_.empty()) {
        const Span span = stack_.back();
        stack_.pop_back();
        // A span found while moving up has its parent below it, so it looks only upwards, and the
        // reverse for down. The seed's span and overhanging ones look both ways.
        if (span.direction != up) {
            spreadTo(span, span.y + 1, down);
        }
        if (span.direction != down) {
            spreadTo(span, span.y - 1, up);
        }
    }
    // The stack is of one flood only; its memory goes with it.
    stack_ = std::vector<Span>();
    writeFilled();
}

void FeScanlineFill::writeFilled() {
    for (const std::int32_t y : unwrittenRows_) {
        Row& row = rows_[static_cast<std::size_t>(y - top_)];
        std::uint64_t* filled = row.bits.get() + rowWords_;
        // The range starts on a word boundary, which may lie left of the rectangle, and is cut at
        // the right column. Since the target's bits are read first and only filled ones change,
        // the neighbours in those words are written back as they were.
        const std::int32_t first = (firstWord_ + row.unwrittenFirst) * 64;
        const std::int32_t last = static_cast<std::int32_t>(
            std::min<std::int64_t>(right_, std::int64_t{firstWord_ + row.unwrittenLast} * 64 + 63));
        targetRow_.assign(static_cast<std::size_t>(row.unwrittenLast - row.unwrittenFirst + 1) * 8, 0);
        target_.getSpan(first, y, last - first + 1, targetRow_.data());
        for (std::int32_t k = row.unwrittenFirst; k <= row.unwrittenLast; ++k) {
            BYTE* bytes = targetRow_.data() + std::size_t(k - row.unwrittenFirst) * 8;
            const std::uint64_t bits = loadMsbFirst(bytes);
            storeMsbFirst(bytes, value_ != 0 ? bits | filled[k] : bits & ~filled[k]);
            // Clearing the bits, and below it the word range, leaves the row ready to be queued
            // again by a later flood.
            filled[k] = 0;
        }
        target_.putSpan(first, y, last - first + 1, targetRow_.data());
        row.unwrittenFirst = 0;
        row.unwrittenLast = -1;
    }
    unwrittenRows_.clear();
}

bool FeScanlineFill::isSet(const std::uint64_t* row, std::int32_t x) const {
    const std::int32_t column = x - firstWord_ * 64;
    return (row[column >> 6] >> (63 - (column & 63)) & 1) != 0;
}

std::uint64_t* FeScanlineFill::fillableRow(std::int32_t y) {
    std::unique_ptr<std::uint64_t[]>& row = rows_[static_cast<std::size_t>(y - top_)].bits;
    if (row != nullptr) {
        return row.get();
    }
    // The array starts zeroed, so the second half begins with nothing filled.
    row = std::make_unique<std::uint64_t[]>(2 * rowWords_);
    const std::int32_t first = firstWord_ * 64;
    const std::int32_t count = right_ - first + 1;
    selector_.selectRun(first, y, count, row.get());
    targetRow_.assign(rowWords_ * 8, 0);
    target_.getSpan(first, y, count, targetRow_.data());
    for (std::size_t k = 0; k < rowWords_; ++k) {
        const std::uint64_t bits = loadMsbFirst(targetRow_.data() + k * 8);
        // Fillable means selected and different from the fill value: for value 1 the target's
        // zeros remain, for value 0 its ones.
        row[k] &= value_ != 0 ? ~bits : bits;
    }
    // Both masks cut columns outside the rectangle, so that runs stop at its sides. With left
    // column 70 the top 6 bits of the first word go. In a one-word row both act on the same word.
    row[0] &= allOnes >> (left_ & 63);
    row[rowWords_ - 1] &= bitsBetween(0, right_ & 63);
    return row.get();
}

void FeScanlineFill::fillRun(std::uint64_t* row, std::int32_t first, std::int32_t last, std::int32_t y,
                             std::uint8_t direction) {
    const std::int32_t from = first - firstWord_ * 64;
    const std::int32_t to = last - firstWord_ * 64;
    std::uint64_t* filled = row + rowWords_;
    for (std::int32_t k = from >> 6; k <= to >> 6; ++k) {
        // Only the end words are partial: columns 60 to 130, counted from the first word, take
        // bits 60 to 63, a full word, then bits 0 to 2.
        const std::uint64_t bits = bitsBetween(k == from >> 6 ? from & 63 : 0, k == to >> 6 ? to & 63 : 63);
        row[k] &= ~bits;
        filled[k] |= bits;
    }
    Row& reached = rows_[static_cast<std::size_t>(y - top_)];
    // An empty word range means that the row is not queued yet, so each row is queued once per
    // flood however many runs it gets.
    if (reached.unwrittenLast < reached.unwrittenFirst) {
        unwrittenRows_.push_back(y);
        reached.unwrittenFirst = from >> 6;
        reached.unwrittenLast = to >> 6;
    } else {
        reached.unwrittenFirst = std::min(reached.unwrittenFirst, from >> 6);
        reached.unwrittenLast = std::max(reached.unwrittenLast, to >> 6);
    }
    stack_.push_back(Span{first, last, y, direction});
    if (!filledAny()) {
        filledLeft_ = first;
        filledRight_ = last;
        filledTop_ = y;
        filledBottom_ = y;
    } else {
        filledLeft_ = std::min(filledLeft_, first);
        filledRight_ = std::max(filledRight_, last);
        filledTop_ = std::min(filledTop_, y);
        filledBottom_ = std::max(filledBottom_, y);
    }
}

void FeScanlineFill::spreadTo(const Span& span, std::int32_t y, std::uint8_t direction) {
    if (y < top_ || y > bottom_) {
        return;
    }
    std::uint64_t* row = fillableRow(y);
    const std::int32_t base = firstWord_ * 64;
    // The first column from `from` to `to` whose bit is `set`, or to + 1.
    // Columns are taken in 64 bits, so that stepping past the last one of the widest image is safe.
    const auto next = [&](std::int64_t from, std::int64_t to, bool set) {
        for (std::int64_t at = from; at <= to;) {
            const std::int64_t column = at - base;
            // The shift puts the current column at the top, so the leading zeros are the distance
            // to the hit. The zeros shifted in below cannot match, as the complement is taken
            // first.
            const std::uint64_t word = (set ? row[column >> 6] : ~row[column >> 6]) << (column & 63);
            if (word != 0) {
                // The hit may lie beyond the searched range in the same word, hence the limit.
                return static_cast<std::int32_t>(std::min(to + 1, at + std::countl_zero(word)));
            }
            at += 64 - (column & 63);
        }
        return static_cast<std::int32_t>(to + 1);
    };
    for (std::int64_t at = span.first; at <= span.last;) {
        const std::int32_t first = next(at, span.last, true);
        if (first > span.last) {
            break;
        }
        const std::int32_t last = next(first, span.last, false) - 1;
        // The column after the run is either blocked or past the span, so the search resumes one
        // further.
        at = std::int64_t{last} + 2;
        // Only a run touching an end of the span can reach beyond it; one that starts or stops
        // inside is already bounded by a blocked pixel.
        const std::int32_t start = first == span.first ? runStart(row, first) : first;
        const std::int32_t end = last == span.last ? runEnd(row, last) : last;
        // Under a span from 10 to 20, a run from 12 to 14 continues downwards only, since the span
        // above it is filled. A run from 8 to 14 also looks back up, because column 8 there may be
        // fillable.
        fillRun(row, start, end, y, start < span.first || end > span.last ? both : direction);
    }
}

std::int32_t FeScanlineFill::runStart(const std::uint64_t* row, std::int32_t x) const {
    const std::int32_t column = x - firstWord_ * 64;
    std::int32_t k = column >> 6;
    // The complement is shifted until column x is the lowest bit, so trailing zeros count the
    // distance to the blocked pixel on the left: x 10 with column 7 blocked gives 3, and the run
    // starts at 8.
    const std::uint64_t blocked = ~row[k] >> (63 - (column & 63));
    if (blocked != 0) {
        return x - std::countr_zero(blocked) + 1;
    }
    while (--k >= 0) {
        if (~row[k] != 0) {
            return (firstWord_ + k) * 64 + 64 - std::countr_zero(~row[k]);
        }
    }
    // This is reached only when the first word has no blocked bit up to the run, which the mask in
    // fillableRow allows only if the left column begins that word.
    return firstWord_ * 64;
}

std::int32_t FeScanlineFill::runEnd(const std::uint64_t* row, std::int32_t x) const {
    const std::int32_t column = x - firstWord_ * 64;
    auto k = static_cast<std::size_t>(column >> 6);
    // The mirror image of runStart: x 10 with column 14 blocked gives 4 leading zeros, and the run
    // ends at 13.
    const std::uint64_t blocked = ~row[k] << (column & 63);
    if (blocked != 0) {
        return x + std::countl_zero(blocked) - 1;
    }
    while (++k < rowWords_) {
        if (~row[k] != 0) {
            return static_cast<std::int32_t>((firstWord_ + static_cast<std::int64_t>(k)) * 64 +
                                             std::countl_zero(~row[k]) - 1);
        }
    }
    return right_;
}
