#include "imaging/BitAddress.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

static_assert(std::endian::native == std::endian::little,
              "the word loads below byte-swap to MSB-first order");

std::uint64_t loadRowWordAtEdge(const BYTE* row, std::int64_t first, std::int64_t rowBytes) {
    // A word that starts inside a row of eight bytes or more and runs past its end: the eight bytes
    // that end the row, moved up.
    if (first >= 0 && rowBytes >= 8) {
        return first >= rowBytes ? 0 : loadMsbFirst(row + rowBytes - 8) << (8 * (first + 8 - rowBytes));
    }
    std::uint64_t word = 0;
    for (std::int64_t i = 0; i < 8; ++i) {
        const std::int64_t index = first + i;
        if (index >= 0 && index < rowBytes) {
            word |= std::uint64_t{row[index]} << (56 - 8 * i);
        }
    }
    return word;
}

namespace {

// k bits (1 to 8) from bit b of p, in the top k bits of the result. p[1] is read only when the bits
// reach into it, so a run that ends in p[0] never reads past its last byte.
BYTE fetchBits(const BYTE* p, int b, int k) {
    unsigned bits = static_cast<unsigned>(p[0]) << b;
    if (b + k > 8) {
        bits |= static_cast<unsigned>(p[1]) >> (8 - b);
    }
    return static_cast<BYTE>(bits & kBitHeadMask[k]);
}

// Lays the top k bits (1 to 8) of value at bit b of p; p[1] is touched only when they reach into it.
void storeBits(BYTE* p, int b, BYTE value, int k) {
    const unsigned mask = (static_cast<unsigned>(kBitHeadMask[k]) << 8) >> b;
    const unsigned bits = (static_cast<unsigned>(value & kBitHeadMask[k]) << 8) >> b;
    p[0] = static_cast<BYTE>((p[0] & ~(mask >> 8)) | (bits >> 8));
    if (b + k > 8) {
        p[1] = static_cast<BYTE>((p[1] & ~mask) | (bits & 0xFF));
    }
}

}  // namespace

unsigned BitAddress::readBits(int n) const {
    if (n < 1 || n > 8) {
        return 0;
    }
    return static_cast<unsigned>(fetchBits(pointer_, bit_, n)) >> (8 - n);
}

void BitAddress::writeBits(int n, unsigned value) const {
    if (n < 1 || n > 8) {
        return;
    }
    storeBits(pointer_, bit_, static_cast<BYTE>(value << (8 - n)), n);
}

std::string BitAddress::toString() const {
    char text[64];
    std::snprintf(text, sizeof text, "(base:%p bit:%d)", static_cast<const void*>(pointer_), bit_);
    return text;
}

void copyBitRun(BitAddress src, BitAddress dst, std::int64_t n) {
    if (n <= 0) {
        return;
    }
    const BYTE* s = src.pointer();
    int sb = src.bit();
    BYTE* d = dst.pointer();
    if (dst.bit() != 0) {
        const int k = static_cast<int>(std::min<std::int64_t>(8 - dst.bit(), n));
        storeBits(d, dst.bit(), fetchBits(s, sb, k), k);
        ++d;
        s += (sb + k) / 8;
        sb = (sb + k) % 8;
        n -= k;
    }
    // From here the destination is byte aligned, so whole destination bytes and words are written.
    if (sb == 0) {
        std::memmove(d, s, static_cast<std::size_t>(n / 8));
        d += n / 8;
        s += n / 8;
        n %= 8;
    } else {
        // Each destination word takes the tail of one source word and the head of the next, which is
        // carried over, so eight bytes cost one load; the next word lies wholly in the run while at
        // least 128 bits remain.
        if (n >= 128) {
            std::uint64_t current = loadMsbFirst(s);
            for (; n >= 128; n -= 64, s += 8, d += 8) {
                const std::uint64_t next = loadMsbFirst(s + 8);
                storeMsbFirst(d, (current << sb) | (next >> (64 - sb)));
                current = next;
            }
        }
        // 64 + sb bits span nine source bytes, all inside the run while at least 64 bits remain.
        for (; n >= 64; n -= 64, s += 8, d += 8) {
            storeMsbFirst(d, (loadMsbFirst(s) << sb) | (s[8] >> (8 - sb)));
        }
        for (; n >= 8; n -= 8, ++s, ++d) {
            *d = static_cast<BYTE>((s[0] << sb) | (s[1] >> (8 - sb)));
        }
    }
    if (n > 0) {
        storeBits(d, 0, fetchBits(s, sb, static_cast<int>(n)), static_cast<int>(n));
    }
}

namespace {

// Sets (ink) or clears every bit of a run; the whole bytes in between in one memset.
template <bool kSet>
void FillBitRun(BitAddress address, std::int64_t n) {
    if (n <= 0) {
        return;
    }
    auto apply = [](BYTE& byte, BYTE mask) {
        byte = static_cast<BYTE>(kSet ? (byte | mask) : (byte & ~mask));
    };
    BYTE* p = address.pointer();
    const int bit = address.bit();
    if (bit + n <= 8) {
        apply(*p, static_cast<BYTE>(kBitTailMask[bit] & kBitHeadMask[bit + n]));
        return;
    }
    apply(*p++, kBitTailMask[bit]);
    n -= 8 - bit;
    std::memset(p, kSet ? 0xFF : 0x00, static_cast<std::size_t>(n / 8));
    if (n % 8 != 0) {
        apply(p[n / 8], kBitHeadMask[n % 8]);
    }
}

}  // namespace

void setBitRun(BitAddress address, std::int64_t n) {
    FillBitRun<true>(address, n);
}

void clearBitRun(BitAddress address, std::int64_t n) {
    FillBitRun<false>(address, n);
}
