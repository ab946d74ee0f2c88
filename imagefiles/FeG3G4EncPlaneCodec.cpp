/*
 * Turns one-bit rows into facsimile codes, one strip at a time. processRow reduces a row to the
 * positions where its colour changes, codes them as run lengths or against the previous row's
 * positions, and gathers the bits in scratch_ through put, which may hold up to seven bits over
 * for the next row. commit then moves the bytes to the caller's buffer as a whole or not at all,
 * so a refused row can be coded again after setBuffer. init starts a strip, and finish must follow
 * the last row to flush the held bits.
 */
#include "imagefiles/FeG3G4PlaneCodec.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <utility>

#include "imagefiles/FeG3G4Changes.h"
#include "imagefiles/FeG3G4Codes.h"

using namespace FeG3G4Codes;
using namespace FeG3G4Changes;

namespace {

constexpr int extendedMakeUpRun = 2560;

void whiteReference(std::vector<std::int32_t>& reference, std::int32_t width) {
    reference.assign(sentinels, width);
}

// The pixels of one colour from `from` on, never counting past `width`.
std::int32_t runLength(const BYTE* row, std::int32_t from, std::int32_t width, int colour) {
    // Flipping the bytes of a black run lets both colours be measured as leading zero bits: 0xF0
    // read as black gives 0xF0 ^ 0xFF = 0x0F, a run of 4.
    const BYTE flip = colour == black ? 0xFF : 0x00;
    std::int32_t at = from;
    while (at < width) {
        const int offset = at & 7;
        if (offset == 0 && at + 64 <= width) {
            std::uint64_t word = 0;
            std::memcpy(&word, row + (at >> 3), sizeof word);
            if (word == (flip == 0 ? 0 : ~std::uint64_t{0})) {
                at += 64;
                continue;
            }
        }
        // The shift brings in zeros from the right, so a zero result means that the 8 - offset
        // pixels left in this byte all have the colour.
        const auto bits = static_cast<BYTE>((row[at >> 3] ^ flip) << offset);
        if (bits == 0) {
            at += 8 - offset;
            continue;
        }
        at += std::countl_zero(bits);
        break;
    }
    // Padding bits after the last pixel may have been counted as part of the run.
    return std::min(at, width) - from;
}

// Even entries are changes to black and odd ones to white, so a row that starts black has 0 as its
// first entry.
void findChanges(const BYTE* row, std::int32_t width, std::vector<std::int32_t>& changes) {
    changes.clear();
    int colour = white;
    for (std::int32_t at = 0; at < width; colour ^= 1) {
        at += runLength(row, at, width, colour);
        if (at < width) {
            changes.push_back(at);
        }
    }
    changes.insert(changes.end(), sentinels, width);
}

}  // namespace

FeG3G4EncPlaneCodec::FeG3G4EncPlaneCodec(int variant)
    : variant_(variant), layout_(feG3G4VariantTable[variant].layout) {}

std::int32_t FeG3G4EncPlaneCodec::init(std::int32_t width, std::int32_t bitsPerPixel) {
    static_cast<void>(bitsPerPixel);
    width_ = clampedWidth(width);
    const std::int32_t rowBytes = (width_ + 7) / 8;
    scratch_.resize(static_cast<std::size_t>(maxEncodedSize(rowBytes)));
    scratchUsed_ = 0;
    accumulator_ = 0;
    accumulated_ = 0;
    stripBytes_ = 0;
    // The first row of a strip is coded against an imaginary white row, which has no changes
    // before the sentinels.
    whiteReference(reference_, width_);
    changes_.reserve(static_cast<std::size_t>(width_) + sentinels + 1);
    return rowBytes;
}

void FeG3G4EncPlaneCodec::setBuffer(BYTE* buffer, std::int32_t length) {
    output_ = buffer;
    outputLeft_ = buffer != nullptr ? std::max(0, length) : 0;
}

std::int32_t FeG3G4EncPlaneCodec::maxEncodedSize(std::int32_t rowBytes) const {
    // Every mode moves a0 right by at least one pixel for at most seven bits (a vertical code three
    // off), and a one-dimensional row costs at most six bits a pixel (white runs of one). Around that:
    // a leading white run of 0, an EOL, the alignment, EOFB and the bits still held.
    if (rowBytes <= 0) {
        return 8;
    }
    const std::int64_t pixels = std::int64_t{rowBytes} * 8;
    // For 216 row bytes this is (7 * 1728 + 7) / 8 + 16 = 1528.
    const std::int64_t bound = (7 * pixels + 7) / 8 + 16;
    return static_cast<std::int32_t>(std::min<std::int64_t>(bound, std::numeric_limits<std::int32_t>::max()));
}

void FeG3G4EncPlaneCodec::put(std::uint32_t code, int length) {
    // The code must fit in its length, or it would spoil the bits already held. With 101 held, the
    // six-bit code 000111 makes 101000111: 0xA3 goes out and the last 1 stays.
    accumulator_ = accumulator_ << length | code;
    accumulated_ += length;
    const auto& reversal = bitReversal();
    while (accumulated_ >= 8) {
        accumulated_ -= 8;
        const auto byte = static_cast<BYTE>(accumulator_ >> accumulated_);
        scratch_[static_cast<std::size_t>(scratchUsed_++)] = layout_.lsbFirst ? reversal[byte] : byte;
    }
    accumulator_ &= (1u << accumulated_) - 1;
}

void FeG3G4EncPlaneCodec::putRun(int colour, std::int32_t run) {
    const auto c = static_cast<Colour>(colour);
    // The margin of 64 leaves runs of 2560 to 2623 to the single make-up code below. A run of 5200
    // becomes 2560, 2560, 64 and a terminating 16; a run of exactly 64 still needs a terminating
    // 0.
    while (run >= extendedMakeUpRun + 64) {
        const RunCode& code = makeUpCode(c, extendedMakeUpRun);
        put(code.code, code.length);
        run -= extendedMakeUpRun;
    }
    if (run >= 64) {
        const RunCode& code = makeUpCode(c, run);
        put(code.code, code.length);
        run %= 64;
    }
    const RunCode& code = terminatingCode(c, run);
    put(code.code, code.length);
}

void FeG3G4EncPlaneCodec::padToByte() {
    if (accumulated_ > 0) {
        put(0, 8 - accumulated_);
    }
}

void FeG3G4EncPlaneCodec::code1D(const BYTE* row) {
    findChanges(row, width_, changes_);
    std::int32_t at = 0;
    int colour = white;
    for (const std::int32_t change : changes_) {
        if (change >= width_) {
            break;
        }
        putRun(colour, change - at);
        at = change;
        colour ^= 1;
    }
    putRun(colour, width_ - at);
}

void FeG3G4EncPlaneCodec::code2D() {
    std::int32_t a0 = -1;
    int colour = white;
    std::size_t a1Index = 0;
    std::size_t j = 0;
    while (a0 < width_) {
        // The search resumes at j, since a0 only moves right.
        j = findB1(reference_.data(), j, a0, colour);
        const std::int32_t b1 = reference_[j];
        const std::int32_t b2 = reference_[j + 1];
        const std::int32_t a1 = changes_[a1Index];
        // Pass mode: the colour and a1 stay as they are, because the current run continues beneath
        // b2.
        if (b2 < a1) {
            put(passCode.code, passCode.length);
            a0 = b2;
        } else if (a1 - b1 >= -3 && a1 - b1 <= 3) {
            const RunCode& code = verticalCode(a1 - b1);
            put(code.code, code.length);
            a0 = a1;
            colour ^= 1;
            ++a1Index;
        } else {
            const std::int32_t a2 = changes_[a1Index + 1];
            put(horizontalCode.code, horizontalCode.length);
            // a0 is -1 at the start of the row, but the first run is counted from pixel 0. With a
            // white reference of width 8 and changes at 2 and 5, this codes white 2 and black 3,
            // and a vertical 0 then ends the row.
            putRun(colour, a1 - std::max(a0, 0));
            putRun(colour ^ 1, a2 - a1);
            a0 = a2;
            a1Index += 2;
        }
    }
}

bool FeG3G4EncPlaneCodec::commit() {
    if (scratchUsed_ > outputLeft_ || output_ == nullptr) {
        return false;
    }
    std::memcpy(output_, scratch_.data(), static_cast<std::size_t>(scratchUsed_));
    output_ += scratchUsed_;
    outputLeft_ -= scratchUsed_;
    stripBytes_ += scratchUsed_;
    scratchUsed_ = 0;
    return true;
}

BOOL FeG3G4EncPlaneCodec::processRow(BYTE* row) {
    if (width_ == 0) {
        return TRUE;
    }
    if (row == nullptr) {
        return FALSE;
    }
    const std::uint32_t heldBits = accumulator_;
    const int held = accumulated_;
    scratchUsed_ = 0;
    if (layout_.leadEol) {
        put(eolCode, eolLength);
    }
    if (layout_.twoDimensional) {
        findChanges(row, width_, changes_);
        code2D();
    } else {
        code1D(row);
    }
    if (layout_.byteAlign) {
        padToByte();
        // Parity is counted from the start of the strip, not of the buffer, so a row continued in
        // a new buffer keeps its word alignment.
        if (layout_.wordAlign && ((stripBytes_ + scratchUsed_) & 1) != 0) {
            put(0, 8);
        }
    }
    if (!commit()) {
        // Refused whole: the bits held from the previous row are as they were.
        accumulator_ = heldBits;
        accumulated_ = held;
        scratchUsed_ = 0;
        return FALSE;
    }
    if (layout_.twoDimensional) {
        // Swapped only after commit succeeded: a refused row must be coded again against the same
        // reference.
        std::swap(reference_, changes_);
    }
    return TRUE;
}

// Only two-dimensional strips get an end marker; the others just have their held bits padded out
// to a byte.
void FeG3G4EncPlaneCodec::finish() {
    scratchUsed_ = 0;
    if (layout_.twoDimensional) {
        put(eolCode, eolLength);
        put(eolCode, eolLength);
    }
    padToByte();
    // The driver keeps the bound free for this; a buffer smaller than that takes what fits.
    scratchUsed_ = std::min(scratchUsed_, outputLeft_);
    commit();
}

std::unique_ptr<FeCodecInterface> FeG3G4EncPlaneCodec::clone() const {
    // Only the variant carries over, so the clone needs its own init and setBuffer before it codes
    // a row.
    return std::make_unique<FeG3G4EncPlaneCodec>(variant_);
}
