// The PackBits row codec ("MACPAINT PACKBITS"): each row coded on its own as a sequence of items, a
// header byte n read as signed followed by data. 0..127: the next n + 1 bytes as they stand; -127..-1:
// the next byte 1 - n times; -128: nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "imagefiles/FeCodecInterface.h"

inline constexpr char fePackBitsName[] = "MACPAINT PACKBITS";

// Never writes past the row or reads past the input: an item reaching past the row's end is cut there,
// its rest skipped, and the row reported as failed; input that ends inside a row fails the row too.
class FePKBDecPlaneCodec final : public FeCodecInterface {
  public:
    std::int32_t init(std::int32_t width, std::int32_t bitsPerPixel) override;
    BOOL processRow(BYTE* row) override;
    void finish() override {}
    void setBuffer(BYTE* buffer, std::int32_t length) override;
    std::int32_t remaining() const override { return inputLeft_; }
    const char* name() const override { return fePackBitsName; }
    BOOL isDecoder() const override { return TRUE; }
    std::unique_ptr<FeCodecInterface> clone() const override;
    FeFailure failure() const override;

  private:
    const BYTE* input_ = nullptr;
    std::int32_t rowBytes_ = 0;
    std::int32_t inputLeft_ = 0;
    // The last row failed on an item reaching past its end, not on input that ran out.
    bool pastRowEnd_ = false;
};

// Grows literals in place and folds a pair of equal bytes between literals back into the literal, so
// that data without repeats costs one header byte per 128 bytes. Every byte is checked against the
// space left before it is written; a row that does not fit is refused whole.
class FePKBEncPlaneCodec final : public FeCodecInterface {
  public:
    std::int32_t init(std::int32_t width, std::int32_t bitsPerPixel) override;
    BOOL processRow(BYTE* row) override;
    void finish() override {}
    void setBuffer(BYTE* buffer, std::int32_t length) override;
    std::int32_t remaining() const override { return outputLeft_; }
    const char* name() const override { return fePackBitsName; }
    BOOL isDecoder() const override { return FALSE; }
    // A true worst case: n + (n + 2) / 3 bytes.
    std::int32_t maxEncodedSize(std::int32_t rowBytes) const override;
    std::unique_ptr<FeCodecInterface> clone() const override;

  private:
    BYTE* output_ = nullptr;
    std::int32_t rowBytes_ = 0;
    std::int32_t outputLeft_ = 0;
};

// Direction 1 the decoder, any other the encoder; null for any variant but 0.
std::unique_ptr<FeCodecInterface> newFePKBPlaneCodec(int direction, int variant);
