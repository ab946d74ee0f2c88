// Row movers: each copies one row's worth of pixels between two places in plane memory with a
// geometry fixed when it is made (pixel count and width, along a row or down a column, mirrored or
// not, one byte of a four-byte pixel, a clip polygon, a transparent key). The chunk contexts work the
// geometry out once when they open and then pay one virtual call a row.
//
// Mirrored movers are given the destination of the pixel that receives source pixel 0, the rightmost
// of the run; source pixel i lands i pixels to the left of it. Column movers read source pixel i at
// the source plus i times the stride. move() checks nothing: the caller guarantees both runs lie in
// their buffers. A mover never reads or writes a byte outside the runs it is given, and owns no memory.
#pragma once

#include <cstddef>
#include <memory>

#include "imaging/BitAddress.h"

class FePolygonClip;

class FeBitMover {
  public:
    FeBitMover() = default;
    FeBitMover(const FeBitMover&) = delete;
    FeBitMover& operator=(const FeBitMover&) = delete;
    virtual ~FeBitMover() = default;

    virtual void move(BitAddress src, BitAddress dst) = 0;
};

// The factories answer null for a geometry they do not serve: a negative count, a width that is not 1
// bit or whole bytes, a byte index outside the pixel, a run whose byte size overflows, no clip, or no
// memory. Widths are the pixel type's bits per pixel, or for inserts the width of the data inserted.
std::unique_ptr<FeBitMover> newFeRowMover(int count, int bitsPerPixel, bool mirrored);
// A 32-bit column needs a stride that is a whole number of pixels.
std::unique_ptr<FeBitMover> newFeColMover(int count, int bitsPerPixel, bool mirrored, std::ptrdiff_t stride);
// 8, 16 or 24 bits into 32-bit pixels (always left to right), or one byte out of them (32 into 8);
// the byte index is bitOffset / 8.
std::unique_ptr<FeBitMover> newFeInsertExtractMover(int count, int sourceBits, int targetBits, int bitOffset,
                                                    bool mirrored);
// The transposed form of extraction: one byte at bitOffset / 8 of each source row.
std::unique_ptr<FeBitMover> newFeColByteMover(int count, int sourceBits, int targetBits, int bitOffset,
                                              bool mirrored, std::ptrdiff_t stride);
// 24-bit data is held in 32-bit pixels.
std::unique_ptr<FeBitMover> newFeRowClipMover(int count, int bitsPerPixel, FePolygonClip* clip);
// Only the low 8 bits of the key count.
std::unique_ptr<FeBitMover> newFeRowBkgTransparentMover(int count, int key);
