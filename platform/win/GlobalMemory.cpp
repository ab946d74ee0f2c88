#include "platform/win/GlobalMemory.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <utility>

namespace {

// Larger than any block this program needs and than the memory of any machine it runs on. The limit
// is ours because some allocators (the sanitisers' among them) abort on absurd sizes instead of
// answering null.
constexpr SIZE_T kLargestBlock = SIZE_T{1} << 40;

struct FreeBytes {
    void operator()(BYTE* bytes) const { std::free(bytes); }
};
using Bytes = std::unique_ptr<BYTE, FreeBytes>;

struct Block {
    Bytes data;       // null for a movable block of 0 bytes
    SIZE_T size;      // what the caller asked for
    SIZE_T capacity;  // what is allocated: a fixed block that shrank can grow back up to this in place
    bool movable;
    UINT locks;
};

struct Heap {
    std::mutex mutex;
    std::unordered_map<HGLOBAL, Block> blocks;
    std::uintptr_t movableHandles = 0;
};

// Never destroyed: blocks may still be freed from other objects' destructors while the program exits.
Heap& TheHeap() {
    static Heap* heap = new Heap;
    return *heap;
}

// Movable handles count up and are never reused, so a stale one can never name a later block. They are
// odd, which no address from malloc is (it aligns for every fundamental type), so they never collide
// with a fixed block's handle either.
HGLOBAL NewMovableHandle(Heap& heap) {
    ++heap.movableHandles;
    return reinterpret_cast<HGLOBAL>((heap.movableHandles << 1) | 1);
}

Bytes Allocate(SIZE_T bytes, bool zeroed) {
    const SIZE_T allocated = std::max<SIZE_T>(bytes, 1);
    return Bytes(static_cast<BYTE*>(zeroed ? std::calloc(allocated, 1) : std::malloc(allocated)));
}

// Moves the block to `bytes`; on failure the block is as it was and the answer is false.
bool Reallocate(Block& block, SIZE_T bytes, bool zeroGrowth) {
    const SIZE_T allocated = std::max<SIZE_T>(bytes, 1);
    auto* moved = static_cast<BYTE*>(std::realloc(block.data.get(), allocated));
    if (moved == nullptr) {
        return false;
    }
    static_cast<void>(block.data.release());
    block.data.reset(moved);
    if (zeroGrowth && bytes > block.size) {
        std::memset(moved + block.size, 0, bytes - block.size);
    }
    block.size = bytes;
    block.capacity = allocated;
    return true;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    if (bytes > kLargestBlock) {
        return nullptr;
    }
    const bool movable = (flags & GMEM_MOVEABLE) != 0;
    Bytes data;
    if (!movable || bytes != 0) {
        data = Allocate(bytes, (flags & GMEM_ZEROINIT) != 0);
        if (data == nullptr) {
            return nullptr;
        }
    }
    const SIZE_T capacity = std::max<SIZE_T>(bytes, 1);
    Heap& heap = TheHeap();
    std::lock_guard lock(heap.mutex);
    const HGLOBAL handle = movable ? NewMovableHandle(heap) : static_cast<HGLOBAL>(data.get());
    try {
        heap.blocks.emplace(handle, Block{std::move(data), bytes, capacity, movable, 0});
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return handle;
}

HGLOBAL GlobalReAlloc(HGLOBAL handle, SIZE_T bytes, UINT flags) {
    if (bytes > kLargestBlock) {
        return nullptr;
    }
    const bool zeroGrowth = (flags & GMEM_ZEROINIT) != 0;
    Heap& heap = TheHeap();
    std::lock_guard lock(heap.mutex);
    const auto found = heap.blocks.find(handle);
    if (found == heap.blocks.end()) {
        return nullptr;
    }
    Block& block = found->second;

    if (block.movable) {
        if (bytes == 0) {
            // Discarding a block that someone holds locked would leave them a dangling pointer.
            if (block.locks > 0) {
                return nullptr;
            }
            block.data.reset();
            block.size = 0;
            block.capacity = 0;
            return handle;
        }
        return Reallocate(block, bytes, zeroGrowth) ? handle : nullptr;
    }

    if (bytes <= block.capacity) {
        if (zeroGrowth && bytes > block.size) {
            std::memset(block.data.get() + block.size, 0, bytes - block.size);
        }
        block.size = bytes;
        return handle;
    }
    if ((flags & GMEM_MOVEABLE) == 0 || !Reallocate(block, bytes, zeroGrowth)) {
        return nullptr;
    }
    // A fixed block's handle is its address, so a block that moved is filed under its new one.
    auto node = heap.blocks.extract(found);
    node.key() = static_cast<HGLOBAL>(node.mapped().data.get());
    const HGLOBAL moved = node.key();
    heap.blocks.insert(std::move(node));
    return moved;
}

LPVOID GlobalLock(HGLOBAL handle) {
    Heap& heap = TheHeap();
    std::lock_guard lock(heap.mutex);
    const auto found = heap.blocks.find(handle);
    if (found == heap.blocks.end() || found->second.data == nullptr) {
        return nullptr;
    }
    Block& block = found->second;
    if (block.movable) {
        ++block.locks;
    }
    return block.data.get();
}

BOOL GlobalUnlock(HGLOBAL handle) {
    Heap& heap = TheHeap();
    std::lock_guard lock(heap.mutex);
    const auto found = heap.blocks.find(handle);
    if (found == heap.blocks.end() || found->second.locks == 0) {
        return FALSE;
    }
    return --found->second.locks > 0 ? TRUE : FALSE;
}

HGLOBAL GlobalFree(HGLOBAL handle) {
    Heap& heap = TheHeap();
    std::lock_guard lock(heap.mutex);
    return heap.blocks.erase(handle) == 1 ? nullptr : handle;
}

SIZE_T GlobalSize(HGLOBAL handle) {
    Heap& heap = TheHeap();
    std::lock_guard lock(heap.mutex);
    const auto found = heap.blocks.find(handle);
    return found == heap.blocks.end() ? 0 : found->second.size;
}

UINT GlobalFlags(HGLOBAL handle) {
    Heap& heap = TheHeap();
    std::lock_guard lock(heap.mutex);
    const auto found = heap.blocks.find(handle);
    if (found == heap.blocks.end()) {
        return GMEM_INVALID_HANDLE;
    }
    const Block& block = found->second;
    UINT flags = std::min(block.locks, GMEM_LOCKCOUNT);
    if (block.movable && block.data == nullptr) {
        flags |= GMEM_DISCARDED;
    }
    return flags;
}
