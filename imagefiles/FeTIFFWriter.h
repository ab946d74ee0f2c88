// Writes one TIFF file for the format registry: libtiff lays out the container, our codecs' strips are
// appended as they are (writeRaw), and only uncompressed rows go through libtiff's scanline writer.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <string>

#include "imagefiles/FeFileInterface.h"

// The compression names a TIFF writer offers, in the order of their indexes, ending with an empty name.
extern const char* const feTIFFWriterCompressions[];

class FeTIFFWriter final : public FeFileInterface {
  public:
    explicit FeTIFFWriter(FeFileAccess* access) : access_(access) {}
    ~FeTIFFWriter() override { close(); }
    FeTIFFWriter(const FeTIFFWriter&) = delete;
    FeTIFFWriter& operator=(const FeTIFFWriter&) = delete;

    int open(int mode) override;
    // Writes the directory; the access is closed.
    void close() override;
    int closedCleanly() override { return closedCleanly_ ? 1 : 0; }
    int writeRow(std::int32_t rowIndex, const BYTE* row) override;
    int writeRaw(std::int32_t chunkIndex, const BYTE* data, std::int32_t byteCount) override;
    int getAttribute(std::int32_t code, void* value) override;
    int setAttribute(std::int32_t code, const void* value) override;
    int queryAttribute(std::int32_t code, void* value) override;

  private:
    TIFF* tiff_ = nullptr;
    FeFileAccess* access_;
    bool accessOpen_ = false;
    bool closedCleanly_ = true;
    std::string name_;
};
