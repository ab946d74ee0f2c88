/*
 * Builds the table once, then widens packed rows by copying eight bytes per lookup.
 */
#include "imaging/FeBitExpansion.h"

#include <cstring>

FeBitExpansion::FeBitExpansion(BYTE clearValue, BYTE setValue) {
    for (std::size_t b = 0; b < table_.size(); ++b) {
        for (std::size_t j = 0; j < 8; ++j) {
            // Position 0 tests bit 7, so b = 128 puts setValue first and clearValue in the other
            // seven.
            table_[b][j] = (b >> (7 - j)) & 1 ? setValue : clearValue;
        }
    }
}

void FeBitExpansion::expand(const BYTE* packed, std::int32_t width, BYTE* out) const {
    const std::int32_t full = width >> 3;
    for (std::int32_t i = 0; i < full; ++i) {
        std::memcpy(out + 8 * i, table_[packed[i]].data(), 8);
    }
    // The last byte gives only its leading pixels: width 10 copies 8 bytes, then 2, and writes
    // nothing beyond.
    if (const std::int32_t rest = width & 7; rest != 0) {
        std::memcpy(out + 8 * full, table_[packed[full]].data(), static_cast<std::size_t>(rest));
    }
}
