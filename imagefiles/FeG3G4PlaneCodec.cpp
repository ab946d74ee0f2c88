/*
 * Maps TIFF settings to one of the eight facsimile variants and builds the decoder or encoder for
 * it. The table's order is the contract between the two: feG3G4VariantForTiff computes indices
 * into it, and the codecs look up their layout and name by the same index.
 */
#include "imagefiles/FeG3G4PlaneCodec.h"

// Each variant's layout, read with its name: the name says what the layout must be.
const std::array<FeG3G4Variant, feG3G4Variants> feG3G4VariantTable = {{
    {.name = "CCITT G3 1D BYTE-ALIGN", .layout = {.byteAlign = true}},
    {.name = "CCITT G3 1D BYTE-ALIGN LSB-TO-MSB", .layout = {.byteAlign = true, .lsbFirst = true}},
    {.name = "CCITT G3 1D EOL LEAD-EOL", .layout = {.leadEol = true}},
    {.name = "CCITT G3 1D EOL LEAD-EOL LSB-TO-MSB", .layout = {.leadEol = true, .lsbFirst = true}},
    {.name = "CCITT G4 2D", .layout = {.twoDimensional = true}},
    {.name = "CCITT G4 2D LSB-TO-MSB", .layout = {.twoDimensional = true, .lsbFirst = true}},
    {.name = "CCITT G3 1D WORD-ALIGN", .layout = {.byteAlign = true, .wordAlign = true}},
    {.name = "CCITT G3 1D WORD-ALIGN LSB-TO-MSB",
     .layout = {.byteAlign = true, .wordAlign = true, .lsbFirst = true}},
}};

namespace {

constexpr int decoderDirection = 1;

}  // namespace

int feG3G4VariantForTiff(int compression, std::uint32_t options, int fillOrder) {
    // Each layout is followed by its LSB-TO-MSB twin, so adding lsb selects the bit order:
    // compression 4 with fill order 2 gives 4 + 1 = 5. Reordering the table would break these
    // sums.
    const int lsb = fillOrder == 2 ? 1 : 0;
    constexpr std::uint32_t twoDimensional = 1;
    constexpr std::uint32_t uncompressed = 2;
    switch (compression) {
        case 2:
            return lsb;
        case 3:
            return (options & (twoDimensional | uncompressed)) != 0 ? -1 : 2 + lsb;
        case 4:
            return (options & uncompressed) != 0 ? -1 : 4 + lsb;
        case 32771:
            return 6 + lsb;
        default:
            return -1;
    }
}

std::unique_ptr<FeCodecInterface> newFeG3G4PlaneCodec(int direction, int variant) {
    // The codecs index the table directly with the variant, so its range is settled here.
    if (variant < 0 || variant >= feG3G4Variants) {
        return nullptr;
    }
    if (direction == decoderDirection) {
        return std::make_unique<FeG3G4DecPlaneCodec>(variant);
    }
    return std::make_unique<FeG3G4EncPlaneCodec>(variant);
}
