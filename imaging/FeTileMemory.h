// The tile memory of the current context: every tile representation is counted in 4-byte words against
// the context's limit, and a page-out pass over the tile ring frees representations that can be had
// again when an allocation takes the count over it. The optional swap file gives unbacked
// representations a copy to be freed against; the application never opens one.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"

// Counts ceil(bytes / 4) words in, runs a page-out pass when the budget rule asks for one, then allocates
// the bytes rounded up to whole words. Raises std::bad_alloc when the memory cannot be had; the budget
// itself never refuses. Without a library context the memory is allocated uncounted.
BYTE* allocTracked(std::int64_t bytes);
// Counts the same words out and frees; a null pointer is only counted out when it was counted in.
void freeTracked(BYTE* pointer, std::int64_t bytes);

// Limit = bytes / 4 words, high-water mark = limit x 3 / 2; answers the mark (0 without a context).
std::uint32_t setMemoryBudget(std::uint32_t bytes);

// The pass allocTracked runs: the ring's cursor steps on tile by tile, each tile paging out what it can
// (urgently while usage is above the high-water mark), until usage is at or under the limit. A pass
// that goes once round without getting there marks the memory exhausted.
void pageOutTiles();
// One round of the same sweep with the given urgency, stopping once bytes have been freed (0: never).
// Answers the bytes freed; freeing nothing marks the memory exhausted.
std::int64_t releaseMemory(std::int64_t bytes, bool urgent);
// Gives idle representations a swap copy; answers the tiles visited, 0 when swap is disabled.
std::int32_t swapOutIdleTiles();

bool isSwapEnabled();
bool isMemoryExhausted();
void clearMemoryExhausted();

// Answers 0 when a swap file is already open. A block size of 0 stores the mode and means no swap (1).
// Otherwise makes a temporary file with the prefix "fec" and opens it for reading and writing through
// a "stdio" file access: 1 and swap enabled on success, 0 when the file cannot be made or opened.
int openSwapFile(std::int32_t blockSize, std::int32_t mode);
// Closes and deletes an open swap file; swap is disabled in every case.
void closeSwapFile();
// Closes the swap file without losing pixels: every representation whose data lives only in the file
// is read back into memory first, and no representation keeps a swap copy. Memory may then stay above
// the limit until what can be had again from files is paged out.
void turnSwapOff();
