// One-bit images in the portable bitmap format, which the fixture tools read and write: rows top row
// first, ceil(width / 8) bytes each, the most significant bit leftmost, bit 1 black (ink).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/win/WinTypes.h"

struct PbmImage {
    LONG width = 0;
    LONG height = 0;
    std::vector<BYTE> rows;

    LONG RowLength() const { return (width + 7) / 8; }
};

// Reads a raw (P4) or plain (P1) bitmap; nothing, with a message in `error`, when the file is not one.
std::optional<PbmImage> ReadPbm(const std::string& path, std::string& error);
bool WritePbm(const std::string& path, const PbmImage& image);
