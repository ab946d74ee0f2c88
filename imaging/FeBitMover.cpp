/*
 * Chooses the concrete mover for a row geometry. Each factory first refuses counts, widths or
 * offsets it cannot serve, then picks a class by pixel width and direction, and gives the caller
 * sole ownership. Refusal and lack of memory both come back as null, so a caller cannot tell them
 * apart and must test the result before calling move().
 */
#include "imaging/FeBitMover.h"

#include <cstdint>
#include <limits>
#include <new>

#include "imaging/FeColMover.h"
#include "imaging/FeRowClipMover.h"
#include "imaging/FeRowMover.h"

namespace {

// The nothrow form of new turns a failed allocation into a null pointer instead of an exception,
// which is what lets the factories report it like a refused geometry.
template <typename Mover, typename... Args>
std::unique_ptr<FeBitMover> make(Args... args) {
    return std::unique_ptr<FeBitMover>(new (std::nothrow) Mover(args...));
}

// Counts and widths reach the factories from file headers; a run whose byte size does not fit the
// movers' 32-bit arithmetic is refused rather than wrapped.
bool runFits(int count, int bytesPerPixel) {
    // A bytesPerPixel of 0 is wholeBytes' answer for an unusable width, so that case is refused
    // here too. The product is taken in 64 bits: 600,000,000 pixels of 4 bytes make 2,400,000,000,
    // which is over the limit of 2,147,483,647.
    return count >= 0 && bytesPerPixel > 0 &&
           std::int64_t{count} * bytesPerPixel <= std::numeric_limits<std::int32_t>::max();
}

// Whole bytes per pixel, or 0 for a width that is neither one bit nor whole bytes.
int wholeBytes(int bitsPerPixel) {
    return bitsPerPixel > 0 && bitsPerPixel % 8 == 0 ? bitsPerPixel / 8 : 0;
}

}  // namespace

std::unique_ptr<FeBitMover> newFeRowMover(int count, int bitsPerPixel, bool mirrored) {
    // One-bit runs must be handled before the byte check, since wholeBytes(1) is 0 and runFits
    // would refuse them. A negative count falls through to that check and ends as null.
    if (bitsPerPixel == 1 && count >= 0) {
        return mirrored ? make<FeRowMoverBitReverse>(count) : make<FeRowMoverBit>(count);
    }
    const int bytes = wholeBytes(bitsPerPixel);
    if (!runFits(count, bytes)) {
        return nullptr;
    }
    switch (bitsPerPixel) {
        case 8:
            return mirrored ? make<FeRowMoverSingleByteReverse>(count) : make<FeRowMoverSingleByte>(count);
        // Only the mirrored directions have classes of their own for 3 and 4 bytes; left to right,
        // the general mover is given the size.
        case 24:
            return mirrored ? make<FeRowMover3ByteReverse>(count) : make<FeRowMoverMultiByte>(count, 3);
        case 32:
            return mirrored ? make<FeRowMover4ByteReverse>(count) : make<FeRowMoverMultiByte>(count, 4);
        default:
            // Other whole-byte widths land here, for example 16 bits with bytes equal to 2.
            return mirrored ? make<FeRowMoverMultiByteReverse>(count, bytes)
                            : make<FeRowMoverMultiByte>(count, bytes);
    }
}

std::unique_ptr<FeBitMover> newFeColMover(int count, int bitsPerPixel, bool mirrored, std::ptrdiff_t stride) {
    if (bitsPerPixel == 1 && count >= 0) {
        return mirrored ? make<FeColMoverBitReverse>(count, stride) : make<FeColMoverBit>(count, stride);
    }
    const int bytes = wholeBytes(bitsPerPixel);
    if (!runFits(count, bytes)) {
        return nullptr;
    }
    switch (bitsPerPixel) {
        case 8:
            // The 0 is the byte index within the pixel; newFeColByteMover uses the same classes
            // with indexes up to 3.
            return mirrored ? make<FeColMoverSingleByteReverse>(count, 0, stride)
                            : make<FeColMoverSingleByte>(count, 0, stride);
        case 24:
            return mirrored ? make<FeColMover3ByteReverse>(count, stride)
                            : make<FeColMover3Byte>(count, stride);
        case 32:
            // The remainder test also suits negative strides: -4096 passes, while 4098 is refused.
            if (stride % 4 != 0) {
                return nullptr;
            }
            return mirrored ? make<FeColMover4ByteReverse>(count, stride)
                            : make<FeColMover4Byte>(count, stride);
        default:
            return mirrored ? make<FeColMoverMultiByteReverse>(count, bytes, stride)
                            : make<FeColMoverMultiByte>(count, bytes, stride);
    }
}

std::unique_ptr<FeBitMover> newFeInsertExtractMover(int count, int sourceBits, int targetBits, int bitOffset,
                                                    bool mirrored) {
    // Each geometry served below has a four-byte pixel on one side, so the run is measured at 4
    // bytes a pixel whatever the other side holds.
    if (!runFits(count, 4) || bitOffset < 0) {
        return nullptr;
    }
    const int byteIndex = bitOffset / 8;
    if (targetBits == 32) {
        switch (sourceBits) {
            case 8:
                return byteIndex <= 3 ? make<FeRowMoverInsert1Into4>(count, byteIndex) : nullptr;
            case 16:
                // Two bytes placed at index 2 end at byte 3, the last of the pixel; index 3 would
                // spill into the next pixel.
                return byteIndex <= 2 ? make<FeRowMoverInsert2Into4>(count, byteIndex) : nullptr;
            case 24:
                // The byte index is not passed on for three-byte data, so the offset has no
                // influence on where it lands.
                return make<FeRowMoverInsert3Into4Lower>(count);
            default:
                return nullptr;
        }
    }
    if (sourceBits == 32 && targetBits == 8 && byteIndex <= 3) {
        return mirrored ? make<FeRowMoverExtract1From4Reverse>(count, byteIndex)
                        : make<FeRowMoverExtract1From4>(count, byteIndex);
    }
    return nullptr;
}

std::unique_ptr<FeBitMover> newFeColByteMover(int count, [[maybe_unused]] int sourceBits,
                                              [[maybe_unused]] int targetBits, int bitOffset, bool mirrored,
                                              std::ptrdiff_t stride) {
    // The widths say nothing the context has not already settled; the byte index must still lie
    // inside the four-byte pixel it is taken from.
    if (count < 0 || bitOffset < 0 || bitOffset / 8 > 3) {
        return nullptr;
    }
    return mirrored ? make<FeColMoverSingleByteReverse>(count, bitOffset / 8, stride)
                    : make<FeColMoverSingleByte>(count, bitOffset / 8, stride);
}

std::unique_ptr<FeBitMover> newFeRowClipMover(int count, int bitsPerPixel, FePolygonClip* clip) {
    if (clip == nullptr || count < 0) {
        return nullptr;
    }
    switch (bitsPerPixel) {
        case 1:
            return make<FeRowClipMoverBit>(count, clip);
        case 8:
            return make<FeRowClipMoverByte>(count, clip);
        case 24:
        case 32:
            // Both widths occupy four bytes a pixel here, so 24-bit runs are measured at 4 bytes
            // as well, not 3.
            return runFits(count, 4) ? make<FeRowClipMover32>(count, clip) : nullptr;
        default:
            return nullptr;
    }
}

std::unique_ptr<FeBitMover> newFeRowBkgTransparentMover(int count, int key) {
    if (count < 0) {
        return nullptr;
    }
    // The mask makes the narrowing explicit: a key of -1 becomes 255, and 256 becomes 0.
    return make<FeRowBkgTransparentMover>(count, static_cast<BYTE>(key & 0xFF));
}
