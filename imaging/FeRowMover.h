// The movers that take pixels along a source row. The fixed-width kinds are templates over the pixel
// width; the names the contexts and factories use are aliases of them.
#pragma once

#include "imaging/FeBitMover.h"

class FeRowMoverBit final : public FeBitMover {
  public:
    explicit FeRowMoverBit(int count) : count_(count) {}
    void move(BitAddress src, BitAddress dst) override;

  private:
    int count_;
};

class FeRowMoverBitReverse final : public FeBitMover {
  public:
    explicit FeRowMoverBitReverse(int count) : count_(count) {}
    void move(BitAddress src, BitAddress dst) override;

  private:
    int count_;
};

// Whole-byte pixels; FixedBytes 0 takes the width at run time. Mirrored kinds reverse the order of the
// pixels but keep the byte order inside each.
template <int FixedBytes, bool Mirrored>
class FeRowMoverPixels final : public FeBitMover {
  public:
    explicit FeRowMoverPixels(int count) requires(FixedBytes != 0)
        : count_(count), bytesPerPixel_(FixedBytes) {}
    FeRowMoverPixels(int count, int bytesPerPixel) requires(FixedBytes == 0)
        : count_(count), bytesPerPixel_(bytesPerPixel) {}
    void move(BitAddress src, BitAddress dst) override;

  private:
    int count_;
    int bytesPerPixel_;
};

using FeRowMoverSingleByte = FeRowMoverPixels<1, false>;
using FeRowMoverSingleByteReverse = FeRowMoverPixels<1, true>;
using FeRowMover3ByteReverse = FeRowMoverPixels<3, true>;
using FeRowMover4ByteReverse = FeRowMoverPixels<4, true>;
using FeRowMoverMultiByte = FeRowMoverPixels<0, false>;
using FeRowMoverMultiByteReverse = FeRowMoverPixels<0, true>;

// Width bytes of each source pixel into bytes first to first + Width - 1 of a four-byte destination
// pixel; the other destination bytes keep their values. A four-byte source gives the same bytes of its
// own pixel; narrower sources are packed. FixedFirst -1 takes the first byte at run time.
template <int SourceBytes, int Width, int FixedFirst>
class FeRowMoverInsertInto4 final : public FeBitMover {
  public:
    FeRowMoverInsertInto4(int count, int byteIndex) requires(FixedFirst < 0)
        : count_(count), first_(byteIndex) {}
    explicit FeRowMoverInsertInto4(int count) requires(FixedFirst >= 0) : count_(count), first_(FixedFirst) {}
    void move(BitAddress src, BitAddress dst) override;

  private:
    int count_;
    int first_;
};

using FeRowMoverInsert1Into4 = FeRowMoverInsertInto4<1, 1, -1>;
using FeRowMoverInsert2Into4 = FeRowMoverInsertInto4<2, 2, -1>;
using FeRowMoverInsert3Into4Lower = FeRowMoverInsertInto4<4, 3, 0>;
using FeRowMoverInsert3Into4Upper = FeRowMoverInsertInto4<4, 3, 1>;

// One byte of each four-byte source pixel to one destination byte.
template <bool Mirrored>
class FeRowMoverExtractByte final : public FeBitMover {
  public:
    FeRowMoverExtractByte(int count, int byteIndex) : count_(count), byteIndex_(byteIndex) {}
    void move(BitAddress src, BitAddress dst) override;

  private:
    int count_;
    int byteIndex_;
};

using FeRowMoverExtract1From4 = FeRowMoverExtractByte<false>;
using FeRowMoverExtract1From4Reverse = FeRowMoverExtractByte<true>;

// Source bytes equal to the key leave the destination byte as it was, so a row painted in the key
// colour shows the destination through it.
class FeRowBkgTransparentMover final : public FeBitMover {
  public:
    FeRowBkgTransparentMover(int count, BYTE key) : count_(count), key_(key) {}
    void move(BitAddress src, BitAddress dst) override;

  private:
    int count_;
    BYTE key_;
};

// Each source bit becomes one destination byte of value 0 or 1.
template <bool Mirrored>
class FeRowMoverBitsToBytes final : public FeBitMover {
  public:
    explicit FeRowMoverBitsToBytes(int count) : count_(count) {}
    void move(BitAddress src, BitAddress dst) override;

  private:
    int count_;
};

using FeRowMoverBitToByte = FeRowMoverBitsToBytes<false>;
using FeRowMoverBitToByteReverse = FeRowMoverBitsToBytes<true>;

// Each source byte becomes one destination bit, 1 where the byte is not 0. Whole destination bytes
// are written; a partly covered first or last byte is ORed into what it held, so ink already there
// stays.
class FeRowMoverByteToBit final : public FeBitMover {
  public:
    explicit FeRowMoverByteToBit(int count) : count_(count) {}
    void move(BitAddress src, BitAddress dst) override;

  private:
    int count_;
};
