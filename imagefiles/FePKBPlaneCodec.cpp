#include "imagefiles/FePKBPlaneCodec.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>

namespace {

constexpr int decoderDirection = 1;
constexpr std::int32_t longestItem = 128;
constexpr BYTE fullLiteralHeader = 127;
// Headers 126 and up cannot take two more bytes.
constexpr BYTE lastFoldableHeader = 125;
constexpr BYTE longestRunHeader = 0x81;  // -127: 128 copies
constexpr BYTE noOpHeader = 0x80;        // -128

// Widths come from file headers: a row that does not fit 32 bits is treated as empty rather than wrapped.
std::int32_t rowBytesOf(std::int32_t width, std::int32_t bitsPerPixel) {
    if (width <= 0 || bitsPerPixel <= 0) {
        return 0;
    }
    const std::int64_t bytes = (std::int64_t{width} * bitsPerPixel + 7) / 8;
    return bytes > std::numeric_limits<std::int32_t>::max() ? 0 : static_cast<std::int32_t>(bytes);
}

// Items are mostly short. Up to shortItem bytes are moved with two fixed-size copies that may overlap
// rather than through a library call; each copy stays inside [0, count), so nothing past the item is
// touched.
constexpr std::int32_t shortItem = 16;

// `count` bytes from `from`, moved as two blocks of `size` bytes, one at each end of the item.
template <std::size_t size>
inline void moveEnds(BYTE* to, const BYTE* from, std::int32_t count) {
    std::memcpy(to, from, size);
    std::memcpy(to + count - size, from + count - size, size);
}

[[gnu::always_inline]] inline void copyBytes(BYTE* to, const BYTE* from, std::int32_t count) {
    if (count >= 8 && count <= shortItem) {
        moveEnds<8>(to, from, count);
    } else if (count >= 4 && count < 8) {
        moveEnds<4>(to, from, count);
    } else if (count >= 2 && count < 4) {
        moveEnds<2>(to, from, count);
    } else if (count == 1) {
        *to = *from;
    } else if (count > shortItem && count <= longestItem) {
        // Whole blocks, then one more that ends with the item and may overlap the last of them.
        std::int32_t at = 0;
        for (; at + shortItem < count; at += shortItem) {
            std::memcpy(to + at, from + at, shortItem);
        }
        std::memcpy(to + count - shortItem, from + count - shortItem, shortItem);
    } else {
        std::memcpy(to, from, static_cast<std::size_t>(count));
    }
}

[[gnu::always_inline]] inline void fillBytes(BYTE* to, BYTE value, std::int32_t count) {
    if (count > shortItem) {
        std::memset(to, value, static_cast<std::size_t>(count));
        return;
    }
    const std::uint64_t eight = 0x0101010101010101u * value;
    BYTE pattern[shortItem];
    std::memcpy(pattern, &eight, sizeof eight);
    std::memcpy(pattern + sizeof eight, &eight, sizeof eight);
    copyBytes(to, pattern, count);
}

BYTE runHeader(std::int32_t length) {
    return static_cast<BYTE>(static_cast<std::int8_t>(1 - length));
}

// The items of one row, built in the output space without committing it: the row is only taken when
// all of it fitted.
class RowPacker {
  public:
    RowPacker(BYTE* output, std::int32_t space) : output_(output), space_(space) {}

    std::int32_t used() const { return used_; }

    // False when the stretch did not fit the space.
    bool addStretch(BYTE value, std::int32_t length) {
        for (;;) {
            switch (state_) {
                case State::start:
                case State::run:
                    if (length >= 2) {
                        return addRuns(value, length, State::run);
                    }
                    return openLiteral(value);
                case State::literal:
                    if (length >= 2) {
                        return addRuns(value, length, State::literalThenRun);
                    }
                    return growLiteral(value);
                case State::literalThenRun:
                    if (length == 1 && lastRunLength_ == 2 && output_[literalHeader_] <= lastFoldableHeader) {
                        foldRunIntoLiteral();
                    } else {
                        state_ = State::run;
                    }
                    break;
            }
        }
    }

  private:
    enum class State { start, literal, run, literalThenRun };

    bool fits(std::int32_t bytes) const { return used_ <= space_ - bytes; }

    bool addRuns(BYTE value, std::int32_t length, State next) {
        const std::int32_t stretch = length;
        while (length > 0) {
            if (!fits(2)) {
                return false;
            }
            const std::int32_t piece = std::min(length, longestItem);
            output_[used_] = piece == longestItem ? longestRunHeader : runHeader(piece);
            output_[used_ + 1] = value;
            used_ += 2;
            length -= piece;
        }
        lastRunLength_ = stretch;
        state_ = next;
        return true;
    }

    bool openLiteral(BYTE value) {
        if (!fits(2)) {
            return false;
        }
        literalHeader_ = used_;
        output_[used_] = 0;
        output_[used_ + 1] = value;
        used_ += 2;
        state_ = State::literal;
        return true;
    }

    bool growLiteral(BYTE value) {
        if (!fits(1)) {
            return false;
        }
        output_[used_++] = value;
        ++output_[literalHeader_];
        if (output_[literalHeader_] == fullLiteralHeader) {
            state_ = State::start;
        }
        return true;
    }

    // The pair's run item (header, byte) becomes the pair's two bytes at the end of the literal, which
    // directly precedes it: the same two bytes of output.
    void foldRunIntoLiteral() {
        output_[used_ - 2] = output_[used_ - 1];
        output_[literalHeader_] = static_cast<BYTE>(output_[literalHeader_] + 2);
        state_ = output_[literalHeader_] == fullLiteralHeader ? State::start : State::literal;
    }

    BYTE* output_;
    std::int32_t space_;
    std::int32_t used_ = 0;
    State state_ = State::start;
    std::int32_t literalHeader_ = 0;
    // The length of the stretch that made the last run; only a run from a stretch of exactly two
    // bytes is a single item right after the open literal.
    std::int32_t lastRunLength_ = 0;
};

}  // namespace

std::int32_t FePKBDecPlaneCodec::init(std::int32_t width, std::int32_t bitsPerPixel) {
    rowBytes_ = rowBytesOf(width, bitsPerPixel);
    return rowBytes_;
}

void FePKBDecPlaneCodec::setBuffer(BYTE* buffer, std::int32_t length) {
    input_ = buffer;
    inputLeft_ = buffer != nullptr ? std::max(0, length) : 0;
}

BOOL FePKBDecPlaneCodec::processRow(BYTE* row) {
    if (rowBytes_ == 0) {
        return TRUE;
    }
    if (row == nullptr) {
        return FALSE;
    }
    // Locals for the loop: the stores into the row could otherwise alias the codec's members.
    const BYTE* input = input_;
    std::int32_t inputLeft = inputLeft_;
    std::int32_t filled = 0;
    bool pastRowEnd = false;
    while (filled < rowBytes_ && inputLeft > 0) {
        const BYTE header = *input++;
        --inputLeft;
        if (header == noOpHeader) {
            continue;
        }
        const std::int32_t room = rowBytes_ - filled;
        if (header > 127) {
            if (inputLeft == 0) {
                break;
            }
            const std::int32_t count = 1 - static_cast<std::int8_t>(header);
            const std::int32_t taken = std::min(count, room);
            fillBytes(row + filled, *input, taken);
            ++input;
            --inputLeft;
            filled += taken;
            pastRowEnd = pastRowEnd || count > room;
        } else {
            const std::int32_t count = header + 1;
            const std::int32_t present = std::min(count, inputLeft);
            const std::int32_t taken = std::min(present, room);
            copyBytes(row + filled, input, taken);
            // The literal's bytes past the row's end are skipped, so the next row starts on an item.
            input += present;
            inputLeft -= present;
            filled += taken;
            pastRowEnd = pastRowEnd || count > room;
        }
    }
    input_ = input;
    inputLeft_ = inputLeft;
    pastRowEnd_ = pastRowEnd;
    return filled == rowBytes_ && !pastRowEnd ? TRUE : FALSE;
}

FeFailure FePKBDecPlaneCodec::failure() const {
    return FeFailure{pastRowEnd_ ? "PackBits run past the row end" : "PackBits data ends early"};
}

std::unique_ptr<FeCodecInterface> FePKBDecPlaneCodec::clone() const {
    return std::make_unique<FePKBDecPlaneCodec>();
}

std::int32_t FePKBEncPlaneCodec::init(std::int32_t width, std::int32_t bitsPerPixel) {
    rowBytes_ = rowBytesOf(width, bitsPerPixel);
    return rowBytes_;
}

void FePKBEncPlaneCodec::setBuffer(BYTE* buffer, std::int32_t length) {
    output_ = buffer;
    outputLeft_ = buffer != nullptr ? std::max(0, length) : 0;
}

BOOL FePKBEncPlaneCodec::processRow(BYTE* row) {
    if (rowBytes_ == 0) {
        return TRUE;
    }
    if (row == nullptr || output_ == nullptr) {
        return FALSE;
    }
    RowPacker packer(output_, outputLeft_);
    std::int32_t at = 0;
    while (at < rowBytes_) {
        std::int32_t length = 1;
        while (at + length < rowBytes_ && row[at + length] == row[at]) {
            ++length;
        }
        if (!packer.addStretch(row[at], length)) {
            return FALSE;
        }
        at += length;
    }
    output_ += packer.used();
    outputLeft_ -= packer.used();
    return TRUE;
}

std::int32_t FePKBEncPlaneCodec::maxEncodedSize(std::int32_t rowBytes) const {
    // Runs cost at most one byte per byte coded; each literal adds its header. Every literal but the
    // first follows a run of two or more bytes (or a full literal), so there are at most (n + 2) / 3.
    if (rowBytes <= 0) {
        return 0;
    }
    const std::int64_t bound = std::int64_t{rowBytes} + (std::int64_t{rowBytes} + 2) / 3;
    return static_cast<std::int32_t>(std::min<std::int64_t>(bound, std::numeric_limits<std::int32_t>::max()));
}

std::unique_ptr<FeCodecInterface> FePKBEncPlaneCodec::clone() const {
    return std::make_unique<FePKBEncPlaneCodec>();
}

std::unique_ptr<FeCodecInterface> newFePKBPlaneCodec(int direction, int variant) {
    if (variant != 0) {
        return nullptr;
    }
    if (direction == decoderDirection) {
        return std::make_unique<FePKBDecPlaneCodec>();
    }
    return std::make_unique<FePKBEncPlaneCodec>();
}
