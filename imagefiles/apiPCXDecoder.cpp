/*
 * Expands PCX run-length data one row at a time from a buffer the caller supplies. init or
 * setLineBytes fixes how many coded bytes a row consumes and how many are stored, setBuffer
 * supplies input, and processRow carries an unfinished run into the next row.
 */
#include "imagefiles/apiPCXDecoder.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// A literal byte of 0xC0 or more needs a run of one: C1 C5 yields a single C5.
constexpr BYTE runMark = 0xC0;
constexpr BYTE countMask = 0x3F;

std::int32_t bytesOf(std::int32_t width, std::int32_t bits, std::int32_t rounding) {
    if (width <= 0 || bits <= 0) {
        return 0;
    }
    // Multiplied in 64 bits; a result beyond 32 bits becomes 0, like an empty row.
    const std::int64_t bytes = (std::int64_t{width} * bits + rounding) / 8;
    return bytes > std::numeric_limits<std::int32_t>::max() ? 0 : static_cast<std::int32_t>(bytes);
}

}  // namespace

std::int32_t FePCXRowDecoder::init(std::int32_t width, std::int32_t bitsPerPixel) {
    lineBytes_ = bytesOf(width, bitsPerPixel, roundingBits_);
    keptBytes_ = bytesOf(width, bitsPerPixel, 7);
    runCount_ = 0;
    return keptBytes_;
}

// Call it after init, which would overwrite both sizes.
void FePCXRowDecoder::setLineBytes(std::int32_t bytes) {
    lineBytes_ = std::max(0, bytes);
    keptBytes_ = lineBytes_;
}

// A pending run survives a new buffer, but a count and its value must lie in the same one.
void FePCXRowDecoder::setBuffer(BYTE* buffer, std::int32_t length) {
    input_ = buffer;
    inputLeft_ = buffer != nullptr ? std::max(0, length) : 0;
}

BOOL FePCXRowDecoder::processRow(BYTE* row) {
    std::int32_t done = 0;
    const auto emit = [&](BYTE value, std::int32_t count) {
        // Bytes past keptBytes_ are consumed but not stored.
        const std::int32_t kept = std::clamp(keptBytes_ - done, 0, count);
        if (kept > 0) {
            std::memset(row + done, value, static_cast<std::size_t>(kept));
        }
        done += count;
    };
    if (runCount_ > 0) {
        // A run of 63 in rows of 20 bytes leaves 43, then 23, then 3.
        const std::int32_t taken = std::min(runCount_, lineBytes_);
        emit(runValue_, taken);
        runCount_ -= taken;
    }
    while (done < lineBytes_) {
        if (inputLeft_ == 0) {
            break;
        }
        BYTE code = *input_;
        std::int32_t count = 1;
        if (code >= runMark) {
            if (inputLeft_ < 2) {
                // A count with no value after it: the value is not ours to read.
                input_ += inputLeft_;
                inputLeft_ = 0;
                break;
            }
            count = code & countMask;
            code = input_[1];
            input_ += 2;
            inputLeft_ -= 2;
        } else {
            ++input_;
            --inputLeft_;
        }
        const std::int32_t taken = std::min(count, lineBytes_ - done);
        emit(code, taken);
        if (count > taken) {
            runValue_ = code;
            runCount_ = count - taken;
        }
    }
    // Missing padding alone also answers FALSE.
    if (done < lineBytes_) {
        if (done < keptBytes_) {
            std::memset(row + done, 0, static_cast<std::size_t>(keptBytes_ - done));
        }
        return FALSE;
    }
    return TRUE;
}
