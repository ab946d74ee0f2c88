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
            table_[code] = Entry{code, 0, 1, static_cast<BYTE>(code)};
        }
    }
    resetTable();
    bits_ = 0;
    bitCount_ = 0;
    inputPos_ = 0;
    pendingAt_ = 0;
    pendingEnd_ = 0;
    ended_ = false;
    badCode_ = false;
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

namespace {

constexpr std::int32_t tailBytes = 8;

// Stores a tail in string order, its lowest byte first.
inline void storeTail(BYTE* at, std::uint64_t tail) {
    if constexpr (std::endian::native == std::endian::big) {
        tail = __builtin_bswap64(tail);
    }
    std::memcpy(at, &tail, sizeof tail);
}

// Byte-wise differencing undone with the running sums held in locals rather than re-read from the row.
template <std::int32_t stride>
void accumulate(BYTE* row, std::int32_t bytes) {
    std::array<BYTE, stride> sum{};
    for (std::int32_t k = 0; k < stride; ++k) {
        sum[k] = row[k];
    }
    std::int32_t i = stride;
    for (; i + stride <= bytes; i += stride) {
#pragma GCC unroll 4
        for (std::int32_t k = 0; k < stride; ++k) {
            sum[k] = static_cast<BYTE>(sum[k] + row[i + k]);
            row[i + k] = sum[k];
        }
    }
    for (; i < bytes; ++i) {
        row[i] = static_cast<BYTE>(row[i] + row[i - stride]);
    }
}

}  // namespace

// The string of `code` into out[0, length), with up to 7 bytes after it overwritten.
void FeLZWDecPlaneCodec::writeString(const Entry* table, std::uint32_t code, BYTE* out) {
    const Entry* entry = &table[code];
    std::int32_t at = (entry->length - 1) & ~(tailBytes - 1);
    storeTail(out + at, entry->tail);
    // Each base is exactly `at` bytes long, so the walk ends at out.
    while (at > 0) {
        at -= tailBytes;
        entry = &table[entry->base];
        storeTail(out + at, entry->tail);
    }
}

template <bool lsbFirst>
std::int32_t FeLZWDecPlaneCodec::decodeInto(BYTE* row, std::int32_t filled) {
    // The stream's state is kept in locals for the loop: every store into the row may alias a member,
    // which would otherwise be read back from memory after each one.
    Entry* const table = table_.data();
    const BYTE* const input = input_;
    const std::int32_t inputLength = inputLength_;
    const std::int32_t rowBytes = rowBytes_;
    std::int32_t inputPos = inputPos_;
    std::uint64_t bits = bits_;
    std::int32_t bitCount = bitCount_;
    std::uint32_t nextFree = nextFree_;
    std::int32_t codeWidth = codeWidth_;
    std::uint32_t threshold = threshold_;
    std::int32_t previous = previous_;

    auto readCode = [&](std::uint32_t& code) {
        if (std::endian::native == std::endian::little && bitCount < codeWidth &&
            inputLength - inputPos >= 8) {
            // Several bytes at once, without a test per byte; what is loaded stays within the input.
            std::uint64_t word = 0;
            std::memcpy(&word, input + inputPos, sizeof word);
            const std::int32_t take = (63 - bitCount) / 8;
            if constexpr (lsbFirst) {
                bits |= (word & ((std::uint64_t{1} << (8 * take)) - 1)) << bitCount;
            } else {
                bits = bits << (8 * take) | __builtin_bswap64(word) >> (64 - 8 * take);
            }
            inputPos += take;
            bitCount += 8 * take;
        }
        while (bitCount < codeWidth) {
            if (inputPos >= inputLength) {
                return false;
            }
            const std::uint64_t byte = input[inputPos++];
            if constexpr (lsbFirst) {
                bits |= byte << bitCount;
            } else {
                bits = bits << 8 | byte;
            }
            bitCount += 8;
        }
        const std::uint64_t mask = (std::uint64_t{1} << codeWidth) - 1;
        if constexpr (lsbFirst) {
            code = static_cast<std::uint32_t>(bits & mask);
            bits >>= codeWidth;
        } else {
            code = static_cast<std::uint32_t>(bits >> (bitCount - codeWidth) & mask);
        }
        bitCount -= codeWidth;
        return true;
    };

    while (filled < rowBytes) {
        std::uint32_t code = 0;
        if (!readCode(code) || code == endCode) {
            ended_ = true;
            break;
        }
        if (code == clearCode) {
            nextFree = firstFreeCode;
            codeWidth = minCodeWidth;
            threshold = earlyChange_ ? 510 : 511;
            previous = -1;
            continue;
        }
        if (previous < 0) {
            // Only a single byte can start a table: there is no string yet for a longer code to extend.
            if (code > 255) {
                ended_ = true;
                badCode_ = true;
                break;
            }
            row[filled++] = static_cast<BYTE>(code);
            previous = static_cast<std::int32_t>(code);
            continue;
        }
        const bool known = code < nextFree;
        // The one code a decoder may meet before it has made it is the entry it is about to make.
        if (!known && (code != nextFree || nextFree >= decoderTableEnd)) {
            ended_ = true;
            badCode_ = true;
            break;
        }
        if (nextFree < decoderTableEnd) {
            // The new entry is the previous string and one more byte.
            const Entry& prefix = table[previous];
            const BYTE suffix = known ? table[code].first : prefix.first;
            const std::int32_t tailUsed = prefix.length % tailBytes;
            Entry& entry = table[nextFree];
            if (tailUsed == 0) {
                entry.base = static_cast<std::uint16_t>(previous);
                entry.tail = suffix;
            } else {
                entry.base = prefix.base;
                entry.tail = prefix.tail | std::uint64_t{suffix} << (8 * tailUsed);
            }
            entry.length = static_cast<std::uint16_t>(prefix.length + 1);
            entry.first = prefix.first;
            ++nextFree;
            if (nextFree > threshold && codeWidth < maxCodeWidth) {
                ++codeWidth;
                threshold = (1u << codeWidth) - (earlyChange_ ? 2 : 1);
            }
        }
        const std::int32_t length = table[code].length;
        const std::int32_t room = rowBytes - filled;
        if (length <= room - (tailBytes - 1)) {
            writeString(table, code, row + filled);
            filled += length;
        } else {
            // Near the row's end the stores would pass it: the string goes through the pending area.
            writeString(table, code, pending_.data());
            const std::int32_t taken = std::min(length, room);
            std::memcpy(row + filled, pending_.data(), static_cast<std::size_t>(taken));
            if (taken < length) {
                pendingAt_ = taken;
                pendingEnd_ = length;
            }
            filled += taken;
        }
        previous = static_cast<std::int32_t>(code);
    }

    inputPos_ = inputPos;
    bits_ = bits;
    bitCount_ = bitCount;
    nextFree_ = nextFree;
    codeWidth_ = codeWidth;
    threshold_ = threshold;
    previous_ = previous;
    return filled;
}

FeFailure FeLZWDecPlaneCodec::failure() const {
    return FeFailure{badCode_ ? "bad LZW code" : "LZW data ends early"};
}

void FeLZWDecPlaneCodec::undoPredictor(BYTE* row, std::int32_t bytes) const {
    if (variant_ != predictorVariant || bytes <= predictorStride_) {
        return;
    }
    switch (predictorStride_) {
        case 1:
            accumulate<1>(row, bytes);
            return;
        case 2:
            accumulate<2>(row, bytes);
            return;
        case 3:
            accumulate<3>(row, bytes);
            return;
        case 4:
            accumulate<4>(row, bytes);
            return;
        default:
            for (std::int32_t i = predictorStride_; i < bytes; ++i) {
                row[i] = static_cast<BYTE>(row[i] + row[i - predictorStride_]);
            }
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
