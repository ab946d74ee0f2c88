// Reads one TIFF file for the format registry. libtiff handles the container; compressed strips and
// tiles leave as the bytes stored, for our own codecs, and only uncompressed rows go through libtiff's
// scanline reader, so libtiff never decodes anything for us.
#pragma once

#include <tiffio.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "imagefiles/FeFileInterface.h"

class FeTIFFReader final : public FeFileInterface {
  public:
    explicit FeTIFFReader(FeFileAccess* access) : access_(access) {}
    ~FeTIFFReader() override { close(); }
    FeTIFFReader(const FeTIFFReader&) = delete;
    FeTIFFReader& operator=(const FeTIFFReader&) = delete;

    // Refuses, besides what libtiff cannot open, every layout whose rows the library would not size
    // as libtiff writes them, and chunk geometry that would divide by zero.
    int open(int mode) override;
    void close() override;
    int resume() override;
    void suspend() override;
    // Uncompressed files only.
    int readRow(std::int32_t rowIndex, BYTE* row) override;
    // Exactly the byte count that attribute 279 reports for the chunk.
    int readRaw(std::int32_t chunkIndex, BYTE* destination) override;
    int getAttribute(std::int32_t code, void* value) override;
    FeFailure failure() const override { return failure_; }

  private:
    FeResult<void> layoutIsReadable();
    FeResult<void> copyByteCounts();
    // Refuses at open what no row could be read of: data of an old-style LZW coder, whose compression
    // is named as ours, and uncompressed chunks the file does not hold whole.
    FeResult<void> compressionIsReadable();
    bool startsOldStyleLzw();
    std::uint32_t tag32(std::uint32_t tag, std::uint32_t fallback) const;
    // The codec name of the file's compression, or why none of ours reads it.
    FeResult<std::string> compressionName() const;
    std::uint32_t chunkRows() const;
    // Keeps the first failure and answers 0.
    int fail(FeFailure why);
    // Why chunk `chunk` cannot be read: the file ending inside it, or simply that it cannot.
    FeFailure chunkFailure(std::uint32_t chunk) const;

    FeFileAccess* access_;
    bool accessOpen_ = false;
    TIFF* tiff_ = nullptr;
    // Red, green and blue, 2^BitsPerSample entries each, one after the other.
    std::array<std::uint16_t, 3 * 256> colourMap_{};
    std::string name_;
    // libtiff keeps 64-bit counts; the vocabulary has 32-bit ones, none beyond the file's size.
    std::vector<std::uint32_t> byteCounts_;
    // Bytes of each chunk that lie beyond the end of the file.
    std::vector<std::uint64_t> missingBytes_;
    FeFailure failure_;
    bool tiled_ = false;
    std::uint32_t height_ = 0;
};
