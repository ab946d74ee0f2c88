// The swap file of a library context: the file access, its temporary name and the map of its blocks.
// The context owns it while it is open; the swap blocks of the tile buffers take and give back blocks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/WinTypes.h"

class FeFileAccess;

class FeSwapFile {
  public:
    // The access is opened already; the swap file takes the holder's count of it.
    FeSwapFile(FeFileAccess* access, std::string name, std::int32_t blockBytes);
    // Closes the access, deletes the file and lets the access go.
    ~FeSwapFile();
    FeSwapFile(const FeSwapFile&) = delete;
    FeSwapFile& operator=(const FeSwapFile&) = delete;

    // Takes `count` free blocks in ascending order; the map grows as needed, so it always succeeds.
    std::vector<std::int32_t> takeBlocks(std::int32_t count);
    void giveBack(const std::int32_t* blocks, std::int32_t count);
    // Moves `bytes` between the data and block `block`; false when the seek or the move fell short.
    bool transfer(std::int32_t block, BYTE* data, std::int32_t bytes, bool write);

    std::int32_t blockBytes() const { return blockBytes_; }
    std::int32_t blocksWanted() const { return blocksWanted_; }
    std::int32_t firstFreeHint() const { return firstFreeHint_; }
    const std::string& name() const { return name_; }
    // Unique among the swap files of the process, so that blocks of a file closed since cannot be
    // mistaken for blocks of the one open now.
    std::uint32_t serial() const { return serial_; }

  private:
    static constexpr std::int32_t growthStep = 16;

    FeFileAccess* access_;
    std::string name_;
    std::int32_t blockBytes_;
    std::vector<bool> inUse_;
    std::int32_t firstFreeHint_ = 0;
    std::int32_t blocksWanted_ = 0;
    std::uint32_t serial_;
};
