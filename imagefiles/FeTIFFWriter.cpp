/*
 * Creates a TIFF with libtiff on top of a FeFileAccess. After open, the caller describes the image
 * through setAttribute, then supplies either uncompressed rows with writeRow or finished chunks
 * with writeRaw, and close flushes the result. Compressions are chosen by an index into the name
 * list and stored as TIFF numbers, and getAttribute turns the number back into a name.
 * closedCleanly tells afterwards whether the flush worked.
 */
#include "imagefiles/FeTIFFWriter.h"

#include <array>

#include "imagefiles/FeAttributes.h"
#include "imagefiles/FeFileAccess.h"
#include "imagefiles/FeTIFFHandle.h"

// Entry i names the compression that compressionOfIndex[i] stores, so both lists must change
// together, along with the indexes in getAttribute. The empty name has no counterpart there; it
// ends the list.
const char* const feTIFFWriterCompressions[] = {
    "UNCOMPRESSED",      "CCITT G3 1D BYTE-ALIGN", "CCITT G3 1D EOL LEAD-EOL",
    "CCITT G4 2D",       "TIFF LZW PREDICTOR",     "TIFF LZW",
    "MACPAINT PACKBITS", "CCITT G3 1D WORD-ALIGN", "",
};

namespace {

// TIFF compression numbers by index. 5 appears twice because both LZW entries share it and differ
// only in the predictor.
constexpr std::array<std::uint16_t, 8> compressionOfIndex = {1, 2, 3, 4, 5, 5, 32773, 32771};
constexpr int predictorIndex = 4;
constexpr std::int32_t firstPrivateCode = 0x4000;

}  // namespace

// Only mode 1 is accepted, and only while nothing is open. If libtiff cannot start, close releases
// the access that was just opened.
int FeTIFFWriter::open(int mode) {
    if (mode != 1 || access_ == nullptr || tiff_ != nullptr) {
        return 0;
    }
    if (access_->open(1) == 0) {
        return 0;
    }
    accessOpen_ = true;
    tiff_ = feOpenTiff(*access_, true);
    if (tiff_ == nullptr) {
        close();
        return 0;
    }
    return 1;
}

void FeTIFFWriter::close() {
    // The flush result must be taken while the handle still exists, and the access must stay open
    // until TIFFClose is done with it.
    if (tiff_ != nullptr) {
        // TIFFClose cannot report a directory it failed to write; the flush before it can.
        closedCleanly_ = TIFFFlush(tiff_) == 1;
        TIFFClose(tiff_);
        tiff_ = nullptr;
    }
    if (accessOpen_) {
        access_->close();
        accessOpen_ = false;
    }
}

// A compression other than 1 is refused: compressed data enters the file through writeRaw, already
// encoded by its caller.
int FeTIFFWriter::writeRow(std::int32_t rowIndex, const BYTE* row) {
    std::uint32_t compression = 1;
    feGetTiffTag(tiff_, TIFFTAG_COMPRESSION, &compression);
    if (tiff_ == nullptr || row == nullptr || rowIndex < 0 || compression != 1) {
        return 0;
    }
    // libtiff's scanline writer only reads the row; its declaration predates const.
    return TIFFWriteScanline(tiff_, const_cast<BYTE*>(row), static_cast<std::uint32_t>(rowIndex), 0) >= 0 ? 1
                                                                                                          : 0;
}

// The bytes are stored without passing through a libtiff encoder, so they must already match the
// Compression tag. libtiff reports an error as -1.
int FeTIFFWriter::writeRaw(std::int32_t chunkIndex, const BYTE* data, std::int32_t byteCount) {
    if (tiff_ == nullptr || data == nullptr || chunkIndex < 0 || byteCount < 0) {
        return 0;
    }
    const auto chunk = static_cast<std::uint32_t>(chunkIndex);
    BYTE* bytes = const_cast<BYTE*>(data);
    const tmsize_t written = TIFFIsTiled(tiff_) ? TIFFWriteRawTile(tiff_, chunk, bytes, byteCount)
                                                : TIFFWriteRawStrip(tiff_, chunk, bytes, byteCount);
    return written == -1 ? 0 : 1;
}

int FeTIFFWriter::getAttribute(std::int32_t code, void* value) {
    if (tiff_ == nullptr || value == nullptr) {
        return 0;
    }
    if (code == ATTR_COMPRESSION) {
        std::uint32_t compression = 0;
        if (feGetTiffTag(tiff_, TIFFTAG_COMPRESSION, &compression) == 0) {
            return 0;
        }
        std::uint32_t predictor = 1;
        feGetTiffTag(tiff_, TIFFTAG_PREDICTOR, &predictor);
        int index = 0;
        switch (compression) {
            case 1:
            case 2:
            case 3:
            case 4:
                // Numbers 1 to 4 sit at indexes 0 to 3 of the name list; Group 4, number 4, is
                // entry 3.
                index = static_cast<int>(compression) - 1;
                break;
            case 5:
                // Number 5 alone does not tell the two LZW entries apart; a predictor of 2 selects
                // entry 4, anything else entry 5.
                index = predictor == 2 ? predictorIndex : 5;
                break;
            case 32771:
                index = 7;
                break;
            case 32773:
                index = 6;
                break;
            default:
                break;
        }
        std::uint32_t fillOrder = 1;
        feGetTiffTag(tiff_, TIFFTAG_FILLORDER, &fillOrder);
        // The name is kept in a member because the caller gets a pointer into it, which the next
        // compression query overwrites. With the suffix it no longer equals an entry of the list.
        name_ = feTIFFWriterCompressions[index];
        if (fillOrder == 2) {
            name_ += " LSB-TO-MSB";
        }
        return feAnswerAttribute<const char*>(value, name_.c_str());
    }
    // Without a tile length the rows per strip are answered, which is where setAttribute puts a
    // value given under this code.
    if (code == ATTR_TILE_LENGTH) {
        return feGetTiffTag(tiff_, TIFFTAG_TILELENGTH, value) != 0
                   ? 1
                   : feGetTiffTag(tiff_, TIFFTAG_ROWSPERSTRIP, value);
    }
    return code < firstPrivateCode ? feGetTiffTag(tiff_, code, value) : 0;
}

int FeTIFFWriter::setAttribute(std::int32_t code, const void* value) {
    if (tiff_ == nullptr || value == nullptr) {
        return 0;
    }
    switch (code) {
        case ATTR_COMPRESSION: {
            // The value is an index here, not a TIFF number or a name: index 6 stores 32773. Index
            // 8, the empty name, is already out of range.
            const std::uint32_t index = feAttributeInteger(value);
            if (index >= compressionOfIndex.size()) {
                return 0;
            }
            const std::uint32_t compression = compressionOfIndex[index];
            const int set = feSetTiffTag(tiff_, TIFFTAG_COMPRESSION, &compression);
            if (index != predictorIndex) {
                return set;
            }
            // The compression has to be set first, because libtiff knows the Predictor tag only
            // once a codec that uses it is selected.
            const std::uint32_t predictor = 2;
            return set != 0 && feSetTiffTag(tiff_, TIFFTAG_PREDICTOR, &predictor) != 0 ? 1 : 0;
        }
        case ATTR_ORIENTATION:
            // 1 is what TIFF assumes when the tag is absent, so it is accepted without being
            // stored.
            return feAttributeInteger(value) == 1 ? 1 : feSetTiffTag(tiff_, TIFFTAG_ORIENTATION, value);
        // The value points to a pointer to one array holding all red, then all green, then all
        // blue entries. BitsPerSample must be set beforehand because it gives the block length: at
        // 8 bits, green starts at 256 and blue at 512.
        case ATTR_COLOR_MAP: {
            std::uint32_t bits = 1;
            feGetTiffTag(tiff_, TIFFTAG_BITSPERSAMPLE, &bits);
            const auto* map = *static_cast<const std::uint16_t* const*>(value);
            if (bits == 0 || bits > 8 || map == nullptr) {
                return 0;
            }
            const std::size_t entries = std::size_t{1} << bits;
            return TIFFSetField(tiff_, TIFFTAG_COLORMAP, map, map + entries, map + 2 * entries) == 1 ? 1 : 0;
        }
        // A tile width is refused and a tile length becomes the rows per strip, so a chunk height
        // given this way produces strips.
        case ATTR_TILE_WIDTH:
            return 0;
        case ATTR_TILE_LENGTH:
            feSetTiffTag(tiff_, TIFFTAG_ROWSPERSTRIP, value);
            return 1;
        case ATTR_EXTRA_SAMPLES: {
            // Tested before narrowing to 16 bits; otherwise 65537 would turn into 1 and be
            // accepted.
            if (feAttributeInteger(value) >= 3) {
                return 0;
            }
            std::uint16_t kind = static_cast<std::uint16_t>(feAttributeInteger(value));
            return TIFFSetField(tiff_, TIFFTAG_EXTRASAMPLES, 1, &kind) == 1 ? 1 : 0;
        }
        default:
            return feSetTiffTag(tiff_, code, value);
    }
}

// The listed codes describe what the writer offers, not the current file: compression answers the
// whole name list, where getAttribute answers one name.
int FeTIFFWriter::queryAttribute(std::int32_t code, void* value) {
    if (value == nullptr) {
        return 0;
    }
    switch (code) {
        case ATTR_COMPRESSION:
            return feAnswerAttribute<const char* const*>(value, feTIFFWriterCompressions);
        case ATTR_PALETTE_BITS:
            return feAnswerAttribute<std::uint32_t>(value, 16);
        case ATTR_PALETTE_ORDER:
            return feAnswerAttribute<std::uint32_t>(value, 1);
        case ATTR_PALETTE_LAYOUT:
            return feAnswerAttribute<std::uint32_t>(value, 2);
        case ATTR_STRIPPED:
            return feAnswerAttribute<std::uint32_t>(value, 1);
        default:
            return feGetTiffTag(tiff_, code, value);
    }
}
