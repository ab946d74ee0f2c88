/*
 * Keeps one tile's pixels reachable as raw rows, compressed bytes or a pending fill, and turns one
 * into another on demand. A lock refills a buffer whose data was freed, or makes a missing one
 * through decodeRaw or encodeCompressed, which lock the other representation in turn. Writing goes
 * through lockForWrite, which removes copies that no longer match. Page-out works against the same
 * state: locks forbid freeing, pins hold until the call is urgent, and drop flags put off a
 * deletion to the last unlock. What it swaps, frees or deletes depends on what else still holds
 * the pixels.
 */
#include "imaging/FeTile.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "imagefiles/FeFileReader.h"
#include "imagefiles/FePlaneCodec.h"
#include "imaging/FeLibrary.h"
#include "imaging/FePixelType.h"
#include "imaging/FeTileMemory.h"

namespace {

// Encoding writes into at most this many pieces of 4/3 the raw size; data that needs more is kept raw.
constexpr int maxEncodePieces = 5;

// Tracked pieces of encoder output, freed however the encoding ends.
class EncodePieces {
  public:
    explicit EncodePieces(std::int32_t pieceBytes) : pieceBytes_(pieceBytes) {}
    ~EncodePieces() {
        for (const Piece& piece : pieces_) {
            freeTracked(piece.data, pieceBytes_);
        }
    }
    EncodePieces(const EncodePieces&) = delete;
    EncodePieces& operator=(const EncodePieces&) = delete;

    BYTE* add() {
        // Reserving first means push_back need not reallocate once the piece is allocated; a throw
        // there would leave that piece outside the list and unfreed.
        pieces_.reserve(maxEncodePieces);
        pieces_.push_back(Piece{allocTracked(pieceBytes_), 0});
        return pieces_.back().data;
    }
    void setUsed(std::int32_t bytes) { pieces_.back().used = std::clamp(bytes, 0, pieceBytes_); }
    std::size_t count() const { return pieces_.size(); }
    std::int64_t totalUsed() const {
        std::int64_t total = 0;
        for (const Piece& piece : pieces_) {
            total += piece.used;
        }
        return total;
    }
    void copyTo(BYTE* target) const {
        for (const Piece& piece : pieces_) {
            std::memcpy(target, piece.data, static_cast<std::size_t>(piece.used));
            target += piece.used;
        }
    }

  private:
    struct Piece {
        BYTE* data;
        std::int32_t used;
    };
    std::int32_t pieceBytes_;
    std::vector<Piece> pieces_;
};

// A tile whose rows would not fit the 32-bit sizes of its buffers is treated as empty: sizes come from
// file headers, and the plane arrays refuse such chunks before they make tiles.
FeCell sanitisedSize(FeCell size, std::int32_t bitsPerPixel, std::int32_t& bytesPerRow) {
    bytesPerRow = 0;
    if (size.row <= 0 || size.column <= 0 || bitsPerPixel <= 0) {
        return FeCell(0, 0);
    }
    // The product is taken in 64 bits and held to the largest signed 32-bit value, which is what
    // lets rawBytes multiply in 32 bits later.
    const std::uint64_t bytes =
        rowBytes(static_cast<std::uint32_t>(size.column), static_cast<std::uint32_t>(bitsPerPixel));
    if (bytes * static_cast<std::uint64_t>(size.row) > std::numeric_limits<std::int32_t>::max()) {
        return FeCell(0, 0);
    }
    bytesPerRow = static_cast<std::int32_t>(bytes);
    return size;
}

BYTE channelByte(std::int32_t value) {
    return static_cast<BYTE>(value & 0xFF);
}

}  // namespace

FeTile::FeTile(std::int32_t bitsPerPixel, FeFileReader& reader, std::int32_t chunk)
    : bitsPerPixel_(bitsPerPixel), decoder_(reader.decoder()), encoder_(reader.encoder()) {
    size_ = sanitisedSize(reader.chunkExtent(chunk), bitsPerPixel, bytesPerRow_);
    if (reader.isChunkCompressed(chunk) != 0) {
        compressed_ = new FeTileBuffer(reader, chunk);
    } else {
        raw_ = new FeTileBuffer(reader, chunk);
    }
    joinRing();
}

FeTile::FeTile(std::int32_t bitsPerPixel, FeCell size)
    : bitsPerPixel_(bitsPerPixel), flags_(flagFillPending) {
    size_ = sanitisedSize(size, bitsPerPixel, bytesPerRow_);
    joinRing();
}

FeTile::FeTile(std::int32_t bitsPerPixel, BYTE* memory, std::int32_t byteSize, FeCell size,
               int representation)
    : bitsPerPixel_(bitsPerPixel) {
    size_ = sanitisedSize(size, bitsPerPixel, bytesPerRow_);
    bufferSlot(representation) = new FeTileBuffer(memory, byteSize);
    joinRing();
}

// The copy has no codecs, so compressed source pixels have to be decoded here into a raw buffer.
// Locks and pins start at zero and the share count at one, whatever the source holds.
FeTile::FeTile(FeTile& source, bool fillPending)
    : bitsPerPixel_(source.bitsPerPixel_),
      size_(source.size_),
      fill_(source.fill_),
      bytesPerRow_(source.bytesPerRow_),
      flags_(source.flags_ & ~(flagDropRaw | flagDropCompressed | flagIncompressible | flagExternal)) {
    if (fillPending || source.isFillPending()) {
        flags_ |= flagFillPending;
    } else if (source.raw_ != nullptr && (source.flags_ & flagDropRaw) == 0) {
        // Locked while copied, so that the allocation's page-out cannot free what is being copied.
        source.lock(raw);
        raw_ = new FeTileBuffer(*source.raw_);
        source.unlock(raw);
    } else if (source.compressed_ != nullptr && (source.flags_ & flagDropCompressed) == 0) {
        raw_ = new FeTileBuffer(rawBytes());
        if (BYTE* data = source.lock(compressed)) {
            source.decodeInto(data, source.compressed_->size(), *raw_);
            source.unlock(compressed);
        } else {
            std::memset(raw_->data(), 0, static_cast<std::size_t>(raw_->size()));
        }
    }
    joinRing();
}

FeTile::~FeTile() {
    delete raw_;
    delete compressed_;
    link_.unlink();
}

// The cast holds only while the class is standard layout with link_ at offset 0; a virtual method
// or a member moved above link_ stops the build here.
FeTile* FeTile::fromLink(FeListNode* link) {
    static_assert(std::is_standard_layout_v<FeTile>);
    static_assert(offsetof(FeTile, link_) == 0);
    return reinterpret_cast<FeTile*>(link);
}

void FeTile::joinRing() {
    if (FeContext* context = feCurrentContext()) {
        context->tileRing.insert(link_);
    }
}

std::int32_t FeTile::rawBytes() const {
    return size_.row * bytesPerRow_;
}

void FeTile::deleteBuffer(int i) {
    FeTileBuffer*& slot = bufferSlot(i);
    delete slot;
    slot = nullptr;
    // Cleared with the buffer, or a new buffer in this slot would be deleted at its next last
    // unlock.
    flags_ &= ~dropFlag(i);
}

void FeTile::discard(int i) {
    FeTileBuffer* buffer = bufferSlot(i);
    if (buffer == nullptr) {
        return;
    }
    if (isLocked(i)) {
        flags_ |= dropFlag(i);
        buffer->dropSource();
    } else {
        deleteBuffer(i);
    }
}

BYTE* FeTile::lock(int i) {
    // Counted before any work, because making the data can allocate and start a page-out, which
    // passes over locked buffers.
    ++locks_[index(i)];
    FeTileBuffer* buffer = bufferSlot(i);
    if (buffer == nullptr) {
        if (i == compressed) {
            encodeCompressed();
        } else {
            decodeRaw();
        }
    } else if (!buffer->hasData() && !buffer->refill() && i == compressed) {
        // Compressed bytes that could not be read back whole would decode to garbage.
        deleteBuffer(compressed);
    }
    buffer = bufferSlot(i);
    if (buffer == nullptr || !buffer->hasData()) {
        --locks_[index(i)];
        return nullptr;
    }
    return buffer->data();
}

void FeTile::unlock(int i) {
    std::int32_t& count = locks_[index(i)];
    if (count == 0) {
        return;
    }
    if (--count > 0) {
        return;
    }
    if ((flags_ & dropFlag(i)) != 0) {
        deleteBuffer(i);
    }
    if (FeContext* context = feCurrentContext()) {
        context->exhausted = false;
    }
}

BYTE* FeTile::lockForWrite(int i, bool dropOther) {
    // A buffer already marked for dropping is kept after all, or the last unlock would delete the
    // newly written pixels.
    flags_ &= ~dropFlag(i);
    if (lock(i) == nullptr) {
        return nullptr;
    }
    FeTileBuffer* buffer = bufferSlot(i);
    buffer->dropSwapCopy();
    buffer->dropSource();
    if (dropOther) {
        discard(i == raw ? compressed : raw);
    }
    return buffer->data();
}

// The fill replaces all pixels, so neither representation is worth keeping. A locked raw buffer is
// filled in place, since its holders work through the pointer they have; an unlocked one is
// deleted and the fill waits for decodeRaw.
void FeTile::setFill(const FeFillColor& colour) {
    flags_ |= flagFillPending;
    fill_ = colour;
    discard(compressed);
    if (raw_ == nullptr) {
        return;
    }
    if (isLocked(raw)) {
        applyFill();
        raw_->dropSource();
        raw_->dropSwapCopy();
    } else {
        deleteBuffer(raw);
    }
}

void FeTile::applyFill() {
    if (fill_.count == 0 || raw_ == nullptr || !raw_->hasData()) {
        flags_ &= ~flagFillPending;
        return;
    }
    raw_->dropSwapCopy();
    BYTE* data = raw_->data();
    const auto size = static_cast<std::size_t>(raw_->size());
    const std::array<std::int32_t, 4>& v = fill_.values;
    switch (bitsPerPixel_) {
        case 1:
            std::memset(data, v[0] != 0 ? 0xFF : 0x00, size);
            break;
        case 8:
            std::memset(data, channelByte(v[0]), size);
            break;
        case 24:
            if (v[0] == v[1] && v[1] == v[2]) {
                std::memset(data, channelByte(v[0]), size);
                break;
            }
            for (std::int32_t r = 0; r < size_.row; ++r) {
                BYTE* pixel = data + static_cast<std::ptrdiff_t>(r) * bytesPerRow_;
                for (std::int32_t c = 0; c < size_.column; ++c, pixel += 3) {
                    pixel[0] = channelByte(v[0]);
                    pixel[1] = channelByte(v[1]);
                    pixel[2] = channelByte(v[2]);
                }
            }
            break;
        case 32: {
            // A fill of three values {10, 20, 30} gives the bytes 10, 20, 30, 255, while the blank
            // fill has count 4 and so an alpha of 0.
            const BYTE alpha = fill_.count == 4 ? channelByte(v[3]) : BYTE{255};
            const BYTE word[4] = {channelByte(v[0]), channelByte(v[1]), channelByte(v[2]), alpha};
            for (std::size_t at = 0; at + 4 <= size; at += 4) {
                std::memcpy(data + at, word, 4);
            }
            break;
        }
        default:
            break;
    }
    flags_ &= ~flagFillPending;
    fill_ = FeFillColor::blank();
}

void FeTile::decodeRaw() {
    if (raw_ == nullptr) {
        raw_ = new FeTileBuffer(rawBytes());
    } else if (!raw_->hasData()) {
        raw_->refill();
    }
    // With nothing to decode the rows become zeros. A pending fill is written over them and takes
    // precedence over compressed bytes that are still there, such as a locked buffer that setFill
    // could only mark for dropping.
    if (isFillPending() || compressed_ == nullptr || decoder_ == nullptr) {
        std::memset(raw_->data(), 0, static_cast<std::size_t>(raw_->size()));
        if (isFillPending()) {
            applyFill();
        }
        return;
    }
    // Raw is held while the compressed bytes are brought in, so that their allocation cannot free it.
    lock(raw);
    if (BYTE* data = lock(compressed)) {
        decodeInto(data, compressed_->size(), *raw_);
        unlock(compressed);
    } else {
        std::memset(raw_->data(), 0, static_cast<std::size_t>(raw_->size()));
    }
    unlock(raw);
}

void FeTile::decodeInto(BYTE* compressedData, std::int32_t compressedBytes, FeTileBuffer& target) const {
    BYTE* const rows = target.data();
    const auto targetBytes = static_cast<std::size_t>(target.size());
    if (decoder_ == nullptr || size_.row == 0) {
        std::memset(rows, 0, targetBytes);
        return;
    }
    // A decoder of whole rows writes most of the tile, so only what it leaves is cleared, after it.
    const bool wholeRows = decoder_->writesWholeRows();
    if (!wholeRows) {
        std::memset(rows, 0, targetBytes);
    }
    FePlaneRowBuf buffer(rows, 0, FALSE, bytesPerRow_, size_.row);
    decoder_->begin(size_, size_.row, compressedBytes);
    // The decoder has the whole chunk at once. One that still asks for input ("buffer used") will get
    // no more than it had, and one that keeps answering "rows done" has at most one call per row, so
    // truncated or damaged data ends the loop with the rows not delivered left white.
    for (std::int32_t calls = 0; calls <= size_.row; ++calls) {
        if (decoder_->process(buffer, compressedData) != fePlaneCodecRowsDone) {
            break;
        }
    }
    if (wholeRows) {
        // If 40 of 64 rows of 300 bytes arrived, 12000 bytes stay and the last 7200 are cleared.
        // The clamp and the minimum keep a wrong row count, or a target shorter than the rows,
        // from reaching past the buffer.
        const std::size_t delivered = std::min(
            targetBytes, static_cast<std::size_t>(std::clamp(decoder_->rowsDelivered(), 0, size_.row)) *
                             static_cast<std::size_t>(bytesPerRow_));
        std::memset(rows + delivered, 0, targetBytes - delivered);
    }
    if (decoder_->failurePoint() >= 0 && compressed_ != nullptr) {
        compressed_->noteDecodeFailure(*decoder_);
    }
    decoder_->end();
}

void FeTile::encodeCompressed() {
    if (encoder_ == nullptr || compressed_ != nullptr) {
        return;
    }
    if (isFillPending()) {
        if (raw_ != nullptr && raw_->hasData()) {
            applyFill();
        } else {
            decodeRaw();
        }
    }
    // Worked in 64 bits, as four times the raw size can pass the 32-bit range. A raw size of 30000
    // gives pieces of 40000, so the five may hold 200000 before the encoder is given up.
    const std::int64_t pieceBytes = std::int64_t{rawBytes()} * 4 / 3;
    if (pieceBytes <= 0 || pieceBytes > std::numeric_limits<std::int32_t>::max()) {
        return;
    }
    BYTE* rows = lock(raw);
    FePlaneRowBuf buffer(rows, 0, FALSE, bytesPerRow_, size_.row);
    EncodePieces pieces(static_cast<std::int32_t>(pieceBytes));
    encoder_->begin(size_, size_.row, static_cast<std::int32_t>(pieceBytes));
    bool finished = false;
    // Each piece takes calls while the encoder reports rows, up to the row count plus one. A
    // used-up piece leads to another and marks the tile incompressible, even if the encoder
    // finishes later. Rows still reported after the last allowed call end the attempt unfinished.
    while (!finished && pieces.count() < maxEncodePieces) {
        BYTE* piece = pieces.add();
        int status = encoder_->process(buffer, piece);
        for (std::int32_t calls = 0; status == fePlaneCodecRowsDone && calls < size_.row; ++calls) {
            status = encoder_->process(buffer, piece);
        }
        pieces.setUsed(encoder_->bytesUsed());
        if (status == fePlaneCodecBufferUsed) {
            flags_ |= flagIncompressible;
        } else if (status == fePlaneCodecChunkDone) {
            finished = true;
        } else {
            break;
        }
    }
    // A chunk the encoder failed on still ends "done"; its bytes would not decode to these rows.
    if (finished && encoder_->failurePoint() < 0) {
        // The slot is set only once the bytes are complete, so a page-out started by this
        // allocation finds no half-filled compressed buffer and, raw being locked, cannot free the
        // rows.
        auto* coded = new FeTileBuffer(static_cast<std::int32_t>(pieces.totalUsed()));
        pieces.copyTo(coded->data());
        compressed_ = coded;
    }
    encoder_->end();
    unlock(raw);
}

FeTile* FeTile::clone(bool fillPending) {
    if (isExternal()) {
        ++shareCount_;
        return this;
    }
    return new FeTile(*this, fillPending);
}

void FeTile::attachBuffer(BYTE* memory) {
    flags_ &= ~flagFillPending;
    flags_ |= flagExternal;
    fill_ = FeFillColor::blank();
    delete raw_;
    raw_ = new FeTileBuffer(memory, rawBytes());
    // No unlock here answers this lock, and the count it leaves keeps page-out and discard from
    // freeing the buffer. The call also discards compressed bytes of the earlier pixels.
    lockForWrite(raw, true);
}

bool FeTile::hasData() const {
    return (raw_ != nullptr && (flags_ & flagDropRaw) == 0) ||
           (compressed_ != nullptr && (flags_ & flagDropCompressed) == 0);
}

std::int64_t FeTile::memoryUsed(int mode) const {
    std::int64_t bytes = 0;
    for (const FeTileBuffer* buffer : {raw_, compressed_}) {
        if (buffer != nullptr && buffer->hasData()) {
            bytes += buffer->size();
        }
    }
    // Three holders of a tile with 9000 bytes are told 3000 each, so adding up over the holders
    // counts the tile about once; the division drops any remainder.
    if (mode == 1 && shareCount_ > 1) {
        return bytes / shareCount_;
    }
    if (mode == 2 && shareCount_ > 1) {
        return 0;
    }
    return bytes;
}

void FeTile::recallFromSwap() {
    for (const int i : {raw, compressed}) {
        FeTileBuffer* buffer = bufferSlot(i);
        if (buffer == nullptr || !buffer->hasSwapCopy()) {
            continue;
        }
        // Read back before the copy is dropped, since it may be the only place the bytes are.
        if (!buffer->hasData()) {
            buffer->refill();
        }
        buffer->dropSwapCopy();
    }
}

void FeTile::swapOutAndFree(int i) {
    FeTileBuffer* buffer = bufferSlot(i);
    // A failed write keeps the data: the swap copy is gone and freeing it would lose the pixels.
    if (buffer != nullptr && buffer->swapOut()) {
        buffer->freeData();
    }
}

void FeTile::dropData(int i) {
    FeTileBuffer* buffer = bufferSlot(i);
    if (buffer == nullptr) {
        return;
    }
    if (buffer->hasBacking()) {
        buffer->freeData();
        return;
    }
    // Unbacked data may only go while the other representation still holds the pixels.
    const int other = i == raw ? compressed : raw;
    if (bufferSlot(other) != nullptr && (flags_ & dropFlag(other)) == 0) {
        deleteBuffer(i);
    }
}

void FeTile::pageOut(bool urgent) {
    const FeContext* context = feCurrentContext();
    if (context == nullptr) {
        return;
    }
    const bool rawPresent = raw_ != nullptr && raw_->hasData();
    const bool compressedPresent = compressed_ != nullptr && compressed_->hasData();
    const bool rawBacked = raw_ != nullptr && raw_->hasBacking();
    const bool compressedBacked = compressed_ != nullptr && compressed_->hasBacking();
    // Four facts make one number: 1 raw in memory, 2 compressed in memory, 4 raw backed, 8
    // compressed backed. Raw data in memory with a swap copy, and no compressed buffer, is 1 + 4 =
    // 5 and can simply be freed. Both in memory without backing is 3, where one is swapped and the
    // other dropped. States not listed, such as 4 with the data already out, free nothing.
    const int state =
        (rawPresent ? 1 : 0) + (compressedPresent ? 2 : 0) + (rawBacked ? 4 : 0) + (compressedBacked ? 8 : 0);
    // In mode 0 idle data goes without urgency except in state 9, and state 3 swaps raw. In other
    // modes state 3 swaps the compressed bytes instead, and it is the only state that frees
    // anything before the call is urgent.
    const bool k = context->swapMode == 0;
    const bool rawIdle = isIdle(raw);
    const bool compressedIdle = isIdle(compressed);

    bool swapCompressed = false;
    bool swapRaw = false;
    bool dropCompressed = false;
    bool dropRaw = false;
    switch (state) {
        case 1:
            swapRaw = (k && rawIdle) || urgent;
            break;
        case 2:
            swapCompressed = (k && compressedIdle) || urgent;
            break;
        case 3:
            if (k) {
                dropCompressed = compressedIdle || urgent;
                swapRaw = rawIdle || urgent;
            } else {
                swapCompressed = compressedIdle || urgent;
                dropRaw = rawIdle || urgent;
            }
            break;
        case 5:
            dropRaw = (k && rawIdle) || urgent;
            break;
        case 9:
            // Only raw is in memory and getting it back costs a refill and a decode, so being idle
            // is not enough.
            dropRaw = urgent;
            break;
        case 10:
            dropCompressed = (k && compressedIdle) || urgent;
            break;
        case 11:
            dropCompressed = (k && compressedIdle) || urgent;
            dropRaw = (k && rawIdle) || urgent;
            break;
        default:
            break;
    }
    // Urgency overrides pins but not locks, so each of these four steps tests the lock itself.
    // Only dropping raw goes on with swap disabled.
    if (swapCompressed && context->swapEnabled && !isLocked(compressed)) {
        swapOutAndFree(compressed);
    }
    if (swapRaw && context->swapEnabled && !isLocked(raw)) {
        swapOutAndFree(raw);
    }
    if (dropCompressed && context->swapEnabled && !isLocked(compressed)) {
        dropData(compressed);
    }
    if (dropRaw && !isLocked(raw)) {
        dropData(raw);
    }
}

// Writes a swap copy but keeps the data in memory, so that a later page-out can free it without
// writing: state 1 becomes state 5. Raw data with a backed compressed buffer is passed over, since
// it can be decoded again.
void FeTile::swapOutIdle() {
    if (raw_ != nullptr && raw_->hasData() && !raw_->hasBacking()) {
        const bool compressedBacked = compressed_ != nullptr && compressed_->hasBacking();
        if ((flags_ & flagDropRaw) == 0 && !isLocked(raw) && !compressedBacked) {
            raw_->swapOut();
        }
        return;
    }
    if (compressed_ != nullptr && compressed_->hasData() && !compressed_->hasBacking() &&
        (flags_ & flagDropCompressed) == 0 && !isLocked(compressed)) {
        compressed_->swapOut();
    }
}

// Pins with marks 7 and then 3 leave 3. The cap at lastRowMark keeps a mark of 0xFFFF from being
// stored as noRowMark, the value of an unpinned representation.
void FeTile::pin(int i, std::uint16_t mark) {
    std::uint16_t& current = rowMarks_[index(i)];
    current = std::min(current, std::min(mark, lastRowMark));
    ++pins_[index(i)];
}

void FeTile::unpin(int i) {
    std::int32_t& count = pins_[index(i)];
    if (count == 0) {
        return;
    }
    // Single marks are not kept, so after pins at 3 and 7 the mark stays 3 until the last pin
    // goes.
    if (--count == 0) {
        rowMarks_[index(i)] = noRowMark;
    }
}
