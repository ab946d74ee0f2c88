/*
 * Copies, mirrors, inserts, extracts and converts runs of pixels between two bit addresses. The
 * pixel count is fixed when a mover is built, so each call to move handles one run of that length.
 * Mirrored movers take the source left to right and walk the destination leftwards, so their
 * destination address is that of the rightmost pixel. Template arguments select the variant at
 * compile time, and the explicit instantiations below supply the ones the header's aliases name.
 */
#include "imaging/FeRowMover.h"

#include <array>
#include <cstring>

namespace {

constexpr std::array<BYTE, 256> makeBitReversal() {
    std::array<BYTE, 256> table{};
    for (unsigned value = 0; value < 256; ++value) {
        unsigned reversed = 0;
        for (int bit = 0; bit < 8; ++bit) {
            reversed |= ((value >> bit) & 1u) << (7 - bit);
        }
        table[value] = static_cast<BYTE>(reversed);
    }
    return table;
}

constexpr std::array<BYTE, 256> kBitReversal = makeBitReversal();

}  // namespace

void FeRowMoverBit::move(BitAddress src, BitAddress dst) {
    copyBitRun(src, dst, count_);
}

// A source byte at a time: source pixels k to k + m - 1 land, reversed, on the m destination pixels
// that end k pixels left of dst. Each piece is written under its own mask, so no pixel outside the
// run changes even in the run's end bytes.
void FeRowMoverBitReverse::move(BitAddress src, BitAddress dst) {
    for (int k = 0; k < count_; k += 8) {
        // With 10 pixels, the first piece writes 8 starting 7 pixels left of dst and the second
        // writes 2 starting 9 left of it. A short piece comes out of the table at the top of the
        // byte, hence the shift: the two bits 10 index entry 2, which is 0x40, and shifting by 6
        // gives 01.
        const int m = std::min(8, count_ - k);
        const unsigned bits = src.advanced(k).readBits(m);
        const unsigned reversed = static_cast<unsigned>(kBitReversal[bits]) >> (8 - m);
        dst.advanced(-(static_cast<std::int64_t>(k) + m - 1)).writeBits(m, reversed);
    }
}

template <int FixedBytes, bool Mirrored>
void FeRowMoverPixels<FixedBytes, Mirrored>::move(BitAddress src, BitAddress dst) {
    // A negative count would turn into a huge size in the conversion below.
    if (count_ <= 0) {
        return;
    }
    const std::size_t width = FixedBytes != 0 ? FixedBytes : static_cast<std::size_t>(bytesPerPixel_);
    const BYTE* s = src.pointer();
    BYTE* d = dst.pointer();
    if constexpr (!Mirrored) {
        std::memcpy(d, s, width * static_cast<std::size_t>(count_));
    } else {
        for (int i = 0; i < count_; ++i) {
            std::memcpy(d - width * static_cast<std::size_t>(i), s + width * static_cast<std::size_t>(i),
                        width);
        }
    }
}

template class FeRowMoverPixels<1, false>;
template class FeRowMoverPixels<1, true>;
template class FeRowMoverPixels<3, true>;
template class FeRowMoverPixels<4, true>;
template class FeRowMoverPixels<0, false>;
template class FeRowMoverPixels<0, true>;

template <int SourceBytes, int Width, int FixedFirst>
void FeRowMoverInsertInto4<SourceBytes, Width, FixedFirst>::move(BitAddress src, BitAddress dst) {
    // A four-byte source is read at the same byte offset that is written; a narrower one holds
    // nothing but the inserted bytes, so it is read from its start.
    const BYTE* s = src.pointer() + (SourceBytes == 4 ? first_ : 0);
    BYTE* d = dst.pointer() + first_;
    for (int i = 0; i < count_; ++i) {
        std::memcpy(d + 4 * static_cast<std::size_t>(i), s + SourceBytes * static_cast<std::size_t>(i),
                    Width);
    }
}

template class FeRowMoverInsertInto4<1, 1, -1>;
template class FeRowMoverInsertInto4<2, 2, -1>;
template class FeRowMoverInsertInto4<4, 3, 0>;
template class FeRowMoverInsertInto4<4, 3, 1>;

template <bool Mirrored>
void FeRowMoverExtractByte<Mirrored>::move(BitAddress src, BitAddress dst) {
    const BYTE* s = src.pointer() + byteIndex_;
    BYTE* d = dst.pointer();
    for (int i = 0; i < count_; ++i) {
        *(Mirrored ? d - i : d + i) = s[4 * static_cast<std::size_t>(i)];
    }
}

template class FeRowMoverExtractByte<false>;
template class FeRowMoverExtractByte<true>;

void FeRowBkgTransparentMover::move(BitAddress src, BitAddress dst) {
    const BYTE* s = src.pointer();
    BYTE* d = dst.pointer();
    for (int i = 0; i < count_; ++i) {
        if (s[i] != key_) {
            d[i] = s[i];
        }
    }
}

template <bool Mirrored>
void FeRowMoverBitsToBytes<Mirrored>::move(BitAddress src, BitAddress dst) {
    BYTE* d = dst.pointer();
    // Bit 0 of an address is the top bit of its byte, so the shift brings the current pixel down
    // to the lowest bit.
    for (int i = 0; i < count_; ++i, src.advance(1)) {
        *(Mirrored ? d - i : d + i) = static_cast<BYTE>((*src.pointer() >> (7 - src.bit())) & 1u);
    }
}

template class FeRowMoverBitsToBytes<false>;
template class FeRowMoverBitsToBytes<true>;

void FeRowMoverByteToBit::move(BitAddress src, BitAddress dst) {
    if (count_ <= 0) {
        return;
    }
    const BYTE* s = src.pointer();
    BYTE* d = dst.pointer();
    int bit = dst.bit();
    // Only a first byte entered in mid-byte is merged; later full bytes are overwritten. Starting
    // at bit 6 with 12 pixels, 2 are ORed into the first byte, 8 replace the second and 2 are ORed
    // into the third.
    bool partial = bit != 0;
    unsigned assembled = 0;
    for (int i = 0; i < count_; ++i) {
        if (s[i] != 0) {
            assembled |= 0x80u >> bit;
        }
        if (++bit == 8) {
            *d = static_cast<BYTE>(partial ? (*d | assembled) : assembled);
            ++d;
            bit = 0;
            partial = false;
            assembled = 0;
        }
    }
    // When the run ends on a byte boundary, the byte after it is neither read nor written.
    if (bit != 0) {
        *d = static_cast<BYTE>(*d | assembled);
    }
}
