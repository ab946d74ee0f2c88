// Pictures for the image and writer tests: pixels held one value each, the packed rows of a pixel
// type, an application filter that hands those rows out, and the pixels a read node gives back.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/CsSystem.h"
#include "imaging/FeFilter.h"
#include "imaging/FeImg.h"
#include "imaging/FePlaneRowBuf.h"
#include "tests/imagefiles/FormatFixtures.h"

namespace fetest {

// One value per pixel, row after row: the bit of a 1-bit pixel (1 dark), the byte of an 8-bit pixel,
// red | green << 8 | blue << 16 of an RGB pixel.
struct Pixels {
    std::int32_t width = 0;
    std::int32_t height = 0;
    FePixelType type;
    std::vector<std::uint32_t> values;

    std::uint32_t at(std::int32_t x, std::int32_t y) const { return values[std::size_t(y) * width + x]; }
    bool operator==(const Pixels&) const = default;
};

// Names the size and the first pixel that differs from nothing in particular: enough to find a fault.
inline void PrintTo(const Pixels& pixels, std::ostream* out) {
    *out << pixels.width << "x" << pixels.height << " type " << pixels.type.code() << " [";
    for (std::size_t i = 0; i < std::min<std::size_t>(pixels.values.size(), 6); ++i) {
        *out << std::hex << pixels.values[i] << std::dec << ' ';
    }
    *out << "...]";
}

// The first pixel where the two differ, as "(x,y) a vs b"; empty when they are alike.
inline std::string FirstDifference(const Pixels& a, const Pixels& b) {
    if (a.width != b.width || a.height != b.height) {
        return "sizes differ";
    }
    for (std::int32_t y = 0; y < a.height; ++y) {
        for (std::int32_t x = 0; x < a.width; ++x) {
            if (a.at(x, y) != b.at(x, y)) {
                return "(" + std::to_string(x) + "," + std::to_string(y) + ") " + std::to_string(a.at(x, y)) +
                       " vs " + std::to_string(b.at(x, y));
            }
        }
    }
    return {};
}

inline Pixels PixelsOf(const RgbImage& picture, FePixelType type) {
    Pixels pixels{picture.width, picture.height, type, {}};
    for (std::int32_t y = 0; y < picture.height; ++y) {
        for (std::int32_t x = 0; x < picture.width; ++x) {
            const BYTE* rgb = picture.at(x, y);
            switch (type.code()) {
                case 1:
                    pixels.values.push_back(rgb[0] + rgb[1] + rgb[2] < 3 * 128 ? 1 : 0);
                    break;
                case 2:
                    pixels.values.push_back(rgb[1]);
                    break;
                default:
                    pixels.values.push_back(rgb[0] | std::uint32_t{rgb[1]} << 8 |
                                            std::uint32_t{rgb[2]} << 16);
                    break;
            }
        }
    }
    return pixels;
}

inline Pixels TestPixels(std::int32_t width, std::int32_t height, FePixelType type) {
    return PixelsOf(TestPicture(width, height, type.code() == 1 ? 2 : 16), type);
}

inline std::int32_t RowBytesOf(const Pixels& pixels) {
    return static_cast<std::int32_t>(rowBytes(static_cast<std::uint32_t>(pixels.width),
                                              static_cast<std::uint32_t>(pixels.type.bitsPerPixel())));
}

inline void PackRow(const Pixels& pixels, std::int32_t y, BYTE* row) {
    std::memset(row, 0, static_cast<std::size_t>(RowBytesOf(pixels)));
    for (std::int32_t x = 0; x < pixels.width; ++x) {
        const std::uint32_t v = pixels.at(x, y);
        switch (pixels.type.code()) {
            case 1:
                row[x / 8] = static_cast<BYTE>(row[x / 8] | (v != 0 ? 0x80 >> (x % 8) : 0));
                break;
            case 2:
                row[x] = static_cast<BYTE>(v);
                break;
            default:
                std::memcpy(row + 4 * std::size_t(x), &v, 4);
                break;
        }
    }
}

// The pixels of one row of the node's pixel type; bits after the width are not looked at.
inline void UnpackRow(const BYTE* row, std::int32_t width, FePixelType type,
                      std::vector<std::uint32_t>& out) {
    for (std::int32_t x = 0; x < width; ++x) {
        switch (type.code()) {
            case 1:
                out.push_back((row[x / 8] >> (7 - x % 8)) & 1);
                break;
            case 2:
                out.push_back(row[x]);
                break;
            default: {
                std::uint32_t v = 0;
                std::memcpy(&v, row + 4 * std::size_t(x), 4);
                out.push_back(v & 0xFFFFFF);
                break;
            }
        }
    }
}

// Every row the node gives, as pixels.
inline Pixels ReadPixels(FeReadContext& node) {
    Pixels pixels{node.size().x, node.size().y, node.pixelType(), {}};
    for (std::int32_t y = 0; y < pixels.height; ++y) {
        const BYTE* row = node.nextRowData();
        if (row == nullptr) {
            ADD_FAILURE() << "row " << y << " missing";
            return pixels;
        }
        UnpackRow(row, pixels.width, pixels.type, pixels.values);
    }
    return pixels;
}

// The whole image read top-down, or null pixels when it gives no node.
inline Pixels ImagePixels(const FeImg& image) {
    std::unique_ptr<FeReadContext> node = image.readRect(FePoint(0, 0), FePoint(0, 0), 0, -1);
    return node != nullptr ? ReadPixels(*node) : Pixels{};
}

// Hands out the packed rows of its pixels, top row first; counts the rows it produced.
class PixelsFilter final : public FeFilter {
  public:
    PixelsFilter(const Pixels& pixels, const CsSpace& space) : pixels_(pixels) {
        setImageFormat(FePoint(pixels.width, pixels.height), pixels.type, space);
        row_ = std::make_unique<FePlaneRowBuf>(std::max(1, RowBytesOf(pixels)), 1);
    }

    FePlaneRowBuf* produceRow() override {
        PackRow(pixels_, next_++ % pixels_.height, row_->writeRow());
        return row_.get();
    }

  private:
    Pixels pixels_;
    std::int32_t next_ = 0;
    std::unique_ptr<FePlaneRowBuf> row_;
};

inline const CsSpace& SpaceOf(FePixelType type) {
    return type.code() == 1 ? csBitonalSpace() : type.code() == 2 ? csGraySpace() : csRgbSpace();
}

inline FeImg ImageOf(const Pixels& pixels, FePoint tileRequest = FePoint(-1, -1)) {
    return FeImg(std::make_unique<PixelsFilter>(pixels, SpaceOf(pixels.type)), tileRequest);
}

}  // namespace fetest
