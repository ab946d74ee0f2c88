// A row codec: turns one row at a time into coded bytes or back, working through a buffer that its user
// refills (decoder input) or empties (encoder output). The plane-codec driver (FeGenDecPlaneCodec) wraps
// one and does the chunk bookkeeping; a row codec knows only rows and its buffer.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/FeFailure.h"
#include "platform/win/WinTypes.h"

class FeCodecInterface {
  public:
    virtual ~FeCodecInterface() = default;

    // Prepares for a chunk of rows `width` pixels wide; answers the bytes of one row. Nothing else
    // carries over from the previous chunk.
    virtual std::int32_t init(std::int32_t width, std::int32_t bitsPerPixel) = 0;
    // A decoder decodes one row from its buffer into `row`, an encoder codes `row` into its buffer.
    // FALSE from a decoder: the row could not be decoded whole (damaged or short input). FALSE from an
    // encoder: the row was refused because the space left might not hold it, and nothing was written.
    virtual BOOL processRow(BYTE* row) = 0;
    // Ends the stream: an encoder writes what it still holds into its buffer.
    virtual void finish() = 0;
    // The input of a decoder or the output space of an encoder from now on.
    virtual void setBuffer(BYTE* buffer, std::int32_t length) = 0;
    // Bytes still unread (decoder) or free (encoder) in the buffer.
    virtual std::int32_t remaining() const = 0;
    virtual const char* name() const = 0;
    virtual BOOL isDecoder() const = 0;
    // The most bytes one row of `rowBytes` bytes can take in the buffer, so that a driver never starts a
    // row that cannot fit; 0 when no bound is known, and then the codec must refuse what does not fit.
    virtual std::int32_t maxEncodedSize(std::int32_t rowBytes) const {
        static_cast<void>(rowBytes);
        return 0;
    }
    // A new codec of the same class and variant, not yet initialised.
    virtual std::unique_ptr<FeCodecInterface> clone() const = 0;
    // True for a decoder whose processRow writes every byte of the row (the bytes init answered),
    // whether the row decodes or not, so that nobody needs to clear rows before they are decoded into.
    virtual bool writesWholeRows() const { return false; }
    // Why the last row a decoder answered FALSE for failed ("bad Group 4 code"); an empty reason when
    // the codec cannot tell. The driver adds where.
    virtual FeFailure failure() const { return {}; }
};

// A codec family makes the row codecs of its variants: direction 1 asks for the decoder, 0 for the
// encoder. Null when the family has no such codec.
using FeCodecFamily = std::unique_ptr<FeCodecInterface> (*)(int direction, int variant);
