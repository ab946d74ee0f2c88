// Seed fills of a one-bit image: each flood covers the 4-connected region of fillable pixels around its
// seed, a pixel being fillable when it lies inside the fill's rectangle, the selector selects it and its
// bit is not yet the fill value. Two regions that touch only at a corner are separate.
//
// Runs are found and filled a row at a time, 64 pixels a word, and only spans wait on the stack, so the
// stack grows with the number of runs rather than of pixels. Which pixels of a row are fillable is
// worked out once, the first time the flood reaches the row, and kept up to date as runs are filled: at
// most one bit per pixel of the rectangle, for the rows reached, and as much again for the pixels filled
// that a flood writes to the target, a row at a time, when it ends.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/FeGeometry.h"
#include "platform/win/WinTypes.h"

class FePixSel;
class IieCxt;

class FeScanlineFill {
  public:
    // The rectangle from (left, top) to (right, bottom), inclusive, lies inside the target; the target
    // is a one-bit image's write access.
    FeScanlineFill(IieCxt& target, FePixSel& selector, std::uint32_t value, std::int32_t left,
                   std::int32_t top, std::int32_t right, std::int32_t bottom);
    ~FeScanlineFill();
    FeScanlineFill(const FeScanlineFill&) = delete;
    FeScanlineFill& operator=(const FeScanlineFill&) = delete;

    bool fillable(std::int32_t x, std::int32_t y);
    // Floods from the seed when it is fillable; the target holds what the flood filled when it returns.
    void scanlineFill(std::int32_t x, std::int32_t y);

    bool filledAny() const { return filledRight_ >= filledLeft_; }
    // The smallest rectangle holding every pixel filled so far; meaningful when filledAny.
    FePoint filledOrigin() const { return FePoint(filledLeft_, filledTop_); }
    FePoint filledSize() const {
        return FePoint(filledRight_ - filledLeft_ + 1, filledBottom_ - filledTop_ + 1);
    }

  private:
    static constexpr std::uint8_t up = 0;
    static constexpr std::uint8_t down = 1;
    static constexpr std::uint8_t both = 2;

    struct Span {
        std::int32_t first;
        std::int32_t last;
        std::int32_t y;
        std::uint8_t direction;
    };

    // The fillable bits of the rectangle's row, word k holding columns 64k to 64k + 63 of the image in
    // the order of selectRun; worked out when first asked for.
    std::uint64_t* fillableRow(std::int32_t y);
    bool isSet(const std::uint64_t* row, std::int32_t x) const;
    void fillRun(std::uint64_t* row, std::int32_t first, std::int32_t last, std::int32_t y,
                 std::uint8_t direction);
    void spreadTo(const Span& span, std::int32_t y, std::uint8_t direction);
    // Writes every pixel filled since the last time into the target.
    void writeFilled();
    // The ends of the run of fillable pixels through column x, which is fillable.
    std::int32_t runStart(const std::uint64_t* row, std::int32_t x) const;
    std::int32_t runEnd(const std::uint64_t* row, std::int32_t x) const;

    IieCxt& target_;
    FePixSel& selector_;
    std::uint32_t value_;
    std::int32_t left_;
    std::int32_t top_;
    std::int32_t right_;
    std::int32_t bottom_;
    // Words from that of the left column to that of the right one.
    std::int32_t firstWord_;
    std::size_t rowWords_;
    // A row reached: its fillable bits, then those filled and not yet written, in rowWords_ words each;
    // the words from first to last may hold bits not yet written.
    struct Row {
        std::unique_ptr<std::uint64_t[]> bits;
        std::int32_t unwrittenFirst = 0;
        std::int32_t unwrittenLast = -1;
    };
    std::vector<Row> rows_;
    std::vector<std::int32_t> unwrittenRows_;
    std::vector<BYTE> targetRow_;
    std::vector<Span> stack_;
    std::int32_t filledLeft_ = 0;
    std::int32_t filledTop_ = 0;
    std::int32_t filledRight_ = -1;
    std::int32_t filledBottom_ = -1;
};
