// The LZW row codecs: variable-width codes of 9 to 12 bits, 256 Clear, 257 End Of Information, table
// entries from 258 up. Strings run on from one row into the next; a strip is one stream.
//
// Variants, fixed when the codec is made:
//   0 "LZW"                 code width grows one code late, bits packed most significant first
//   1 "LZW LSB-TO-MSB"      grows late, bits packed least significant first; decoder only
//   2 "TIFF LZW"            grows early, most significant first (TIFF compression 5)
//   3 "TIFF LZW PREDICTOR"  as 2, with byte-wise horizontal differencing of ceil(bpp / 8) bytes
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "imagefiles/FeCodecInterface.h"

inline constexpr int feLZWVariantCount = 4;

// Every code read is checked before it is used: a code above the next free one, a string code with
// no string before it, or a stream that ends inside a row fail the row. Once a stream has failed or
// ended, the decoder reads nothing more: the rest of that row and every later row come out 0.
class FeLZWDecPlaneCodec final : public FeCodecInterface {
  public:
    explicit FeLZWDecPlaneCodec(int variant);

    std::int32_t init(std::int32_t width, std::int32_t bitsPerPixel) override;
    BOOL processRow(BYTE* row) override;
    void finish() override {}
    void setBuffer(BYTE* buffer, std::int32_t length) override;
    // Bytes not yet read; 0 once the stream has ended, so that a driver stops asking for rows.
    std::int32_t remaining() const override;
    const char* name() const override;
    BOOL isDecoder() const override { return TRUE; }
    std::unique_ptr<FeCodecInterface> clone() const override;
    FeFailure failure() const override;

  private:
    // A string of the table, kept so that it can be written with whole 8-byte stores rather than one
    // byte a link: its last ((length - 1) % 8) + 1 bytes sit in `tail` (first of them in the lowest
    // byte), and the string before them is entry `base`, whose length is the multiple of 8 just below
    // this one's. A base is always a smaller code, so a walk down the bases ends.
    struct Entry {
        std::uint64_t tail;
        std::uint16_t base;
        std::uint16_t length;
        BYTE first;
    };

    template <bool lsbFirst>
    std::int32_t decodeInto(BYTE* row, std::int32_t filled);
    void resetTable();
    static void writeString(const Entry* table, std::uint32_t code, BYTE* out);
    std::int32_t popPending(BYTE* row);
    void undoPredictor(BYTE* row, std::int32_t bytes) const;

    int variant_;
    bool earlyChange_;
    std::int32_t rowBytes_ = 0;
    std::int32_t predictorStride_ = 1;
    const BYTE* input_ = nullptr;
    std::int32_t inputLength_ = 0;
    std::int32_t inputPos_ = 0;
    std::uint64_t bits_ = 0;
    std::int32_t bitCount_ = 0;
    std::vector<Entry> table_;
    // A string written near the row's end, where its 8-byte stores would pass the row, goes here
    // first; what did not fit that row waits here for the next one.
    std::array<BYTE, 4096 + 8> pending_{};
    std::int32_t pendingAt_ = 0;
    std::int32_t pendingEnd_ = 0;
    std::uint32_t nextFree_ = 0;
    std::int32_t previous_ = -1;
    std::int32_t codeWidth_ = 9;
    std::uint32_t threshold_ = 0;
    bool ended_ = false;
    // The stream ended at a code that cannot be, rather than at its end or at the end of its input.
    bool badCode_ = false;
};

// Refuses a row unless the space left holds its worst case, so it never writes past its buffer; the
// predictor differences a copy of the row, never the caller's.
class FeLZWEncPlaneCodec final : public FeCodecInterface {
  public:
    explicit FeLZWEncPlaneCodec(int variant);

    std::int32_t init(std::int32_t width, std::int32_t bitsPerPixel) override;
    BOOL processRow(BYTE* row) override;
    // Writes the open string and EOI; does nothing when the space left cannot hold them.
    void finish() override;
    void setBuffer(BYTE* buffer, std::int32_t length) override;
    // Whole bytes still free; bits of a partly filled byte wait for the next buffer or for finish.
    std::int32_t remaining() const override { return outputLength_ - outputPos_; }
    const char* name() const override;
    BOOL isDecoder() const override { return FALSE; }
    // A true worst case for one row, with room also for what finish writes.
    std::int32_t maxEncodedSize(std::int32_t rowBytes) const override;
    std::unique_ptr<FeCodecInterface> clone() const override;

  private:
    void putCode(std::uint32_t code);
    void clearTable();
    void encodeBytes(const BYTE* bytes, std::int32_t count);

    int variant_;
    bool earlyChange_;
    std::int32_t rowBytes_ = 0;
    std::int32_t predictorStride_ = 1;
    BYTE* output_ = nullptr;
    std::int32_t outputLength_ = 0;
    std::int32_t outputPos_ = 0;
    std::uint64_t bits_ = 0;
    std::int32_t bitCount_ = 0;
    std::vector<std::int32_t> hashKeys_;
    std::vector<std::uint16_t> hashCodes_;
    std::vector<BYTE> differenced_;
    std::uint32_t nextFree_ = 0;
    std::int32_t current_ = -1;
    std::int32_t codeWidth_ = 9;
    std::uint32_t threshold_ = 0;
};

// Direction 1 the decoder, any other the encoder; null for a variant out of range and for the encoder
// of variant 1.
std::unique_ptr<FeCodecInterface> newFeLZWPlaneCodec(int direction, int variant);
