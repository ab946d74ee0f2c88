/*
 * Holds one block of tile bytes and moves it between memory, a file chunk and a swap copy. The
 * constructors take memory at once or, for a reader that can read lazily, record only the reader
 * and the chunk; refill() then fetches the bytes and freeData() lets them go again.
 * takeTrackedData() overwrites data_ without freeing it, so it is reached only while data_ is
 * null. A lazy reader is shared by count, and the release that brings the count to zero deletes
 * it.
 */
#include "imaging/FeTileBuffer.h"

#include <cstring>

#include "imagefiles/FeFileReader.h"
#include "imaging/FeTileMemory.h"

namespace {

std::int32_t chunkBytesOf(const FeFileReader& reader, std::int32_t chunk) {
    const std::int32_t bytes = reader.chunkByteSize(chunk);
    return bytes > 0 ? bytes : 0;
}

}  // namespace

FeTileBuffer::FeTileBuffer(std::int32_t size) : size_(size > 0 ? size : 0) {
    takeTrackedData();
}

FeTileBuffer::FeTileBuffer(BYTE* memory, std::int32_t size) : size_(size > 0 ? size : 0) {
    if (memory != nullptr) {
        data_ = memory;
        notOwned_ = true;
    } else {
        takeTrackedData();
    }
}

FeTileBuffer::FeTileBuffer(FeFileReader& reader, std::int32_t chunk) : chunk_(chunk) {
    if (reader.canReadLazily() != 0) {
        source_ = &reader;
        // releaseSource() gives this count back. Only the size is asked for here, and data_ stays
        // null until refill().
        ++*reader.refCount();
        size_ = chunkBytesOf(reader, chunk);
        return;
    }
    readChunk(reader);
}

FeTileBuffer::FeTileBuffer(const FeTileBuffer& other) : size_(other.size_), chunk_(other.chunk_) {
    if (other.data_ != nullptr) {
        takeTrackedData();
        std::memcpy(data_, other.data_, static_cast<std::size_t>(size_));
    } else if (other.source_ != nullptr) {
        // The bytes go straight into this buffer; the other one stays without data.
        readChunk(*other.source_);
    } else {
        takeTrackedData();
        if (!const_cast<FeSwapBlocks&>(other.swap_).transfer(data_, false)) {
            std::memset(data_, 0, static_cast<std::size_t>(size_));
        }
    }
}

FeTileBuffer::~FeTileBuffer() {
    freeData();
    releaseSource();
}

void FeTileBuffer::takeTrackedData() {
    data_ = allocTracked(size_);
    notOwned_ = false;
}

// The reader is resumed for the one chunk and suspended again, so that a lazily read file holds no
// handle between reads, unless a caller reading the whole image holds it open (FeReaderHold). The memory is
// cleared first: a reader that fails leaves white, not garbage.
void FeTileBuffer::readChunk(FeFileReader& reader) {
    // The size is settled before the allocation, because freeData() later passes size_ to
    // freeTracked(), which must count out what was counted in.
    size_ = chunkBytesOf(reader, chunk_);
    takeTrackedData();
    std::memset(data_, 0, static_cast<std::size_t>(size_));
    reader.beginChunks();
    reader.readChunk(chunk_, data_);
    reader.endChunks();
}

void FeTileBuffer::noteDecodeFailure(const FePlaneCodec& decoder) const {
    if (source_ != nullptr) {
        source_->noteDecodeFailure(chunk_, decoder);
    }
}

void FeTileBuffer::releaseSource() {
    if (source_ == nullptr) {
        return;
    }
    FeFileReader* reader = source_;
    source_ = nullptr;
    if (--*reader->refCount() <= 0) {
        delete reader;
    }
}

bool FeTileBuffer::refill() {
    if (data_ != nullptr) {
        return true;
    }
    if (source_ != nullptr) {
        readChunk(*source_);
        return true;
    }
    if (swap_.isEmpty()) {
        return false;
    }
    takeTrackedData();
    if (!swap_.transfer(data_, false)) {
        std::memset(data_, 0, static_cast<std::size_t>(size_));
        return false;
    }
    return true;
}

bool FeTileBuffer::swapOut() {
    if (!isSwapEnabled() || data_ == nullptr) {
        return false;
    }
    if (swap_.isEmpty()) {
        swap_.allocate(size_);
    }
    if (!swap_.transfer(data_, true)) {
        // Without the release hasSwapCopy() would still report a copy, and refill() would turn to
        // a partial one.
        swap_.release();
        return false;
    }
    return true;
}

void FeTileBuffer::dropSource() {
    if (source_ == nullptr) {
        return;
    }
    // The order matters: once the source is gone, refill() has only the swap copy to turn to.
    refill();
    releaseSource();
}

void FeTileBuffer::freeData() {
    if (data_ != nullptr && !notOwned_) {
        freeTracked(data_, size_);
    }
    data_ = nullptr;
}
