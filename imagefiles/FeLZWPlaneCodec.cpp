#include "imagefiles/FeLZWPlaneCodec.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace {

constexpr int decoderDirection = 1;
constexpr int lsbFirstVariant = 1;
constexpr int predictorVariant = 3;
constexpr const char* variantNames[feLZWVariantCount] = {"LZW", "LZW LSB-TO-MSB", "TIFF LZW",
                                                         "TIFF LZW PREDICTOR"};

constexpr std::uint32_t clearCode = 256;
constexpr std::uint32_t endCode = 257;
constexpr std::uint32_t firstFreeCode = 258;
constexpr std::int32_t minCodeWidth = 9;
constexpr std::int32_t maxCodeWidth = 12;
constexpr std::uint32_t tableSize = 1u << maxCodeWidth;
// The decoder stops making entries here: a later entry would need a 13-bit code.
constexpr std::uint32_t decoderTableEnd = 4095;
// The encoder starts afresh here, one entry ahead of the decoder, so that neither needs 13 bits.
constexpr std::uint32_t encoderTableEnd = 4094;
constexpr std::int32_t hashSize = 5003;
constexpr std::int32_t emptySlot = -1;
// The most codes between two table-full Clears.
constexpr std::int64_t codesPerTable = encoderTableEnd - firstFreeCode;

// Widths come from file headers: a row that does not fit 32 bits is treated as empty rather than wrapped.
std::int32_t rowBytesOf(std::int32_t width, std::int32_t bitsPerPixel) {
    if (width <= 0 || bitsPerPixel <= 0) {
        return 0;
    }
    const std::int64_t bytes = (std::int64_t{width} * bitsPerPixel + 7) / 8;
    return bytes > std::numeric_limits<std::int32_t>::max() ? 0 : static_cast<std::int32_t>(bytes);
}

std::int32_t strideOf(std::int32_t bitsPerPixel) {
    return std::max(1, (std::max(0, bitsPerPixel) + 7) / 8);
}

bool validVariant(int variant) {
    return variant >= 0 && variant < feLZWVariantCount;
}

// Only the old flavour grows its codes one entry late.
bool growsEarly(int variant) {
    return variant >= 2;
}

}  // namespace

FeLZWDecPlaneCodec::FeLZWDecPlaneCodec(int variant)
    : variant_(validVariant(variant) ? variant : 0), earlyChange_(growsEarly(variant_)) {}

std::int32_t FeLZWDecPlaneCodec::init(std::int32_t width, std::int32_t bitsPerPixel) {
    rowBytes_ = rowBytesOf(width, bitsPerPixel);
    predictorStride_ = strideOf(bitsPerPixel);
    if (table_.empty()) {
        table_.resize(tableSize);
        for (std::uint32_t code = 0; code < 256; ++code) {
            table_[code] = Entry{0, 1, static_cast<BYTE>(code), static_cast<BYTE>(code), true};
        }
    }
    resetTable();
    bits_ = 0;
    bitCount_ = 0;
    inputPos_ = 0;
    pendingAt_ = 0;
    pendingEnd_ = 0;
    ended_ = false;
    return rowBytes_;
}

void FeLZWDecPlaneCodec::resetTable() {
    nextFree_ = firstFreeCode;
    codeWidth_ = minCodeWidth;
    threshold_ = earlyChange_ ? 510 : 511;
    previous_ = -1;
}

void FeLZWDecPlaneCodec::setBuffer(BYTE* buffer, std::int32_t length) {
    input_ = buffer;
    inputLength_ = buffer != nullptr ? std::max(0, length) : 0;
    inputPos_ = 0;
}

std::int32_t FeLZWDecPlaneCodec::remaining() const {
    if (ended_) {
        return 0;
    }
    const std::int32_t unread = inputLength_ - inputPos_ + bitCount_ / 8;
    // A string still waiting for the next row is input too, even when every byte has been read.
    return std::max(unread, pendingAt_ < pendingEnd_ ? 1 : 0);
}

const char* FeLZWDecPlaneCodec::name() const {
    return variantNames[variant_];
}

std::unique_ptr<FeCodecInterface> FeLZWDecPlaneCodec::clone() const {
    return std::make_unique<FeLZWDecPlaneCodec>(variant_);
}

BOOL FeLZWDecPlaneCodec::processRow(BYTE* row) {
    if (rowBytes_ == 0) {
        return TRUE;
    }
    if (row == nullptr) {
        return FALSE;
    }
    std::int32_t filled = popPending(row);
    if (filled < rowBytes_ && !ended_) {
        filled = variant_ == lsbFirstVariant ? decodeInto<true>(row, filled) : decodeInto<false>(row, filled);
    }
    undoPredictor(row, filled);
    if (filled < rowBytes_) {
        // Whatever the row held before (tile memory, an earlier row) must not pass for decoded pixels.
        std::memset(row + filled, 0, static_cast<std::size_t>(rowBytes_ - filled));
        ended_ = true;
        return FALSE;
    }
    return TRUE;
}

std::int32_t FeLZWDecPlaneCodec::popPending(BYTE* row) {
    const std::int32_t count = std::min(pendingEnd_ - pendingAt_, rowBytes_);
    if (count <= 0) {
        return 0;
    }
    std::memcpy(row, pending_.data() + pendingAt_, static_cast<std::size_t>(count));
    pendingAt_ += count;
    return count;
}

template <bool lsbFirst>
bool FeLZWDecPlaneCodec::readCode(std::uint32_t& code) {
    if (std::endian::native == std::endian::little && bitCount_ < codeWidth_ &&
        inputLength_ - inputPos_ >= 8) {
        // Several bytes at once, without a test per byte; what is loaded stays within the input.
        std::uint64_t word = 0;
        std::memcpy(&word, input_ + inputPos_, sizeof word);
        const std::int32_t take = (63 - bitCount_) / 8;
        if constexpr (lsbFirst) {
            bits_ |= (word & ((std::uint64_t{1} << (8 * take)) - 1)) << bitCount_;
        } else {
            bits_ = bits_ << (8 * take) | __builtin_bswap64(word) >> (64 - 8 * take);
        }
        inputPos_ += take;
        bitCount_ += 8 * take;
    }
    while (bitCount_ < codeWidth_) {
        if (inputPos_ >= inputLength_) {
            return false;
        }
        const std::uint64_t byte = input_[inputPos_++];
        if constexpr (lsbFirst) {
            bits_ |= byte << bitCount_;
        } else {
            bits_ = bits_ << 8 | byte;
        }
        bitCount_ += 8;
    }
    const std::uint64_t mask = (std::uint64_t{1} << codeWidth_) - 1;
    if constexpr (lsbFirst) {
        code = static_cast<std::uint32_t>(bits_ & mask);
        bits_ >>= codeWidth_;
    } else {
        code = static_cast<std::uint32_t>(bits_ >> (bitCount_ - codeWidth_) & mask);
    }
    bitCount_ -= codeWidth_;
    return true;
}

template <bool lsbFirst>
std::int32_t FeLZWDecPlaneCodec::decodeInto(BYTE* row, std::int32_t filled) {
    while (filled < rowBytes_) {
        std::uint32_t code = 0;
        if (!readCode<lsbFirst>(code) || code == endCode) {
            ended_ = true;
            return filled;
        }
        if (code == clearCode) {
            resetTable();
            continue;
        }
        if (previous_ < 0) {
            // Only a single byte can start a table: there is no string yet for a longer code to extend.
            if (code > 255) {
                ended_ = true;
                return filled;
            }
            row[filled++] = static_cast<BYTE>(code);
            previous_ = static_cast<std::int32_t>(code);
            continue;
        }
        const bool known = code < nextFree_;
        // The one code a decoder may meet before it has made it is the entry it is about to make.
        if (!known && (code != nextFree_ || nextFree_ >= decoderTableEnd)) {
            ended_ = true;
            return filled;
        }
        if (nextFree_ < decoderTableEnd) {
            addEntry(known ? table_[code].first : table_[static_cast<std::uint32_t>(previous_)].first);
        }
        const std::int32_t length = table_[code].length;
        const std::int32_t room = rowBytes_ - filled;
        if (length <= room) {
            writeString(code, row + filled);
            filled += length;
        } else {
            writeString(code, pending_.data());
            std::memcpy(row + filled, pending_.data(), static_cast<std::size_t>(room));
            pendingAt_ = room;
            pendingEnd_ = length;
            filled = rowBytes_;
        }
        previous_ = static_cast<std::int32_t>(code);
    }
    return filled;
}

void FeLZWDecPlaneCodec::addEntry(std::uint32_t suffix) {
    const Entry& prefix = table_[static_cast<std::uint32_t>(previous_)];
    table_[nextFree_] =
        Entry{static_cast<std::uint16_t>(previous_), static_cast<std::uint16_t>(prefix.length + 1),
              static_cast<BYTE>(suffix), prefix.first, prefix.repeated && suffix == prefix.first};
    ++nextFree_;
    if (nextFree_ > threshold_ && codeWidth_ < maxCodeWidth) {
        ++codeWidth_;
        threshold_ = (1u << codeWidth_) - (earlyChange_ ? 2 : 1);
    }
}

inline void FeLZWDecPlaneCodec::writeString(std::uint32_t code, BYTE* out) {
    if (table_[code].repeated) {
        std::memset(out, table_[code].first, table_[code].length);
        return;
    }
    // Entries only ever extend smaller codes and a string's length is exact, so the walk ends at out.
    BYTE* at = out + table_[code].length - 1;
    while (code >= firstFreeCode) {
        const Entry& entry = table_[code];
        *at-- = entry.suffix;
        code = entry.prefix;
    }
    *at = static_cast<BYTE>(code);
}

void FeLZWDecPlaneCodec::undoPredictor(BYTE* row, std::int32_t bytes) const {
    if (variant_ != predictorVariant) {
        return;
    }
    for (std::int32_t i = predictorStride_; i < bytes; ++i) {
        row[i] = static_cast<BYTE>(row[i] + row[i - predictorStride_]);
    }
}

FeLZWEncPlaneCodec::FeLZWEncPlaneCodec(int variant)
    : variant_(validVariant(variant) ? variant : 0), earlyChange_(growsEarly(variant_)) {}

std::int32_t FeLZWEncPlaneCodec::init(std::int32_t width, std::int32_t bitsPerPixel) {
    rowBytes_ = rowBytesOf(width, bitsPerPixel);
    predictorStride_ = strideOf(bitsPerPixel);
    if (hashKeys_.empty()) {
        hashKeys_.resize(hashSize);
        hashCodes_.resize(hashSize);
    }
    if (variant_ == predictorVariant) {
        differenced_.resize(static_cast<std::size_t>(rowBytes_));
    }
    clearTable();
    current_ = -1;
    bits_ = 0;
    bitCount_ = 0;
    outputPos_ = 0;
    return rowBytes_;
}

void FeLZWEncPlaneCodec::clearTable() {
    std::fill(hashKeys_.begin(), hashKeys_.end(), emptySlot);
    nextFree_ = firstFreeCode;
    codeWidth_ = minCodeWidth;
    threshold_ = earlyChange_ ? 511 : 512;
}

void FeLZWEncPlaneCodec::setBuffer(BYTE* buffer, std::int32_t length) {
    output_ = buffer;
    outputLength_ = buffer != nullptr ? std::max(0, length) : 0;
    outputPos_ = 0;
}

const char* FeLZWEncPlaneCodec::name() const {
    return variantNames[variant_];
}

std::unique_ptr<FeCodecInterface> FeLZWEncPlaneCodec::clone() const {
    return std::make_unique<FeLZWEncPlaneCodec>(variant_);
}

std::int32_t FeLZWEncPlaneCodec::maxEncodedSize(std::int32_t rowBytes) const {
    // A code per byte at most, a table-full Clear every codesPerTable codes (one may fall due at once),
    // the strip's first Clear, and the up to 7 bits that earlier rows left in the partly filled byte.
    // For one-byte rows this is also the room finish needs: up to three codes.
    const std::int64_t n = std::max(1, rowBytes);
    const std::int64_t codes = n + 2 + n / codesPerTable;
    const std::int64_t bytes = (7 + maxCodeWidth * codes + 7) / 8;
    return static_cast<std::int32_t>(std::min<std::int64_t>(bytes, std::numeric_limits<std::int32_t>::max()));
}

void FeLZWEncPlaneCodec::putCode(std::uint32_t code) {
    bits_ = bits_ << codeWidth_ | code;
    bitCount_ += codeWidth_;
    while (bitCount_ >= 8) {
        bitCount_ -= 8;
        output_[outputPos_++] = static_cast<BYTE>(bits_ >> bitCount_);
    }
}

BOOL FeLZWEncPlaneCodec::processRow(BYTE* row) {
    if (rowBytes_ == 0) {
        return TRUE;
    }
    if (row == nullptr || output_ == nullptr || remaining() < maxEncodedSize(rowBytes_)) {
        return FALSE;
    }
    const BYTE* bytes = row;
    if (variant_ == predictorVariant) {
        // Rows arrive by pointer and may be an image's own memory: the differences go into our copy.
        const std::int32_t stride = std::min(predictorStride_, rowBytes_);
        std::memcpy(differenced_.data(), row, static_cast<std::size_t>(stride));
        for (std::int32_t i = stride; i < rowBytes_; ++i) {
            differenced_[static_cast<std::size_t>(i)] = static_cast<BYTE>(row[i] - row[i - stride]);
        }
        bytes = differenced_.data();
    }
    encodeBytes(bytes, rowBytes_);
    return TRUE;
}

void FeLZWEncPlaneCodec::encodeBytes(const BYTE* bytes, std::int32_t count) {
    std::int32_t i = 0;
    if (current_ < 0) {
        putCode(clearCode);
        current_ = bytes[0];
        i = 1;
    }
    for (; i < count; ++i) {
        const std::int32_t c = bytes[i];
        const std::int32_t key = current_ + (c << maxCodeWidth);
        std::int32_t slot = current_ ^ (c << 4);
        if (hashKeys_[static_cast<std::size_t>(slot)] == key) {
            current_ = hashCodes_[static_cast<std::size_t>(slot)];
            continue;
        }
        if (hashKeys_[static_cast<std::size_t>(slot)] != emptySlot) {
            // The table never holds more than codesPerTable pairs and its size is prime, so the probe
            // reaches an empty slot.
            const std::int32_t step = slot == 0 ? 1 : hashSize - slot;
            bool found = false;
            do {
                slot -= step;
                if (slot < 0) {
                    slot += hashSize;
                }
                found = hashKeys_[static_cast<std::size_t>(slot)] == key;
            } while (!found && hashKeys_[static_cast<std::size_t>(slot)] != emptySlot);
            if (found) {
                current_ = hashCodes_[static_cast<std::size_t>(slot)];
                continue;
            }
        }
        putCode(static_cast<std::uint32_t>(current_));
        hashKeys_[static_cast<std::size_t>(slot)] = key;
        hashCodes_[static_cast<std::size_t>(slot)] = static_cast<std::uint16_t>(nextFree_++);
        if (nextFree_ == encoderTableEnd) {
            putCode(clearCode);
            clearTable();
        } else if (nextFree_ > threshold_) {
            ++codeWidth_;
            threshold_ = (1u << codeWidth_) - (earlyChange_ ? 1 : 0);
        }
        current_ = c;
    }
}

void FeLZWEncPlaneCodec::finish() {
    const std::int32_t needed = (bitCount_ + 3 * maxCodeWidth + 7) / 8;
    if (output_ == nullptr || remaining() < needed) {
        return;
    }
    if (current_ >= 0) {
        putCode(static_cast<std::uint32_t>(current_));
        current_ = -1;
        // The decoder makes one more entry after this code, and may widen or start afresh with it:
        // EOI goes at the width it then reads.
        ++nextFree_;
        if (nextFree_ == encoderTableEnd) {
            putCode(clearCode);
            clearTable();
        } else if (nextFree_ > threshold_ && codeWidth_ < maxCodeWidth) {
            ++codeWidth_;
        }
    }
    putCode(endCode);
    if (bitCount_ > 0) {
        output_[outputPos_++] = static_cast<BYTE>(bits_ << (8 - bitCount_));
        bitCount_ = 0;
    }
}

std::unique_ptr<FeCodecInterface> newFeLZWPlaneCodec(int direction, int variant) {
    if (!validVariant(variant)) {
        return nullptr;
    }
    if (direction == decoderDirection) {
        return std::make_unique<FeLZWDecPlaneCodec>(variant);
    }
    if (variant == lsbFirstVariant) {
        return nullptr;
    }
    return std::make_unique<FeLZWEncPlaneCodec>(variant);
}
