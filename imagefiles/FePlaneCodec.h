// A plane codec turns the rows of one chunk (a strip or tile) into coded data or back, a buffer at a
// time. Tiles, the generic reader and the generic writer drive it through the status codes of process.
#pragma once

#include <cstdint>
#include <memory>

#include "imagefiles/SampleNormaliser.h"
#include "imaging/CsSpace.h"
#include "imaging/FeFailure.h"
#include "imaging/FeGeometry.h"
#include "imaging/FePixelType.h"
#include "imaging/FePlaneRowBuf.h"
#include "platform/win/WinTypes.h"

// The answers of process.
enum FePlaneCodecStatus : int {
    // The data buffer is used up: an encoder's caller takes bytesUsed bytes out before the next call.
    fePlaneCodecBufferUsed = 2,
    // The rows given with this call are done; the caller gives the next ones.
    fePlaneCodecRowsDone = 3,
    // Every row of the chunk is done; for an encoder bytesUsed gives the bytes of the last buffer.
    fePlaneCodecChunkDone = 4,
};

class FePlaneCodec {
  public:
    virtual ~FePlaneCodec() = default;

    // Prepares for rows of this colour space and pixel type; with a normaliser, uses a copy of it.
    // Non-zero on success.
    virtual BOOL setup(const CsSpace& space, FePixelType type, const SampleNormaliser* normaliser) = 0;
    // Starts a chunk of chunkSize (rows, columns), rowsPerCall rows a call, through a data buffer of
    // bufferBytes bytes.
    virtual void begin(FeCell chunkSize, std::int32_t rowsPerCall, std::int32_t bufferBytes) = 0;
    // Works on the rows from the buffer's current row on and on the data buffer; answers a status.
    virtual int process(FePlaneRowBuf& rows, BYTE* data) = 0;
    virtual void end() = 0;
    virtual BOOL isEncoder() const = 0;
    virtual const char* name() const = 0;
    virtual BOOL isDecoder() const = 0;
    // Bytes produced (encoder) or consumed (decoder) in the current data buffer.
    virtual std::int32_t bytesUsed() const = 0;
    // Bytes a data buffer needs to take `rows` rows of `rowBytes` bytes.
    virtual std::int64_t bufferSizeFor(std::int32_t rowBytes, std::int32_t rows) const = 0;
    virtual const SampleNormaliser* normaliser() const { return nullptr; }
    // A counter of users, starting at 0.
    virtual std::int32_t* useCount() = 0;
    // A new codec of the same kind, not yet set up.
    virtual std::unique_ptr<FePlaneCodec> clone() const = 0;
    // The first row of the current chunk (counted from 0) that was not coded or decoded whole; -1 while
    // every row so far was. A chunk that failed still ends with fePlaneCodecChunkDone, so callers that
    // must not keep a damaged chunk look here.
    virtual std::int32_t failurePoint() const = 0;
    // True for a decoder that writes every byte of every row it delivers, and delivers a chunk's rows
    // from its first on: a caller that wants the rest of its rows white only clears those past
    // rowsDelivered(), rather than all of them before the decode.
    virtual bool writesWholeRows() const { return false; }
    // The rows of the current chunk delivered so far.
    virtual std::int32_t rowsDelivered() const { return 0; }
    // Why the current chunk failed at its failure point ("bad Group 4 code"), without saying where:
    // the caller knows which chunk and row that is. An empty reason while no row failed.
    virtual FeFailure failure() const { return {}; }
};
