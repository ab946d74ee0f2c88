#include "imagefiles/FeG3G4PlaneCodec.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "imagefiles/FeG3G4Changes.h"
#include "imagefiles/FeG3G4Codes.h"
#include "imaging/BitAddress.h"

using namespace FeG3G4Codes;
using namespace FeG3G4Changes;

namespace {

// Stands before the changes of a decoded row: no position equals it.
constexpr std::int32_t changeGuard = -1;
constexpr std::size_t inputPadding = 16;

// Runs of 0 let a hostile row pile up changes without end. libtiff gives a row two runs a pixel,
// rounded up, and refuses the row past that. A row may have as many changes here that do not move a0
// on, checked before the mode that adds them, so that no row libtiff decodes is refused; the width of
// those that do comes on top.
std::size_t mostChanges(std::int32_t width) {
    const auto pixels = static_cast<std::size_t>(width);
    return 2 * ((pixels + 1 + 31) / 32 * 32) + 2 + pixels;
}

// Room in a change list for `room` changes: the guard before them, one more for an EOL that ends a row
// black, the sentinels after them.
std::size_t changeListSize(std::size_t room) {
    return 1 + room + 1 + sentinels;
}

}  // namespace

FeG3G4DecPlaneCodec::FeG3G4DecPlaneCodec(int variant)
    : variant_(variant), layout_(feG3G4VariantTable[variant].layout) {}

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
    knownZeros_ = FeG3G4ZeroRun{};
    afterEol_ = false;
    if (layout_.twoDimensional) {
        // A little room at first, so that a width from a damaged header costs no more than the row
        // itself; the first busy row makes room for every plain row of the width, and it stays. A
        // reference of sentinels alone is a white row; nothing past the sentinels is ever read.
        changeRoom_ = std::max(changeRoom_, static_cast<std::size_t>(width_) + 64);
        reference_.resize(changeListSize(changeRoom_));
        changes_.resize(changeListSize(changeRoom_));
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
    knownZeros_ = FeG3G4ZeroRun{};
}

std::int32_t FeG3G4DecPlaneCodec::remaining() const {
    // A byte partly read still holds bits of the next row: a last row may begin and end in it.
    const std::int64_t unread = (bitCount_ - bitPos_ + 7) / 8;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(unread, 0, bitCount_ / 8 - leadBytes_));
}

namespace {

// Kept out of line, on scalars only, so that the cursor of the row loops never has to live in memory.
[[gnu::noinline]] bool findEolEnd(const BYTE* data, std::int64_t end, std::int64_t& position,
                                  FeG3G4ZeroRun& known);
[[gnu::noinline]] std::int64_t zerosEnd(const BYTE* data, std::int64_t end, std::int64_t position,
                                        FeG3G4ZeroRun& known);

// Reads the input MSB first from a 64-bit window held in a register; the window is reloaded from the
// byte under the position once fewer than 32 bits are left in it. The input's zero padding lets every
// reload take 8 bytes without a bounds check; a position past the end reads those zeros.
class BitCursor {
  public:
    BitCursor(const BYTE* data, std::int64_t position, std::int64_t end, FeG3G4ZeroRun& knownZeros)
        : data_(data), position_(position), end_(end), knownZeros_(&knownZeros) {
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
        if (!findEolEnd(data_, end_, position, *knownZeros_)) {
            return false;
        }
        moveTo(position);
        return true;
    }
    // Moves to the next 1 bit, or to the end when only zeros are left.
    void skipZeros() { moveTo(zerosEnd(data_, end_, position_, *knownZeros_)); }

  private:
    void reload() {
        const int used = static_cast<int>(position_ & 7);
        window_ = loadMsbFirst(data_ + (position_ >> 3)) << used;
        left_ = 64 - used;
    }

    const BYTE* data_;
    std::int64_t position_;
    std::int64_t end_;
    FeG3G4ZeroRun* knownZeros_;
    std::uint64_t window_ = 0;
    int left_ = 0;
};

// Where the zeros from `position` end: at the next 1 bit, or at the end of the input. A stretch already
// measured is answered from `known` for every position inside it; otherwise the new stretch is
// measured, a word at a time, and kept there.
std::int64_t zerosEnd(const BYTE* data, std::int64_t end, std::int64_t position, FeG3G4ZeroRun& known) {
    if (known.from <= position && position <= known.to) {
        return known.to;
    }
    std::int64_t at = position;
    while (at < end) {
        // Past the end the input's padding reads as zeros, so a 1 found here lies before the end.
        const int used = static_cast<int>(at & 7);
        const std::uint64_t word = loadMsbFirst(data + (at >> 3)) << used;
        if (word != 0) {
            at += std::countl_zero(word);
            break;
        }
        at += 64 - used;
    }
    known = FeG3G4ZeroRun{position, std::min(at, end)};
    return known.to;
}

// Where the EOL that starts at `position` ends.
bool findEolEnd(const BYTE* data, std::int64_t end, std::int64_t& position, FeG3G4ZeroRun& known) {
    // Fill bits may stand before an EOL, so any number of zeros from eleven on counts.
    const std::int64_t one = zerosEnd(data, end, position, known);
    if (one >= end || one - position < eolZeros) {
        return false;
    }
    position = one + 1;
    return true;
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

// One run of `colour`: its make-up codes and its terminating code, or the make-up codes alone when an
// EOL follows them. At an EOL instead of the first code, eol is set.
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
            if (pending == 0 || (peeked >> (longestCode - eolZeros)) != 0) {
                if ((peeked >> (longestCode - eolOnlyZeros)) == 0 && pending == 0 && bits.skipEol()) {
                    eol = true;
                    return true;
                }
                return false;
            }
            // libtiff ends a run at an EOL after its make-up codes, and takes twelve zeros for one there:
            // as if a terminating code of 0 stood before it, the EOL left for the row to end at.
            entry = RunEntry{};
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

enum class RowEnd { failed, width, eol };

// A row ends at its width, or at an EOL before it: then the rest of the row stays white.
RowEnd decode1D(BitCursor& bits, BYTE* row, std::int32_t width) {
    const RunTables* const tables = decodeTables().runs;
    std::int32_t at = 0;
    int colour = white;
    while (at < width) {
        std::int32_t run = 0;
        bool eol = false;
        if (!decodeRun(bits, tables[colour], width, run, eol)) {
            return RowEnd::failed;
        }
        if (eol) {
            if (at == 0 && colour == white) {
                continue;
            }
            return RowEnd::eol;
        }
        const std::int32_t end = at + std::min(run, width - at);
        if (colour == black) {
            FeT4Codes::setBitRun(row, at, end);
        }
        at = end;
        colour ^= 1;
    }
    return RowEnd::width;
}

// The changing elements of a row as it is decoded, in the order they are found. A zero-length run
// leaves two changes at one pixel, and they stay: libtiff keeps such a pair in its reference line, and
// the b1 and b2 of the next row count it. Room is checked once a mode by the caller.
class ChangeList {
  public:
    explicit ChangeList(std::int32_t* first) : end_(first) {}

    void add(std::int32_t position) { *end_++ = position; }
    std::int32_t* end() const { return end_; }

  private:
    std::int32_t* end_;
};

// Writes a row MSB first from its changing elements, every byte of it: the row is cleared with one
// memset, which is cheaper than storing its white stretches, then the black runs go in a 64-pixel word
// at a time.
class RowWriter {
  public:
    RowWriter(BYTE* row, std::int32_t rowBytes)
        : row_(row), fullWords_(rowBytes / 8), tailBytes_(rowBytes % 8) {
        std::memset(row, 0, static_cast<std::size_t>(rowBytes));
    }

    // Pixels from..to (not included) black; runs come left to right and do not overlap.
    void addRun(std::int32_t from, std::int32_t to) {
        const std::int32_t first = from >> 6;
        const std::int32_t last = (to - 1) >> 6;
        moveTo(first);
        const std::uint64_t head = ~std::uint64_t{0} >> (from & 63);
        const std::uint64_t tail = ~std::uint64_t{0} << (63 - ((to - 1) & 63));
        if (first == last) {
            word_ |= head & tail;
            return;
        }
        store(word_ | head);
        while (++at_ < last) {
            store(~std::uint64_t{0});
        }
        word_ = tail;
    }
    // Writes the word still held.
    void finish() {
        if (at_ < fullWords_) {
            store(word_);
            return;
        }
        if (tailBytes_ == 0 || word_ == 0) {
            return;
        }
        if (fullWords_ > 0) {
            // The last, partial word goes out as the row's last eight bytes, the end of the word
            // before it first: a copy of a varying length would be a call.
            const int tailBits = 8 * tailBytes_;
            storeMsbFirst(row_ + static_cast<std::ptrdiff_t>(fullWords_) * 8 + tailBytes_ - 8,
                          lastStored_ << tailBits | word_ >> (64 - tailBits));
            return;
        }
        for (std::int32_t i = 0; i < tailBytes_; ++i) {
            row_[i] = static_cast<BYTE>(word_ >> (56 - 8 * i));
        }
    }

  private:
    // Stores the current word and makes `word` current; the words between stay as cleared.
    void moveTo(std::int32_t word) {
        if (at_ < word) {
            store(word_);
            if (word > at_ + 1) {
                lastStored_ = 0;
            }
            word_ = 0;
            at_ = word;
        }
    }
    // The word at at_, which is a whole one: a run never reaches into the bytes past the row's end.
    void store(std::uint64_t word) {
        storeMsbFirst(row_ + static_cast<std::ptrdiff_t>(at_) * 8, word);
        lastStored_ = word;
    }

    BYTE* row_;
    std::int32_t fullWords_;
    std::int32_t tailBytes_;
    std::int32_t at_ = 0;
    std::uint64_t word_ = 0;
    std::uint64_t lastStored_ = 0;
};

// The row that the changes from `first` to `end` make, black from every other change to the next, as
// far as `decodedEnd`: past it the row stays white, as a row that failed part way ends.
void writeRow(BYTE* row, std::int32_t rowBytes, const std::int32_t* first, const std::int32_t* end,
              std::int32_t decodedEnd) {
    RowWriter writer(row, rowBytes);
    for (const std::int32_t* change = first; change < end; change += 2) {
        const std::int32_t to = change + 1 < end ? change[1] : decodedEnd;
        if (change[0] < to) {
            writer.addRun(change[0], to);
        }
    }
    writer.finish();
}

enum class Decoded { whole, failed, full };

// Decodes a row against `reference`; its changes, without the sentinels, are written from
// `changesEnd` on, which is left after the last of them. `a0` is left where the decoded part of the
// row ends, the row's width when the whole row was decoded.
//
// A change that moves a0 on is at a pixel of its own, so there are at most `width` of them; only the
// others, of horizontal modes and of vertical modes onto a0, are counted against the room: they stop
// the row as full once the changes reach `crowded`, which leaves two of them and the width to come.
//
// b1 and b2 are found as libtiff finds them, with the reference's changes at one pixel counted: b1 is
// the first change of its colour right of a0 from the last b1 on, or past b2 after a pass. Before the
// row has a change of its own, a change on a0 counts as right of it, so that a pass over a pair of
// changes at one pixel can leave b1 on a0.
Decoded decode2D(BitCursor& bits, std::int32_t width, const std::int32_t* reference,
                 std::int32_t*& changesEnd, const std::int32_t* crowded, std::int32_t& a0) {
    ChangeList changes(changesEnd);
    const ModeEntry* const modes = decodeTables().modes;
    const RunTables* const tables = decodeTables().runs;
    a0 = -1;
    // b1 moves on while it is at or left of this: a0, or just left of it before the row's first change,
    // so that a0 is left of it just while the row has none.
    std::int32_t passed = -2;
    int colour = white;
    std::size_t j = 0;
    Decoded decoded = Decoded::whole;
    while (a0 < width) {
        if (bits.atEnd()) {
            decoded = Decoded::failed;
            break;
        }
        const ModeEntry& mode = modes[bits.peek(modePeekBits)];
        if (mode.mode == Mode::vertical) {
            // By far the commonest mode, so it is tested for first rather than reached through the switch.
            bits.skip(mode.length);
            j = findB1(reference, j, passed, colour);
            const std::int32_t a1 = reference[j] + mode.offset;
            // Changing elements never move left, and never past the row; one on a0 is a run of 0.
            if (a1 <= a0 || a1 > width) {
                if (a1 < a0 || a1 < 0 || a1 > width) {
                    decoded = Decoded::failed;
                    break;
                }
                if (changes.end() > crowded) {
                    decoded = Decoded::full;
                    break;
                }
            }
            if (a1 < width) {
                changes.add(a1);
            }
            a0 = a1;
            passed = a1;
            colour ^= 1;
        } else {
            bool known = true;
            switch (mode.mode) {
                case Mode::pass:
                    bits.skip(mode.length);
                    j = findB1(reference, j, passed, colour);
                    passed = reference[j + 1] - (passed < a0 ? 1 : 0);
                    a0 = reference[j + 1];
                    // The next search starts past b2, so that it cannot find b1 or b2 again.
                    j += 2;
                    break;
                case Mode::horizontal: {
                    if (changes.end() > crowded) {
                        decoded = Decoded::full;
                        known = false;
                        break;
                    }
                    bits.skip(mode.length);
                    const std::int32_t start = std::max(a0, 0);
                    std::int32_t first = 0;
                    std::int32_t second = 0;
                    bool eol = false;
                    if (!decodeRun(bits, tables[colour], width, first, eol) || eol ||
                        !decodeRun(bits, tables[colour ^ 1], width, second, eol) || eol) {
                        known = false;
                        break;
                    }
                    const std::int32_t a1 = start + std::min(first, width - start);
                    const std::int32_t a2 = a1 + std::min(second, width - a1);
                    if (a1 < width) {
                        changes.add(a1);
                    }
                    if (a2 < width) {
                        changes.add(a2);
                    }
                    a0 = a2;
                    passed = a2;
                    break;
                }
                case Mode::zeros:
                    if (!bits.skipEol()) {
                        known = false;
                        break;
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
                case Mode::vertical:
                case Mode::none:
                case Mode::extension:
                    known = false;
                    break;
            }
            if (!known) {
                if (decoded != Decoded::full) {
                    decoded = Decoded::failed;
                }
                break;
            }
        }
        if (bits.exhausted()) {
            decoded = Decoded::failed;
            break;
        }
    }
    changesEnd = changes.end();
    return decoded;
}

}  // namespace

void FeG3G4DecPlaneCodec::growChanges() {
    changeRoom_ = std::min(2 * changeRoom_, mostChanges(width_));
    reference_.resize(changeListSize(changeRoom_), width_);
    changes_.resize(changeListSize(changeRoom_), width_);
}

void FeG3G4DecPlaneCodec::seekEol() {
    BitCursor bits(input_.data(), bitPos_, bitCount_, knownZeros_);
    while (!bits.atEnd() && !bits.skipEol()) {
        // Too few zeros stand before the next 1 for an EOL to start among them, so the search goes on
        // after that 1 and the ones that follow it, each bit looked at once.
        bits.skipZeros();
        if (!bits.atEnd()) {
            bits.skip(std::max(1, std::countl_one(bits.peek(24) << 8)));
        }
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
    // The cursor and the change list live in locals while the row is decoded, so that the stores into
    // the row do not make the compiler read them back from the codec.
    if (layout_.twoDimensional) {
        BitCursor bits(input_.data(), bitPos_, bitCount_, knownZeros_);
        Decoded decoded = Decoded::full;
        std::int32_t* changesEnd = nullptr;
        std::int32_t decodedEnd = 0;
        for (;;) {
            changesEnd = changes_.data() + 1;
            decoded = decode2D(bits, width_, reference_.data() + 1, changesEnd,
                               changesEnd + (changeRoom_ - static_cast<std::size_t>(width_) - 2), decodedEnd);
            if (decoded != Decoded::full || changeRoom_ >= mostChanges(width_)) {
                break;
            }
            growChanges();
            bits = BitCursor(input_.data(), bitPos_, bitCount_, knownZeros_);
        }
        bitPos_ = std::min(bits.position(), bitCount_);
        writeRow(row, rowBytes_, changes_.data() + 1, changesEnd, std::max(decodedEnd, 0));
        if (decoded != Decoded::whole) {
            noteFailure(decoded == Decoded::failed && (bits.exhausted() || bits.atEnd()));
            return FALSE;
        }
        std::fill_n(changesEnd, sentinels, width_);
        std::swap(reference_, changes_);
        return TRUE;
    }
    // A row of the EOL variants begins after an EOL, as libtiff reads them: whatever stands before it
    // is skipped, unless an EOL already ended the row before.
    if (layout_.leadEol && !afterEol_) {
        seekEol();
    }
    BitCursor bits(input_.data(), bitPos_, bitCount_, knownZeros_);
    std::memset(row, 0, static_cast<std::size_t>(rowBytes_));
    const RowEnd end = decode1D(bits, row, width_);
    const bool decoded = end != RowEnd::failed;
    if (!decoded) {
        noteFailure(bits.exhausted() || bits.atEnd());
    }
    bitPos_ = std::min(bits.position(), bitCount_);
    afterEol_ = end == RowEnd::eol;
    if (layout_.byteAlign) {
        alignRow();
    } else if (!decoded) {
        seekEol();
        afterEol_ = true;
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
