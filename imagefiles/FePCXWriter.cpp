/*
 * Codes rows of up to 8 bits a pixel as run-length PCX, one row per call. Attributes have to be
 * set before the first row: that row makes writeHeader check them, write the header and size the
 * coding buffer, and once this succeeds setAttribute refuses any change. Rows land in the file in
 * call order, since the row index is ignored. The colour table waits in memory until close appends
 * it behind the last row.
 */
#include "imagefiles/FePCXWriter.h"

#include <algorithm>
#include <cstring>

#include "imagefiles/FeAttributes.h"
#include "imagefiles/FeFileAccess.h"

namespace {

constexpr std::size_t headerBytes = 128;
constexpr std::size_t tableBytes = 768;
constexpr BYTE trailerMark = 12;
// A run byte is 0xC0 plus the length, so 63 gives 0xFF, the most a byte can hold.
constexpr std::int32_t longestRun = 63;
constexpr BYTE runMark = 0xC0;
// The header keeps the last column and row in 16 bits.
constexpr std::uint32_t widest = 1u << 16;
const char* const compressions[] = {"ZSOFT PACKBITS VERSION 5", ""};

void put16(BYTE* p, std::uint32_t v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}

}  // namespace

int FePCXWriter::open(int mode) {
    if (mode != 1 || access_ == nullptr || accessOpen_) {
        return 0;
    }
    accessOpen_ = access_->open(1) != 0;
    return accessOpen_ ? 1 : 0;
}

void FePCXWriter::close() {
    if (!accessOpen_) {
        return;
    }
    if (!colourTable_.empty()) {
        std::vector<BYTE> trailer(1 + tableBytes, 0);
        trailer[0] = trailerMark;
        std::memcpy(trailer.data() + 1, colourTable_.data(), std::min(colourTable_.size(), tableBytes));
        // Records the trailer's outcome alone; the access is closed below even when the write fell
        // short.
        closedCleanly_ = access_->write(trailer.data(), trailer.size()) == trailer.size();
    }
    access_->close();
    accessOpen_ = false;
    colourTable_.clear();
}

bool FePCXWriter::writeHeader() {
    // Bounding width and bits first keeps the product below within 32 bits.
    if (width_ == 0 || width_ > widest || height_ == 0 || height_ > widest || bits_ == 0 || bits_ > 8) {
        return false;
    }
    bytesPerLine_ = static_cast<std::int32_t>((width_ * bits_ + 7) / 8);
    // At 8 bits a width of 65536 passes the check above but needs 65536 bytes, one more than the
    // header's 16-bit field holds.
    if (bytesPerLine_ > 0xFFFF) {
        return false;
    }
    BYTE header[headerBytes] = {10, static_cast<BYTE>(bits_ == 1 ? 3 : 5), 1, static_cast<BYTE>(bits_)};
    put16(header + 8, width_ - 1);
    put16(header + 10, height_ - 1);
    put16(header + 12, width_);
    put16(header + 14, height_);
    header[65] = 1;
    put16(header + 66, static_cast<std::uint32_t>(bytesPerLine_));
    if (colourTable_.empty() && bits_ == 8) {
        colourTable_.resize(tableBytes);
        for (std::size_t k = 0; k < 256; ++k) {
            // With photometric 0 the inversion goes into the ramp, entry 0 being 255, and the
            // pixel bytes stay as given. At fewer bits there is no ramp, so the mask inverts the
            // rows themselves: 0x0F is coded as 0xF0.
            std::memset(&colourTable_[3 * k], static_cast<int>(photometric_ == 1 ? k : 255 - k), 3);
        }
        byteMask_ = 0;
    } else {
        byteMask_ = photometric_ == 0 ? 0xFF : 0;
    }
    // In the worst case each byte is a lone value of 0xC0 or more and takes two.
    coded_.resize(static_cast<std::size_t>(bytesPerLine_) * 2);
    return access_->write(header, headerBytes) == headerBytes;
}

int FePCXWriter::writeRow(std::int32_t rowIndex, const BYTE* row) {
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
    std::size_t used = 0;
    // Runs stop at the row's end, so each row can be decoded by itself. A hundred bytes of 5
    // become FF 05 E5 05, runs of 63 and 37. A lone 0x41 is stored as it is, but a lone 0xC3 needs
    // C1 in front, or it would be read as a run byte.
    for (std::int32_t i = 0; i < bytesPerLine_;) {
        const BYTE value = static_cast<BYTE>(row[i] ^ byteMask_);
        std::int32_t run = 1;
        while (i + run < bytesPerLine_ && run < longestRun &&
               static_cast<BYTE>(row[i + run] ^ byteMask_) == value) {
            ++run;
        }
        if (run > 1 || value >= runMark) {
            coded_[used++] = static_cast<BYTE>(runMark + run);
        }
        coded_[used++] = value;
        i += run;
    }
    return access_->write(coded_.data(), used) == used ? 1 : 0;
}

int FePCXWriter::getAttribute(std::int32_t code, void* value) {
    if (code != ATTR_COMPRESSION || value == nullptr) {
        return 0;
    }
    return feAnswerAttribute<const char*>(value, compressions[0]);
}

int FePCXWriter::setAttribute(std::int32_t code, const void* value) {
    if (value == nullptr || headerWritten_) {
        return 0;
    }
    const std::uint32_t v = feAttributeInteger(value);
    switch (code) {
        case ATTR_IMAGE_WIDTH:
            width_ = v;
            return 1;
        case ATTR_IMAGE_LENGTH:
            height_ = v;
            return 1;
        case ATTR_BITS_PER_SAMPLE:
            if (v == 0 || v >= 9) {
                return 0;
            }
            bits_ = v;
            return 1;
        case ATTR_COMPRESSION:
            return v == 0 ? 1 : 0;
        case ATTR_PHOTOMETRIC:
            // The value 3 is accepted only once the bits are 8, so the bits have to be set first.
            if (v != 0 && v != 1 && !(v == 3 && bits_ == 8)) {
                return 0;
            }
            photometric_ = v;
            return 1;
        case ATTR_SAMPLES_PER_PIXEL:
            return v == 1 ? 1 : 0;
        case ATTR_COLOR_MAP: {
            const BYTE* map = *static_cast<const BYTE* const*>(value);
            if (map == nullptr) {
                return 0;
            }
            // The current bits decide how much of the caller's map is read: 768 bytes at 8 bits,
            // but 6 at the initial 1 bit. The bits therefore have to be set before the map. The
            // bytes are copied, so the caller may free the map afterwards.
            colourTable_.assign(map, map + 3 * (std::size_t{1} << bits_));
            return 1;
        }
        default:
            return 0;
    }
}

int FePCXWriter::queryAttribute(std::int32_t code, void* value) {
    if (value == nullptr) {
        return 0;
    }
    switch (code) {
        case ATTR_COMPRESSION:
            return feAnswerAttribute<const char* const*>(value, compressions);
        case ATTR_PALETTE_ORDER:
            // The order a caller's map should have, as its bytes go into the trailer unchanged.
            return feAnswerAttribute<std::uint32_t>(value, 1);
        default:
            return 0;
    }
}
