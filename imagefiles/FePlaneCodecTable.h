// The codec registry of a library context: under each compression name ("MACPAINT PACKBITS", ...) one
// encoder and one decoder plane codec, known by a one-byte identifier. Users never code with the
// registered codecs themselves, only with clones of them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "imagefiles/FeCodecInterface.h"
#include "imagefiles/FePlaneCodec.h"
#include "imagefiles/FePlaneCodecId.h"

class FePlaneCodecTable {
  public:
    // Entry 0 is never used, so at most capacity - 1 identifiers are given out.
    static constexpr std::int32_t capacity = 32;

    FePlaneCodecTable() = default;
    FePlaneCodecTable(const FePlaneCodecTable&) = delete;
    FePlaneCodecTable& operator=(const FePlaneCodecTable&) = delete;

    // With an existing identifier, completes that entry: it takes the encoder and the decoder it lacks,
    // and the name and user block given are not used. Otherwise makes a new entry. Answers the entry's
    // identifier, or 0 when the table is full. Whatever the table does not keep is freed here, so a
    // caller never has to know what was taken.
    FePlaneCodecId registerPlaneCodec(const char* name, std::unique_ptr<FePlaneCodec> encoder,
                                      std::unique_ptr<FePlaneCodec> decoder, std::shared_ptr<void> userBlock,
                                      FePlaneCodecId existing);
    // Wraps the family's decoder of the variant (and its encoder, when it has one) and registers them
    // under the decoder's name. 0 when the family has no decoder for the variant or the table is full.
    FePlaneCodecId registerCodecFamily(FeCodecFamily family, int variant);
    // The first entry whose name equals this one exactly (case counts); 0 when none.
    FePlaneCodecId findPlaneCodec(const char* name) const;
    // The next identifier above this one whose entry holds a codec; 0 when none.
    FePlaneCodecId nextPlaneCodec(FePlaneCodecId id) const;

    bool hasCodec(FePlaneCodecId id) const;
    // Clones of the entry's codecs; null when it has none.
    std::unique_ptr<FePlaneCodec> encoderFor(FePlaneCodecId id) const;
    std::unique_ptr<FePlaneCodec> decoderFor(FePlaneCodecId id) const;

    std::int32_t count() const { return count_; }
    // The entry's name; null for an identifier without an entry or an entry registered without one.
    const char* nameOf(FePlaneCodecId id) const;

  private:
    struct Entry {
        std::optional<std::string> name;
        std::unique_ptr<FePlaneCodec> encoder;
        std::unique_ptr<FePlaneCodec> decoder;
        // Any type: the shared pointer deletes it as what it was made as.
        std::shared_ptr<void> userBlock;
    };

    const Entry* entryOf(FePlaneCodecId id) const;

    std::array<Entry, capacity> entries_;
    std::int32_t count_ = 0;
};

// Registers every variant of every built-in codec family into the table, in their fixed order.
void registerAllPlaneCodecs(FePlaneCodecTable& table);
