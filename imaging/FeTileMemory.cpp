/*
 * Keeps the current context's count of tile words and brings it down when it passes the limit.
 * allocTracked() counts first, lets pageOutTiles() free what it can, then allocates; freeTracked()
 * counts the same words out. The sweeps share the ring's cursor, so each one carries on where the
 * last stopped instead of starting with the same tiles. A pass that fails sets the exhausted flag,
 * which makes later allocations start fewer passes until it is cleared. The swap file functions
 * open and close the store that tiles write to when swap is enabled.
 */
#include "imaging/FeTileMemory.h"

#include <algorithm>
#include <array>
#include <limits>
#include <new>
#include <vector>

#include "imagefiles/FeFileAccess.h"
#include "imaging/FeLibrary.h"
#include "imaging/FeSwapFile.h"
#include "imaging/FeTile.h"
#include "platform/win/TempFiles.h"

namespace {

// Rounds up to whole words: 5 bytes give (5 + 3) / 4 = 2 words, and 0 or less gives 0. A result
// too large for the 32-bit counter raises std::bad_alloc instead of being cut short.
std::uint32_t wordsOf(std::int64_t bytes) {
    if (bytes <= 0) {
        return 0;
    }
    const std::int64_t words = (bytes + 3) / 4;
    if (words > std::numeric_limits<std::uint32_t>::max()) {
        throw std::bad_alloc();
    }
    return static_cast<std::uint32_t>(words);
}

// One page-out step: the tile after the cursor, which becomes the cursor.
void pageOutNext(FeContext& context, bool urgent) {
    if (FeListNode* node = context.tileRing.advance()) {
        FeTile::fromLink(node)->pageOut(urgent);
    }
}

}  // namespace

BYTE* allocTracked(std::int64_t bytes) {
    const std::uint32_t words = wordsOf(bytes);
    FeContext* context = feCurrentContext();
    if (context != nullptr) {
        const std::uint32_t before = context->wordsInUse;
        // Past this point the sum cannot wrap; a wrapped count would look small and pass as under
        // the limit.
        if (words > std::numeric_limits<std::uint32_t>::max() - before) {
            throw std::bad_alloc();
        }
        const std::uint32_t after = before + words;
        // Stored before the pass, so that the pass also makes room for the memory about to be
        // allocated.
        context->wordsInUse = after;
        // Once exhausted, only an allocation that crosses the mark starts a pass, which spares a
        // futile round on each call. With limit 1000 and mark 1500, going from 1100 to 1300 words
        // starts none, but going from 1400 to 1600 does.
        const bool crossesMark = context->highWaterWords >= before && context->highWaterWords < after;
        if (after > context->limitWords && (!context->exhausted || crossesMark)) {
            pageOutTiles();
        }
    }
    try {
        // For 0 words this still answers a non-null pointer, so an empty buffer counts as having
        // data.
        return new BYTE[std::size_t{words} * 4];
    } catch (const std::bad_alloc&) {
        // The words are taken back only from the context they were added to. The minimum keeps the
        // unsigned count from wrapping below 0.
        if (context != nullptr && feCurrentContext() == context) {
            context->wordsInUse -= std::min(words, context->wordsInUse);
        }
        throw;
    }
}

void freeTracked(BYTE* pointer, std::int64_t bytes) {
    if (pointer == nullptr) {
        return;
    }
    if (FeContext* context = feCurrentContext()) {
        // Memory allocated while no context was current was never counted, so the subtraction
        // stops at 0.
        context->wordsInUse -= std::min(wordsOf(bytes), context->wordsInUse);
    }
    delete[] pointer;
}

std::uint32_t setMemoryBudget(std::uint32_t bytes) {
    FeContext* context = feCurrentContext();
    return context != nullptr ? context->setMemoryBudget(bytes) : 0;
}

void pageOutTiles() {
    FeContext* context = feCurrentContext();
    if (context == nullptr) {
        return;
    }
    // The count is read once, which bounds the pass to one round even when no tile can free
    // anything.
    const std::int32_t steps = context->tileRing.count();
    for (std::int32_t step = 0; step < steps; ++step) {
        if (context->wordsInUse <= context->limitWords) {
            return;
        }
        // Urgency is worked out afresh at each step, so a pass that begins above the mark turns
        // gentler once usage has fallen to it.
        pageOutNext(*context, context->wordsInUse > context->highWaterWords);
    }
    if (context->wordsInUse > context->limitWords) {
        context->exhausted = true;
    }
}

std::int64_t releaseMemory(std::int64_t bytes, bool urgent) {
    FeContext* context = feCurrentContext();
    if (context == nullptr) {
        return 0;
    }
    // Rounds down to words: 10 bytes ask for 2 words, so the sweep may stop at 8 bytes freed.
    // Below 4 bytes the target is 0 and the whole round is run.
    const std::int64_t wanted = bytes > 0 ? bytes / 4 : 0;
    std::int64_t freed = 0;
    const std::int32_t steps = context->tileRing.count();
    for (std::int32_t step = 0; step < steps; ++step) {
        const std::uint32_t before = context->wordsInUse;
        pageOutNext(*context, urgent);
        // Both counts are unsigned, so a step that did not lower usage must be left out of the
        // sum.
        if (context->wordsInUse < before) {
            freed += before - context->wordsInUse;
        }
        if (wanted > 0 && freed >= wanted) {
            break;
        }
    }
    if (freed == 0) {
        context->exhausted = true;
    }
    return freed * 4;
}

std::int32_t swapOutIdleTiles() {
    FeContext* context = feCurrentContext();
    if (context == nullptr || !context->swapEnabled) {
        return 0;
    }
    const std::int32_t steps = context->tileRing.count();
    for (std::int32_t step = 0; step < steps; ++step) {
        if (FeListNode* node = context->tileRing.advance()) {
            FeTile::fromLink(node)->swapOutIdle();
        }
    }
    return steps;
}

bool isSwapEnabled() {
    const FeContext* context = feCurrentContext();
    return context != nullptr && context->swapEnabled;
}

bool isMemoryExhausted() {
    const FeContext* context = feCurrentContext();
    return context != nullptr && context->exhausted;
}

void clearMemoryExhausted() {
    if (FeContext* context = feCurrentContext()) {
        // From here on each allocation that ends above the limit starts a pass again.
        context->exhausted = false;
    }
}

int openSwapFile(std::int32_t blockSize, std::int32_t mode) {
    FeContext* context = feCurrentContext();
    if (context == nullptr || context->swapFile != nullptr) {
        return 0;
    }
    // Mode and block size are stored before anything can fail, so they change even when the call
    // later answers 0.
    context->swapMode = mode;
    context->swapBlockBytes = blockSize;
    if (blockSize <= 0) {
        return 1;
    }
    std::array<char, MAX_PATH> folder{};
    if (GetTempPath(static_cast<DWORD>(folder.size()), folder.data()) == 0) {
        return 0;
    }
    std::array<char, MAX_PATH> name{};
    // With 0 as its unique number GetTempFileName creates the file as well as naming it, which is
    // why the failure paths below delete it.
    if (GetTempFileName(folder.data(), "fec", 0, name.data()) == 0) {
        return 0;
    }
    FeFileAccess* access = createFileAccess(nullptr);
    if (access == nullptr) {
        DeleteFile(name.data());
        return 0;
    }
    access->setName(name.data());
    if (access->open(1) == 0) {
        delete access;
        DeleteFile(name.data());
        return 0;
    }
    context->swapFile = new FeSwapFile(access, name.data(), blockSize);
    context->swapEnabled = true;
    return 1;
}

void closeSwapFile() {
    FeContext* context = feCurrentContext();
    if (context == nullptr) {
        return;
    }
    delete context->swapFile;
    context->swapFile = nullptr;
    context->swapEnabled = false;
}

void turnSwapOff() {
    FeContext* context = feCurrentContext();
    if (context == nullptr || context->swapFile == nullptr) {
        return;
    }
    // No new swap copies while the old ones are read back; and the page-out passes that the reads may
    // start move the ring's cursor, so the tiles are listed first.
    context->swapEnabled = false;
    std::vector<FeTile*> tiles;
    const std::int32_t count = context->tileRing.count();
    tiles.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        if (FeListNode* node = context->tileRing.advance()) {
            tiles.push_back(FeTile::fromLink(node));
        }
    }
    for (FeTile* tile : tiles) {
        tile->recallFromSwap();
    }
    // Comes last, since the recalls above read from the file that this closes.
    closeSwapFile();
}
