// Windows global memory blocks. A fixed block's handle is the block's address, as on Windows, so
// `static_cast<BYTE*>(GlobalAlloc(GPTR, n))` works; a movable block has a handle of its own that stays the
// same when the block moves. Every handle is checked against the live blocks, so an unknown or freed
// handle answers failure instead of touching freed memory (movable handles are never reused; a fixed
// block's address can be handed out again after it is freed). Safe to call from any thread.
#pragma once

#include "platform/win/WinTypes.h"

using HGLOBAL = HANDLE;

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
inline constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

// What GlobalFlags answers: the lock count in the low byte, and the state bits.
inline constexpr UINT GMEM_LOCKCOUNT = 0x00FF;
inline constexpr UINT GMEM_DISCARDED = 0x4000;
inline constexpr UINT GMEM_INVALID_HANDLE = 0x8000;

// Null when the size is refused. A movable block of 0 bytes is allowed: it has a handle but no memory
// (GlobalLock answers null) until GlobalReAlloc gives it some.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// Keeps the contents up to the smaller size; GMEM_ZEROINIT zero-fills what is added. A movable block keeps
// its handle but may move, even while locked, so pointers from GlobalLock must be taken again; resized to
// 0 bytes it keeps its handle and loses its memory. A fixed block shrinks in place and grows past its
// first size only when `flags` has GMEM_MOVEABLE, and then answers a new handle. Null on failure, with the
// block untouched.
HGLOBAL GlobalReAlloc(HGLOBAL block, SIZE_T bytes, UINT flags);
// The block's address. Counts a lock on a movable block (fixed blocks have no lock count). Null for an
// unknown handle or a movable block of 0 bytes.
LPVOID GlobalLock(HGLOBAL block);
// TRUE while the block is still locked, FALSE once the count reaches 0 or when it was 0 already.
BOOL GlobalUnlock(HGLOBAL block);
// Null on success; the handle itself when it names no live block (never a double free).
HGLOBAL GlobalFree(HGLOBAL block);
// The size asked for; 0 for an unknown handle.
SIZE_T GlobalSize(HGLOBAL block);
UINT GlobalFlags(HGLOBAL block);
