// The plane context that delivers one plane of a rectangle of a chunked plane array row by row, for a
// pixel-array read node. The rectangle may be read transposed (source columns become output rows),
// bottom-up, right-to-left, and for 32-bit pixels one byte of each pixel may be picked out. A forward
// read of one chunk column that starts on a byte is handed out in place, pointing into the chunk's own
// memory; every other read is assembled in a row of the context's own by one mover call per chunk.
//
// The chunks of one band (the chunks an output row crosses) are locked while the band is read; chunks
// of later bands are pinned from construction (and every rewind) until their band has been read.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/ChunkAccessor.h"
#include "imaging/FeBitMover.h"
#include "imaging/FeDirection.h"
#include "imaging/FePlaneReadCxt.h"

class FeChunkedPlaneArray;
class FePixArrayReadCxt;

class FeChunkedPlaneArrayReadCxt final : public FePlaneReadCxt {
  public:
    static constexpr std::int32_t stateReady = 2;
    static constexpr std::int32_t stateReading = 3;

    // byteIndex -1 for none.
    FeChunkedPlaneArrayReadCxt(FePixArrayReadCxt* node, FeChunkedPlaneArray& array, std::int32_t planeIndex,
                               std::int32_t byteIndex);
    ~FeChunkedPlaneArrayReadCxt() override;

    // Releases the band and the pins still held, then starts again from the first row with every chunk
    // of the traversal pinned once more.
    void rewind() override;
    void close() override;
    // The next output row, valid until the next call, rewind or close; null once no rows remain.
    FePlaneRowBuf* readRow() override;
    std::int32_t rowsRemaining() override;
    std::int32_t state() override { return state_; }

    // False when the request cannot be served: movers missing for its geometry, a byte index of a plane
    // that is not 32 bits, or an output width that is not the plane's.
    bool isUsable() const { return usable_; }
    bool isInPlace() const { return !buffered_; }

  private:
    void makeMovers(std::ptrdiff_t stride);
    void beginBand();
    void endBand();
    void releasePins();
    void pinTraversal();
    std::int32_t sharedInner(FeCell chunkIndex) const;

    FeChunkedPlaneArray& array_;
    FeDirection direction_;
    FeCell start_;
    FeCell end_;
    FeRect readRect_;
    std::int32_t byteIndex_;
    std::int32_t planeBits_;
    std::int32_t outputBits_;
    std::int32_t outputLength_;
    std::int32_t chunksPerBand_ = 0;
    FeCell bandEnd_;
    FeCell position_;
    FeCell bandIndex_{-1, -1};
    FeCell firstChunk_;
    FeCell lastChunk_;
    bool buffered_ = true;
    bool bandPending_ = true;
    // The band's last row was handed out; the band is released at the next call, so that a row served
    // in place stays locked while the consumer reads it.
    bool bandDone_ = false;
    // Pins of this context lie on every band from pinsFrom_ to the last chunk index.
    bool pinned_ = false;
    FeCell pinsFrom_;
    std::vector<std::unique_ptr<ChunkAccessor>> accessors_;
    std::vector<std::int64_t> offsets_;
    std::int32_t firstLength_ = 0;
    std::int32_t middleLength_ = 0;
    std::int32_t lastLength_ = 0;
    std::ptrdiff_t moverStride_ = 0;
    std::unique_ptr<FeBitMover> firstMover_;
    std::unique_ptr<FeBitMover> middleMover_;
    std::unique_ptr<FeBitMover> lastMover_;
    std::unique_ptr<FePlaneRowBuf> row_;
    std::int32_t state_ = stateReady;
    bool usable_ = true;
};
