#include "imagefiles/FeG3G4PlaneCodec.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <utility>

#include "imagefiles/FeG3G4Codes.h"

using namespace FeG3G4Codes;

const char* const feG3G4Names[feG3G4Variants] = {
    "CCITT G3 1D BYTE-ALIGN",
    "CCITT G3 1D BYTE-ALIGN LSB-TO-MSB",
    "CCITT G3 1D EOL LEAD-EOL",
    "CCITT G3 1D EOL LEAD-EOL LSB-TO-MSB",
    "CCITT G4 2D",
    "CCITT G4 2D LSB-TO-MSB",
    "CCITT G3 1D WORD-ALIGN",
    "CCITT G3 1D WORD-ALIGN LSB-TO-MSB",
};

namespace {

constexpr int decoderDirection = 1;
// Past the last changing element a search for b1 and b2, or for a1 and a2, needs this many copies of
// the width, so that it stops without a bounds check.
constexpr int sentinels = 3;
// Stands before the changes of a decoded row: no position equals it.
constexpr std::int32_t changeGuard = -1;
// Beyond this a row could not be addressed in 32-bit sizes; such widths come from damaged headers.
constexpr std::int32_t widestRow = std::numeric_limits<std::int32_t>::max() / 8 - 64;
constexpr std::size_t inputPadding = 16;
constexpr int extendedMakeUpRun = 2560;

FeG3G4Layout layoutOf(int variant) {
    const bool lsb = (variant & 1) != 0;
    switch (variant / 2) {
        case 0:
            return {false, false, true, false, lsb};
        case 1:
            return {false, true, false, false, lsb};
        case 2:
            return {true, false, false, false, lsb};
        default:
            return {false, false, true, true, lsb};
    }
}

std::int32_t clampedWidth(std::int32_t width) {
    return width <= 0 || width > widestRow ? 0 : width;
}

void whiteReference(std::vector<std::int32_t>& reference, std::int32_t width) {
    reference.assign(sentinels, width);
}

inline void fillBlack(BYTE* row, std::int32_t from, std::int32_t to) {
    if (from >= to) {
        return;
    }
    const std::int32_t first = from >> 3;
    const std::int32_t last = (to - 1) >> 3;
    const auto headMask = static_cast<BYTE>(0xFF >> (from & 7));
    const auto tailMask = static_cast<BYTE>(0xFF << (7 - ((to - 1) & 7)));
    if (first == last) {
        row[first] |= static_cast<BYTE>(headMask & tailMask);
        return;
    }
    row[first] |= headMask;
    if (last - first > 1) {
        std::memset(row + first + 1, 0xFF, static_cast<std::size_t>(last - first - 1));
    }
    row[last] |= tailMask;
}

// The pixels of one colour from `from` on, never counting past `width`.
std::int32_t runLength(const BYTE* row, std::int32_t from, std::int32_t width, int colour) {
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
        const auto bits = static_cast<BYTE>((row[at >> 3] ^ flip) << offset);
        if (bits == 0) {
            at += 8 - offset;
            continue;
        }
        at += std::countl_zero(bits);
        break;
    }
    return std::min(at, width) - from;
}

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

// The first changing element of the reference right of a0 whose colour is opposite to a0's colour.
// From the last answer it moves back at most one element: a vertical mode can put a0 left of b1.
// Elements of that colour are every other one, so the search steps by two.
inline std::size_t findB1(const std::int32_t* reference, std::size_t from, std::int32_t a0, int colour) {
    std::size_t j = from > 0 ? from - 1 : 0;
    if (static_cast<int>(j & 1) != colour) {
        ++j;
    }
    while (reference[j] <= a0) {
        j += 2;
    }
    return j;
}

}  // namespace

int feG3G4VariantForTiff(int compression, std::uint32_t options, int fillOrder) {
    const int lsb = fillOrder == 2 ? 1 : 0;
    constexpr std::uint32_t twoDimensional = 1;
    constexpr std::uint32_t uncompressed = 2;
    switch (compression) {
        case 2:
            return lsb;
        case 3:
            return (options & (twoDimensional | uncompressed)) != 0 ? -1 : 2 + lsb;
        case 4:
            return (options & uncompressed) != 0 ? -1 : 4 + lsb;
        case 32771:
            return 6 + lsb;
        default:
            return -1;
    }
}

FeG3G4DecPlaneCodec::FeG3G4DecPlaneCodec(int variant) : variant_(variant), layout_(layoutOf(variant)) {}

std::int32_t FeG3G4DecPlaneCodec::init(std::int32_t width, std::int32_t bitsPerPixel) {
    static_cast<void>(bitsPerPixel);
    width_ = clampedWidth(width);
    rowBytes_ = (width_ + 7) / 8;
    // No input yet, only the padding that the bit cursor may read.
    input_.assign(inputPadding, 0);
    bitPos_ = 0;
    bitCount_ = 0;
    leadBytes_ = 0;
    stripOffset_ = 0;
    if (layout_.twoDimensional) {
        // The guard, at most `width` changes, then the sentinels; a reference of sentinels alone is a
        // white row. Nothing past the sentinels is ever read.
        const std::size_t capacity = 1 + static_cast<std::size_t>(width_) + sentinels;
        reference_.resize(capacity);
        changes_.resize(capacity);
        reference_[0] = changeGuard;
        changes_[0] = changeGuard;
        std::fill_n(reference_.begin() + 1, sentinels, width_);
    }
    return rowBytes_;
}

void FeG3G4DecPlaneCodec::setBuffer(BYTE* buffer, std::int32_t length) {
    const std::int32_t bytes = buffer != nullptr ? std::max(0, length) : 0;
    std::vector<BYTE> next;
    next.reserve(static_cast<std::size_t>(bytes) + 1 + inputPadding);
    const std::int64_t previousBytes = bitCount_ / 8 - leadBytes_;
    std::int64_t carriedBits = 0;
    if (bitPos_ < bitCount_ && (bitPos_ & 7) != 0) {
        next.push_back(input_[static_cast<std::size_t>(bitPos_ >> 3)]);
        carriedBits = bitPos_ & 7;
    }
    if (bytes > 0) {
        if (layout_.lsbFirst) {
            const auto& reversal = bitReversal();
            for (std::int32_t i = 0; i < bytes; ++i) {
                next.push_back(reversal[buffer[i]]);
            }
        } else {
            next.insert(next.end(), buffer, buffer + bytes);
        }
    }
    stripOffset_ += std::max<std::int64_t>(0, previousBytes);
    leadBytes_ = static_cast<std::int32_t>(next.size()) - bytes;
    bitCount_ = static_cast<std::int64_t>(next.size()) * 8;
    bitPos_ = carriedBits;
    next.insert(next.end(), inputPadding, 0);
    input_ = std::move(next);
}

std::int32_t FeG3G4DecPlaneCodec::remaining() const {
    const std::int64_t unread = (bitCount_ - bitPos_) / 8;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(unread, 0, bitCount_ / 8 - leadBytes_));
}

namespace {

// Kept out of line, on scalars only, so that the cursor of the row loops never has to live in memory.
[[gnu::noinline]] bool findEolEnd(const BYTE* data, std::int64_t end, std::int64_t& position);

// Reads the input MSB first from a 64-bit window held in a register; the window is reloaded from the
// byte under the position once fewer than 32 bits are left in it. The input's zero padding lets every
// reload take 8 bytes without a bounds check; a position past the end reads those zeros.
class BitCursor {
  public:
    BitCursor(const BYTE* data, std::int64_t position, std::int64_t end)
        : data_(data), position_(position), end_(end) {
        reload();
    }

    std::int64_t position() const { return position_; }
    bool atEnd() const { return position_ >= end_; }
    bool exhausted() const { return position_ > end_; }

    // At most 32 bits.
    std::uint32_t peek(int bits) const { return static_cast<std::uint32_t>(window_ >> (64 - bits)); }
    // At most 32 bits.
    void skip(int bits) {
        position_ += bits;
        window_ <<= bits;
        left_ -= bits;
        if (left_ < 32) {
            reload();
        }
    }
    void moveTo(std::int64_t position) {
        position_ = position;
        reload();
    }
    // Skips an EOL that starts here; false, and nothing skipped, when none does.
    bool skipEol() {
        std::int64_t position = position_;
        if (!findEolEnd(data_, end_, position)) {
            return false;
        }
        moveTo(position);
        return true;
    }

  private:
    void reload() {
        std::uint64_t word = 0;
        std::memcpy(&word, data_ + (position_ >> 3), sizeof word);
        if constexpr (std::endian::native == std::endian::little) {
            word = __builtin_bswap64(word);
        }
        const int used = static_cast<int>(position_ & 7);
        window_ = word << used;
        left_ = 64 - used;
    }

    const BYTE* data_;
    std::int64_t position_;
    std::int64_t end_;
    std::uint64_t window_ = 0;
    int left_ = 0;
};

// Where the EOL that starts at `position` ends.
bool findEolEnd(const BYTE* data, std::int64_t end, std::int64_t& position) {
    // Fill bits may stand before an EOL, so any number of zeros from eleven on counts.
    BitCursor bits(data, position, end);
    std::int64_t zeros = 0;
    while (!bits.atEnd()) {
        const std::uint32_t peeked = bits.peek(24);
        if (peeked == 0) {
            bits.skip(24);
            zeros += 24;
            continue;
        }
        const int leading = std::countl_zero(peeked) - 8;
        bits.skip(leading);
        zeros += leading;
        if (zeros >= eolZeros && !bits.atEnd()) {
            bits.skip(1);
            position = bits.position();
            return true;
        }
        break;
    }
    return false;
}

struct RunTables {
    const RunEntry* quick;
    const RunEntry* full;
};

// The tables a row is decoded through, looked up once rather than on every row.
struct DecodeTables {
    RunTables runs[2];
    const ModeEntry* modes;
};

const DecodeTables& decodeTables() {
    static const DecodeTables tables{
        {{quickRunTable(white).data(), runTable(white).data()},
         {quickRunTable(black).data(), runTable(black).data()}},
        modeTable().data(),
    };
    return tables;
}

// One run of `colour`: its make-up codes and its terminating code. At an EOL instead of the first
// code, eol is set.
[[gnu::always_inline]] inline bool decodeRun(BitCursor& bits, const RunTables& tables, std::int32_t width,
                                             std::int32_t& run, bool& eol) {
    std::int32_t pending = 0;
    eol = false;
    for (;;) {
        if (bits.atEnd()) {
            return false;
        }
        const std::uint32_t peeked = bits.peek(longestCode);
        RunEntry entry = tables.quick[peeked >> (longestCode - quickPeekBits)];
        if (entry.length == 0) {
            entry = tables.full[peeked];
        }
        if (entry.length == 0) {
            if ((peeked >> (longestCode - eolOnlyZeros)) == 0 && pending == 0 && bits.skipEol()) {
                eol = true;
                return true;
            }
            return false;
        }
        bits.skip(entry.length);
        if (bits.exhausted()) {
            return false;
        }
        if (entry.makeUp == 0) {
            run = pending + entry.run;
            return true;
        }
        // A chain of make-up codes cannot grow without bound: nothing longer than the row is kept.
        pending = std::min(pending + entry.run, width);
    }
}

bool decode1D(BitCursor& bits, BYTE* row, std::int32_t width) {
    const RunTables* const tables = decodeTables().runs;
    std::int32_t at = 0;
    int colour = white;
    while (at < width) {
        std::int32_t run = 0;
        bool eol = false;
        if (!decodeRun(bits, tables[colour], width, run, eol)) {
            return false;
        }
        if (eol) {
            if (at == 0 && colour == white) {
                continue;
            }
            return true;
        }
        const std::int32_t end = at + std::min(run, width - at);
        if (colour == black) {
            fillBlack(row, at, end);
        }
        at = end;
        colour ^= 1;
    }
    return true;
}

// The changing elements of a row as it is decoded. Positions only ever grow, and two changes at one
// pixel cancel (a zero-length run leaves the colour as it was), so there are never more than the
// width of them. The element before the first holds changeGuard, so that the first change needs no
// test of its own.
class ChangeList {
  public:
    explicit ChangeList(std::int32_t* first) : end_(first) {}

    void add(std::int32_t position) {
        if (end_[-1] == position) {
            --end_;
        } else {
            *end_++ = position;
        }
    }
    std::int32_t* end() const { return end_; }

  private:
    std::int32_t* end_;
};

// Decodes a row against `reference`; its changes, without the sentinels, are written from
// `changesEnd` on, which is left after the last of them.
bool decode2D(BitCursor& bits, BYTE* row, std::int32_t width, const std::int32_t* reference,
              std::int32_t*& changesEnd) {
    ChangeList changes(changesEnd);
    const ModeEntry* const modes = decodeTables().modes;
    const RunTables* const tables = decodeTables().runs;
    std::int32_t a0 = -1;
    int colour = white;
    std::size_t j = 0;
    while (a0 < width) {
        if (bits.atEnd()) {
            return false;
        }
        const ModeEntry& mode = modes[bits.peek(modePeekBits)];
        const std::int32_t start = std::max(a0, 0);
        switch (mode.mode) {
            case Mode::pass: {
                bits.skip(mode.length);
                j = findB1(reference, j, a0, colour);
                const std::int32_t b2 = reference[j + 1];
                if (colour == black) {
                    fillBlack(row, start, b2);
                }
                a0 = b2;
                break;
            }
            case Mode::vertical: {
                bits.skip(mode.length);
                j = findB1(reference, j, a0, colour);
                const std::int32_t a1 = reference[j] + mode.offset;
                // Changing elements only ever move right, and never past the row.
                if (a1 <= a0 || a1 < 0 || a1 > width) {
                    return false;
                }
                if (colour == black) {
                    fillBlack(row, start, a1);
                }
                if (a1 < width) {
                    changes.add(a1);
                }
                a0 = a1;
                colour ^= 1;
                break;
            }
            case Mode::horizontal: {
                bits.skip(mode.length);
                std::int32_t first = 0;
                std::int32_t second = 0;
                bool eol = false;
                if (!decodeRun(bits, tables[colour], width, first, eol) || eol ||
                    !decodeRun(bits, tables[colour ^ 1], width, second, eol) || eol) {
                    return false;
                }
                const std::int32_t a1 = start + std::min(first, width - start);
                const std::int32_t a2 = a1 + std::min(second, width - a1);
                fillBlack(row, colour == black ? start : a1, colour == black ? a1 : a2);
                if (a1 < width) {
                    changes.add(a1);
                }
                if (a2 < width) {
                    changes.add(a2);
                }
                a0 = a2;
                break;
            }
            case Mode::zeros:
                if (!bits.skipEol()) {
                    return false;
                }
                if (a0 < 0) {
                    continue;
                }
                // An EOL inside a row ends it; the rest of the row stays white.
                if (colour == black) {
                    changes.add(a0);
                }
                a0 = width;
                break;
            case Mode::none:
            case Mode::extension:
                return false;
        }
        if (bits.exhausted()) {
            return false;
        }
    }
    changesEnd = changes.end();
    return true;
}

}  // namespace

void FeG3G4DecPlaneCodec::seekEol() {
    BitCursor bits(input_.data(), bitPos_, bitCount_);
    while (!bits.atEnd()) {
        if (bits.skipEol()) {
            break;
        }
        bits.skip(std::max(1, std::countl_one(bits.peek(24) << 8)));
    }
    bitPos_ = bits.position();
}

void FeG3G4DecPlaneCodec::alignRow() {
    bitPos_ = (bitPos_ + 7) & ~std::int64_t{7};
    if (layout_.wordAlign && ((stripOffset_ - leadBytes_ + (bitPos_ >> 3)) & 1) != 0) {
        bitPos_ += 8;
    }
    bitPos_ = std::min(bitPos_, bitCount_);
}

BOOL FeG3G4DecPlaneCodec::processRow(BYTE* row) {
    if (rowBytes_ == 0) {
        return TRUE;
    }
    if (row == nullptr) {
        return FALSE;
    }
    std::memset(row, 0, static_cast<std::size_t>(rowBytes_));
    // The cursor and the change list live in locals while the row is decoded, so that the stores into
    // the row do not make the compiler read them back from the codec.
    BitCursor bits(input_.data(), bitPos_, bitCount_);
    if (layout_.twoDimensional) {
        std::int32_t* changesEnd = changes_.data() + 1;
        const bool decoded = decode2D(bits, row, width_, reference_.data() + 1, changesEnd);
        bitPos_ = std::min(bits.position(), bitCount_);
        if (!decoded) {
            noteFailure(bits.exhausted() || bits.atEnd());
            return FALSE;
        }
        std::fill_n(changesEnd, sentinels, width_);
        std::swap(reference_, changes_);
        return TRUE;
    }
    const bool decoded = decode1D(bits, row, width_);
    if (!decoded) {
        noteFailure(bits.exhausted() || bits.atEnd());
    }
    bitPos_ = std::min(bits.position(), bitCount_);
    if (layout_.byteAlign) {
        alignRow();
    } else if (!decoded) {
        seekEol();
    }
    return decoded ? TRUE : FALSE;
}

void FeG3G4DecPlaneCodec::noteFailure(bool inputEnded) {
    inputEnded_ = inputEnded;
}

FeFailure FeG3G4DecPlaneCodec::failure() const {
    const char* group = layout_.twoDimensional ? "Group 4" : "Group 3";
    return FeFailure{inputEnded_ ? std::string(group) + " data ends early"
                                 : std::string("bad ") + group + " code"};
}

std::unique_ptr<FeCodecInterface> FeG3G4DecPlaneCodec::clone() const {
    return std::make_unique<FeG3G4DecPlaneCodec>(variant_);
}

FeG3G4EncPlaneCodec::FeG3G4EncPlaneCodec(int variant) : variant_(variant), layout_(layoutOf(variant)) {}

std::int32_t FeG3G4EncPlaneCodec::init(std::int32_t width, std::int32_t bitsPerPixel) {
    static_cast<void>(bitsPerPixel);
    width_ = clampedWidth(width);
    const std::int32_t rowBytes = (width_ + 7) / 8;
    scratch_.resize(static_cast<std::size_t>(maxEncodedSize(rowBytes)));
    scratchUsed_ = 0;
    accumulator_ = 0;
    accumulated_ = 0;
    stripBytes_ = 0;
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
    const std::int64_t bound = (7 * pixels + 7) / 8 + 16;
    return static_cast<std::int32_t>(std::min<std::int64_t>(bound, std::numeric_limits<std::int32_t>::max()));
}

void FeG3G4EncPlaneCodec::put(std::uint32_t code, int length) {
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
        j = findB1(reference_.data(), j, a0, colour);
        const std::int32_t b1 = reference_[j];
        const std::int32_t b2 = reference_[j + 1];
        const std::int32_t a1 = changes_[a1Index];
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
        std::swap(reference_, changes_);
    }
    return TRUE;
}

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
    return std::make_unique<FeG3G4EncPlaneCodec>(variant_);
}

std::unique_ptr<FeCodecInterface> newFeG3G4PlaneCodec(int direction, int variant) {
    if (variant < 0 || variant >= feG3G4Variants) {
        return nullptr;
    }
    if (direction == decoderDirection) {
        return std::make_unique<FeG3G4DecPlaneCodec>(variant);
    }
    return std::make_unique<FeG3G4EncPlaneCodec>(variant);
}
