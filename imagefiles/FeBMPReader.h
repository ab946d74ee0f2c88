// Reads Windows and OS/2 bitmap files: stored rows of 1, 4, 8 and 24 bits and run-length rows of 8 and
// 4 bits, delivered whole in the library's layout (4-bit pixels one a byte, 24-bit pixels as red,
// green, blue, 255). Every header field is checked before anything is sized by it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "imagefiles/FeFileInterface.h"

// The compressions of the information header; only the first three are read.
enum class FeBmpCompression : std::uint32_t {
    none = 0,
    runLength8 = 1,
    runLength4 = 2,
    bitFields = 3,
    jpeg = 4,
    png = 5
};

class FeBMPReader final : public FeFileInterface {
  public:
    explicit FeBMPReader(FeFileAccess* access) : access_(access) {}
    ~FeBMPReader() override { close(); }
    FeBMPReader(const FeBMPReader&) = delete;
    FeBMPReader& operator=(const FeBMPReader&) = delete;

    int open(int mode) override;
    void close() override;
    int resume() override;
    void suspend() override;
    // Rows in stored order; index 0 starts again at the pixel data. A run-length row whose input ends
    // before it is complete keeps the pixels found, the rest colour 0, and answers 0.
    int readRow(std::int32_t rowIndex, BYTE* row) override;
    // The whole image in one chunk, top row first.
    int readRaw(std::int32_t chunkIndex, BYTE* destination) override;
    int getAttribute(std::int32_t code, void* value) override;
    // Answers 16893 for 24-bit files: their rows are delivered as four-byte pixels already, which the
    // generic reader must not widen a second time.
    int queryAttribute(std::int32_t code, void* value) override;

    FeFailure failure() const override { return failure_; }

  private:
    FeResult<void> readHeaders();
    FeResult<void> readColourTable();
    // Keeps the first failure and answers 0.
    int fail(FeFailure why);
    // Why row `rowIndex` could not be read.
    FeFailure rowFailure(std::int32_t rowIndex) const;
    bool fetch(BYTE& byte);
    bool decodeRunLengthRow(BYTE* row);
    void skipToRowEnd();
    void put(BYTE* row, std::int32_t& x, BYTE value) const;

    std::vector<BYTE> colourTable_;  // blue, green, red
    FeFileAccess* access_;
    bool accessOpen_ = false;
    std::uint32_t photometric_ = 0;
    std::int32_t fileRowBytes_ = 0;
    std::int32_t rowBytes_ = 0;
    std::vector<BYTE> input_;
    std::size_t cursor_ = 0;
    std::size_t left_ = 0;
    bool moreData_ = false;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t planes_ = 0;
    std::int32_t bits_ = 0;
    std::int32_t xPixelsPerMetre_ = 0;
    std::int32_t yPixelsPerMetre_ = 0;
    FeBmpCompression compression_ = FeBmpCompression::none;
    std::uint32_t coloursUsed_ = 0;
    std::uint32_t dataOffset_ = 0;
    std::uint32_t headerSize_ = 0;
    bool topDown_ = false;
    // Bytes of stored rows that the header promises and the file does not hold.
    std::int64_t missingBytes_ = 0;
    FeFailure failure_;
    // Run-length state carried from row to row.
    bool endOfBitmap_ = false;
    std::int32_t blankRows_ = 0;
    std::int32_t nextRowStart_ = 0;
};
