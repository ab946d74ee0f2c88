// Row coders turn one packed one-bit row into codes on a byte stream and back. They report through the
// status of every call, never by throwing.
#pragma once

#include "platform/win/WinTypes.h"

enum RowCoderStatus : int {
    RowCoderOk = 0,
    RowCoderEnd = 2,       // the input stream has reached its end
    RowCoderFailed = 4,    // the stream is in a failed state
    RowCoderBadCode = 16,  // the input held a code that the coder does not know
};

class Encoder {
  public:
    virtual ~Encoder() = default;
    virtual int EncodeRow(const BYTE* row) = 0;
    virtual int Reset() = 0;
    virtual int Finish() = 0;
    virtual int GetStatus() const = 0;
};

class Decoder {
  public:
    virtual ~Decoder() = default;
    virtual int DecodeRow(BYTE* row) = 0;
    virtual int Reset() = 0;
    virtual int Finish() = 0;
    virtual int GetStatus() const = 0;
};
