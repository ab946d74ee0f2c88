// A plane codec that answers the same status to every call, for driving tiles into the cases where a
// decoder never finishes or an encoder never fits its output. With wholeRowsDelivered set, a decoder
// says it writes whole rows and delivers that many, but sets every byte of every row it is given, so
// that a caller that does not clear the rows past those delivered shows it.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "imagefiles/FePlaneCodec.h"

namespace fetest {

class StubPlaneCodec final : public FePlaneCodec {
  public:
    StubPlaneCodec(bool encoder, int answer) : encoder_(encoder), answer_(answer) {}

    BOOL setup(const CsSpace&, FePixelType, const SampleNormaliser*) override { return TRUE; }
    void begin(FeCell, std::int32_t, std::int32_t bufferBytes) override { bufferBytes_ = bufferBytes; }
    int process(FePlaneRowBuf& rows, BYTE*) override {
        ++calls;
        if (wholeRowsDelivered >= 0) {
            for (BYTE* row = rows.writeRow(); row != nullptr; rows.nextRow(), row = rows.writeRow()) {
                std::memset(row, 0xFF, static_cast<std::size_t>(rows.rowLength()));
            }
        }
        return answer_;
    }
    void end() override {}
    BOOL isEncoder() const override { return encoder_ ? TRUE : FALSE; }
    const char* name() const override { return "STUB"; }
    BOOL isDecoder() const override { return encoder_ ? FALSE : TRUE; }
    std::int32_t bytesUsed() const override { return bufferBytes_; }
    std::int64_t bufferSizeFor(std::int32_t rowBytes, std::int32_t rows) const override {
        return std::int64_t{rowBytes} * rows;
    }
    std::int32_t* useCount() override { return &useCount_; }
    std::unique_ptr<FePlaneCodec> clone() const override {
        return std::make_unique<StubPlaneCodec>(encoder_, answer_);
    }
    std::int32_t failurePoint() const override { return -1; }
    bool writesWholeRows() const override { return wholeRowsDelivered >= 0; }
    std::int32_t rowsDelivered() const override { return wholeRowsDelivered; }

    int calls = 0;
    std::int32_t wholeRowsDelivered = -1;

  private:
    bool encoder_;
    int answer_;
    std::int32_t bufferBytes_ = 0;
    std::int32_t useCount_ = 0;
};

}  // namespace fetest
