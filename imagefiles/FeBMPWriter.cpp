/*
 * Produces an uncompressed bitmap from attributes and a sequence of rows. After open the caller
 * sets size, depth, resolution and perhaps a colour map; setAttribute only stores them. The first
 * writeRow calls writeHeader, which checks the values and writes header and colour table, and from
 * then on setAttribute refuses changes. Each row is then converted into row_, padded and written
 * in the order of the calls.
 */
#include "imagefiles/FeBMPWriter.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "imagefiles/FeAttributes.h"
#include "imagefiles/FeFileAccess.h"

namespace {

constexpr std::uint32_t headerBytes = 54;
constexpr std::uint32_t widest = 1u << 24;
// The index of a name is what ATTR_COMPRESSION takes in setAttribute; the empty name ends the
// list.
const char* const compressions[] = {"UNCOMPRESSED", ""};

// Bitmap fields are little-endian whatever the machine: 1078 goes out through put32 as 36 04 00 00
// in hexadecimal.
void put16(BYTE* p, std::uint32_t v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}

void put32(BYTE* p, std::uint32_t v) {
    put16(p, v);
    put16(p + 2, v >> 16);
}

// Rounds to the nearest integer: 300 per inch times 39.37 gives 11811. Values outside the signed
// 32-bit field become 0, as does a resolution whose unit was not set, since the factor is then 0.
std::uint32_t pixelsPerMetre(float resolution, float unitFactor) {
    const double ppm = static_cast<double>(resolution) * unitFactor + 0.5;
    return ppm <= 0 || ppm >= std::numeric_limits<std::int32_t>::max() ? 0 : static_cast<std::uint32_t>(ppm);
}

}  // namespace

// Takes only mode 1, writing. Nothing is written yet, because the header depends on attributes
// still to come.
int FeBMPWriter::open(int mode) {
    if (mode != 1 || access_ == nullptr || accessOpen_) {
        return 0;
    }
    accessOpen_ = access_->open(1) != 0;
    return accessOpen_ ? 1 : 0;
}

void FeBMPWriter::close() {
    if (accessOpen_) {
        access_->close();
        accessOpen_ = false;
        colourTable_.clear();
        row_.clear();
    }
}

// Turns the collected attributes into header, colour table and a zeroed row_. It relies on all
// attributes being set by now.
bool FeBMPWriter::writeHeader() {
    // From here on bits_ counts bits per pixel: 8 bits in 3 samples become 24.
    bits_ *= samples_;
    if ((bits_ != 1 && bits_ != 4 && bits_ != 8 && bits_ != 24) || width_ == 0 || width_ > widest ||
        height_ == 0 || height_ > widest) {
        return false;
    }
    rowBytes_ = static_cast<std::int32_t>((std::uint64_t{width_} * bits_ + 31) / 32 * 4);
    row_.assign(static_cast<std::size_t>(rowBytes_), 0);
    const std::uint32_t entries = bits_ == 24 ? 0 : 1u << bits_;
    // Pixels follow the table directly: at 8 bits they start at 54 + 4 * 256 = 1078, at 24 bits at
    // 54.
    const std::uint32_t dataOffset = headerBytes + 4 * entries;
    const std::uint64_t imageBytes = std::uint64_t{height_} * static_cast<std::uint32_t>(rowBytes_);
    // The file size field has 32 bits. An image of 20000 by 72000 at 24 bits needs 4,320,000,000
    // bytes and is refused.
    if (dataOffset + imageBytes > std::numeric_limits<std::uint32_t>::max()) {
        return false;
    }
    // Fields not set below stay zero; among them are the compression, meaning stored rows, and the
    // colours used, meaning a full table.
    BYTE header[headerBytes] = {'B', 'M'};
    put32(header + 2, static_cast<std::uint32_t>(dataOffset + imageBytes));
    put32(header + 10, dataOffset);
    put32(header + 14, 40);
    put32(header + 18, width_);
    // A positive height declares the bottom row first.
    put32(header + 22, height_);
    put16(header + 26, 1);
    put16(header + 28, bits_);
    put32(header + 34, static_cast<std::uint32_t>(imageBytes));
    put32(header + 38, pixelsPerMetre(xResolution_, unitFactor_));
    put32(header + 42, pixelsPerMetre(yResolution_, unitFactor_));
    if (access_->write(header, headerBytes) != headerBytes) {
        return false;
    }
    if (entries == 0) {
        return true;
    }
    std::vector<BYTE> table(std::size_t{entries} * 4, 0);
    for (std::uint32_t k = 0; k < entries; ++k) {
        // A given map is used only if it covers every entry; otherwise a gray ramp takes its
        // place.
        if (colourTable_.size() >= std::size_t{entries} * 3) {
            std::memcpy(&table[k * 4], &colourTable_[k * 3], 3);
            continue;
        }
        // Spreads the entries evenly over 0 to 255: at 4 bits entry 5 gets 5 * 255 / 15 = 85. The
        // ramp falls instead of rising unless black is zero.
        const double level = static_cast<double>(k) * 255 / (entries - 1);
        const auto gray = static_cast<BYTE>(photometric_ == 1 ? level + 0.5 : 255 - level + 0.5);
        std::fill_n(&table[k * 4], 3, gray);
    }
    return access_->write(table.data(), table.size()) == table.size();
}

int FeBMPWriter::writeRow(std::int32_t rowIndex, const BYTE* row) {
    static_cast<void>(rowIndex);
    if (!accessOpen_ || row == nullptr) {
        return 0;
    }
    if (!headerWritten_) {
        if (!writeHeader()) {
            return 0;
        }
        headerWritten_ = true;
    }
    // The source row is only as long as its pixels: padding comes from the zeroed conversion row.
    if (bits_ == 24) {
        // Swaps red and blue into file order and drops the fourth byte.
        for (std::uint32_t i = 0; i < width_; ++i) {
            row_[3 * i] = row[4 * i + 2];
            row_[3 * i + 1] = row[4 * i + 1];
            row_[3 * i + 2] = row[4 * i];
        }
    } else {
        std::memcpy(row_.data(), row, (std::size_t{width_} * bits_ + 7) / 8);
    }
    return access_->write(row_.data(), row_.size()) == row_.size() ? 1 : 0;
}

int FeBMPWriter::getAttribute(std::int32_t code, void* value) {
    if (code != ATTR_COMPRESSION || value == nullptr) {
        return 0;
    }
    return feAnswerAttribute<const char*>(value, compressions[0]);
}

int FeBMPWriter::setAttribute(std::int32_t code, const void* value) {
    if (value == nullptr || headerWritten_) {
        return 0;
    }
    switch (code) {
        case ATTR_IMAGE_WIDTH:
            width_ = feAttributeInteger(value);
            return 1;
        case ATTR_IMAGE_LENGTH:
            height_ = feAttributeInteger(value);
            return 1;
        case ATTR_BITS_PER_SAMPLE:
            bits_ = feAttributeInteger(value);
            return 1;
        case ATTR_PHOTOMETRIC:
            photometric_ = feAttributeInteger(value);
            return 1;
        case ATTR_X_RESOLUTION:
            xResolution_ = *static_cast<const float*>(value);
            return 1;
        case ATTR_Y_RESOLUTION:
            yResolution_ = *static_cast<const float*>(value);
            return 1;
        case ATTR_COMPRESSION:
            return feAttributeInteger(value) == 0 ? 1 : 0;
        case ATTR_SAMPLES_PER_PIXEL:
            // The fourth sample is the unused byte of a four-byte pixel, so it does not count
            // towards the file's depth.
            samples_ = feAttributeInteger(value) == 4 ? 3 : feAttributeInteger(value);
            return 1;
        case ATTR_ORIENTATION:
            return 1;
        case ATTR_RESOLUTION_UNIT:
            unitFactor_ = feAttributeInteger(value) == 3 ? 100.0f : 100.0f / 2.54f;
            return 1;
        // Photometric 3 and the bit depth must be set first, since the depth gives the length to
        // copy: 48 bytes at 4 bits, 768 at 8. The map is copied, so the caller keeps its own.
        case ATTR_COLOR_MAP: {
            const BYTE* map = *static_cast<const BYTE* const*>(value);
            if (photometric_ != 3 || map == nullptr || bits_ == 0 || bits_ > 8) {
                return 0;
            }
            colourTable_.assign(map, map + 3 * (std::size_t{1} << bits_));
            return 1;
        }
        default:
            return 0;
    }
}

int FeBMPWriter::queryAttribute(std::int32_t code, void* value) {
    if (value == nullptr) {
        return 0;
    }
    switch (code) {
        case ATTR_COMPRESSION:
            return feAnswerAttribute<const char* const*>(value, compressions);
        case ATTR_WANTS_RGBX:
            return feAnswerAttribute<std::uint32_t>(value, 1);
        case ATTR_ORIENTATION:
            return feAnswerAttribute<std::uint32_t>(value, 4);
        // Blue, green, red is the table order of the file, so writeHeader can copy triplets
        // unchanged.
        case ATTR_PALETTE_ORDER:
            return feAnswerAttribute<std::uint32_t>(value, 2);
        default:
            return 0;
    }
}
