// The swap copy of one tile buffer: the blocks of the swap file that hold its bytes. A buffer of n bytes
// takes k = (n - 1) / block size further blocks and n - k x block size bytes in the last one; its bytes
// lie in order in the blocks of entries k, k - 1, ... 1, and the last bytes in the block of entry 0.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/win/WinTypes.h"

class FeSwapBlocks {
  public:
    FeSwapBlocks() = default;
    ~FeSwapBlocks() { release(); }
    FeSwapBlocks(const FeSwapBlocks&) = delete;
    FeSwapBlocks& operator=(const FeSwapBlocks&) = delete;

    // Takes the blocks for `bytes` from the current context's swap file; nothing without one.
    void allocate(std::int32_t bytes);
    // Gives the blocks back to the file they came from, if it is still open.
    void release();
    // Writes the data to the blocks or reads it back from them. A seek or move that falls short disables
    // swap and the other blocks are still tried; answers whether every block moved whole.
    bool transfer(BYTE* data, bool write);

    bool isEmpty() const { return blocks_ == nullptr; }
    std::int32_t lastBlockBytes() const { return lastBlockBytes_; }
    std::int32_t furtherBlocks() const { return furtherBlocks_; }
    // Entry i of the block array.
    std::int32_t block(std::int32_t i) const { return blocks_[static_cast<std::size_t>(i)]; }

  private:
    std::int32_t lastBlockBytes_ = 0;
    std::int32_t furtherBlocks_ = 0;
    std::unique_ptr<std::int32_t[]> blocks_;
    std::uint32_t fileSerial_ = 0;
};
