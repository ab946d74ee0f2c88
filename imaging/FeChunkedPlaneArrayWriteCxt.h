// The plane writer that stores rows of one plane into a rectangle of a chunked plane array, for a
// pixel-array write context. Each row of the source plane is moved piece by piece into the chunks it
// crosses, in the request's write mode:
//
//   1  copy, any plane width (the source has the plane's width);
//   3  8-bit plane and source: bytes equal to the key byte leave the plane as it was;
//   4  32-bit plane, 8-bit source: each byte goes into byte k (the byte index) of its plane pixel;
//   6  32-bit plane and source: the low 24 bits go in, the plane pixel's high byte stays.
//
// Under a clip polygon only the pixels inside it are copied, for the modes whose source has the plane's
// width. The polygon's rows count from the first row written. Chunks shared with another image are
// cloned, with their pixels, once per band before they are written.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/ChunkAccessor.h"
#include "imaging/FeBitMover.h"
#include "imaging/FeDirection.h"
#include "imaging/FePlaneWriteCxt.h"
#include "imaging/FePolygonClip.h"

class FeChunkedPlaneArray;
class FePixArrayWriteCxt;

class FeChunkedPlaneArrayWriteCxt final : public FePlaneWriteCxt {
  public:
    static constexpr std::int32_t stateReady = 2;
    static constexpr std::int32_t stateWriting = 3;
    static constexpr std::int32_t stateClosed = 5;

    FeChunkedPlaneArrayWriteCxt(FePixArrayWriteCxt* owner, FeChunkedPlaneArray& array, std::int32_t mode,
                                std::int32_t secondValue, std::int32_t keyOrByteIndex,
                                std::int32_t planeIndex);
    ~FeChunkedPlaneArrayWriteCxt() override;

    // FALSE, storing nothing, when no rows are accepted, the source gave no row, or the source's width
    // or row length does not fit the mode.
    BOOL writeRow() override;
    // Leaves the rows written so far in place and no pins of this context behind.
    void close() override;
    std::int32_t rowsAccepted() override;
    std::int32_t state() override { return state_; }

    // False for a mode the plane's width cannot take (or a mode with a narrower source under a clip).
    bool isUsable() const { return usable_; }

  private:
    std::int32_t sourceBits() const;
    bool makeMovers();
    std::unique_ptr<FeBitMover> moverFor(std::int32_t count);
    std::int32_t sharedColumns(FeCell chunkIndex) const;
    void beginBand();
    void endBand();

    FePixArrayWriteCxt& owner_;
    FeChunkedPlaneArray& array_;
    FeDirection direction_;
    FeCell start_;
    FeCell end_;
    FeRect writeRect_;
    std::int32_t mode_;
    std::int32_t secondValue_;
    std::int32_t keyOrByteIndex_;
    std::int32_t planeBits_;
    std::int32_t chunksPerBand_ = 0;
    FeCell bandEnd_;
    FeCell position_;
    FeCell bandIndex_{-1, -1};
    FeCell firstChunk_;
    FeCell lastChunk_;
    bool bandPending_ = true;
    // Pins of this context lie on every band from pinsFrom_ to the last chunk index.
    bool pinned_ = false;
    FeCell pinsFrom_;
    std::vector<std::unique_ptr<ChunkAccessor>> accessors_;
    std::vector<std::int64_t> offsets_;
    std::unique_ptr<FeBitMover> firstMover_;
    std::unique_ptr<FeBitMover> middleMover_;
    std::unique_ptr<FeBitMover> lastMover_;
    bool moversMade_ = false;
    std::int32_t state_ = stateReady;
    std::int32_t rowCounter_ = 0;
    std::unique_ptr<FePolygonClip> clip_;
    bool usable_ = true;
};
