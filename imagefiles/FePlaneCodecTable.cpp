/*
 * Keeps codecs in a fixed array indexed by identifier and filled upwards from 1, so count_ is both
 * the number of entries and the last identifier given out. Registration takes ownership of the
 * codecs, and lookups go through entryOf and hand out clones. Entries are not removed, so an
 * identifier stays good as long as its table. registerAllPlaneCodecs fills a table by asking each
 * built-in family for one variant after another.
 */
#include "imagefiles/FePlaneCodecTable.h"

#include <utility>

#include "imagefiles/FeG3G4PlaneCodec.h"
#include "imagefiles/FeGenDecPlaneCodec.h"
#include "imagefiles/FeLZWPlaneCodec.h"
#include "imagefiles/FePKBPlaneCodec.h"

namespace {

// In registration order, which fixes the identifiers that every context gives the built-in codecs.
constexpr FeCodecFamily builtinFamilies[] = {
    newFePKBPlaneCodec,
    newFeG3G4PlaneCodec,
    newFeLZWPlaneCodec,
};

constexpr int decoderDirection = 1;
constexpr int encoderDirection = 0;

}  // namespace

FePlaneCodecId FePlaneCodecTable::registerPlaneCodec(const char* name, std::unique_ptr<FePlaneCodec> encoder,
                                                     std::unique_ptr<FePlaneCodec> decoder,
                                                     std::shared_ptr<void> userBlock,
                                                     FePlaneCodecId existing) {
    // An identifier of 0, one above count_ or one whose entry holds no codec falls through to a
    // new entry, so the answer can differ from the identifier passed in.
    if (existing != 0 && hasCodec(existing)) {
        Entry& entry = entries_[existing];
        if (entry.decoder == nullptr) {
            entry.decoder = std::move(decoder);
        }
        if (entry.encoder == nullptr) {
            entry.encoder = std::move(encoder);
        }
        return existing;
    }
    // With capacity 32, the entry made at count_ 30 gets identifier 31, the last index of the
    // array; at 31 the table is full.
    if (count_ >= capacity - 1) {
        return 0;
    }
    ++count_;
    Entry& entry = entries_[static_cast<std::size_t>(count_)];
    // A null name leaves the optional unset, which findPlaneCodec(nullptr) looks for.
    if (name != nullptr) {
        entry.name = name;
    }
    entry.encoder = std::move(encoder);
    entry.decoder = std::move(decoder);
    entry.userBlock = std::move(userBlock);
    return static_cast<FePlaneCodecId>(count_);
}

FePlaneCodecId FePlaneCodecTable::registerCodecFamily(FeCodecFamily family, int variant) {
    std::unique_ptr<FeCodecInterface> decoder = family(decoderDirection, variant);
    if (decoder == nullptr) {
        return 0;
    }
    // Copied while the decoder is still held here, because the next step moves it into its
    // wrapper.
    const std::string name = decoder->name() != nullptr ? decoder->name() : "";
    auto decoderCodec = std::make_unique<FeGenDecPlaneCodec>(std::move(decoder));
    std::unique_ptr<FePlaneCodec> encoderCodec;
    if (std::unique_ptr<FeCodecInterface> encoder = family(encoderDirection, variant)) {
        encoderCodec = std::make_unique<FeGenDecPlaneCodec>(std::move(encoder));
    }
    // The 0 asks for a new entry, so variants that share a name each get their own identifier, and
    // findPlaneCodec answers the lowest of them.
    return registerPlaneCodec(name.c_str(), std::move(encoderCodec), std::move(decoderCodec), nullptr, 0);
}

FePlaneCodecId FePlaneCodecTable::findPlaneCodec(const char* name) const {
    for (std::int32_t id = 1; id <= count_; ++id) {
        const std::optional<std::string>& entryName = entries_[static_cast<std::size_t>(id)].name;
        const bool same =
            name == nullptr ? !entryName.has_value() : entryName.has_value() && *entryName == name;
        if (same) {
            return static_cast<FePlaneCodecId>(id);
        }
    }
    return 0;
}

// Start with 0 and feed each answer back in until 0 returns. The sum is made in 32 bits, so
// identifier 255 gives 256 and ends the walk instead of wrapping round to 0.
FePlaneCodecId FePlaneCodecTable::nextPlaneCodec(FePlaneCodecId id) const {
    for (std::int32_t next = id + 1; next <= count_; ++next) {
        if (hasCodec(static_cast<FePlaneCodecId>(next))) {
            return static_cast<FePlaneCodecId>(next);
        }
    }
    return 0;
}

// Every lookup by identifier relies on this range check: a BYTE reaches 255, but the array ends at
// 31.
const FePlaneCodecTable::Entry* FePlaneCodecTable::entryOf(FePlaneCodecId id) const {
    if (id == 0 || id > count_) {
        return nullptr;
    }
    return &entries_[id];
}

bool FePlaneCodecTable::hasCodec(FePlaneCodecId id) const {
    const Entry* entry = entryOf(id);
    return entry != nullptr && (entry->encoder != nullptr || entry->decoder != nullptr);
}

std::unique_ptr<FePlaneCodec> FePlaneCodecTable::encoderFor(FePlaneCodecId id) const {
    const Entry* entry = entryOf(id);
    return entry != nullptr && entry->encoder != nullptr ? entry->encoder->clone() : nullptr;
}

std::unique_ptr<FePlaneCodec> FePlaneCodecTable::decoderFor(FePlaneCodecId id) const {
    const Entry* entry = entryOf(id);
    return entry != nullptr && entry->decoder != nullptr ? entry->decoder->clone() : nullptr;
}

const char* FePlaneCodecTable::nameOf(FePlaneCodecId id) const {
    const Entry* entry = entryOf(id);
    return entry != nullptr && entry->name.has_value() ? entry->name->c_str() : nullptr;
}

void registerAllPlaneCodecs(FePlaneCodecTable& table) {
    for (FeCodecFamily family : builtinFamilies) {
        int variant = 0;
        // The first variant answered with 0 ends the family, so variants must be numbered from 0
        // without gaps. The PackBits family registers variant 0, answers null for 1 and stops
        // there. A full table ends the loop in the same way.
        while (table.registerCodecFamily(family, variant) != 0) {
            ++variant;
        }
    }
}
