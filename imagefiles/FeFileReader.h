// The reader of one image file, as images and their tiles see it: geometry, pixel type and colour space,
// the division of the file into chunks (strips or tiles) and the chunks themselves, as stored bytes or
// rows. Geometry here is (rows, columns) through FeCell; only the file context speaks (width, height).
//
// Operations that concern one page, or one page and one plane, take them as leading arguments; a reader
// of single-page, single-plane files ignores them. Holders count the reader up through refCount and the
// last one deletes it.
#pragma once

#include <cstdint>

#include "imaging/CsSpace.h"
#include "imaging/FeFailure.h"
#include "imaging/FeGeometry.h"
#include "imaging/FePixelType.h"
#include "platform/win/WinTypes.h"

class Fef;
class FePlaneCodec;

class FeFileReader {
  public:
    virtual ~FeFileReader() = default;

    // 1 when tiles may keep the reader and read their chunk later.
    virtual int canReadLazily() = 0;
    // Resumes the file for chunk reads; endChunks suspends it again.
    virtual int beginChunks() = 0;
    // Fills `buffer` (chunkByteSize bytes) with chunk `chunkIndex`; a failure shows in failurePoint.
    virtual void readChunk(std::int32_t chunkIndex, BYTE* buffer) = 0;
    virtual void endChunks() = 0;
    virtual void readerReservedA(std::int32_t value) = 0;
    virtual void readerReservedB(std::int32_t value) = 0;
    virtual std::int32_t* refCount() = 0;
    virtual const char* fileName() const = 0;
    virtual const char* formatName() const = 0;
    virtual int opened() const = 0;
    // Pixels per inch.
    virtual double xResolution(std::int32_t page) const = 0;
    virtual double yResolution(std::int32_t page) const = 0;
    // (height, width).
    virtual FeCell imageSize(std::int32_t page) const = 0;
    virtual std::int32_t orientation(std::int32_t page) const = 0;
    virtual int readerReservedC(std::int32_t page, std::int32_t plane) = 0;
    virtual int readerReservedD(std::int32_t page, std::int32_t plane) = 0;
    virtual FePixelType pixelType() const = 0;
    virtual const CsSpace& colorSpace() const = 0;
    // The plane codecs that turn a stored chunk into rows and back, or null; owned by the reader.
    virtual FePlaneCodec* encoder() = 0;
    virtual FePlaneCodec* decoder() = 0;
    // A new source of the file's rows, top row first, for decoding the whole file at once; the caller
    // owns it.
    virtual Fef* createFileContext() = 0;
    virtual std::int32_t clipPolygonCount(std::int32_t page) = 0;
    virtual std::int32_t clipPolygonLength(std::int32_t page, std::int32_t polygon) = 0;
    virtual const FePoint* clipPolygon(std::int32_t page, std::int32_t polygon) = 0;
    // 1 one chunk covers all rows, 2 strips as wide as the image, 3 tiles.
    virtual std::int32_t chunkLayout(std::int32_t page, std::int32_t plane) const = 0;
    // (chunk rows, chunk columns).
    virtual FeCell chunkSize(std::int32_t page, std::int32_t plane) const = 0;
    // (chunks down, chunks across).
    virtual FeCell chunkGridSize(std::int32_t page, std::int32_t plane) const = 0;
    virtual std::int32_t chunkIndex(FeCell position) const = 0;
    virtual int isChunkCompressed(std::int32_t chunkIndex) const = 0;
    virtual std::int32_t chunkByteSize(std::int32_t chunkIndex) const = 0;
    virtual std::int32_t chunkWidth(std::int32_t page) const = 0;
    // The (rows, columns) that chunk `chunkIndex` holds.
    virtual FeCell chunkExtent(std::int32_t chunkIndex) const = 0;
    // The next position in row order, (-1, -1) after the last.
    virtual FeCell nextChunk(FeCell position) const = 0;
    // (0, 0) until an operation on the file failed, then where it failed.
    virtual FePoint failurePoint() const = 0;
    virtual void readerReservedE() = 0;
    // Why reading the file first failed, with the strip and row where that helps; an empty reason while
    // nothing failed. Chunks are read and decoded lazily, so a failure may come long after open.
    virtual FeFailure failure() const { return {}; }
    // A tile that decoded chunk `chunkIndex` with `decoder` tells the reader that the chunk failed, so
    // that the reader keeps the first such failure with the file's others.
    virtual void noteDecodeFailure(std::int32_t chunkIndex, const FePlaneCodec& decoder) {
        static_cast<void>(chunkIndex);
        static_cast<void>(decoder);
    }
};
