// Bringing the library up and shutting it down. Users do not call these directly: every source file that
// uses the library holds the start-up pair of FeStartup.h, whose counters call them.
#pragma once

#include <cstdint>

#include "imaging/FeContext.h"
#include "imaging/FeRep.h"

// Brings the library up for one more user and answers the context's count. The first call makes the
// settings object, the context list and a context with this memory limit, a swap file of blocks of
// swapBlockBytes when that is not 0, and the built-in format modules when asked; later calls reuse that
// context as it is and ignore the arguments.
std::int32_t feInitialize(std::uint32_t limitBytes, std::int32_t swapBlockBytes, bool registerBuiltins);

// Deletes the current context, and the settings object and context list with the last context. The
// current context is null afterwards, so that anything still running finds no context rather than a
// deleted one.
void feTerminate();

// Sets the memory budget of the current context and, when swapBlockBytes is not 0, opens a swap file of
// blocks of that size with page-out mode 0. Answers the last result: the new high-water mark in words,
// or the swap file's 1 or 0 (0 when the library is not up).
std::uint32_t feConfigure(std::uint32_t limitBytes, std::int32_t unused = 0, std::int32_t swapBlockBytes = 0);

// Null while the library is not up.
FeContext* feCurrentContext();
FeRep* feSettings();
