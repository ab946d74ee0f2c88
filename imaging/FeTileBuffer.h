// One representation of a tile, raw rows or compressed bytes: the bytes when they are in memory, and
// what they can be had again from, the file chunk they were read from (a counted reader) or a copy in
// the swap file. A buffer with either is backed: its data can be freed and brought back.
#pragma once

#include <cstdint>

#include "imaging/FeSwapBlocks.h"
#include "platform/win/WinTypes.h"

class FeFileReader;
class FePlaneCodec;

class FeTileBuffer {
  public:
    // Tracked memory of its own, uncleared.
    explicit FeTileBuffer(std::int32_t size);
    // Over caller memory, which stays the caller's; null memory takes tracked memory of its own.
    FeTileBuffer(BYTE* memory, std::int32_t size);
    // Chunk `chunk` of the reader: kept as a lazy source when the reader can read lazily, read at once
    // otherwise. A negative chunk size from the reader reads as 0.
    FeTileBuffer(FeFileReader& reader, std::int32_t chunk);
    // The other's bytes in tracked memory of its own, from its data, its source or its swap copy, in that
    // order; no source and no swap copy of its own. The other's data must not be freed meanwhile, so
    // its tile is locked while it is copied.
    FeTileBuffer(const FeTileBuffer& other);
    FeTileBuffer& operator=(const FeTileBuffer&) = delete;
    ~FeTileBuffer();

    // Brings the data back from the source, else from the swap copy. False when it has neither, or
    // when the swap copy could not be read whole: the data is then cleared rather than half stale.
    bool refill();
    // Gives the data a swap copy (blocks taken on first use); false when swap is disabled, there is no
    // data, or the write fell short, in which case the partial copy is dropped.
    bool swapOut();
    // Makes the data present, then forgets the source: the data is about to differ from the chunk.
    void dropSource();
    void dropSwapCopy() { swap_.release(); }
    // The data goes; source and swap copy stay. Caller memory is only let go, never freed.
    void freeData();

    bool hasData() const { return data_ != nullptr; }
    bool hasBacking() const { return source_ != nullptr || !swap_.isEmpty(); }
    bool hasSource() const { return source_ != nullptr; }
    bool hasSwapCopy() const { return !swap_.isEmpty(); }
    bool isOwned() const { return !notOwned_; }

    BYTE* data() const { return data_; }
    std::int32_t size() const { return size_; }

    // Passes a failed decode of these bytes on to the reader they came from; bytes that no longer come
    // from a file have no reader to tell.
    void noteDecodeFailure(const FePlaneCodec& decoder) const;

  private:
    void takeTrackedData();
    void readChunk(FeFileReader& reader);
    void releaseSource();

    BYTE* data_ = nullptr;
    std::int32_t size_ = 0;
    FeFileReader* source_ = nullptr;
    std::int32_t chunk_ = 0;
    FeSwapBlocks swap_;
    bool notOwned_ = false;
};
