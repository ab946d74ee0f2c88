/*
 * Forwards each lookup by identifier to the codec table of the current library context, answering
 * false or null when there is no context or it has no table.
 */
#include "imagefiles/FePlaneCodecId.h"

#include "imagefiles/FePlaneCodecTable.h"
#include "imaging/FeLibrary.h"

namespace {

// Asked anew on every call, as the answer depends on which context is current then.
const FePlaneCodecTable* currentTable() {
    const FeContext* context = feCurrentContext();
    return context != nullptr ? context->planeCodecs : nullptr;
}

}  // namespace

bool hasCodec(FePlaneCodecId id) {
    const FePlaneCodecTable* table = currentTable();
    return table != nullptr && table->hasCodec(id);
}

std::unique_ptr<FePlaneCodec> encoderFor(FePlaneCodecId id) {
    const FePlaneCodecTable* table = currentTable();
    return table != nullptr ? table->encoderFor(id) : nullptr;
}

std::unique_ptr<FePlaneCodec> decoderFor(FePlaneCodecId id) {
    const FePlaneCodecTable* table = currentTable();
    return table != nullptr ? table->decoderFor(id) : nullptr;
}
