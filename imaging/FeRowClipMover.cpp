/*
 * Walks a row piece as alternating stretches outside and inside the clip polygon, skipping the
 * former and copying the latter, with source, destination and clip walk kept in step.
 */
#include "imaging/FeRowClipMover.h"

#include <cstring>

#include "imaging/FePolygonClip.h"

template <int BitsPerPixel>
void FeRowClipMoverPixels<BitsPerPixel>::move(BitAddress src, BitAddress dst) {
    int remaining = count_;
    while (remaining > 0) {
        const int outside = clip_->pixelsUntilInside();
        if (outside < 0) {
            return;
        }
        // The walk still moves past the skipped pixels, so that the next piece of the row starts
        // at the right column.
        if (outside >= remaining) {
            clip_->advance(remaining);
            return;
        }
        clip_->advance(outside);
        src.advance(std::int64_t{outside} * BitsPerPixel);
        dst.advance(std::int64_t{outside} * BitsPerPixel);
        remaining -= outside;

        const int inside = clip_->pixelsUntilOutside();
        if (inside < 0) {
            return;
        }
        // The inside stretch may run past this piece: with 50 pixels inside and 20 remaining, 20
        // are copied.
        const int n = std::min(inside, remaining);
        if constexpr (BitsPerPixel == 1) {
            copyBitRun(src, dst, n);
        } else {
            std::memcpy(dst.pointer(), src.pointer(), static_cast<std::size_t>(n) * (BitsPerPixel / 8));
        }
        src.advance(std::int64_t{n} * BitsPerPixel);
        dst.advance(std::int64_t{n} * BitsPerPixel);
        clip_->advance(n);
        remaining -= n;
    }
}

template class FeRowClipMoverPixels<1>;
template class FeRowClipMoverPixels<8>;
template class FeRowClipMoverPixels<32>;
