/*
 * Turns a vertical run into a horizontal one: sample i is read i strides down the column and
 * written i places after dst, or before it when Mirrored. The position within a source row stays
 * fixed for the run, so it is worked out once before the loop. The bit mover gathers samples into
 * bytes; the others write each sample straight away.
 */
#include "imaging/FeColMover.h"

#include <cstring>

template <bool Mirrored>
void FeColMoverBits<Mirrored>::move(BitAddress src, BitAddress dst) {
    // An empty run must leave early: with dst in mid-byte, the final store would otherwise clear
    // the rest of that byte.
    if (count_ <= 0) {
        return;
    }
    const BYTE* s = src.pointer();
    const unsigned sourceMask = 0x80u >> src.bit();
    BYTE* d = dst.pointer();
    // The destination byte is assembled in a register and stored once it is full or the run ends.
    constexpr int kStep = Mirrored ? -1 : 1;
    constexpr int kLastBit = Mirrored ? 0 : 7;
    std::ptrdiff_t byte = 0;
    int bit = dst.bit();
    unsigned assembled = Mirrored ? (*d & kBitTailMask[bit + 1]) : (*d & kBitHeadMask[bit]);
    for (int i = 0; i < count_; ++i) {
        if (s[i * stride_] & sourceMask) {
            assembled |= 0x80u >> bit;
        }
        if (bit == kLastBit) {
            d[byte] = static_cast<BYTE>(assembled);
            byte += kStep;
            bit = 7 - kLastBit;
            assembled = 0;
        } else {
            bit += kStep;
        }
    }
    // Back at the starting bit means the last byte was just stored, and another store would touch
    // a byte past the run. Going forward from bit 6 with three samples, bits 6 and 7 complete the
    // first byte and bit 0 of the next is stored here.
    if (bit != 7 - kLastBit) {
        d[byte] = static_cast<BYTE>(assembled);
    }
}

template class FeColMoverBits<false>;
template class FeColMoverBits<true>;

template <bool Mirrored>
void FeColMoverByte<Mirrored>::move(BitAddress src, BitAddress dst) {
    const BYTE* s = src.pointer() + byteOffset_;
    BYTE* d = dst.pointer();
    for (int i = 0; i < count_; ++i) {
        *(Mirrored ? d - i : d + i) = s[i * stride_];
    }
}

template class FeColMoverByte<false>;
template class FeColMoverByte<true>;

template <int FixedBytes, bool Mirrored>
void FeColMoverPixels<FixedBytes, Mirrored>::move(BitAddress src, BitAddress dst) {
    const std::size_t width = FixedBytes != 0 ? FixedBytes : static_cast<std::size_t>(bytesPerPixel_);
    const BYTE* s = src.pointer();
    BYTE* d = dst.pointer();
    for (int i = 0; i < count_; ++i) {
        const std::size_t step = width * static_cast<std::size_t>(i);
        // Only the pixel positions run backwards: at width 3, mirrored pixel 2 fills bytes d - 6
        // to d - 4 in source order.
        std::memcpy(Mirrored ? d - step : d + step, s + i * stride_, width);
    }
}

template class FeColMoverPixels<3, false>;
template class FeColMoverPixels<3, true>;
template class FeColMoverPixels<4, false>;
template class FeColMoverPixels<4, true>;
template class FeColMoverPixels<0, false>;
template class FeColMoverPixels<0, true>;

template <bool Mirrored>
void FeColMoverBitsToBytes<Mirrored>::move(BitAddress src, BitAddress dst) {
    const BYTE* s = src.pointer();
    // Bit 0 is the most significant, so a column at bit 2 is shifted down by 5.
    const int shift = 7 - src.bit();
    BYTE* d = dst.pointer();
    for (int i = 0; i < count_; ++i) {
        *(Mirrored ? d - i : d + i) = static_cast<BYTE>((s[i * stride_] >> shift) & 1u);
    }
}

template class FeColMoverBitsToBytes<false>;
template class FeColMoverBitsToBytes<true>;
