// The run-length row decoders of PCX files ("ZSOFT PACKBITS"): a byte below 192 stands for itself, a
// byte of 192 or more carries a count in its low six bits and is followed by the byte to repeat. A run
// may go on into the next row, so the pending part of a run is kept from row to row.
//
// apiPCXDecoder consumes (width x bits + 7) / 8 coded bytes a row, apiPCXDecoder16 (width x bits + 15)
// / 8 (rows rounded up to even byte counts). Either way only the row's own (width x bits + 7) / 8 bytes
// are written to the caller's row, whose stride may be no longer; what init answers.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imagefiles/FeCodecInterface.h"

inline constexpr char fePCXDecoderName[] = "ZSOFT PACKBITS";
inline constexpr char fePCXDecoder16Name[] = "ZSOFT PACKBITS 16";

class FePCXRowDecoder : public FeCodecInterface {
  public:
    std::int32_t init(std::int32_t width, std::int32_t bitsPerPixel) override;
    // 0 when the input ended before the row was complete; the rest of the row is then 0.
    BOOL processRow(BYTE* row) override;
    void finish() override {}
    void setBuffer(BYTE* buffer, std::int32_t length) override;
    std::int32_t remaining() const override { return inputLeft_; }
    BOOL isDecoder() const override { return TRUE; }
    // Its rows fail only for want of input.
    FeFailure failure() const override { return FeFailure{"PCX data ends early"}; }
    // Consumes this many coded bytes a row from now on and writes them all: the reader's own rows of
    // every plane with their padding.
    void setLineBytes(std::int32_t bytes);
    std::int32_t lineBytes() const { return lineBytes_; }

  protected:
    explicit FePCXRowDecoder(std::int32_t roundingBits) : roundingBits_(roundingBits) {}

  private:
    std::int32_t roundingBits_;
    const BYTE* input_ = nullptr;
    std::int32_t lineBytes_ = 0;
    std::int32_t keptBytes_ = 0;
    std::int32_t inputLeft_ = 0;
    BYTE runValue_ = 0;
    std::int32_t runCount_ = 0;
};

class apiPCXDecoder final : public FePCXRowDecoder {
  public:
    apiPCXDecoder() : FePCXRowDecoder(7) {}
    const char* name() const override { return fePCXDecoderName; }
    std::unique_ptr<FeCodecInterface> clone() const override { return std::make_unique<apiPCXDecoder>(); }
};

class apiPCXDecoder16 final : public FePCXRowDecoder {
  public:
    apiPCXDecoder16() : FePCXRowDecoder(15) {}
    const char* name() const override { return fePCXDecoder16Name; }
    std::unique_ptr<FeCodecInterface> clone() const override { return std::make_unique<apiPCXDecoder16>(); }
};
