// The facsimile row codecs: one-dimensional Modified Huffman rows (Group 3) and two-dimensional rows
// against the previous row (Group 4), in eight variants that differ in what follows each row and in
// the bit order of a byte. Rows are one bit a pixel, 1 black, most significant bit first.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "imagefiles/FeCodecInterface.h"

// The variant that reads a TIFF strip of this compression (2, 3, 4 or 32771), T4/T6 options and fill
// order (1 or 2); -1 when none does, among them two-dimensional Group 3, which must be refused rather
// than read as one-dimensional rows.
int feG3G4VariantForTiff(int compression, std::uint32_t options, int fillOrder);

// What follows each row and the bit order of a byte; a variant names only what it sets.
struct FeG3G4Layout {
    bool twoDimensional = false;
    bool leadEol = false;
    bool byteAlign = false;
    bool wordAlign = false;
    bool lsbFirst = false;
};

struct FeG3G4Variant {
    const char* name;
    FeG3G4Layout layout;
};

// Variant v is registered under feG3G4VariantTable[v].name.
inline constexpr int feG3G4Variants = 8;
extern const std::array<FeG3G4Variant, feG3G4Variants> feG3G4VariantTable;

// Bits from..to (not included) of the input are 0, and the bit at `to` is a 1 or the end of the input;
// empty when to is below from.
struct FeG3G4ZeroRun {
    std::int64_t from = 0;
    std::int64_t to = -1;
};

// Never writes past ceil(width / 8) bytes of a row and never reads past its input. A damaged row
// answers FALSE with the pixels found before the damage; the EOL variants then resynchronise at the
// next EOL, and a two-dimensional row that failed is not taken as the next reference row.
class FeG3G4DecPlaneCodec final : public FeCodecInterface {
  public:
    explicit FeG3G4DecPlaneCodec(int variant);

    std::int32_t init(std::int32_t width, std::int32_t bitsPerPixel) override;
    BOOL processRow(BYTE* row) override;
    void finish() override {}
    void setBuffer(BYTE* buffer, std::int32_t length) override;
    std::int32_t remaining() const override;
    const char* name() const override { return feG3G4VariantTable[variant_].name; }
    BOOL isDecoder() const override { return TRUE; }
    std::unique_ptr<FeCodecInterface> clone() const override;
    bool writesWholeRows() const override { return true; }
    FeFailure failure() const override;

  private:
    // Makes room for more changes in a row, keeping the reference row's.
    void growChanges();
    void alignRow();
    void seekEol();
    // Remembers why a row failed: its input ran out, or a code in it is none of the table's.
    void noteFailure(bool inputEnded);

    int variant_;
    FeG3G4Layout layout_;
    std::int32_t width_ = 0;
    std::int32_t rowBytes_ = 0;
    // The input in reading order, with zero bytes after it so that a peek never needs a bounds check;
    // a byte the previous buffer left half read leads it.
    std::vector<BYTE> input_;
    std::int64_t bitPos_ = 0;
    std::int64_t bitCount_ = 0;
    std::int32_t leadBytes_ = 0;
    // Bytes of the strip read before the current buffer, for the word alignment.
    std::int64_t stripOffset_ = 0;
    // Changing elements: pixels whose colour differs from the pixel before, the first one to black,
    // a zero-length run as two at one pixel, followed by the width as often as a search past the last
    // one needs. Both have one guard element, then room for changeRoom_ changes and the sentinels; a row
    // that needs more room is decoded again once it has grown, up to the most a row may have.
    std::vector<std::int32_t> reference_;
    std::vector<std::int32_t> changes_;
    std::size_t changeRoom_ = 0;
    bool inputEnded_ = false;
    // The stretch of zero bits the EOL search last measured, so that a search from any bit inside it
    // (the next bit, the next row) does not count them again: without it a long run of zeros is
    // rescanned from every position, in time that grows with the square of the run.
    FeG3G4ZeroRun knownZeros_;
    // The last row of an EOL variant ended at an EOL: the next one begins right after it.
    bool afterEol_ = false;
};

// Codes a row into its own scratch area first and hands it out only when it fits the space left, so
// nothing is ever written past the buffer; maxEncodedSize is the true worst case of one row plus the
// end of the strip.
class FeG3G4EncPlaneCodec final : public FeCodecInterface {
  public:
    explicit FeG3G4EncPlaneCodec(int variant);

    std::int32_t init(std::int32_t width, std::int32_t bitsPerPixel) override;
    BOOL processRow(BYTE* row) override;
    void finish() override;
    void setBuffer(BYTE* buffer, std::int32_t length) override;
    std::int32_t remaining() const override { return outputLeft_; }
    const char* name() const override { return feG3G4VariantTable[variant_].name; }
    BOOL isDecoder() const override { return FALSE; }
    std::int32_t maxEncodedSize(std::int32_t rowBytes) const override;
    std::unique_ptr<FeCodecInterface> clone() const override;

  private:
    void put(std::uint32_t code, int length);
    void putRun(int colour, std::int32_t run);
    void padToByte();
    void code1D(const BYTE* row);
    void code2D();
    bool commit();

    int variant_;
    FeG3G4Layout layout_;
    std::int32_t width_ = 0;
    BYTE* output_ = nullptr;
    std::int32_t outputLeft_ = 0;
    std::int64_t stripBytes_ = 0;
    // Bits not yet a whole byte, from the most significant bit of the accumulator.
    std::uint32_t accumulator_ = 0;
    int accumulated_ = 0;
    std::vector<BYTE> scratch_;
    std::int32_t scratchUsed_ = 0;
    std::vector<std::int32_t> reference_;
    std::vector<std::int32_t> changes_;
};

// Direction 1 the decoder, any other the encoder; null for a variant of 8 or more.
std::unique_ptr<FeCodecInterface> newFeG3G4PlaneCodec(int direction, int variant);
