// Fixtures of the format-module tests: image files made by the Debian tools in a temporary folder, the
// reference pixels those tools' own readers give, and our modules driven through FeFileInterface.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imagefiles/FeCodecInterface.h"
#include "imagefiles/FeFileAccess.h"
#include "imagefiles/FeFileAnalyzer.h"
#include "imagefiles/FeFileInterface.h"
#include "imagefiles/FeG3G4PlaneCodec.h"
#include "imagefiles/FeLZWPlaneCodec.h"
#include "imagefiles/FePKBPlaneCodec.h"
#include "tools/RunProgram.h"

// A portable anymap as its reader gives it: one RGB triple per pixel, top row first.
struct RgbImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<BYTE> rgb;

    const BYTE* at(std::int32_t x, std::int32_t y) const { return &rgb[3 * (std::size_t(y) * width + x)]; }
};

inline std::vector<BYTE> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<BYTE>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Reads raw P4, P5 (maxval 255) and P6 (maxval 255) files; bit 1 of P4 is black.
inline RgbImage ReadPnm(const std::filesystem::path& path) {
    const std::vector<BYTE> bytes = ReadBytes(path);
    RgbImage image;
    std::size_t at = 0;
    const auto token = [&]() {
        while (at < bytes.size() && (std::isspace(bytes[at]) || bytes[at] == '#')) {
            if (bytes[at] == '#') {
                while (at < bytes.size() && bytes[at] != '\n') {
                    ++at;
                }
            } else {
                ++at;
            }
        }
        std::string word;
        while (at < bytes.size() && !std::isspace(bytes[at])) {
            word += static_cast<char>(bytes[at++]);
        }
        return word;
    };
    const std::string magic = token();
    image.width = std::stoi(token());
    image.height = std::stoi(token());
    if (magic != "P4") {
        EXPECT_EQ(token(), "255");
    }
    ++at;
    image.rgb.resize(std::size_t(image.width) * image.height * 3);
    const std::size_t pbmRow = (image.width + 7) / 8;
    for (std::int32_t y = 0; y < image.height; ++y) {
        for (std::int32_t x = 0; x < image.width; ++x) {
            BYTE* out = &image.rgb[3 * (std::size_t(y) * image.width + x)];
            if (magic == "P4") {
                const bool black = (bytes.at(at + y * pbmRow + x / 8) >> (7 - x % 8) & 1) != 0;
                out[0] = out[1] = out[2] = black ? 0 : 255;
            } else if (magic == "P5") {
                out[0] = out[1] = out[2] = bytes.at(at + std::size_t(y) * image.width + x);
            } else {
                for (int c = 0; c < 3; ++c) {
                    out[c] = bytes.at(at + 3 * (std::size_t(y) * image.width + x) + c);
                }
            }
        }
    }
    return image;
}

inline void WritePpm(const std::filesystem::path& path, const RgbImage& image) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << image.width << ' ' << image.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(image.rgb.data()),
              static_cast<std::streamsize>(image.rgb.size()));
}

// A test picture with `colours` colours (2 gives black and white) in blocks and noise, so that runs
// of every length and isolated pixels both occur.
inline RgbImage TestPicture(std::int32_t width, std::int32_t height, int colours) {
    static const BYTE palette[16][3] = {
        {255, 255, 255}, {0, 0, 0},     {200, 30, 30},   {30, 160, 40},   {20, 40, 220},   {240, 220, 0},
        {0, 200, 200},   {180, 0, 180}, {128, 128, 128}, {64, 32, 0},     {250, 128, 114}, {10, 90, 10},
        {100, 100, 255}, {255, 160, 0}, {40, 40, 40},    {220, 220, 220},
    };
    RgbImage image{width, height, std::vector<BYTE>(std::size_t(width) * height * 3)};
    std::uint32_t seed = 12345;
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            seed = seed * 1103515245 + 12345;
            int index = ((x / 7 + y / 5) % colours);
            if ((seed >> 16) % 9 == 0) {
                index = static_cast<int>((seed >> 8) % colours);
            }
            std::copy_n(palette[index], 3, &image.rgb[3 * (std::size_t(y) * width + x)]);
        }
    }
    return image;
}

// Runs a tool and expects it to succeed.
inline void RunTool(const std::vector<std::string>& arguments, const std::filesystem::path& output = {}) {
    ASSERT_EQ(RunProgram(arguments, output), 0) << arguments[0];
}

// A stdio access on a file with a reader or writer of the analyzer, opened.
struct OpenModule {
    FeFileAccess* access = nullptr;
    std::unique_ptr<FeFileInterface> file;
    int opened = 0;

    OpenModule(FeFileAnalyzer& analyzer, const std::filesystem::path& path, int mode) {
        access = createFileAccess("stdio");
        access->refCount()++;
        access->setName(path.c_str());
        file.reset(mode == 0 ? analyzer.createReader(access) : analyzer.createWriter(access));
        opened = file->open(mode);
    }
    ~OpenModule() {
        file.reset();
        delete access;
    }
    OpenModule(const OpenModule&) = delete;
    OpenModule& operator=(const OpenModule&) = delete;

    std::uint32_t integer(std::int32_t code) {
        std::uint32_t value = 0;
        EXPECT_EQ(file->getAttribute(code, &value), 1) << code;
        return value;
    }
    template <typename T>
    T pointer(std::int32_t code) {
        T value = nullptr;
        return file->getAttribute(code, &value) == 1 ? value : nullptr;
    }
    int set(std::int32_t code, std::uint32_t value) { return file->setAttribute(code, &value); }
    int setFloat(std::int32_t code, float value) { return file->setAttribute(code, &value); }
};

// The row decoder of one of our codec families registered under `name`; null when none is.
inline std::unique_ptr<FeCodecInterface> RowDecoderNamed(const std::string& name) {
    for (FeCodecFamily family : {newFeG3G4PlaneCodec, newFeLZWPlaneCodec, newFePKBPlaneCodec}) {
        for (int variant = 0; variant < 8; ++variant) {
            auto codec = family(1, variant);
            if (codec != nullptr && name == codec->name()) {
                return codec;
            }
        }
    }
    return nullptr;
}
