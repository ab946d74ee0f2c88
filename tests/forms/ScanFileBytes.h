// Scan files written byte by byte, for the faults that the usual tools will not write: strips and pixel
// data that the file does not hold whole, and sizes no scan has. Each is one bit per pixel; the sizes
// given are in bytes of the file's own stored or coded rows.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win/WinTypes.h"

namespace scanbytes {

using Bytes = std::vector<BYTE>;

inline void Put16(Bytes& out, std::uint32_t value) {
    out.push_back(static_cast<BYTE>(value));
    out.push_back(static_cast<BYTE>(value >> 8));
}

inline void Put32(Bytes& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// A min-is-white TIFF of one strip (uncompressed unless `compression` says otherwise), or of one tile as
// large as the image when `tiled`, whose directory says it holds `declaredBytes` bytes, followed by only
// `storedBytes` of them.
inline Bytes Tiff(std::uint32_t width, std::uint32_t height, std::uint32_t declaredBytes,
                  std::uint32_t storedBytes, std::uint16_t compression = 1, bool tiled = false) {
    struct Entry {
        std::uint16_t tag;
        std::uint16_t type;
        std::uint32_t value;
    };
    constexpr std::uint16_t kShort = 3;
    constexpr std::uint16_t kLong = 4;
    const std::uint32_t entryCount = tiled ? 9 : 8;
    const std::uint32_t dataOffset = 8 + 2 + entryCount * 12 + 4;
    std::vector<Entry> entries = {
        {256, kLong, width},        {257, kLong, height}, {258, kShort, 1},
        {259, kShort, compression}, {262, kShort, 0},
    };
    if (tiled) {
        // Tile sizes are multiples of 16.
        entries.insert(entries.end(), {{322, kLong, (width + 15) / 16 * 16},
                                       {323, kLong, (height + 15) / 16 * 16},
                                       {324, kLong, dataOffset},
                                       {325, kLong, declaredBytes}});
    } else {
        entries.insert(entries.end(),
                       {{273, kLong, dataOffset}, {278, kLong, height}, {279, kLong, declaredBytes}});
    }
    Bytes out{'I', 'I', 42, 0};
    Put32(out, 8);
    Put16(out, entryCount);
    for (const Entry& entry : entries) {
        Put16(out, entry.tag);
        Put16(out, entry.type);
        Put32(out, 1);
        if (entry.type == kShort) {
            Put16(out, entry.value);
            Put16(out, 0);
        } else {
            Put32(out, entry.value);
        }
    }
    Put32(out, 0);
    out.resize(out.size() + storedBytes, 0);
    return out;
}

// A stored BMP of `bits` per pixel (40-byte information header, the colour table given), cut to
// `storedBytes` of its rows.
inline Bytes StoredBmp(std::int32_t width, std::int32_t height, std::uint16_t bits,
                       const std::vector<std::uint32_t>& table, std::uint32_t storedBytes) {
    const auto rowsOffset = static_cast<std::uint32_t>(14 + 40 + 4 * table.size());
    const auto stride = static_cast<std::uint32_t>((width * bits + 31) / 32 * 4);
    Bytes out{'B', 'M'};
    Put32(out, rowsOffset + stride * static_cast<std::uint32_t>(height));
    Put32(out, 0);
    Put32(out, rowsOffset);
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(width));
    Put32(out, static_cast<std::uint32_t>(height));
    Put16(out, 1);
    Put16(out, bits);
    for (int field = 0; field < 6; ++field) {
        Put32(out, 0);
    }
    for (const std::uint32_t entry : table) {
        Put32(out, entry);
    }
    out.resize(out.size() + storedBytes, 0xFF);
    return out;
}

// A one-bit BMP with a black and white table, cut to `storedBytes` of its rows.
inline Bytes Bmp(std::int32_t width, std::int32_t height, std::uint32_t storedBytes) {
    return StoredBmp(width, height, 1, {0, 0x00FFFFFF}, storedBytes);
}

// An 8-bit BMP with a full table of 256 grays, cut to `storedBytes` of its rows.
inline Bytes Bmp8(std::int32_t width, std::int32_t height, std::uint32_t storedBytes) {
    std::vector<std::uint32_t> grays(256);
    for (std::uint32_t gray = 0; gray < 256; ++gray) {
        grays[gray] = gray * 0x010101;
    }
    return StoredBmp(width, height, 8, grays, storedBytes);
}

// A one-bit PCX whose rows are coded as literal bytes, cut to `storedBytes` of them.
inline Bytes Pcx(std::uint32_t width, std::uint32_t height, std::uint32_t storedBytes) {
    Bytes out(128, 0);
    out[0] = 10;
    out[1] = 5;
    out[2] = 1;
    out[3] = 1;
    out[8] = static_cast<BYTE>(width - 1);
    out[9] = static_cast<BYTE>((width - 1) >> 8);
    out[10] = static_cast<BYTE>(height - 1);
    out[11] = static_cast<BYTE>((height - 1) >> 8);
    out[65] = 1;
    const std::uint32_t lineBytes = (width + 15) / 16 * 2;
    out[66] = static_cast<BYTE>(lineBytes);
    out[67] = static_cast<BYTE>(lineBytes >> 8);
    out.resize(out.size() + storedBytes, 0x3F);
    return out;
}

}  // namespace scanbytes
