/*
 * Serves a TIFF file's attributes, stored chunks and uncompressed rows to the format registry.
 * Opening does the checking: it sets up the libtiff handle, then validates the layout, copies the
 * chunk byte counts and looks at the compression, and any refusal closes everything again.
 * Afterwards a caller asks getAttribute for geometry, codec name and byte counts, then takes
 * either whole stored chunks through readRaw or single rows through readRow. The reading methods
 * depend on the height, the tiled flag and the two per-chunk tables that opening filled, and
 * answer 0 without a handle. Failures return 0 and leave their reason in one shared member.
 */
#include "imagefiles/FeTIFFReader.h"

#include <algorithm>
#include <limits>

#include "imagefiles/FeAttributes.h"
#include "imagefiles/FeFileAccess.h"
#include "imagefiles/FeG3G4PlaneCodec.h"
#include "imagefiles/FeTIFFHandle.h"

namespace {

// More chunks than this is a damaged directory, not a scan.
constexpr std::uint32_t mostChunks = 1u << 24;
// Attribute codes below this are passed on as TIFF tag numbers; codes from 16384 up never reach
// libtiff.
constexpr std::int32_t firstPrivateCode = 0x4000;

}  // namespace

// Accepts only mode 0, and only while no handle is open, so a second call cannot replace a live
// handle.
int FeTIFFReader::open(int mode) {
    if (mode != 0 || access_ == nullptr || tiff_ != nullptr) {
        return 0;
    }
    if (access_->open(0) == 0) {
        return 0;
    }
    // Set before libtiff is tried, so that close() also releases the access when the header turns
    // out to be bad.
    accessOpen_ = true;
    tiff_ = feOpenTiff(*access_, false);
    if (tiff_ == nullptr) {
        close();
        return fail(FeFailure{"bad or short TIFF header"});
    }
    // The order matters: the layout check sets height_ and tiled_, copyByteCounts needs tiled_ to
    // count chunks, and the compression check reads both tables that copyByteCounts fills.
    FeResult<void> readable = layoutIsReadable();
    if (readable) {
        readable = copyByteCounts();
    }
    if (readable) {
        readable = compressionIsReadable();
    }
    if (!readable) {
        // close() leaves failure_ alone, so the reason can still be asked for after open has
        // answered 0.
        close();
        return fail(readable.failure());
    }
    return 1;
}

int FeTIFFReader::fail(FeFailure why) {
    if (failure_.reason.empty()) {
        failure_ = std::move(why);
    }
    return 0;
}

// For a strip 3 that lacks 50 bytes the reason is "strip 3 ends 50 bytes early". The index is
// tested against the table because readRow passes a strip number computed by libtiff.
FeFailure FeTIFFReader::chunkFailure(std::uint32_t chunk) const {
    const std::string name = (tiled_ ? "tile " : "strip ") + std::to_string(chunk);
    if (chunk < missingBytes_.size() && missingBytes_[chunk] > 0) {
        return FeFailure{name + " ends " + std::to_string(missingBytes_[chunk]) + " bytes early"};
    }
    return FeFailure{name + " cannot be read"};
}

// The handle goes before the access it reads through. Clearing both markers makes a repeated call
// do nothing, as when the destructor follows an explicit close.
void FeTIFFReader::close() {
    if (tiff_ != nullptr) {
        TIFFClose(tiff_);
        tiff_ = nullptr;
    }
    if (accessOpen_) {
        access_->close();
        accessOpen_ = false;
    }
}

int FeTIFFReader::resume() {
    return accessOpen_ ? access_->resume() : 0;
}

void FeTIFFReader::suspend() {
    if (accessOpen_) {
        access_->suspend();
    }
}

// For integer tags only: a rational would arrive as the bits of a float. An unset tag and one of
// unknown type both give the fallback.
std::uint32_t FeTIFFReader::tag32(std::uint32_t tag, std::uint32_t fallback) const {
    std::uint32_t value = 0;
    return feGetTiffTag(tiff_, static_cast<std::int32_t>(tag), &value) != 0 ? value : fallback;
}

FeResult<void> FeTIFFReader::layoutIsReadable() {
    const std::uint32_t width = tag32(TIFFTAG_IMAGEWIDTH, 0);
    height_ = tag32(TIFFTAG_IMAGELENGTH, 0);
    const std::uint32_t bits = tag32(TIFFTAG_BITSPERSAMPLE, 1);
    const std::uint32_t samples = tag32(TIFFTAG_SAMPLESPERPIXEL, 1);
    const std::uint32_t planar = tag32(TIFFTAG_PLANARCONFIG, 1);
    // Without the tag, three or more samples are taken as RGB (2) and fewer as gray with black as
    // 0 (1).
    const std::uint32_t photometric = tag32(TIFFTAG_PHOTOMETRIC, samples >= 3 ? 2 : 1);
    const std::string size = std::to_string(width) + " x " + std::to_string(height_);
    if (width == 0 || height_ == 0) {
        return FeFailure{"empty TIFF image: " + size};
    }
    // With at most 4 samples of 8 bits, 2^26 pixels make a row of 2^28 bytes, which still fits a
    // signed 32-bit size.
    if (width > (1u << 26)) {
        return FeFailure{"TIFF image too large: " + size};
    }
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8) {
        return FeFailure{"TIFF with " + std::to_string(bits) + " bits per sample is not supported"};
    }
    // With a single sample both planar configurations store the same bytes, so only several
    // samples are refused here.
    if (samples != 1 && planar == 2) {
        return FeFailure{"planar configuration 2 (separate planes) is not supported"};
    }
    if (samples != 1 && !((samples == 3 || samples == 4) && bits == 8 && planar == 1)) {
        return FeFailure{"TIFF with " + std::to_string(samples) + " samples of " + std::to_string(bits) +
                         " bits per pixel is not supported"};
    }
    // RGB must come with three or four samples and the other kinds with one; of those, 0 and 1 are
    // gray and 3 is a palette.
    if ((photometric == 2) != (samples >= 3) || photometric > 3) {
        return FeFailure{"TIFF photometric interpretation " + std::to_string(photometric) +
                         " is not supported"};
    }
    // Ten one-bit pixels give (10 + 7) / 8 = 2 bytes. readRow lets libtiff write a whole scanline
    // into the caller's row, so a scanline longer than this is refused.
    const std::uint64_t rowBytes = (std::uint64_t{width} * bits * samples + 7) / 8;
    const std::uint64_t scanline = TIFFScanlineSize64(tiff_);
    if (scanline == 0 || scanline > rowBytes) {
        return FeFailure{"TIFF sample layout is not supported"};
    }
    tiled_ = TIFFIsTiled(tiff_) != 0;
    // Missing tile dimensions count as 0 and are refused, while a missing RowsPerStrip passes,
    // since chunkRows then takes the whole image as one strip.
    if (tiled_ ? tag32(TIFFTAG_TILEWIDTH, 0) == 0 || tag32(TIFFTAG_TILELENGTH, 0) == 0
               : tag32(TIFFTAG_ROWSPERSTRIP, 1) == 0) {
        return FeFailure{tiled_ ? "TIFF tile size 0" : "TIFF rows per strip 0"};
    }
    return {};
}

FeResult<void> FeTIFFReader::compressionIsReadable() {
    const std::uint32_t compression = tag32(TIFFTAG_COMPRESSION, 1);
    if (compression == 5 && startsOldStyleLzw()) {
        return FeFailure{"old-style LZW compression is not supported"};
    }
    // Uncompressed rows have an exact size: a chunk the file does not hold whole is refused before an
    // image is made for all the rows the directory claims, with the reason its first row would give.
    if (compression == 1) {
        // With 64 rows to a strip, a short strip 3 is reported at row 192. The product is taken in
        // 64 bits because chunk times rows can exceed 32.
        const std::uint32_t rows = chunkRows();
        for (std::uint32_t chunk = 0; chunk < missingBytes_.size(); ++chunk) {
            if (missingBytes_[chunk] > 0) {
                const std::string row =
                    tiled_ ? "" : "row " + std::to_string(std::uint64_t{chunk} * rows) + " cannot be read: ";
                return FeFailure{row + chunkFailure(chunk).reason};
            }
        }
    }
    return {};
}

bool FeTIFFReader::startsOldStyleLzw() {
    // Old-style LZW codes pack their bits least significant first, so the Clear code that opens every
    // strip reads as a zero byte and then a byte with its low bit set; in ours the first byte is 0x80.
    std::array<BYTE, 2> start{};
    // copyByteCounts has refused files without chunks, so entry 0 exists.
    if (byteCounts_[0] < start.size()) {
        return false;
    }
    const tmsize_t read = tiled_ ? TIFFReadRawTile(tiff_, 0, start.data(), start.size())
                                 : TIFFReadRawStrip(tiff_, 0, start.data(), start.size());
    return read == static_cast<tmsize_t>(start.size()) && start[0] == 0 && (start[1] & 1) != 0;
}

FeResult<void> FeTIFFReader::copyByteCounts() {
    const std::uint32_t chunks = tiled_ ? TIFFNumberOfTiles(tiff_) : TIFFNumberOfStrips(tiff_);
    // The limit also bounds the tables below: 2^24 chunks at 4 + 8 bytes each take about 200 MB.
    if (chunks == 0 || chunks > mostChunks) {
        return FeFailure{"TIFF with " + std::to_string(chunks) + (tiled_ ? " tiles" : " strips")};
    }
    const std::int64_t fileSize = access_->size();
    // An unknown size counts as an empty file: every byte count becomes 0 and every chunk with
    // data counts as missing.
    const std::uint64_t fileBytes = fileSize < 0 ? 0 : static_cast<std::uint64_t>(fileSize);
    const std::uint64_t largest =
        std::min<std::uint64_t>(fileBytes, std::numeric_limits<std::uint32_t>::max());
    byteCounts_.resize(chunks);
    missingBytes_.assign(chunks, 0);
    for (std::uint32_t chunk = 0; chunk < chunks; ++chunk) {
        const std::uint64_t count = TIFFGetStrileByteCount(tiff_, chunk);
        byteCounts_[chunk] = static_cast<std::uint32_t>(std::min(count, largest));
        const std::uint64_t offset = TIFFGetStrileOffset(tiff_, chunk);
        // In a file of 1000 bytes, a chunk of 150 at offset 900 has 100 bytes present and 50
        // missing; at offset 1200 all 150 are missing. Testing the offset first keeps the unsigned
        // subtraction from wrapping, and using the unclamped count keeps the shortfall exact.
        if (offset <= fileBytes && count > fileBytes - offset) {
            missingBytes_[chunk] = count - (fileBytes - offset);
        } else if (offset > fileBytes) {
            missingBytes_[chunk] = count;
        }
    }
    return {};
}

// A tile length stays as stored even beyond the image height, because tiles are padded to full
// size. The clamp for strips needs height_ to be at least 1, which layoutIsReadable ensures.
std::uint32_t FeTIFFReader::chunkRows() const {
    if (tiled_) {
        return tag32(TIFFTAG_TILELENGTH, height_);
    }
    // Absent, RowsPerStrip means one strip; larger than the image it means the same.
    return std::clamp<std::uint32_t>(tag32(TIFFTAG_ROWSPERSTRIP, height_), 1, height_);
}

int FeTIFFReader::readRow(std::int32_t rowIndex, BYTE* row) {
    if (tiff_ == nullptr || row == nullptr || rowIndex < 0 ||
        static_cast<std::uint32_t>(rowIndex) >= height_) {
        return 0;
    }
    if (tag32(TIFFTAG_COMPRESSION, 1) != 1) {
        // Only files our codecs cannot read come here row by row.
        const FeResult<std::string> name = compressionName();
        return fail(name ? FeFailure{*name + " is not supported"} : name.failure());
    }
    if (TIFFReadScanline(tiff_, row, static_cast<std::uint32_t>(rowIndex), 0) < 0) {
        // Turns the row into its strip so that the message can tell a truncated file from other
        // errors: at 64 rows a strip, row 130 lies in strip 2.
        const std::uint32_t strip = TIFFComputeStrip(tiff_, static_cast<std::uint32_t>(rowIndex), 0);
        return fail(
            FeFailure{"row " + std::to_string(rowIndex) + " cannot be read: " + chunkFailure(strip).reason});
    }
    return 1;
}

// The destination must hold the chunk's full entry in byteCounts_. An empty chunk succeeds and
// leaves the destination untouched.
int FeTIFFReader::readRaw(std::int32_t chunkIndex, BYTE* destination) {
    if (tiff_ == nullptr || destination == nullptr || chunkIndex < 0 ||
        static_cast<std::size_t>(chunkIndex) >= byteCounts_.size()) {
        return 0;
    }
    const std::uint32_t bytes = byteCounts_[static_cast<std::size_t>(chunkIndex)];
    if (bytes == 0) {
        return 1;
    }
    const auto chunk = static_cast<std::uint32_t>(chunkIndex);
    const tmsize_t read = tiled_ ? TIFFReadRawTile(tiff_, chunk, destination, bytes)
                                 : TIFFReadRawStrip(tiff_, chunk, destination, bytes);
    return read >= 0 ? 1 : fail(chunkFailure(chunk));
}

FeResult<std::string> FeTIFFReader::compressionName() const {
    const std::uint32_t fillOrder = tag32(TIFFTAG_FILLORDER, 1);
    std::string suffix = fillOrder == 2 ? " LSB-TO-MSB" : "";
    std::uint32_t compression = 0;
    if (feGetTiffTag(tiff_, TIFFTAG_COMPRESSION, &compression) == 0) {
        return "UNCOMPRESSED" + suffix;
    }
    switch (compression) {
        case 2:
        case 3:
        case 4:
        case 32771: {
            // A two-dimensional Group 3 strip read as one-dimensional rows would be garbage reported as
            // pixels: such files get no compression name.
            const std::uint32_t options = tag32(compression == 4 ? TIFFTAG_T6OPTIONS : TIFFTAG_T4OPTIONS, 0);
            const int variant =
                feG3G4VariantForTiff(static_cast<int>(compression), options, static_cast<int>(fillOrder));
            // The fill order already went into choosing the variant, so the table's name is used
            // without the suffix.
            if (variant >= 0) {
                return std::string(feG3G4VariantTable[variant].name);
            }
            if (compression == 3 && (options & 1) != 0) {
                return FeFailure{"TIFF Group 3 with 2-D coding is not supported"};
            }
            return FeFailure{"TIFF Group " + std::string(compression == 4 ? "4" : "3") +
                             " with uncompressed mode is not supported"};
        }
        case 5:
            // The suffixes add up in a fixed order, as in "TIFF LZW LSB-TO-MSB PREDICTOR".
            if (tag32(TIFFTAG_PREDICTOR, 1) == 2) {
                suffix += " PREDICTOR";
            }
            return "TIFF LZW" + suffix;
        case 32773:
            return "MACPAINT PACKBITS" + suffix;
        default:
            return FeFailure{"TIFF compression " + std::to_string(compression) + " is not supported"};
    }
}

int FeTIFFReader::getAttribute(std::int32_t code, void* value) {
    if (tiff_ == nullptr || value == nullptr) {
        return 0;
    }
    switch (code) {
        case ATTR_COMPRESSION: {
            FeResult<std::string> name = compressionName();
            if (!name) {
                // Uncompressed rows have no codec name; any other compression left unnamed is one that
                // none of our codecs reads, and the reader asking is told why.
                return tag32(TIFFTAG_COMPRESSION, 1) == 1 ? 0 : fail(name.failure());
            }
            // The answer points into name_, so it holds only until the next query for the
            // compression or the end of the reader.
            name_ = std::move(*name);
            return feAnswerAttribute<const char*>(value, name_.c_str());
        }
        case ATTR_STRIP_BYTE_COUNTS:
            return feAnswerAttribute<const std::uint32_t*>(value, byteCounts_.data());
        case ATTR_TILE_BYTE_COUNTS:
            return tiled_ ? feAnswerAttribute<const std::uint32_t*>(value, byteCounts_.data()) : 0;
        case ATTR_COLOR_MAP: {
            const std::uint32_t bits = tag32(TIFFTAG_BITSPERSAMPLE, 0);
            std::uint16_t* red = nullptr;
            std::uint16_t* green = nullptr;
            std::uint16_t* blue = nullptr;
            // At most 8 bits means at most 256 entries a colour, which is what colourMap_ has room
            // for.
            if (bits == 0 || bits > 8 || TIFFGetField(tiff_, TIFFTAG_COLORMAP, &red, &green, &blue) != 1) {
                return 0;
            }
            // The arrays belong to libtiff, hence the copy. For 4 bits there are 16 entries a
            // colour: red starts at 0, green at 16 and blue at 32.
            const std::size_t entries = std::size_t{1} << bits;
            std::copy_n(red, entries, colourMap_.begin());
            std::copy_n(green, entries, colourMap_.begin() + static_cast<std::ptrdiff_t>(entries));
            std::copy_n(blue, entries, colourMap_.begin() + static_cast<std::ptrdiff_t>(2 * entries));
            return feAnswerAttribute<const std::uint16_t*>(value, colourMap_.data());
        }
        case ATTR_ROWS_PER_STRIP:
            return tiled_ ? 0 : feAnswerAttribute<std::uint32_t>(value, chunkRows());
        case ATTR_TILE_LENGTH:
            return feAnswerAttribute<std::uint32_t>(value, chunkRows());
        case ATTR_PALETTE_BITS:
            return feAnswerAttribute<std::uint32_t>(value, 16);
        case ATTR_PALETTE_ORDER:
            return feAnswerAttribute<std::uint32_t>(value, 1);
        case ATTR_PALETTE_LAYOUT:
            return feAnswerAttribute<std::uint32_t>(value, 2);
        case ATTR_STRIPPED:
            return feAnswerAttribute<std::uint32_t>(value, tiled_ ? 0 : 1);
        default:
            return code < firstPrivateCode ? feGetTiffTag(tiff_, code, value) : 0;
    }
}
