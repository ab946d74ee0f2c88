// The movers that take pixels down a source column, one pixel from each source row, and lay them down
// as one destination row: the transposed reads of an image.
#pragma once

#include <cstddef>

#include "imaging/FeBitMover.h"

// The bit at the source's bit position in each of count rows. The destination bits of the run's first
// byte before dst (mirrored: after it) keep their values; the rest of every byte the run enters is
// cleared first, so a transposed row comes out with clean pad bits, and no byte past the run is
// touched.
template <bool Mirrored>
class FeColMoverBits final : public FeBitMover {
  public:
    FeColMoverBits(int count, std::ptrdiff_t stride) : count_(count), stride_(stride) {}
    void move(BitAddress src, BitAddress dst) override;

  private:
    int count_;
    std::ptrdiff_t stride_;
};

using FeColMoverBit = FeColMoverBits<false>;
using FeColMoverBitReverse = FeColMoverBits<true>;

// One byte at an offset inside each source pixel (one byte of a four-byte pixel).
template <bool Mirrored>
class FeColMoverByte final : public FeBitMover {
  public:
    FeColMoverByte(int count, int byteOffset, std::ptrdiff_t stride)
        : count_(count), byteOffset_(byteOffset), stride_(stride) {}
    void move(BitAddress src, BitAddress dst) override;

  private:
    int count_;
    int byteOffset_;
    std::ptrdiff_t stride_;
};

using FeColMoverSingleByte = FeColMoverByte<false>;
using FeColMoverSingleByteReverse = FeColMoverByte<true>;

// Whole pixels of several bytes, byte order kept; FixedBytes 0 takes the width at run time.
template <int FixedBytes, bool Mirrored>
class FeColMoverPixels final : public FeBitMover {
  public:
    FeColMoverPixels(int count, std::ptrdiff_t stride) requires(FixedBytes > 1)
        : count_(count), bytesPerPixel_(FixedBytes), stride_(stride) {}
    FeColMoverPixels(int count, int bytesPerPixel, std::ptrdiff_t stride) requires(FixedBytes == 0)
        : count_(count), bytesPerPixel_(bytesPerPixel), stride_(stride) {}
    void move(BitAddress src, BitAddress dst) override;

  private:
    int count_;
    int bytesPerPixel_;
    std::ptrdiff_t stride_;
};

using FeColMover3Byte = FeColMoverPixels<3, false>;
using FeColMover3ByteReverse = FeColMoverPixels<3, true>;
using FeColMover4Byte = FeColMoverPixels<4, false>;
using FeColMover4ByteReverse = FeColMoverPixels<4, true>;
using FeColMoverMultiByte = FeColMoverPixels<0, false>;
using FeColMoverMultiByteReverse = FeColMoverPixels<0, true>;

// The bit at the source's bit position in each of count rows becomes one destination byte 0 or 1.
template <bool Mirrored>
class FeColMoverBitsToBytes final : public FeBitMover {
  public:
    FeColMoverBitsToBytes(int count, std::ptrdiff_t stride) : count_(count), stride_(stride) {}
    void move(BitAddress src, BitAddress dst) override;

  private:
    int count_;
    std::ptrdiff_t stride_;
};

using FeColMoverBitToByte = FeColMoverBitsToBytes<false>;
using FeColMoverBitToByteReverse = FeColMoverBitsToBytes<true>;
