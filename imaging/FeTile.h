// A tile: one rectangular piece of one plane, holding its pixels as raw rows, as compressed bytes (a
// plane codec's output or a file chunk as stored), or both, each representation possibly backed by the
// file or by a swap copy. Locks make a representation present and keep it so; page-out frees what can be
// had again. Every tile is in the current context's tile ring from construction to destruction, so that
// page-out passes find it.
#pragma once

#include <array>
#include <cstdint>

#include "imaging/FeGeometry.h"
#include "imaging/FeList.h"
#include "imaging/FeTileBuffer.h"
#include "platform/win/WinTypes.h"

class FeFileReader;
class FePlaneCodec;

// A pending constant fill: count is how many channel values apply, 0 meaning no fill (or no key).
struct FeFillColor {
    std::int32_t count = 0;
    std::array<std::int32_t, 4> values{};

    static constexpr FeFillColor blank() { return FeFillColor{4, {0, 0, 0, 0}}; }
    constexpr bool operator==(const FeFillColor&) const = default;
};

class FeTile {
  public:
    static constexpr int raw = 0;
    static constexpr int compressed = 1;

    static constexpr std::int32_t flagIncompressible = 0x01;
    static constexpr std::int32_t flagFillPending = 0x02;
    static constexpr std::int32_t flagDropRaw = 0x04;
    static constexpr std::int32_t flagDropCompressed = 0x08;
    static constexpr std::int32_t flagExternal = 0x10;

    static constexpr std::uint16_t noRowMark = 0xFFFF;
    // Marks count bands from 1; a traversal of more bands than fit keeps this mark for the rest.
    static constexpr std::uint16_t lastRowMark = 0xFFFE;

    // Chunk `chunk` of the reader: its extent, the reader's codecs, and the chunk as the compressed
    // representation when the reader says it is compressed, else as the raw one; read lazily when the
    // reader allows it.
    FeTile(std::int32_t bitsPerPixel, FeFileReader& reader, std::int32_t chunk);
    // A blank tile: no buffers, the blank fill pending.
    FeTile(std::int32_t bitsPerPixel, FeCell size);
    // Over caller memory as representation 0 or 1; nothing in the system makes one.
    FeTile(std::int32_t bitsPerPixel, BYTE* memory, std::int32_t byteSize, FeCell size, int representation);
    ~FeTile();
    FeTile(const FeTile&) = delete;
    FeTile& operator=(const FeTile&) = delete;

    // The tile whose ring link this is.
    static FeTile* fromLink(FeListNode* link);

    // The data of representation i for reading, made present first (decoded, encoded, refilled); the lock
    // keeps it in memory. Null only when the compressed representation cannot be made (no encoder, or
    // an encoder that does not finish): no lock is then held.
    BYTE* lock(int i);
    // Nothing when i is not locked. The last unlock deletes a buffer marked for dropping and clears the
    // context's exhausted flag.
    void unlock(int i);
    // As lock, for writing: the written data will differ from the chunk and the swap copy, so both go.
    // With dropOther the other representation goes too, at its last unlock when it is locked.
    BYTE* lockForWrite(int i, bool dropOther);

    void setFill(const FeFillColor& colour);
    // Writes the pending fill into the raw buffer, which must exist.
    void applyFill();
    // A new raw buffer decoded from the compressed representation, or filled; rows the decoder could not
    // deliver (truncated or damaged data, no decoder, no compressed data) stay white (0).
    void decodeRaw();
    // A new compressed buffer encoded from the raw rows. An encoder that is missing, fails or does not
    // finish within five pieces leaves no compressed buffer; the raw data stays.
    void encodeCompressed();

    // The copy-on-write copy of a shared tile, for a grid cell that has already given up its share: an
    // external tile is shared once more and returned itself; otherwise a new tile with the current
    // pixels (or, with fillPending, the pending fill and nothing copied).
    FeTile* clone(bool fillPending);
    // Makes the tile external over caller memory of rows x bytes per row, locked for good.
    void attachBuffer(BYTE* memory);

    // A raw or a compressed buffer exists that is not marked for dropping.
    bool hasData() const;
    // Bytes of the representations in memory; mode 1 divides by the share count, mode 2 answers 0 for a
    // shared tile.
    std::int64_t memoryUsed(int mode) const;
    // Frees what the page-out rules allow for this tile's state; urgent also takes pinned data.
    void pageOut(bool urgent);
    void swapOutIdle();
    // Before the swap file closes: data that lives only there is read back into memory, and every swap
    // copy goes.
    void recallFromSwap();

    // Pins are kept by the chunked plane arrays: the mark is the earliest band of a traversal to come.
    void pin(int i, std::uint16_t mark);
    void unpin(int i);

    bool isFillPending() const { return (flags_ & flagFillPending) != 0; }
    bool isExternal() const { return (flags_ & flagExternal) != 0; }
    std::int32_t flags() const { return flags_; }
    std::int32_t bitsPerPixel() const { return bitsPerPixel_; }
    FeCell size() const { return size_; }
    std::int32_t bytesPerRow() const { return bytesPerRow_; }
    const FeFillColor& fillColor() const { return fill_; }
    FePlaneCodec* decoder() const { return decoder_; }
    FePlaneCodec* encoder() const { return encoder_; }
    void setEncoder(FePlaneCodec* codec) { encoder_ = codec; }
    const FeTileBuffer* buffer(int i) const { return i == raw ? raw_ : compressed_; }
    std::int32_t lockCount(int i) const { return locks_[index(i)]; }
    std::int32_t pinCount(int i) const { return pins_[index(i)]; }
    std::uint16_t rowMark(int i) const { return rowMarks_[index(i)]; }
    std::int32_t shareCount() const { return shareCount_; }
    void addShare() { ++shareCount_; }
    // Answers the shares left; the holder that leaves none deletes the tile.
    std::int32_t removeShare() { return --shareCount_; }

  private:
    // A clone of the source as copy-on-write makes it.
    FeTile(FeTile& source, bool fillPending);

    static std::size_t index(int i) { return i == raw ? 0 : 1; }
    static std::int32_t dropFlag(int i) { return i == raw ? flagDropRaw : flagDropCompressed; }
    FeTileBuffer*& bufferSlot(int i) { return i == raw ? raw_ : compressed_; }
    void deleteBuffer(int i);
    // Deletes representation i, or marks it for dropping at its last unlock when it is locked.
    void discard(int i);
    void joinRing();
    bool isLocked(int i) const { return locks_[index(i)] != 0; }
    bool isIdle(int i) const { return locks_[index(i)] == 0 && pins_[index(i)] == 0; }
    void swapOutAndFree(int i);
    void dropData(int i);
    // Decodes the compressed bytes into the target's rows of bytes per row; rows the decoder did not
    // deliver, and any bytes of the target past the rows, are 0.
    void decodeInto(BYTE* compressedData, std::int32_t compressedBytes, FeTileBuffer& target) const;
    std::int32_t rawBytes() const;

    // First, so that the ring can find the tile from its link.
    FeListNode link_;
    std::int32_t bitsPerPixel_ = 0;
    FeCell size_;
    FePlaneCodec* decoder_ = nullptr;
    FePlaneCodec* encoder_ = nullptr;
    FeFillColor fill_ = FeFillColor::blank();
    std::int32_t bytesPerRow_ = 0;
    std::int32_t flags_ = 0;
    FeTileBuffer* raw_ = nullptr;
    FeTileBuffer* compressed_ = nullptr;
    std::array<std::int32_t, 2> locks_{};
    std::array<std::int32_t, 2> pins_{};
    std::array<std::uint16_t, 2> rowMarks_{noRowMark, noRowMark};
    std::int32_t shareCount_ = 1;
};
