// libtiff's reading of one facsimile strip: the strip is wrapped as a one-strip, one-bit TIFF in memory
// and decoded through libtiff's public interface, every warning and error it reports counted. The codec
// tests and the facsimile fuzz target compare our decoder with it. No gtest here: the fuzz target
// includes it too.
#pragma once

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace LibtiffFaxStrip {

using Bytes = std::vector<std::uint8_t>;

struct Strip {
    int compression;  // COMPRESSION_CCITTRLE, COMPRESSION_CCITTFAX3 or COMPRESSION_CCITTFAX4
    std::uint32_t t4Options;
    int fillOrder;
    std::uint32_t width;
    std::uint32_t rows;
    Bytes data;
};

// A little-endian TIFF: header, the strip, then one directory.
inline Bytes tiffFile(const Strip& strip) {
    Bytes file;
    file.reserve(256 + strip.data.size());
    file.assign({'I', 'I', 42, 0, 0, 0, 0, 0});
    auto put16 = [&file](std::uint32_t value) {
        file.push_back(static_cast<std::uint8_t>(value));
        file.push_back(static_cast<std::uint8_t>(value >> 8));
    };
    auto put32 = [&put16](std::uint32_t value) {
        put16(value & 0xFFFF);
        put16(value >> 16);
    };
    file.insert(file.end(), strip.data.begin(), strip.data.end());
    if (file.size() % 2 != 0) {
        file.push_back(0);
    }
    const auto directory = static_cast<std::uint32_t>(file.size());
    std::memcpy(file.data() + 4, &directory, 4);
    struct Entry {
        std::uint16_t tag;
        std::uint16_t type;  // 3 SHORT, 4 LONG
        std::uint32_t value;
    };
    std::vector<Entry> entries = {
        {TIFFTAG_IMAGEWIDTH, 4, strip.width},
        {TIFFTAG_IMAGELENGTH, 4, strip.rows},
        {TIFFTAG_BITSPERSAMPLE, 3, 1},
        {TIFFTAG_COMPRESSION, 3, static_cast<std::uint32_t>(strip.compression)},
        {TIFFTAG_PHOTOMETRIC, 3, PHOTOMETRIC_MINISWHITE},
        {TIFFTAG_FILLORDER, 3, static_cast<std::uint32_t>(strip.fillOrder)},
        {TIFFTAG_STRIPOFFSETS, 4, 8},
        {TIFFTAG_SAMPLESPERPIXEL, 3, 1},
        {TIFFTAG_ROWSPERSTRIP, 4, strip.rows},
        {TIFFTAG_STRIPBYTECOUNTS, 4, static_cast<std::uint32_t>(strip.data.size())},
    };
    if (strip.compression == COMPRESSION_CCITTFAX3) {
        entries.push_back({TIFFTAG_GROUP3OPTIONS, 4, strip.t4Options});
    }
    put16(static_cast<std::uint32_t>(entries.size()));
    for (const Entry& entry : entries) {
        put16(entry.tag);
        put16(entry.type);
        put32(1);
        if (entry.type == 3) {
            put16(entry.value);
            put16(0);
        } else {
            put32(entry.value);
        }
    }
    put32(0);
    return file;
}

struct Reading {
    // Rows of ceil(width / 8) bytes, the bits past the width cleared.
    Bytes pixels;
    // Warnings and errors libtiff reported, a failed open or read among them.
    int complaints = 0;
};

namespace detail {

inline int& complaints() {
    static int count = 0;
    return count;
}

inline void count(const char*, const char*, va_list) {
    ++complaints();
}

struct Memory {
    const Bytes* file;
    toff_t at;
};

inline tsize_t read(thandle_t handle, tdata_t buffer, tsize_t size) {
    auto* memory = static_cast<Memory*>(handle);
    const toff_t left = memory->at < memory->file->size() ? memory->file->size() - memory->at : 0;
    const auto bytes = static_cast<tsize_t>(std::min<toff_t>(left, static_cast<toff_t>(size)));
    std::memcpy(buffer, memory->file->data() + memory->at, static_cast<std::size_t>(bytes));
    memory->at += static_cast<toff_t>(bytes);
    return bytes;
}

inline tsize_t write(thandle_t, tdata_t, tsize_t) {
    return -1;
}

inline toff_t seek(thandle_t handle, toff_t offset, int whence) {
    auto* memory = static_cast<Memory*>(handle);
    const toff_t base = whence == SEEK_CUR ? memory->at : whence == SEEK_END ? memory->file->size() : 0;
    memory->at = base + offset;
    return memory->at;
}

inline int close(thandle_t) {
    return 0;
}

inline toff_t size(thandle_t handle) {
    return static_cast<Memory*>(handle)->file->size();
}

inline int map(thandle_t, tdata_t*, toff_t*) {
    return 0;
}

inline void unmap(thandle_t, tdata_t, toff_t) {}

}  // namespace detail

// libtiff's handlers are the process's: they are replaced here, so no other thread may use libtiff
// meanwhile.
inline Reading read(const Strip& strip) {
    TIFFSetWarningHandler(detail::count);
    TIFFSetErrorHandler(detail::count);
    detail::complaints() = 0;
    const Bytes file = tiffFile(strip);
    detail::Memory memory{&file, 0};
    const std::size_t rowBytes = (strip.width + 7) / 8;
    Reading reading;
    reading.pixels.assign(rowBytes * strip.rows, 0);
    TIFF* tiff = TIFFClientOpen("strip", "rm", &memory, detail::read, detail::write, detail::seek,
                                detail::close, detail::size, detail::map, detail::unmap);
    if (tiff == nullptr) {
        reading.complaints = detail::complaints() + 1;
        return reading;
    }
    const auto wanted = static_cast<tmsize_t>(reading.pixels.size());
    if (TIFFReadEncodedStrip(tiff, 0, reading.pixels.data(), wanted) != wanted) {
        ++detail::complaints();
    }
    TIFFClose(tiff);
    const int unused = static_cast<int>(rowBytes * 8 - strip.width);
    for (std::size_t end = rowBytes; end <= reading.pixels.size(); end += rowBytes) {
        reading.pixels[end - 1] &= static_cast<std::uint8_t>(0xFF << unused);
    }
    reading.complaints = detail::complaints();
    return reading;
}

}  // namespace LibtiffFaxStrip
