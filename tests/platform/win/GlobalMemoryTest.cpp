/*
 * Takes global memory blocks through allocation, locking, resizing and freeing. Two kinds run
 * through the tests: a fixed block, whose handle is its address, and a movable one, which keeps
 * its handle when resized and is locked to reach its data. Size and flag queries show the state
 * between steps, and AllBytesAre tells which bytes were kept and which were zeroed. The last tests
 * cover handles that are freed or were never allocated, and sizes too large to serve.
 */
#include "platform/win/GlobalMemory.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace {

// The range is half open, so from == to gives true. Resizes that start at 0 bytes, or shrink with
// GMEM_ZEROINIT, rely on that.
bool AllBytesAre(const void* data, SIZE_T from, SIZE_T to, BYTE value) {
    const auto* bytes = static_cast<const BYTE*>(data);
    for (SIZE_T i = from; i < to; ++i) {
        if (bytes[i] != value) {
            return false;
        }
    }
    return true;
}

TEST(GlobalMemory, AllocLockFreeByFlagsAndSize) {
    struct Case {
        UINT flags;
        SIZE_T bytes;
        bool lockable;
    };
    // GHND is movable and zeroed, GPTR fixed and zeroed. Of the two 0-byte cases the fixed one
    // still has an address, while the movable one has nothing to lock.
    const Case cases[] = {
        {GMEM_FIXED, 1, true},     {GPTR, 100, true},     {GHND, 4096, true},       {GMEM_FIXED, 0, true},
        {GMEM_MOVEABLE, 0, false}, {GHND, 1 << 20, true}, {GMEM_MOVEABLE, 3, true}, {GMEM_ZEROINIT, 77, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("flags " + std::to_string(c.flags) + " bytes " + std::to_string(c.bytes));
        const HGLOBAL block = GlobalAlloc(c.flags, c.bytes);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(GlobalSize(block), c.bytes);
        void* data = GlobalLock(block);
        EXPECT_EQ(data != nullptr, c.lockable);
        if (data != nullptr) {
            if ((c.flags & GMEM_ZEROINIT) != 0) {
                EXPECT_TRUE(AllBytesAre(data, 0, c.bytes, 0));
            }
            if ((c.flags & GMEM_MOVEABLE) == 0) {
                EXPECT_EQ(data, block) << "a fixed block's handle is its address";
            }
            std::memset(data, 0x5A, c.bytes);
            GlobalUnlock(block);
        }
        // GlobalFree answers null on success and the handle itself on failure.
        EXPECT_EQ(GlobalFree(block), nullptr);
    }
}

TEST(GlobalMemory, ReAllocKeepsThePrefixAndZeroesTheGrowth) {
    struct Case {
        UINT allocFlags;
        SIZE_T from;
        SIZE_T to;
        UINT reallocFlags;
    };
    const Case cases[] = {
        {GHND, 16, 64, GMEM_MOVEABLE | GMEM_ZEROINIT},
        {GHND, 64, 16, GMEM_MOVEABLE},
        {GMEM_MOVEABLE, 0, 32, GMEM_ZEROINIT},
        {GMEM_MOVEABLE, 100, 1 << 20, GMEM_MOVEABLE | GMEM_ZEROINIT},
        {GPTR, 64, 16, 0},
        {GPTR, 64, 32, GMEM_ZEROINIT},
        {GPTR, 16, 4096, GMEM_MOVEABLE | GMEM_ZEROINIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("from " + std::to_string(c.from) + " to " + std::to_string(c.to));
        const bool movable = (c.allocFlags & GMEM_MOVEABLE) != 0;
        const HGLOBAL block = GlobalAlloc(c.allocFlags, c.from);
        ASSERT_NE(block, nullptr);
        // A movable block of 0 bytes locks to null, which must not reach memset.
        if (c.from != 0) {
            std::memset(GlobalLock(block), 0xC3, c.from);
            GlobalUnlock(block);
        }
        // Locked across the resize: a movable block may still move, and keeps its handle.
        if (movable) {
            GlobalLock(block);
        }
        const HGLOBAL resized = GlobalReAlloc(block, c.to, c.reallocFlags);
        ASSERT_NE(resized, nullptr);
        // A growing fixed block may come back at another address, so the one case left out here is
        // GPTR from 16 to 4096.
        if (movable || c.to <= c.from) {
            EXPECT_EQ(resized, block);
        }
        EXPECT_EQ(GlobalSize(resized), c.to);
        const void* data = GlobalLock(resized);
        ASSERT_NE(data, nullptr);
        // From 16 to 64 keeps 16 bytes and expects zeros in bytes 16 to 63; from 64 to 16 keeps 16
        // and has no growth to check.
        const SIZE_T kept = std::min(c.from, c.to);
        EXPECT_TRUE(AllBytesAre(data, 0, kept, 0xC3));
        if ((c.reallocFlags & GMEM_ZEROINIT) != 0) {
            EXPECT_TRUE(AllBytesAre(data, kept, c.to, 0));
        }
        // A movable block was locked twice above and not unlocked since; the free must succeed all
        // the same.
        EXPECT_EQ(GlobalFree(resized), nullptr);
    }
}

TEST(GlobalMemory, FixedBlockGrowsOnlyWithMoveable) {
    const HGLOBAL block = GlobalAlloc(GPTR, 16);
    ASSERT_NE(block, nullptr);
    // Without GMEM_MOVEABLE a fixed block may not change its address, so growth to 1 << 20 bytes
    // is refused.
    EXPECT_EQ(GlobalReAlloc(block, 1 << 20, GMEM_ZEROINIT), nullptr);
    EXPECT_EQ(GlobalSize(block), 16u) << "a failed resize leaves the block as it was";
    // Filling all 16 bytes leaves 0xEE in the upper half, so after shrinking to 8 and growing
    // back, zeros in bytes 8 to 15 prove they were cleared again.
    std::memset(block, 0xEE, 16);
    EXPECT_EQ(GlobalReAlloc(block, 8, 0), block);
    EXPECT_EQ(GlobalReAlloc(block, 16, GMEM_ZEROINIT), block) << "growing back within its first size";
    EXPECT_TRUE(AllBytesAre(block, 0, 8, 0xEE));
    EXPECT_TRUE(AllBytesAre(block, 8, 16, 0));
    EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST(GlobalMemory, MovableBlockResizedToZeroKeepsItsHandle) {
    const HGLOBAL block = GlobalAlloc(GHND, 32);
    ASSERT_NE(block, nullptr);
    ASSERT_NE(GlobalLock(block), nullptr);
    EXPECT_EQ(GlobalReAlloc(block, 0, GMEM_MOVEABLE), nullptr) << "a locked block is not discarded";
    EXPECT_EQ(GlobalSize(block), 32u);
    // False means here that the count has reached 0, not that the call failed. Only now can the
    // block be discarded.
    EXPECT_FALSE(GlobalUnlock(block));
    EXPECT_EQ(GlobalReAlloc(block, 0, GMEM_MOVEABLE), block);
    EXPECT_EQ(GlobalSize(block), 0u);
    EXPECT_EQ(GlobalLock(block), nullptr);
    EXPECT_EQ(GlobalFlags(block), GMEM_DISCARDED);
    // A discarded block gets memory again under the same handle, so holders of the handle need not
    // be told.
    EXPECT_EQ(GlobalReAlloc(block, 8, GMEM_ZEROINIT), block);
    EXPECT_TRUE(AllBytesAre(GlobalLock(block), 0, 8, 0));
    EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST(GlobalMemory, LockCountsUpAndUnlockSaysWhetherStillLocked) {
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 10);
    ASSERT_NE(block, nullptr);
    EXPECT_FALSE(GlobalUnlock(block)) << "never locked";
    void* first = GlobalLock(block);
    void* second = GlobalLock(block);
    EXPECT_EQ(first, second);
    // The flags word carries the lock count along with the state bits, so the mask picks out the
    // count.
    EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 2u);
    // From a count of 2, the first unlock leaves 1 and answers true, and the second leaves 0 and
    // answers false.
    EXPECT_TRUE(GlobalUnlock(block));
    EXPECT_FALSE(GlobalUnlock(block));
    EXPECT_FALSE(GlobalUnlock(block)) << "the count does not go below 0";
    EXPECT_EQ(GlobalFlags(block), 0u);
    EXPECT_EQ(GlobalFree(block), nullptr);

    const HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 10);
    EXPECT_EQ(GlobalLock(fixed), fixed);
    EXPECT_EQ(GlobalFlags(fixed) & GMEM_LOCKCOUNT, 0u) << "fixed blocks have no lock count";
    EXPECT_FALSE(GlobalUnlock(fixed));
    EXPECT_EQ(GlobalFree(fixed), nullptr);
}

TEST(GlobalMemory, FreedAndUnknownHandlesAnswerFailure) {
    int notABlock = 0;
    const HGLOBAL freedMovable = GlobalAlloc(GHND, 8);
    const HGLOBAL freedFixed = GlobalAlloc(GPTR, 8);
    ASSERT_EQ(GlobalFree(freedMovable), nullptr);
    ASSERT_EQ(GlobalFree(freedFixed), nullptr);
    // No block is allocated between the frees and these checks, as a new one could get the same
    // handle value and make a stale handle valid. The address of a local variable serves as a
    // handle that was never given out.
    const HGLOBAL stale[] = {freedMovable, freedFixed, &notABlock};
    for (const HGLOBAL handle : stale) {
        EXPECT_EQ(GlobalFree(handle), handle) << "no double free";
        EXPECT_EQ(GlobalLock(handle), nullptr);
        EXPECT_FALSE(GlobalUnlock(handle));
        EXPECT_EQ(GlobalSize(handle), 0u);
        EXPECT_EQ(GlobalReAlloc(handle, 16, GMEM_MOVEABLE), nullptr);
        EXPECT_EQ(GlobalFlags(handle), GMEM_INVALID_HANDLE);
    }
}

TEST(GlobalMemory, HugeSizesAnswerNull) {
    // With a 64-bit SIZE_T these are 2^64 - 1, 2^63 and 2^50 bytes. Adding even 1 to the first
    // wraps round to 0, so a size computed from it without a check would look small.
    const SIZE_T huge[] = {std::numeric_limits<SIZE_T>::max(), std::numeric_limits<SIZE_T>::max() / 2 + 1,
                           SIZE_T{1} << 50};
    const HGLOBAL block = GlobalAlloc(GHND, 24);
    ASSERT_NE(block, nullptr);
    // The pattern lets the end of the test show that the refused resizes changed neither the size
    // nor the contents.
    std::memset(GlobalLock(block), 0x77, 24);
    GlobalUnlock(block);
    for (const SIZE_T bytes : huge) {
        EXPECT_EQ(GlobalAlloc(GMEM_FIXED, bytes), nullptr) << bytes;
        EXPECT_EQ(GlobalAlloc(GHND, bytes), nullptr) << bytes;
        EXPECT_EQ(GlobalReAlloc(block, bytes, GMEM_MOVEABLE | GMEM_ZEROINIT), nullptr) << bytes;
    }
    EXPECT_EQ(GlobalSize(block), 24u);
    EXPECT_TRUE(AllBytesAre(GlobalLock(block), 0, 24, 0x77));
    EXPECT_EQ(GlobalFree(block), nullptr);
}

}  // namespace
