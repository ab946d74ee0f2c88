// Writes stored (uncompressed) bitmap files of 1, 4, 8 or 24 bits per pixel, bottom row first, with a
// 54-byte header and, below 24 bits, a colour table (a gray ramp unless one was given).
#pragma once

#include <cstdint>
#include <vector>

#include "imagefiles/FeFileInterface.h"

class FeBMPWriter final : public FeFileInterface {
  public:
    explicit FeBMPWriter(FeFileAccess* access) : access_(access) {}
    ~FeBMPWriter() override { close(); }
    FeBMPWriter(const FeBMPWriter&) = delete;
    FeBMPWriter& operator=(const FeBMPWriter&) = delete;

    int open(int mode) override;
    void close() override;
    // Rows arrive bottom row first; 24-bit rows as four-byte pixels red, green, blue, unused.
    int writeRow(std::int32_t rowIndex, const BYTE* row) override;
    int getAttribute(std::int32_t code, void* value) override;
    int setAttribute(std::int32_t code, const void* value) override;
    int queryAttribute(std::int32_t code, void* value) override;

  private:
    bool writeHeader();

    bool headerWritten_ = false;
    std::vector<BYTE> colourTable_;  // blue, green, red
    std::vector<BYTE> row_;
    FeFileAccess* access_;
    bool accessOpen_ = false;
    std::uint32_t photometric_ = 1;
    std::int32_t rowBytes_ = 0;
    float xResolution_ = 0;
    float yResolution_ = 0;
    float unitFactor_ = 0;
    std::uint32_t samples_ = 1;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::uint32_t bits_ = 1;
};
