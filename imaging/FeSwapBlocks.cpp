/*
 * Moves a tile buffer's bytes between memory and blocks of the current context's swap file. Blocks
 * are taken by allocate, filled or read by transfer, and returned by release. Transfer and release
 * look the file up anew and compare serials, so that blocks of a closed file touch nothing in its
 * successor.
 */
#include "imaging/FeSwapBlocks.h"

#include <vector>

#include "imaging/FeLibrary.h"
#include "imaging/FeSwapFile.h"

namespace {

// The swap file the blocks of this serial belong to, when it is still the open one.
FeSwapFile* openFileOf(std::uint32_t serial) {
    FeContext* context = feCurrentContext();
    if (context == nullptr || context->swapFile == nullptr || context->swapFile->serial() != serial) {
        return nullptr;
    }
    return context->swapFile;
}

}  // namespace

void FeSwapBlocks::allocate(std::int32_t bytes) {
    release();
    FeContext* context = feCurrentContext();
    if (context == nullptr || context->swapFile == nullptr || context->swapFile->blockBytes() <= 0) {
        return;
    }
    FeSwapFile& file = *context->swapFile;
    const std::int32_t size = bytes > 0 ? bytes : 0;
    // With blocks of 4096 bytes, 10000 bytes give 9999 / 4096 = 2 further blocks and 1808 bytes in
    // the last; an exact 8192 gives 1 and 4096. Zero bytes still take one block.
    furtherBlocks_ = size > 0 ? (size - 1) / file.blockBytes() : 0;
    lastBlockBytes_ = size - furtherBlocks_ * file.blockBytes();
    const std::vector<std::int32_t> taken = file.takeBlocks(furtherBlocks_ + 1);
    blocks_ = std::make_unique<std::int32_t[]>(taken.size());
    for (std::size_t j = 0; j < taken.size(); ++j) {
        // takeBlocks answers in ascending order, so the reversal puts the lowest block at the
        // highest entry, and transfer, counting down, moves forwards through the file.
        blocks_[static_cast<std::size_t>(furtherBlocks_) - j] = taken[j];
    }
    fileSerial_ = file.serial();
}

void FeSwapBlocks::release() {
    if (blocks_ == nullptr) {
        return;
    }
    if (FeSwapFile* file = openFileOf(fileSerial_)) {
        file->giveBack(blocks_.get(), furtherBlocks_ + 1);
    }
    blocks_.reset();
    furtherBlocks_ = 0;
    lastBlockBytes_ = 0;
}

bool FeSwapBlocks::transfer(BYTE* data, bool write) {
    FeSwapFile* file = openFileOf(fileSerial_);
    if (blocks_ == nullptr || file == nullptr || data == nullptr) {
        return false;
    }
    bool whole = true;
    for (std::int32_t i = furtherBlocks_; i >= 0; --i) {
        const std::int32_t bytes = i > 0 ? file->blockBytes() : lastBlockBytes_;
        if (!file->transfer(block(i), data, bytes, write)) {
            feCurrentContext()->swapEnabled = false;
            whole = false;
        }
        data += bytes;
    }
    return whole;
}
