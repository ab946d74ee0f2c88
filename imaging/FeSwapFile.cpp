/*
 * Hands out fixed-size blocks of one temporary file and moves bytes to and from them. takeBlocks
 * and giveBack share a map of used flags, the count of blocks wanted and a hint below which no
 * block is free. transfer consults none of these and relies on the caller to pass blocks it has
 * taken.
 */
#include "imaging/FeSwapFile.h"

#include <algorithm>
#include <utility>

#include "imagefiles/FeFileAccess.h"
#include "platform/win/TempFiles.h"

namespace {

// Incremented before use, so the first file gets 1, not the 0 that an unused FeSwapBlocks holds.
std::uint32_t lastSerial = 0;

}  // namespace

FeSwapFile::FeSwapFile(FeFileAccess* access, std::string name, std::int32_t blockBytes)
    : access_(access), name_(std::move(name)), blockBytes_(blockBytes), serial_(++lastSerial) {
    ++access_->refCount();
}

FeSwapFile::~FeSwapFile() {
    access_->close();
    DeleteFile(name_.c_str());
    if (--access_->refCount() <= 0) {
        delete access_;
    }
}

std::vector<std::int32_t> FeSwapFile::takeBlocks(std::int32_t count) {
    blocksWanted_ += count;
    while (static_cast<std::int64_t>(inUse_.size()) < blocksWanted_) {
        inUse_.resize(inUse_.size() + growthStep, false);
    }
    std::vector<std::int32_t> taken;
    taken.reserve(static_cast<std::size_t>(count));
    for (auto block = static_cast<std::size_t>(firstFreeHint_);
         block < inUse_.size() && static_cast<std::int32_t>(taken.size()) < count; ++block) {
        if (!inUse_[block]) {
            inUse_[block] = true;
            taken.push_back(static_cast<std::int32_t>(block));
        }
    }
    if (!taken.empty()) {
        // On an empty map a call for 3 blocks grows it to 16, takes 0, 1 and 2 and leaves the hint
        // at 3.
        firstFreeHint_ = taken.back() + 1;
    }
    return taken;
}

void FeSwapFile::giveBack(const std::int32_t* blocks, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) {
        const auto block = static_cast<std::size_t>(blocks[i]);
        if (block < inUse_.size()) {
            inUse_[block] = false;
            firstFreeHint_ = std::min(firstFreeHint_, blocks[i]);
        }
    }
    blocksWanted_ -= count;
}

bool FeSwapFile::transfer(std::int32_t block, BYTE* data, std::int32_t bytes, bool write) {
    const std::int64_t offset = std::int64_t{block} * blockBytes_;
    if (access_->seek(offset, 0) != offset) {
        return false;
    }
    const auto count = static_cast<std::size_t>(bytes);
    const std::size_t moved = write ? access_->write(data, count) : access_->read(data, count);
    return moved == count;
}
