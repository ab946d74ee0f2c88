// The plane codec of every row codec: it steps a row codec through the rows of a chunk, keeps the data
// buffer's accounting and tells its caller what it needs next.
//
// Beyond the bare protocol it keeps every chunk well-defined on bad data: a row an encoder refuses is
// kept and coded again into the next buffer; a decoder whose input ends before the chunk does stops
// decoding, fills the rows still owed with 0 (white) and records where that happened; the stream is
// finished exactly once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "imagefiles/FeCodecInterface.h"
#include "imagefiles/FePlaneCodec.h"

class FeGenDecPlaneCodec final : public FePlaneCodec {
  public:
    explicit FeGenDecPlaneCodec(std::unique_ptr<FeCodecInterface> rowCodec);

    BOOL setup(const CsSpace& space, FePixelType type, const SampleNormaliser* normaliser) override;
    void begin(FeCell chunkSize, std::int32_t rowsPerCall, std::int32_t bufferBytes) override;
    int process(FePlaneRowBuf& rows, BYTE* data) override;
    void end() override {}
    BOOL isEncoder() const override { return decoder_ ? FALSE : TRUE; }
    const char* name() const override { return name_.c_str(); }
    BOOL isDecoder() const override { return decoder_ ? TRUE : FALSE; }
    std::int32_t bytesUsed() const override { return bufferBytes_ - bytesLeft_; }
    std::int64_t bufferSizeFor(std::int32_t rowBytes, std::int32_t rows) const override;
    const SampleNormaliser* normaliser() const override { return normaliser_.get(); }
    std::int32_t* useCount() override { return &useCount_; }
    std::unique_ptr<FePlaneCodec> clone() const override;
    std::int32_t failurePoint() const override { return failurePoint_; }
    FeFailure failure() const override { return failure_; }
    // Rows filled white are whole; a decoded row is made whole past the row codec's bytes when the row
    // codec writes all of its own.
    bool writesWholeRows() const override {
        return decoder_ && rowCodec_ != nullptr && rowCodec_->writesWholeRows();
    }
    std::int32_t rowsDelivered() const override { return rowsDone_; }

  private:
    enum class State { made, begun, bufferUsed, rowsDone, chunkDone };

    int firstCall(FePlaneRowBuf& rows, BYTE* data);
    void takeRows(FePlaneRowBuf& rows);
    void startBuffer(BYTE* data);
    bool canStartRow() const;
    int runRows();
    int afterRows();
    int answer(State state);
    void fillWhite(BYTE* row);
    void nextRow();
    // Keeps the first failure of the chunk: where, and why.
    void recordFailure(FeFailure why);

    std::unique_ptr<SampleNormaliser> normaliser_;
    std::unique_ptr<FeCodecInterface> rowCodec_;
    std::string name_;
    bool decoder_ = false;
    State state_ = State::made;
    std::int32_t rowsPerCall_ = 1;
    std::int32_t rowsDone_ = 0;
    FeCell chunkSize_;
    std::int32_t bufferBytes_ = 0;
    std::int32_t bytesLeft_ = 0;
    std::int32_t width_ = 0;
    std::int32_t threshold_ = 0;
    FePlaneRowBuf rows_{nullptr, 0, FALSE, 0, 0};
    std::int32_t rowsThisCall_ = 0;
    std::int32_t useCount_ = 0;
    // The row codec's bytes per row, to check the caller's rows against before anything is written.
    std::int32_t codedRowBytes_ = 0;
    bool finished_ = false;
    // Set once a decoder's input is gone: the rest of the chunk is filled instead of decoded.
    bool fillingWhite_ = false;
    std::int32_t failurePoint_ = -1;
    FeFailure failure_;
};
