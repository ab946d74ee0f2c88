// Writes single-plane run-length PCX files of up to 8 bits; 8-bit files end with a 256-entry colour
// table (a gray ramp unless one was given).
#pragma once

#include <cstdint>
#include <vector>

#include "imagefiles/FeFileInterface.h"

class FePCXWriter final : public FeFileInterface {
  public:
    explicit FePCXWriter(FeFileAccess* access) : access_(access) {}
    ~FePCXWriter() override { close(); }
    FePCXWriter(const FePCXWriter&) = delete;
    FePCXWriter& operator=(const FePCXWriter&) = delete;

    int open(int mode) override;
    // Writes the colour-table trailer, when there is a table.
    void close() override;
    int closedCleanly() override { return closedCleanly_ ? 1 : 0; }
    int writeRow(std::int32_t rowIndex, const BYTE* row) override;
    int getAttribute(std::int32_t code, void* value) override;
    int setAttribute(std::int32_t code, const void* value) override;
    int queryAttribute(std::int32_t code, void* value) override;

  private:
    bool writeHeader();

    bool headerWritten_ = false;
    std::vector<BYTE> colourTable_;  // red, green, blue
    FeFileAccess* access_;
    bool accessOpen_ = false;
    bool closedCleanly_ = true;
    std::uint32_t photometric_ = 1;
    BYTE byteMask_ = 0;
    std::int32_t bytesPerLine_ = 0;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::uint32_t bits_ = 1;
    std::vector<BYTE> coded_;
};
