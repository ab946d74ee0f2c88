// Device-independent bitmaps as callers hand them over: a BITMAPINFO (header and colour table) and
// rows bottom row first, or top row first when the height is negative, each padded to 4 bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/gdi/GdiTypes.h"
#include "platform/gdi/Stretcher.h"

class GdiDib {
  public:
    // The layout a header describes, checked before any row is touched: positive width, non-zero
    // height, one plane, 1, 4, 8, 24 or 32 bits uncompressed, a colour table no larger than the bit
    // count allows, RGB colour use, and rows within the surface limit. Nothing for anything else.
    static std::optional<GdiDib> Parse(const BITMAPINFO* info, UINT usage);

    LONG Width() const { return width_; }
    LONG Height() const { return height_; }
    bool TopDown() const { return topDown_; }
    WORD BitCount() const { return bitCount_; }
    std::size_t Stride() const { return stride_; }

    // A blit source over `rows` rows of this layout stored at `bits` (in storage order); row 0 of the
    // source is the topmost of them.
    GdiBlitSource Source(const void* bits, LONG rows) const;

  private:
    LONG width_ = 0;
    LONG height_ = 0;
    bool topDown_ = false;
    WORD bitCount_ = 0;
    std::size_t stride_ = 0;
    std::vector<DWORD> colours_;  // 0x00RRGGBB per table entry
};
