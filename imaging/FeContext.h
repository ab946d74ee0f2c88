// The state that every object of the library shares: memory accounting, the ring of live tiles, swap
// settings, the progress callback, the file-access kind for files opened by name, the codec registry and
// the registry of format modules.
// One context is current per process; the library's start-up makes it (FeLibrary.h).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "imaging/FeConstants.h"
#include "imaging/FeList.h"

class FeFileDict;
class FePlaneCodecTable;
class FeSwapFile;

// Called with the number of rows still to come; a non-zero answer asks the work to stop.
using FeProgressCallback = int (*)(std::int32_t rowsToCome);

// The fields are public because the tile memory keeps them up to date on every allocation.
class FeContext {
  public:
    // Joins the list of contexts at its end.
    explicit FeContext(FeList& contexts);
    // Lets go of every tile still in the ring (the tiles belong to their images), closes the swap file
    // and leaves the list.
    ~FeContext();
    FeContext(const FeContext&) = delete;
    FeContext& operator=(const FeContext&) = delete;

    // The context whose link this is.
    static FeContext* fromLink(FeListNode* link);

    // The limit is bytes / 4 words and the high-water mark half as much again; answers the mark.
    std::uint32_t setMemoryBudget(std::uint32_t bytes);

    std::uint64_t memoryInUseBytes() const { return std::uint64_t{wordsInUse} * 4; }

    const char* defaultIOKind() const { return ioKind.data(); }
    // A name that would not fit with its terminator is refused and the kind in force kept.
    bool setDefaultIOKind(std::string_view kind);

    // Forgets both cached lists of format names, so that the next listing sees the modules as they are.
    void dropFormatNames();

    // First, so that the context list can find the context from its node.
    FeListNode link;
    // The users of the library: one per start-up not yet matched by a shut-down.
    std::int32_t count = 0;
    std::uint32_t wordsInUse = 0;
    std::uint32_t limitWords = feInitialLimitWords;
    std::uint32_t highWaterWords = feInitialHighWaterWords;
    // Set when a page-out pass could not get under the limit.
    bool exhausted = false;
    FeRing tileRing;
    std::int32_t swapBlockBytes = feInitialSwapBlockBytes;
    std::int32_t swapMode = 0;
    bool swapEnabled = false;
    // The open swap file, owned; null while none is open.
    FeSwapFile* swapFile = nullptr;
    FeProgressCallback progressCallback = nullptr;
    std::array<char, feIOKindSize> ioKind{};
    // Made with the built-in codecs registered; readers add the codecs of their format modules. Owned
    // through a plain pointer, deleted with the context: a unique_ptr member would cost the class its
    // standard layout, on which fromLink relies.
    FePlaneCodecTable* planeCodecs = nullptr;
    // Made empty; the built-in modules are registered at library start. Plain pointer for the same
    // reason as the codec table.
    FeFileDict* fileModules = nullptr;
    // The null-terminated lists of reader and writer format names, built on first use; the names belong
    // to the analyzers.
    const char** readerNames = nullptr;
    const char** writerNames = nullptr;
};
