// Bit-level addressing of one-bit rows. Pixel i of a row is bit i mod 8 of byte i / 8, counted from
// the most significant bit, so the leftmost pixel is the bit of value 128. Every row buffer, chunk and
// mover addresses pixels this way, and the bit runs below are what lets a piece of a row be cut out of
// one chunk and laid into another without byte alignment.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/win/WinTypes.h"

// A byte pointer and a bit 0 to 7 inside that byte; always kept normalised.
class BitAddress {
  public:
    BitAddress() = default;
    explicit BitAddress(BYTE* pointer) : pointer_(pointer) {}
    BitAddress(BYTE* pointer, std::int64_t bitOffset) { set(pointer, bitOffset); }

    // Any bit offset, also negative or beyond a byte: a mirrored mover walks left of its start.
    void set(BYTE* pointer, std::int64_t bitOffset) {
        pointer_ = pointer + floorDiv8(bitOffset);
        bit_ = static_cast<int>(bitOffset - floorDiv8(bitOffset) * 8);
    }
    void advance(std::int64_t bits) { set(pointer_, bit_ + bits); }
    BitAddress advanced(std::int64_t bits) const { return BitAddress(pointer_, bit_ + bits); }

    BYTE* pointer() const { return pointer_; }
    int bit() const { return bit_; }

    // The n bits (1 to 8) from here as an unsigned number, the first bit most significant; only the
    // bytes that hold those bits are read or written.
    unsigned readBits(int n) const;
    void writeBits(int n, unsigned value) const;
    std::string toString() const;

  private:
    static constexpr std::int64_t floorDiv8(std::int64_t value) {
        return value >= 0 ? value / 8 : -((7 - value) / 8);
    }

    BYTE* pointer_ = nullptr;
    int bit_ = 0;
};

// The eight bytes from p as one word, the first byte in the most significant place: pixel 0 in the top
// bit, so that a word of a row can be shifted like a single byte.
inline std::uint64_t loadMsbFirst(const BYTE* p) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    return std::endian::native == std::endian::little ? __builtin_bswap64(word) : word;
}

// Stores a word as loadMsbFirst reads it: the most significant byte first.
inline void storeMsbFirst(BYTE* p, std::uint64_t word) {
    word = std::endian::native == std::endian::little ? __builtin_bswap64(word) : word;
    std::memcpy(p, &word, sizeof word);
}

// loadRowWord for words that reach outside the row.
std::uint64_t loadRowWordAtEdge(const BYTE* row, std::int64_t first, std::int64_t rowBytes);

// Bytes first..first+7 of a row of rowBytes bytes as loadMsbFirst gives them; bytes outside the row
// read as 0 and are not touched, so a word may start before the row or run past its end.
inline std::uint64_t loadRowWord(const BYTE* row, std::int64_t first, std::int64_t rowBytes) {
    if (first < 0 || first + 8 > rowBytes) {
        return loadRowWordAtEdge(row, first, rowBytes);
    }
    return loadMsbFirst(row + first);
}

// By bit b: the bits from b to the end of the byte (0xFF >> b); entry 8 is 0.
inline constexpr BYTE kBitTailMask[9] = {0xFF, 0x7F, 0x3F, 0x1F, 0x0F, 0x07, 0x03, 0x01, 0x00};
// By count k: the first k bits of a byte; entry 8 is 0xFF.
inline constexpr BYTE kBitHeadMask[9] = {0x00, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF};

// The n destination bits from dst take the n source bits from src; every other destination bit keeps
// its value, and no byte outside either run is read or written. Nothing happens for n <= 0.
void copyBitRun(BitAddress src, BitAddress dst, std::int64_t n);
// The n bits from the address become 1 (set) or 0 (clear); nothing happens for n <= 0.
void setBitRun(BitAddress address, std::int64_t n);
void clearBitRun(BitAddress address, std::int64_t n);
