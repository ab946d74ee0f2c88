#include "imagefiles/SampleNormaliser.h"

#include <cstddef>

void SampleNormaliser::setup(std::int32_t bitsPerPixel, bool whiteIsZero, std::int32_t chunkFlag,
                             CsKind kind) {
    inputBits_ = bitsPerPixel;
    outputBits_ = bitsPerPixel;
    whiteIsZero_ = whiteIsZero;
    chunkFlag_ = chunkFlag;
    operation_ = Operation::none;
    hasLevels_ = false;
    if (bitsPerPixel == 1) {
        if (!whiteIsZero) {
            operation_ = Operation::invertBits;
        }
    } else if (bitsPerPixel >= 2 && bitsPerPixel <= 7) {
        outputBits_ = 8;
        operation_ = Operation::expandSamples;
        // Palette indices must keep their values; only gray levels are stretched to 0..255.
        if (kind == CsKind::gray) {
            const std::int32_t top = (1 << bitsPerPixel) - 1;
            for (std::int32_t value = 0; value <= top; ++value) {
                const auto level = static_cast<BYTE>((value * 255 + top / 2) / top);
                levels_[static_cast<std::size_t>(value)] =
                    whiteIsZero ? static_cast<BYTE>(255 - level) : level;
            }
            hasLevels_ = true;
        }
    } else if (bitsPerPixel >= 8) {
        if (whiteIsZero && kind == CsKind::gray) {
            operation_ = Operation::invertBytes;
        } else if (bitsPerPixel == 24) {
            // Every pixel leaves four bytes wide: callers size the rows they hand in by the output.
            outputBits_ = 32;
            operation_ = Operation::expandRgbTo32;
        }
    }
}

void SampleNormaliser::setupAsStored(std::int32_t bitsPerPixel) {
    inputBits_ = bitsPerPixel;
    outputBits_ = bitsPerPixel;
    operation_ = Operation::none;
    hasLevels_ = false;
}

void SampleNormaliser::apply(BYTE* row, std::int32_t pixels) const {
    if (row == nullptr || pixels <= 0) {
        return;
    }
    const auto count = static_cast<std::size_t>(pixels);
    switch (operation_) {
        case Operation::none:
            break;
        case Operation::invertBits:
            for (std::size_t i = 0; i < (count + 7) / 8; ++i) {
                row[i] = static_cast<BYTE>(~row[i]);
            }
            break;
        case Operation::invertBytes:
            for (std::size_t i = 0; i < count; ++i) {
                row[i] = static_cast<BYTE>(~row[i]);
            }
            break;
        case Operation::expandSamples:
            expandSamples(row, pixels);
            break;
        case Operation::expandRgbTo32:
            // Backwards, so that no pixel is overwritten before it has moved.
            for (std::size_t i = count; i-- > 0;) {
                row[4 * i + 2] = row[3 * i + 2];
                row[4 * i + 1] = row[3 * i + 1];
                row[4 * i] = row[3 * i];
            }
            break;
    }
}

void SampleNormaliser::expandSamples(BYTE* row, std::int32_t pixels) const {
    const auto bits = static_cast<std::size_t>(inputBits_);
    const unsigned mask = (1u << bits) - 1;
    // Backwards: the packed sample of pixel i lies at or before byte i, and every byte that a lower pixel
    // still needs lies before byte i too, so the spread never overwrites a sample not yet read.
    for (std::size_t i = static_cast<std::size_t>(pixels); i-- > 0;) {
        const std::size_t bit = i * bits;
        const std::size_t byte = bit / 8;
        const std::size_t shift = bit % 8;
        unsigned value = 0;
        if (shift + bits <= 8) {
            value = (row[byte] >> (8 - shift - bits)) & mask;
        } else {
            const unsigned pair = (static_cast<unsigned>(row[byte]) << 8) | row[byte + 1];
            value = (pair >> (16 - shift - bits)) & mask;
        }
        row[i] = hasLevels_ ? levels_[value] : static_cast<BYTE>(value);
    }
}
