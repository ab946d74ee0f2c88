/*
 * Reads an image through a file-format interface and hands it out by strip or tile, or row by row.
 * open() asks the interface for the file's attributes, settles geometry, sample layout and codec
 * in that order, checks the coded sizes and suspends the interface. The data then goes one of
 * three ways: chunks passed on still coded, stored rows passed on as they are, or rows normalised
 * on the way, some decoded here from stored strips. readChunk() works by index, while
 * createFileContext() and readRow() walk the image through one cursor kept in the reader. The
 * first failure is the one kept.
 */
#include "imagefiles/FeGenReader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#include "imagefiles/FeAttributes.h"
#include "imagefiles/FeCodedCapacity.h"
#include "imagefiles/FeFileAccess.h"
#include "imagefiles/FeGenDecPlaneCodec.h"
#include "imagefiles/FePlaneCodecTable.h"
#include "imaging/CsPaletteImp.h"
#include "imaging/CsSystem.h"
#include "imaging/FeFileCxt.h"
#include "imaging/FeLibrary.h"

namespace {

// Held in 64 bits, so comparisons with it are made in 64 bits too. The chunk limit derived from it
// is 2147483644, already a multiple of 4; one byte more would round up to 2147483648 and no longer
// fit an int32.
constexpr std::int64_t maxInt32 = std::numeric_limits<std::int32_t>::max();
// A stored chunk is read into a buffer rounded up to whole 32-bit words, whose size must stay an int32.
constexpr std::int64_t maxChunkBytes = maxInt32 - 3;

// The codecs that keep chunks read as rows compressed in memory.
constexpr const char* bitonalMemoryCodec = "CCITT G3 1D BYTE-ALIGN";
constexpr const char* colourMemoryCodec = "TIFF LZW";

// Null when no context is current or the context has no table; chooseCodec and setUpCodecs both
// test for that before using it.
FePlaneCodecTable* currentCodecs() {
    FeContext* context = feCurrentContext();
    return context != nullptr ? context->planeCodecs : nullptr;
}

// Counts the chunks needed to cover a length: 2200 rows in strips of 64 give (2200 + 63) / 64 =
// 35. b must be above 0, which takeGeometry checks before it calls.
std::int64_t ceilingDivide(std::int64_t a, std::int64_t b) {
    return (a + b - 1) / b;
}

// The most significant byte of element `index` of a colour map of `elementBytes`-byte elements.
BYTE colourMapByte(const BYTE* map, std::int64_t index, std::int32_t elementBytes) {
    // The index counts elements, not bytes, and is scaled here.
    const BYTE* element = map + index * elementBytes;
    if (elementBytes == 1) {
        return element[0];
    }
    if (elementBytes == 2) {
        // Copied out rather than read through a cast pointer, because the map need not be aligned.
        // The value is taken in the machine's own byte order, so the shift finds its top byte:
        // 0x80FF gives 0x80.
        std::uint16_t value = 0;
        std::memcpy(&value, element, sizeof value);
        return static_cast<BYTE>(value >> 8);
    }
    std::uint32_t value = 0;
    std::memcpy(&value, element, sizeof value);
    return static_cast<BYTE>(value >> 24);
}

}  // namespace

// What the interface answered, with the defaults for what it did not.
struct FeGenReader::Attributes {
    const char* compression = nullptr;
    std::uint32_t bits = 1;
    std::uint32_t samples = 1;
    // Optional because absence matters: takeSampleLayout then goes by the sample count, and 0 is a
    // meaningful answer of its own.
    std::optional<std::uint32_t> photometric;
    std::uint32_t width = 1728;
    std::uint32_t height = 2200;
    // 1 means that chunks at the right and bottom edges are cut to the image, 0 that they keep
    // their full size. takeGeometry refuses anything higher.
    std::uint32_t chunksCut = 1;
    // When a tile dimension is missing the image's own is used, so a file that gives neither is a
    // single chunk.
    std::optional<std::uint32_t> tileWidth;
    std::optional<std::uint32_t> tileLength;
    // Borrowed from the interface and not freed here. It is read long after open(), with one entry
    // for each chunk, so the array has to live on with the interface.
    const std::uint32_t* byteCounts = nullptr;
    std::uint32_t orientation = 1;
    float xResolution = 0.0F;
    float yResolution = 0.0F;
    // 3 makes the resolutions count per centimetre; other values leave them as given.
    std::uint32_t unit = 2;
};

FeGenReader::FeGenReader(const char* fileName, const char* formatName,
                         std::unique_ptr<FeFileInterface> fileInterface)
    : formatName_(formatName != nullptr ? formatName : ""),
      interface_(std::move(fileInterface)),
      colorSpace_(csNonVisualSpace()),
      fileName_(fileName != nullptr ? fileName : "") {}

// The interface goes first, while the file access it may be reading through still exists. The
// access is counted by hand, so the last holder deletes it.
FeGenReader::~FeGenReader() {
    interface_.reset();
    if (access_ != nullptr && --access_->refCount() == 0) {
        delete access_;
    }
}

// Takes a share in the access. The same object given twice is counted once, and the new one is
// counted before the old one is let go. It has to be set before open() for the file's size to be
// known there.
void FeGenReader::keepAccess(FeFileAccess* access) {
    if (access == nullptr || access == access_) {
        return;
    }
    ++access->refCount();
    if (access_ != nullptr && --access_->refCount() == 0) {
        delete access_;
    }
    access_ = access;
}

// Returns 1 when the image can be read and 0 when it is refused. The steps depend on each other:
// the row size needs width and pixel type, chooseCodec needs the row size and chunk layout, and
// checkByteCounts needs to know which decoder was chosen.
int FeGenReader::open() {
    if (interface_ == nullptr) {
        return 0;
    }
    if (interface_->open(0) == 0) {
        recordFailure("the file cannot be read");
        return 0;
    }
    rawRows_ = false;
    bottomUp_ = false;
    opened_ = true;
    compressionName_.reset();
    if (access_ != nullptr) {
        // 0 stands for an unknown size, and a negative answer is taken as that; the checks against
        // the file's length then do not apply.
        fileBytes_ = std::max<std::int64_t>(0, access_->size());
    }
    const Attributes file = readAttributes();
    if (file.compression != nullptr) {
        compressionName_ = file.compression;
    } else if (FeFailure why = interface_->failure(); !why.reason.empty()) {
        // The interface named no compression because it knows it cannot deliver the file's rows: say so
        // now rather than after an image has been made for them.
        return refuse(std::move(why));
    }
    // Clamped so that a huge value does not turn negative in the cast.
    orientation_ = static_cast<std::int32_t>(std::min<std::uint32_t>(file.orientation, maxInt32));
    xResolution_ = file.xResolution;
    yResolution_ = file.yResolution;
    centimetres_ = file.unit == 3;
    byteCounts_ = file.byteCounts;
    if (FeResult<void> geometry = takeGeometry(file); !geometry) {
        return refuse(geometry.failure());
    }
    if (FeResult<void> layout = takeSampleLayout(file); !layout) {
        return refuse(layout.failure());
    }
    // Worked out in 64 bits and tested before it is narrowed. The first test keeps the product in
    // the second within 64 bits; the second makes rowBytes_ * chunkRows_ fit an int32, which
    // chunkByteSize relies on. Rows of 3000 bytes in one strip of 1000000 rows make 3000000000
    // bytes and are refused.
    const std::uint64_t bytesPerRow =
        ::rowBytes(static_cast<std::uint32_t>(width_), static_cast<std::uint32_t>(bitsPerPixel_));
    if (bytesPerRow > static_cast<std::uint64_t>(maxInt32) ||
        static_cast<std::int64_t>(bytesPerRow) * chunkRows_ > maxChunkBytes) {
        return refuse(
            FeFailure{"image too large: " + std::to_string(width_) + " x " + std::to_string(height_)});
    }
    rowBytes_ = static_cast<std::int32_t>(bytesPerRow);
    chooseCodec();
    if (FeResult<void> counts = checkByteCounts(); !counts) {
        return refuse(counts.failure());
    }
    setUpCodecs();
    endChunks();
    return 1;
}

// Fills an Attributes from the interface, where an answer of 0 means that the attribute is not
// known.
FeGenReader::Attributes FeGenReader::readAttributes() {
    Attributes file;
    // The interface writes into a slot of the field's own type, and the field is set only on
    // success, so a refused query leaves the default in place. The field's type must therefore
    // match what the interface writes for that code.
    const auto get = [this](std::int32_t code, auto& value) {
        std::remove_reference_t<decltype(value)> slot{};
        if (interface_->getAttribute(code, &slot) == 0) {
            return false;
        }
        value = slot;
        return true;
    };
    const auto getOptional = [this](std::int32_t code, std::optional<std::uint32_t>& value) {
        std::uint32_t slot = 0;
        if (interface_->getAttribute(code, &slot) != 0) {
            value = slot;
        }
    };
    get(ATTR_COMPRESSION, file.compression);
    get(ATTR_BITS_PER_SAMPLE, file.bits);
    get(ATTR_SAMPLES_PER_PIXEL, file.samples);
    getOptional(ATTR_PHOTOMETRIC, file.photometric);
    get(ATTR_IMAGE_WIDTH, file.width);
    get(ATTR_IMAGE_LENGTH, file.height);
    // Remembers whether the file said how its chunks are cut; chunkName leaves strips and tiles
    // out of messages when it did not.
    namedChunks_ = get(ATTR_STRIPPED, file.chunksCut);
    getOptional(ATTR_TILE_WIDTH, file.tileWidth);
    getOptional(ATTR_TILE_LENGTH, file.tileLength);
    get(ATTR_STRIP_BYTE_COUNTS, file.byteCounts);
    get(ATTR_ORIENTATION, file.orientation);
    get(ATTR_X_RESOLUTION, file.xResolution);
    get(ATTR_Y_RESOLUTION, file.yResolution);
    get(ATTR_RESOLUTION_UNIT, file.unit);
    return file;
}

// Checks the sizes in 64 bits before narrowing them, and refuses zero chunk sizes before they
// become divisors. A 1728 x 2200 image with a tile length of 64 and no tile width gets chunks of
// 1728 x 64, 1 across and 35 down.
FeResult<void> FeGenReader::takeGeometry(const Attributes& file) {
    const std::int64_t width = file.width;
    const std::int64_t height = file.height;
    const std::int64_t columns = file.tileWidth.value_or(file.width);
    const std::int64_t rows = file.tileLength.value_or(file.height);
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    if (width == 0 || height == 0) {
        return FeFailure{"empty image: " + size};
    }
    if (width > maxInt32 || height > maxInt32) {
        return FeFailure{"image too large: " + size};
    }
    if (columns == 0 || rows == 0 || columns > maxInt32 || rows > maxInt32 || file.chunksCut > 1) {
        return FeFailure{"bad strip or tile size"};
    }
    width_ = static_cast<std::int32_t>(width);
    height_ = static_cast<std::int32_t>(height);
    chunksCut_ = static_cast<std::int32_t>(file.chunksCut);
    // Chunks cut at the image edge never hold more than the image; full-size tiles may.
    chunkColumns_ = static_cast<std::int32_t>(chunksCut_ == 1 ? std::min(columns, width) : columns);
    // With a tile length of 5000 and a height of 2200, cut chunks get 2200 rows and full-size ones
    // keep 5000.
    chunkRows_ = static_cast<std::int32_t>(chunksCut_ == 1 ? std::min(rows, height) : rows);
    const std::int64_t across = ceilingDivide(width, chunkColumns_);
    const std::int64_t down = ceilingDivide(height, chunkRows_);
    // Bounds the product that chunkCount later computes in 32 bits.
    if (across * down > maxInt32) {
        return FeFailure{"too many strips or tiles"};
    }
    chunksAcross_ = static_cast<std::int32_t>(across);
    chunksDown_ = static_cast<std::int32_t>(down);
    return {};
}

// Maps the file's samples to the library's pixels, which come out at 1, 8 or 32 bits. fileBits_
// and fileSamples_ keep the stored form, while bitsPerPixel_ is the form handed out. Four-bit grey
// has fileBits_ 4 and bitsPerPixel_ 8; three samples of 8 bits have fileSamples_ 3 and
// bitsPerPixel_ 32.
FeResult<void> FeGenReader::takeSampleLayout(const Attributes& file) {
    const FeFailure unsupported{std::to_string(file.bits) + " bits per sample and " +
                                std::to_string(file.samples) + " samples per pixel are not supported"};
    // Samples wider than a byte, or of no known count, have no pixel type to go into: rows of them would
    // be longer than the rows the reader hands out.
    if (file.bits > 8 || file.samples == 0 || file.samples > 4) {
        return unsupported;
    }
    std::uint32_t photometric = 0;
    if (file.photometric) {
        photometric = *file.photometric;
    } else if (file.samples == 1) {
        // Without a stated interpretation, one sample is read as grey with 0 as black, and three
        // or four as RGB. Two samples suggest neither and are refused.
        photometric = 1;
    } else if (file.samples >= 3) {
        photometric = 2;
    } else {
        return unsupported;
    }
    fileBits_ = static_cast<std::int32_t>(std::max<std::uint32_t>(file.bits, 1));
    fileSamples_ = static_cast<std::int32_t>(file.samples);
    const std::int32_t bits = file.bits <= 1 ? 1 : 8;
    const std::int32_t samples = file.samples > 1 ? 4 : 1;
    bitsPerPixel_ = bits * samples;
    // One entry for each value a sample can have: 16 for 4 bits, 256 for 8.
    paletteEntries_ = 1 << file.bits;
    whiteIsZero_ = photometric == 0;
    // One-bit images go to the bitonal space whatever the interpretation says; the interpretation
    // still decides whiteIsZero_, which the normaliser is given.
    if (bitsPerPixel_ == 1) {
        colorSpace_ = csBitonalSpace();
        pixelType_ = FePixelType(1);
        return {};
    }
    switch (photometric) {
        case 0:
        case 1:
            if (samples != 1) {
                return unsupported;
            }
            colorSpace_ = csGraySpace();
            pixelType_ = FePixelType(2);
            return {};
        case 2:
            if (samples != 4 || file.bits != 8) {
                return unsupported;
            }
            colorSpace_ = csRgbSpace();
            pixelType_ = FePixelType(file.samples == 3 ? 3 : 4);
            return {};
        case 3:
            pixelType_ = FePixelType(2);
            if (samples != 1) {
                return unsupported;
            }
            if (!makePalette(file)) {
                return FeFailure{"palette image without a colour map"};
            }
            return {};
        default:
            return FeFailure{"photometric interpretation " + std::to_string(photometric) +
                             " is not supported"};
    }
}

// Builds the palette colour space from the file's map and returns false when there is no map. It
// needs bitsPerPixel_ and paletteEntries_, so takeSampleLayout sets those first.
bool FeGenReader::makePalette(const Attributes&) {
    const void* map = nullptr;
    if (interface_->getAttribute(ATTR_COLOR_MAP, &map) == 0 || map == nullptr) {
        return false;
    }
    std::uint32_t order = 1;
    std::uint32_t layout = 1;
    auto componentBits = static_cast<std::uint32_t>(bitsPerPixel_);
    bool described = interface_->getAttribute(ATTR_PALETTE_ORDER, &order) != 0;
    // The query stands to the left of the || so that it is made even when an earlier one was
    // answered. The other way round, short-circuiting would skip it and leave the default layout.
    described = (interface_->getAttribute(ATTR_PALETTE_LAYOUT, &layout) != 0) || described;
    described = (interface_->getAttribute(ATTR_PALETTE_BITS, &componentBits) != 0) || described;
    std::vector<CsColor> colours(static_cast<std::size_t>(paletteEntries_));
    if (!described) {
        // The map is the table itself, as packed colours; only the file's own entries are read of it.
        std::memcpy(colours.data(), map, colours.size() * sizeof(CsColor));
    } else {
        // Layout 2 keeps each component in a run of its own; otherwise the three lie side by side
        // in each entry. Order 2 reverses the components.
        const bool interleaved = layout != 2;
        const std::int32_t elementBytes = componentBits <= 8 ? 1 : componentBits <= 16 ? 2 : 4;
        const auto* bytes = static_cast<const BYTE*>(map);
        for (std::int32_t i = 0; i < paletteEntries_; ++i) {
            BYTE rgb[3] = {};
            for (std::int32_t c = 0; c < 3; ++c) {
                // With 16 entries, the green of entry 5 is element 5 * 3 + 1 = 16 when interleaved
                // and 5 + 1 * 16 = 21 in separate runs. Order 2 takes red from k = 2, so element
                // 17 when interleaved.
                const std::int64_t k = order == 2 ? 2 - c : c;
                const std::int64_t element =
                    std::int64_t{i} * (interleaved ? 3 : 1) + k * (interleaved ? 1 : paletteEntries_);
                rgb[c] = colourMapByte(bytes, element, elementBytes);
            }
            colours[static_cast<std::size_t>(i)] = CsColor(rgb[0], rgb[1], rgb[2]);
        }
    }
    colorSpace_ = newCsPalette(csRgbSpace(), paletteEntries_, 0, colours, nullptr);
    return true;
}

// Decides how chunks leave the reader. compressedChunks_ passes them on coded, storedDecoder_ has
// bottom-up strips decoded here, and with neither the data is delivered as rows. When rows are
// delivered for want of a file decoder, or after decoding here, codecId_ ends up naming a memory
// codec instead of the file's.
void FeGenReader::chooseCodec() {
    FePlaneCodecTable* codecs = currentCodecs();
    codecId_ = 0;
    if (codecs == nullptr) {
        return;
    }
    if (compressionName_) {
        codecId_ = codecs->findPlaneCodec(compressionName_->c_str());
    }
    if (codecs->decoderFor(codecId_) == nullptr) {
        // The table has no decoder for this compression, so the interface is asked for its own row
        // codec, which is wrapped and registered under its name.
        if (std::unique_ptr<FeCodecInterface> rawDecoder{interface_->createRawDecoder()}) {
            // The name is copied into a string before the move below, which leaves rawDecoder
            // null.
            const std::string name = rawDecoder->name() != nullptr ? rawDecoder->name() : "";
            auto decoder = std::make_unique<FeGenDecPlaneCodec>(std::move(rawDecoder));
            std::unique_ptr<FePlaneCodec> encoder;
            if (std::unique_ptr<FeCodecInterface> rawEncoder{interface_->createRawEncoder()}) {
                encoder = std::make_unique<FeGenDecPlaneCodec>(std::move(rawEncoder));
            }
            // The table frees whatever of the two it does not keep.
            codecId_ = codecs->registerPlaneCodec(name.c_str(), std::move(encoder), std::move(decoder),
                                                  nullptr, codecId_);
        }
    }
    // A chunk is kept as stored only when something can decode it, and only when its rows need no
    // turning: a bottom-up file's rows are turned as they are read, whatever its compression, so its
    // coded strips are decoded here and read as rows like those of an uncompressed file.
    const bool decodable = codecs->decoderFor(codecId_) != nullptr;
    storedDecoder_.reset();
    storedStrip_ = -1;
    // Byte counts are needed to fetch a strip whole, and a single column of chunks because the
    // decoded data is later served as whole image rows.
    if (decodable && byteCounts_ != nullptr && orientation_ == 4 && chunksAcross_ == 1) {
        storedDecoder_ = codecs->decoderFor(codecId_);
    }
    compressedChunks_ = byteCounts_ != nullptr && decodable && storedDecoder_ == nullptr;

    std::uint32_t samples = static_cast<std::uint32_t>(fileSamples_);
    std::uint32_t wantsRgbx = 0;
    // An interface that says yes here has its three-sample pixels treated as four samples wide: 8
    // * 4 = 32 bits to the normaliser instead of 24.
    if (fileSamples_ == 3 && interface_->queryAttribute(ATTR_WANTS_RGBX, &wantsRgbx) != 0) {
        samples = 4;
    }
    const bool decodedHere = storedDecoder_ != nullptr;
    normaliser_.setup(fileBits_ * static_cast<std::int32_t>(samples), whiteIsZero_,
                      compressedChunks_ || decodedHere ? 1 : 0, colorSpace_.kind());
    if (decodedHere) {
        storedDecoder_->setup(colorSpace_, pixelType_, &normaliser_);
    } else if (decodable) {
        // The table can decode this file's own codec, so codecId_ and the compression name stay
        // the file's. What follows is for rows, which take a memory codec.
        return;
    }
    std::uint32_t stride = 0;
    // Stored rows are taken as they are only when they need no normalising and a whole chunk of them
    // could be in the file at all: the chunk's buffer is sized by the header.
    const std::int64_t storedChunkBytes = std::int64_t{rowBytes_} * chunkRows_;
    // The stride must equal rowBytes_ because raw rows are cut from the chunk at that spacing.
    rawRows_ = !decodedHere && interface_->getAttribute(ATTR_ROW_STRIDE, &stride) != 0 &&
               stride == static_cast<std::uint32_t>(rowBytes_) &&
               normaliser_.operation() == SampleNormaliser::Operation::none &&
               (fileBytes_ == 0 || storedChunkBytes <= fileBytes_);
    bottomUp_ = orientation_ == 4;
    if (bottomUp_) {
        // Must come after the tests for 4, here and where storedDecoder_ is chosen; from now on
        // bottomUp_ alone tells readChunkRows to turn the rows.
        orientation_ = 1;
    }
    compressionName_ = bitsPerPixel_ == 1 ? bitonalMemoryCodec : colourMemoryCodec;
    codecId_ = codecs->findPlaneCodec(compressionName_->c_str());
}

// Checks the byte counts before chunks are fetched by them, so that later casts to int32 and
// buffer sizes hold. It applies when chunks are read coded, whether they are passed on or decoded
// here.
FeResult<void> FeGenReader::checkByteCounts() const {
    if (!compressedChunks_ && storedDecoder_ == nullptr) {
        return {};
    }
    // The file's length is the tighter limit when it is known; otherwise what fits a buffer is the
    // limit.
    const std::int64_t limit = fileBytes_ > 0 ? std::min(fileBytes_, maxChunkBytes) : maxChunkBytes;
    for (std::int32_t i = 0; i < chunkCount(); ++i) {
        const std::int64_t bytes = byteCounts_[i];
        if (bytes == 0) {
            return FeFailure{"no coded data" + chunkName(i)};
        }
        if (bytes > limit) {
            return FeFailure{"coded data" + chunkName(i) + " larger than the file"};
        }
        // The image is made for every pixel the file claims before a chunk is decoded: data too short to
        // fill its chunk cannot be a whole file, however small it is and however large its claim.
        const FeCell extent = chunkExtent(i);
        // Rows are counted as stored, padded to a whole byte: 101 pixels of one 4-bit sample take
        // (404 + 7) / 8 = 51 bytes.
        const std::int64_t storedRowBytes = (std::int64_t{extent.column} * fileBits_ * fileSamples_ + 7) / 8;
        // Strips decoded here to be turned are named by their decoder: the compression name is by now
        // that of the memory codec.
        const std::string codec =
            storedDecoder_ != nullptr ? std::string(storedDecoder_->name()) : compressionName_.value_or("");
        // No answer means that no bound is known for this codec, and the chunk passes. A bound of
        // 40 rows for a strip of 64 refuses the file.
        const std::optional<std::int64_t> rows = feLargestDecodedRows(codec, bytes, storedRowBytes);
        if (rows && *rows < extent.row) {
            return FeFailure{"coded data" + chunkName(i) + " (" + std::to_string(bytes) +
                             " bytes) cannot hold " + std::to_string(extent.row) + " rows of " +
                             std::to_string(extent.column) + " pixels"};
        }
    }
    return {};
}

// Runs after chooseCodec, so codecId_ is either the file's own codec or the memory codec for rows.
void FeGenReader::setUpCodecs() {
    FePlaneCodecTable* codecs = currentCodecs();
    if (codecs == nullptr) {
        return;
    }
    encoder_ = codecs->encoderFor(codecId_);
    if (encoder_ != nullptr) {
        encoder_->setup(colorSpace_, pixelType_, nullptr);
    }
    decoder_ = codecs->decoderFor(codecId_);
    if (decoder_ != nullptr) {
        // Chunks read as rows are normalised on the way in; when tiles decode what they compressed
        // themselves, the samples are already the library's.
        SampleNormaliser asDelivered;
        // Describes samples already in the library's form. It lives only for this call, so setup
        // must not hold on to the pointer.
        asDelivered.setup(bitsPerPixel_, bitsPerPixel_ == 1, 0, colorSpace_.kind());
        decoder_->setup(colorSpace_, pixelType_, compressedChunks_ ? &normaliser_ : &asDelivered);
    }
}

// Refuses the file with a reason the reader found itself, unless one is already recorded. It
// returns 0 so that open() can return it directly.
int FeGenReader::refuse(FeFailure why) {
    failurePoint_ = interface_ != nullptr ? interface_->origin() : FePoint(0, 0);
    if (failure_.reason.empty()) {
        failure_ = std::move(why);
    }
    return 0;
}

// For failures met while reading: the interface's own reason is preferred, and the fallback is
// used when it has none. A reason already recorded stays, since later failures often follow from
// the first.
void FeGenReader::recordFailure(const std::string& fallback) {
    failurePoint_ = interface_ != nullptr ? interface_->origin() : FePoint(0, 0);
    if (!failure_.reason.empty()) {
        return;
    }
    FeFailure why = interface_ != nullptr ? interface_->failure() : FeFailure{};
    failure_ = why.reason.empty() ? FeFailure{fallback} : std::move(why);
}

// Starts with a space, so it can be appended to a message as it is: "no coded data of strip 3". It
// is empty when the file did not say how it is cut.
std::string FeGenReader::chunkName(std::int32_t chunkIndex) const {
    if (!namedChunks_) {
        return {};
    }
    return (chunksCut_ == 1 ? " of strip " : " of tile ") + std::to_string(chunkIndex);
}

// Turns the decoder's failure point, a row within the chunk, into an image row. With strips of 64
// rows, row 10 of strip 3 is 3 * 64 + 10 = 202. A negative point means no failure, so this can
// follow every decoding call.
void FeGenReader::noteDecodeFailure(std::int32_t chunkIndex, const FePlaneCodec& decoder) {
    if (!failure_.reason.empty() || decoder.failurePoint() < 0) {
        return;
    }
    const std::string why = decoder.failure().reason;
    const std::int64_t row =
        (chunkIndex >= 0 && chunkIndex < chunkCount() ? firstRowOf(chunkIndex) : 0) + decoder.failurePoint();
    failure_ = FeFailure{(why.empty() ? std::string("damaged coded data") : why) + " at row " +
                         std::to_string(row) + chunkName(chunkIndex)};
}

// Keeps the interface resumed across several reads. Holds nest: while one is out, beginChunks and
// endChunks leave the interface alone, and the last releaseHold suspends it. A failed resume takes
// no hold and must not be matched by a release.
bool FeGenReader::holdOpen() {
    if (holds_ > 0) {
        ++holds_;
        return true;
    }
    if (beginChunks() == 0) {
        endChunks();
        return false;
    }
    ++holds_;
    return true;
}

void FeGenReader::releaseHold() {
    // A release without a hold is ignored, so the count does not go below 0.
    if (holds_ > 0 && --holds_ == 0) {
        endChunks();
    }
}

int FeGenReader::beginChunks() {
    if (holds_ > 0) {
        return 1;
    }
    return interface_ != nullptr ? interface_->resume() : 0;
}

void FeGenReader::endChunks() {
    if (interface_ != nullptr && holds_ == 0) {
        interface_->suspend();
    }
}

// Always given per inch: 100 per centimetre becomes 254.
double FeGenReader::xResolution(std::int32_t) const {
    return centimetres_ ? double{xResolution_} * 2.54 : double{xResolution_};
}

double FeGenReader::yResolution(std::int32_t) const {
    return centimetres_ ? double{yResolution_} * 2.54 : double{yResolution_};
}

std::int32_t FeGenReader::chunkCount() const {
    return chunksDown_ * chunksAcross_;
}

std::int32_t FeGenReader::chunkLayout(std::int32_t, std::int32_t) const {
    // 1 means that a chunk spans the full height, 2 stands for full-width strips and 3 for tiles.
    // The height is tested first, so a single chunk counts as 1.
    if (chunkRows_ >= height_) {
        return 1;
    }
    return chunkColumns_ >= width_ ? 2 : 3;
}

// Chunks are numbered left to right, then down: with 4 across, row 2 and column 1 give 2 * 4 + 1 =
// 9. Positions outside the grid give -1, including the one nextChunk ends with.
std::int32_t FeGenReader::chunkIndex(FeCell position) const {
    if (position.row < 0 || position.row >= chunksDown_ || position.column < 0 ||
        position.column >= chunksAcross_) {
        return -1;
    }
    return position.row * chunksAcross_ + position.column;
}

// Coded chunks have the size the file gives; others have room for a full chunk of whole image
// rows, even when the last strip is shorter. checkByteCounts and open() have bounded both to an
// int32.
std::int32_t FeGenReader::chunkByteSize(std::int32_t chunkIndex) const {
    if (chunkIndex < 0 || chunkIndex >= chunkCount()) {
        return 0;
    }
    if (compressedChunks_) {
        return static_cast<std::int32_t>(byteCounts_[chunkIndex]);
    }
    return rowBytes_ * chunkRows_;
}

// Rows and columns a chunk holds; a bad index gives -1 for both. Full-size tiles keep their size
// at the edges. Cut chunks shrink there: 2200 rows in strips of 64 leave the last of 35 with 2200
// - 34 * 64 = 24.
FeCell FeGenReader::chunkExtent(std::int32_t chunkIndex) const {
    if (chunkIndex < 0 || chunkIndex >= chunkCount() || (chunksCut_ != 0 && chunksCut_ != 1)) {
        return FeCell(-1, -1);
    }
    if (chunksCut_ == 0) {
        return FeCell(chunkRows_, chunkColumns_);
    }
    const std::int32_t column = chunkIndex % chunksAcross_;
    const std::int32_t row = chunkIndex / chunksAcross_;
    const std::int32_t columns =
        column == chunksAcross_ - 1 ? width_ - (chunksAcross_ - 1) * chunkColumns_ : chunkColumns_;
    const std::int32_t rows = row == chunksDown_ - 1 ? height_ - (chunksDown_ - 1) * chunkRows_ : chunkRows_;
    return FeCell(rows, columns);
}

FeCell FeGenReader::nextChunk(FeCell position) const {
    if (position.column + 1 < chunksAcross_) {
        return FeCell(position.row, position.column + 1);
    }
    if (position.row + 1 < chunksDown_) {
        return FeCell(position.row + 1, 0);
    }
    return FeCell(-1, -1);
}

std::int32_t FeGenReader::firstRowOf(std::int32_t chunkIndex) const {
    // The division comes first and drops the column: with 4 across and 256 rows to a chunk, chunk
    // 9 starts at 9 / 4 * 256 = 512.
    return chunkIndex / chunksAcross_ * chunkRows_;
}

// Fills the buffer with one chunk, coded or as rows, and reports trouble through the recorded
// failure rather than a result. The caller's buffer must hold chunkByteSize bytes. The raw path
// does not resume the interface itself, and open() left it suspended, so the caller brackets it
// with beginChunks or a hold.
void FeGenReader::readChunk(std::int32_t chunkIndex, BYTE* buffer) {
    if (!opened_ || buffer == nullptr || chunkIndex < 0 || chunkIndex >= chunkCount()) {
        recordFailure("no such strip or tile: " + std::to_string(chunkIndex));
        return;
    }
    if (compressedChunks_ || rawRows_) {
        if (interface_->readRaw(chunkIndex, buffer) == 0) {
            recordFailure("the data" + chunkName(chunkIndex) + " cannot be read");
        }
        return;
    }
    readChunkRows(chunkIndex, buffer);
}

void FeGenReader::readChunkRows(std::int32_t chunkIndex, BYTE* buffer) {
    // Rows are whole image rows: only strips can be assembled from them.
    if (chunksAcross_ != 1) {
        recordFailure("tiles cannot be read as rows");
        return;
    }
    const std::int32_t first = firstRowOf(chunkIndex);
    // A full-size chunk may reach below the image; buffer rows past the last image row are left
    // unwritten.
    const std::int32_t rows = std::min(chunkExtent(chunkIndex).row, height_ - first);
    for (std::int32_t k = 0; k < rows; ++k) {
        // Bottom-up files store image row height - 1 - s as row s: read in stored order, fill upwards.
        const std::int32_t stored = bottomUp_ ? height_ - first - rows + k : first + k;
        const std::int32_t bufferRow = bottomUp_ ? height_ - 1 - stored - first : k;
        BYTE* row = buffer + std::int64_t{bufferRow} * rowBytes_;
        // Clears the row's last four bytes first, so padding that the read leaves alone is zero.
        // It needs rows of at least four bytes.
        std::memset(row + rowBytes_ - 4, 0, 4);
        if (!readStoredRow(stored, row)) {
            dropStoredStrip();
            return;
        }
    }
    dropStoredStrip();
}

bool FeGenReader::readStoredRow(std::int32_t storedRow, BYTE* row) {
    if (storedDecoder_ == nullptr) {
        if (interface_->readRow(storedRow, row) == 0) {
            recordFailure("row " + std::to_string(storedRow) + " cannot be read");
            return false;
        }
        // Rows from the interface are normalised here. Those from a stored strip are not, because
        // storedDecoder_ was set up with the same normaliser and has done it.
        normaliser_.apply(row, width_);
        return true;
    }
    const std::int32_t strip = storedRow / chunkRows_;
    if (strip != storedStrip_ && !decodeStoredStrip(strip)) {
        return false;
    }
    const std::size_t at = static_cast<std::size_t>(storedRow - strip * chunkRows_) * rowBytes_;
    std::memcpy(row, storedRows_.data() + at, static_cast<std::size_t>(rowBytes_));
    return true;
}

// Decodes one strip, in the file's order, into storedRows_. It returns false when the strip cannot
// be read; damaged data still returns true, with the failure noted and the missing rows left to
// the decoder or zero.
bool FeGenReader::decodeStoredStrip(std::int32_t strip) {
    // Dropped first, so that a failure below leaves no strip marked as present and two decoded
    // strips are not held at once.
    dropStoredStrip();
    if (strip < 0 || strip >= chunkCount()) {
        recordFailure("more strips asked for than the file has");
        return false;
    }
    const std::int32_t rows = chunkExtent(strip).row;
    const std::int32_t bytes = static_cast<std::int32_t>(byteCounts_[strip]);
    // Rounded up to whole words, with the spare bytes zero: 10 coded bytes get a buffer of 12.
    std::vector<BYTE> coded((static_cast<std::size_t>(bytes) + 3) & ~std::size_t{3}, 0);
    beginChunks();
    const int read = interface_->readRaw(strip, coded.data());
    endChunks();
    if (read == 0) {
        recordFailure("the data" + chunkName(strip) + " cannot be read");
        return false;
    }
    // Rows the decoder does not deliver, from damaged or short data, stay zero, as a tile leaves them.
    storedRows_.assign(static_cast<std::size_t>(rows) * rowBytes_, 0);
    FePlaneRowBuf buffer(storedRows_.data(), 0, FALSE, rowBytes_, rows);
    storedDecoder_->begin(FeCell(rows, chunkColumns_), rows, bytes);
    // All rows are asked for in one call, so one call may do. The count bounds the loop to rows +
    // 1 calls should the decoder go on answering that rows are done.
    for (std::int32_t calls = 0; calls <= rows; ++calls) {
        if (storedDecoder_->process(buffer, coded.data()) != fePlaneCodecRowsDone) {
            break;
        }
    }
    noteDecodeFailure(strip, *storedDecoder_);
    storedDecoder_->end();
    // Set last, when storedRows_ really holds this strip.
    storedStrip_ = strip;
    return true;
}

void FeGenReader::dropStoredStrip() {
    storedStrip_ = -1;
    storedRows_.clear();
    // clear() alone would keep the strip's memory allocated.
    storedRows_.shrink_to_fit();
}

// Delivers the next image row and moves the cursor on. A row that cannot be had from a chunk is
// zero, and the cursor still advances, so later rows keep their place. The caller's row must hold
// at least rowBytes_ bytes; without that nothing is written and the cursor stays.
void FeGenReader::readRow(FePlaneRowBuf& rowBuffer) {
    BYTE* row = rowBuffer.writeRow();
    if (!opened_ || row == nullptr || rowBuffer.rowLength() < rowBytes_) {
        recordFailure("no room for a row");
        return;
    }
    std::memset(row + rowBytes_ - 4, 0, 4);
    if (nextRow_ >= height_) {
        std::memset(row, 0, static_cast<std::size_t>(rowBytes_));
        recordFailure("more rows asked for than the image has");
        return;
    }
    if (compressedChunks_ || rawRows_) {
        if (rowsLeftInChunk_ == 0 && !loadNextStoredChunk()) {
            std::memset(row, 0, static_cast<std::size_t>(rowBytes_));
        } else if (chunkBuffer_.empty() || (compressedChunks_ && decoder_ == nullptr)) {
            // The chunk could not be read or decoded: its rows come out blank.
            std::memset(row, 0, static_cast<std::size_t>(rowBytes_));
        } else if (compressedChunks_) {
            decoder_->process(rowBuffer, chunkBuffer_.data());
            // loadNextStoredChunk has already moved the counter on, so the chunk being decoded is
            // the one before it.
            noteDecodeFailure(chunkCounter_ - 1, *decoder_);
        } else {
            // Copies no more than the chunk still holds and fills the rest with zeros, so a short
            // buffer is not read past its end.
            const std::size_t available = chunkBuffer_.size() - chunkCursor_;
            const std::size_t taken = std::min(available, static_cast<std::size_t>(rowBytes_));
            std::memcpy(row, chunkBuffer_.data() + chunkCursor_, taken);
            std::memset(row + taken, 0, static_cast<std::size_t>(rowBytes_) - taken);
            chunkCursor_ += taken;
        }
        // The first test matters when no chunk could be loaded: the count is then 0 and must not
        // go negative.
        if (rowsLeftInChunk_ > 0 && --rowsLeftInChunk_ == 0) {
            chunkBuffer_.clear();
            chunkBuffer_.shrink_to_fit();
        }
    } else if (readStoredRow(nextRow_, row)) {
        // Row by row the strips come in order: each is decoded once and let go after its last row.
        if (storedDecoder_ != nullptr && (nextRow_ + 1) % chunkRows_ == 0) {
            dropStoredStrip();
        }
    }
    ++nextRow_;
}

// Fetches the next strip for readRow and, when it is coded, starts the decoder on it. False means
// there is no strip to serve; true may also mean an unreadable strip, whose buffer is then empty.
bool FeGenReader::loadNextStoredChunk() {
    // Row by row, a stored chunk must be a strip: tiles hold pieces of several rows.
    if (chunkCounter_ >= chunkCount() || chunksAcross_ != 1) {
        recordFailure(chunksAcross_ != 1 ? "tiles cannot be read as rows"
                                         : "more strips asked for than the file has");
        return false;
    }
    // Moved on before the read, so a strip that fails is not tried again.
    const std::int32_t chunk = chunkCounter_++;
    const std::int32_t bytes = chunkByteSize(chunk);
    // At least 1, because readRow takes a row off the count right after loading.
    const std::int32_t rows = std::max(1, std::min(chunkExtent(chunk).row, height_ - firstRowOf(chunk)));
    rowsLeftInChunk_ = rows;
    chunkCursor_ = 0;
    chunkBuffer_.assign((static_cast<std::size_t>(bytes) + 3) & ~std::size_t{3}, 0);
    beginChunks();
    const int read = interface_->readRaw(chunk, chunkBuffer_.data());
    endChunks();
    if (read == 0) {
        recordFailure("the data" + chunkName(chunk) + " cannot be read");
        // The empty buffer makes readRow blank this strip's rows, while rowsLeftInChunk_ still
        // counts them off so that the next strip starts at its proper row.
        chunkBuffer_.clear();
        return true;
    }
    if (compressedChunks_) {
        // One row per call, matching the single row readRow passes to process.
        decoder_->begin(FeCell(rows, chunkColumns_), 1, bytes);
    }
    return true;
}

// Rewinds the row cursor and drops half-read strips, so the new context reads from the first row.
// The reader has just one cursor: making another context also restarts reading for an earlier one.
Fef* FeGenReader::createFileContext() {
    nextRow_ = 0;
    chunkCounter_ = 0;
    rowsLeftInChunk_ = 0;
    chunkBuffer_.clear();
    dropStoredStrip();
    return new FeFileCxt(this, FePoint(width_, height_), pixelType_, colorSpace_);
}
