/*
 * Writes a pixel array to an image file through a format module's file interface. setup has to run
 * first: it offers the module size, strips, compression, colour map and row order as attributes,
 * reads back what the module answers, and leaves the outcome in fields that write relies on. write
 * then pulls rows from a read context over the array and sends them either through a plane codec,
 * whose output goes out as raw strip bytes, or one at a time as plain rows. Both paths share
 * nextRow, which packs pixels where needed, and goOn, which lets a progress callback stop the
 * work.
 */
#include "imagefiles/FeGenWriter.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "imagefiles/FeAttributes.h"
#include "imagefiles/FeFileInterface.h"
#include "imagefiles/FeGenDecPlaneCodec.h"
#include "imagefiles/FePlaneCodecTable.h"
#include "imaging/FeDirection.h"
#include "imaging/FeLibrary.h"
#include "imaging/FePixArray.h"
#include "imaging/FePixArrayReadCxt.h"

namespace {

constexpr std::uint32_t topDown = 1;
constexpr std::uint32_t bottomUp = 4;
constexpr std::int32_t packedRgbBits = 24;
constexpr std::int32_t widestPaletteBits = 16;

// Attributes travel as unsigned integers, so a negative value is sent as 0 instead of wrapping to
// a huge one.
std::uint32_t asInteger(std::int32_t value) {
    return static_cast<std::uint32_t>(std::max(0, value));
}

// A colour map in the layout a module asks for: components of 1, 2 or 4 bytes (of a wider component the
// upper bytes carry the 8-bit value, as c x 257 in each 16-bit half), interleaved triplets or three
// arrays, red first or blue first.
class ColorMap {
  public:
    ColorMap(std::uint32_t componentBits, std::uint32_t order, std::uint32_t layout, std::int32_t entries)
        : componentBytes_(componentBits <= 8    ? 1
                          : componentBits <= 16 ? 2
                                                : 4),
          blueFirst_(order == 2),
          separate_(layout == 2),
          entries_(static_cast<std::size_t>(entries)),
          bytes_(entries_ * componentBytes_ * 3, 0) {}

    void set(std::size_t entry, const CsColor& colour) {
        const std::uint8_t first = blueFirst_ ? colour.blue() : colour.red();
        const std::uint8_t last = blueFirst_ ? colour.red() : colour.blue();
        put(entry, 0, first);
        put(entry, 1, colour.green());
        put(entry, 2, last);
    }
    const BYTE* data() const { return bytes_.data(); }

  private:
    void put(std::size_t entry, std::size_t component, std::uint8_t value) {
        // Slots count components, not bytes. For entry 2, component 1, the interleaved layout
        // gives slot 7, and separate arrays of 256 entries give slot 258, which is byte 516 when
        // components take 2 bytes.
        const std::size_t slot = separate_ ? component * entries_ + entry : entry * 3 + component;
        BYTE* at = &bytes_[slot * componentBytes_];
        switch (componentBytes_) {
            case 1:
                *at = value;
                break;
            case 2: {
                const auto wide = static_cast<std::uint16_t>(value * 257);
                std::memcpy(at, &wide, sizeof wide);
                break;
            }
            default: {
                // The product is widened to unsigned before the shift, because 255 x 257 = 65535
                // moved up 16 bits would not fit a signed int. A value of 0x12 becomes 0x12120000.
                const std::uint32_t wide = static_cast<std::uint32_t>(value * 257) << 16;
                std::memcpy(at, &wide, sizeof wide);
                break;
            }
        }
    }

    std::size_t componentBytes_;
    bool blueFirst_;
    bool separate_;
    std::size_t entries_;
    // Declared last because its size is computed from entries_ and componentBytes_, which must
    // already be initialised: 256 entries of 2-byte components take 1536 bytes.
    std::vector<BYTE> bytes_;
};

}  // namespace

FeGenWriter::FeGenWriter(FeFileInterface* fileInterface) : interface_(fileInterface) {}

FeGenWriter::~FeGenWriter() = default;

// Returns 0 only when the module refuses the colour map of a palette image; the answers to the
// other attributes set here are not treated as failures. The order matters: the strips and the
// encoder depend on the size and bitsPerPixel_, and the colour map on paletteEntries_.
int FeGenWriter::setup(FePixArray& array) {
    array_ = &array;
    colorSpace_ = array.colorSpace();
    pixelType_ = array.pixelType();

    std::int32_t bands = pixelType_.bands();
    std::uint32_t slot = 0;
    // Three bands become four only if the module asks for the extra sample and then accepts 4
    // samples per pixel; a refusal brings the count back to three. With 8-bit samples
    // bitsPerPixel_ is then 32 or 24, and 24 is what switches on the packing in nextRow.
    if (bands == 3 && interface_->queryAttribute(ATTR_WANTS_RGBX, &slot) != 0) {
        bands = 4;
    }
    slot = 4;
    if (bands == 4 && interface_->setAttribute(ATTR_SAMPLES_PER_PIXEL, &slot) == 0) {
        bands = 3;
    }
    bitsPerPixel_ = pixelType_.bitsPerSample() * bands;

    const FeRect& valid = array.validRect();
    // An empty rectangle gives a size of 0 by 0, which openRows later turns down, so write returns
    // 0 for it.
    width_ = valid.isEmpty() ? 0 : columnCountOf(valid);
    height_ = valid.isEmpty() ? 0 : rowCountOf(valid);
    slot = asInteger(width_);
    interface_->setAttribute(ATTR_IMAGE_WIDTH, &slot);
    slot = asInteger(height_);
    interface_->setAttribute(ATTR_IMAGE_LENGTH, &slot);
    slot = topDown;
    interface_->setAttribute(ATTR_ORIENTATION, &slot);

    negotiateStrips();
    chunkWidth_ = width_;
    slot = asInteger(width_);
    interface_->setAttribute(ATTR_TILE_WIDTH, &slot);

    chooseEncoder();

    std::uint32_t bits = asInteger(pixelType_.bitsPerSample());
    // The slot is preset with the array's own depth, which stands if the module gives no answer.
    // The clamp keeps the shift within range: 8 bits make 256 entries, and anything above 16 stops
    // at 65536.
    interface_->queryAttribute(ATTR_BITS_PER_SAMPLE, &bits);
    paletteEntries_ = std::int32_t{1} << std::clamp<std::uint32_t>(bits, 0, widestPaletteBits);
    if (colorSpace_.kind() == CsKind::palette && !sendColorMap()) {
        return 0;
    }

    // Top-down was offered earlier; the module is now asked what it really uses. Only an explicit
    // bottom-up answer turns the rows round, and no answer means top-down.
    slot = topDown;
    bottomUp_ = interface_->queryAttribute(ATTR_ORIENTATION, &slot) != 0 && slot == bottomUp;
    slot = 1;
    interface_->setAttribute(ATTR_PLANAR_CONFIG, &slot);
    return 1;
}

// The module's answer only decides whether the image is divided at all; the strip height comes
// from the batch size and is then sent back to the module. If a batch were 1000 bytes, rows of 300
// bytes would go three to a strip, and 10 rows would make (10 + 2) / 3 = 4 strips, the last
// holding one row.
void FeGenWriter::negotiateStrips() {
    std::uint32_t wanted = 0;
    if (interface_->getAttribute(ATTR_TILE_LENGTH, &wanted) != 0 && wanted < asInteger(height_)) {
        const std::uint64_t bytes =
            std::max<std::uint64_t>(1, rowBytes(asInteger(width_), asInteger(pixelType_.bitsPerPixel())));
        // A row longer than a batch still makes a strip of its own.
        rowsPerStrip_ = static_cast<std::int32_t>(std::max<std::uint64_t>(1, batchBytes / bytes));
        strips_ = (height_ + rowsPerStrip_ - 1) / rowsPerStrip_;
    } else {
        rowsPerStrip_ = height_;
        strips_ = 1;
    }
    std::uint32_t slot = asInteger(rowsPerStrip_);
    interface_->setAttribute(ATTR_TILE_LENGTH, &slot);
}

// Leaves encoder_ null when the file is uncompressed or no codec can be found, and write then
// hands over plain rows. compression_ keeps the name even when no encoder turns up for it.
void FeGenWriter::chooseEncoder() {
    encoder_.reset();
    compression_.reset();
    const char* name = nullptr;
    if (interface_->getAttribute(ATTR_COMPRESSION, &name) == 0 || name == nullptr ||
        std::strcmp(name, "UNCOMPRESSED") == 0) {
        return;
    }
    compression_ = name;
    const FeContext* context = feCurrentContext();
    FePlaneCodecTable* codecs = context != nullptr ? context->planeCodecs : nullptr;
    if (codecs == nullptr) {
        return;
    }
    FePlaneCodecId id = codecs->findPlaneCodec(compression_->c_str());
    // The table's own codec is preferred. Only when it has no encoder for this name is the
    // module's raw encoder wrapped and registered, together with a decoder if the module offers
    // one, so later lookups in the same table can find it.
    if (!codecs->hasCodec(id) || codecs->encoderFor(id) == nullptr) {
        if (std::unique_ptr<FeCodecInterface> rawEncoder{interface_->createRawEncoder()}) {
            auto encoder = std::make_unique<FeGenDecPlaneCodec>(std::move(rawEncoder));
            std::unique_ptr<FePlaneCodec> decoder;
            if (std::unique_ptr<FeCodecInterface> rawDecoder{interface_->createRawDecoder()}) {
                decoder = std::make_unique<FeGenDecPlaneCodec>(std::move(rawDecoder));
            }
            id = codecs->registerPlaneCodec(compression_->c_str(), std::move(encoder), std::move(decoder),
                                            nullptr, id);
        }
    }
    if (codecs->hasCodec(id)) {
        encoder_ = codecs->encoderFor(id);
    }
    if (encoder_ == nullptr) {
        return;
    }
    if (bitsPerPixel_ != packedRgbBits) {
        encoder_->setup(colorSpace_, pixelType_, nullptr);
        return;
    }
    // The rows reach the encoder packed to three bytes a pixel, as the file stores them; left to
    // itself the codec would take them for the library's four-byte pixels.
    SampleNormaliser packed;
    packed.setupAsStored(packedRgbBits);
    encoder_->setup(colorSpace_, FePixelType(3), &packed);
}

bool FeGenWriter::sendColorMap() {
    // The presets fill in for whatever the module leaves unanswered: one answer out of three is
    // enough to build a map, with interleaved, red-first triplets as the default. With no answer
    // at all, the colour space's own table is passed as it is.
    std::uint32_t componentBits = asInteger(bitsPerPixel_);
    std::uint32_t order = 1;
    std::uint32_t layout = 1;
    const bool bitsAnswered = interface_->queryAttribute(ATTR_PALETTE_BITS, &componentBits) != 0;
    const bool orderAnswered = interface_->queryAttribute(ATTR_PALETTE_ORDER, &order) != 0;
    const bool layoutAnswered = interface_->queryAttribute(ATTR_PALETTE_LAYOUT, &layout) != 0;
    if (!bitsAnswered && !orderAnswered && !layoutAnswered) {
        const CsColor* table = colorSpace_.entries().data();
        return interface_->setAttribute(ATTR_COLOR_MAP, &table) != 0;
    }
    ColorMap map(componentBits, order, layout, paletteEntries_);
    for (std::int32_t i = 0; i < paletteEntries_; ++i) {
        map.set(static_cast<std::size_t>(i), colorSpace_.entry(i));
    }
    // The attribute takes the address of the pointer, not the pointer itself. The map is destroyed
    // on return, so this data is valid only during the call.
    const BYTE* data = map.data();
    return interface_->setAttribute(ATTR_COLOR_MAP, &data) != 0;
}

std::unique_ptr<FeReadContext> FeGenWriter::openRows() {
    if (array_ == nullptr || width_ <= 0 || height_ <= 0) {
        return nullptr;
    }
    // The corners are the first and last cells, hence the minus one; a size of 0 has to be turned
    // away before this. The row direction is given to the read context, so the write loops count
    // up from 0 for either orientation.
    const FeRect whole = cellRect(FeCell(0, 0), FeCell(height_ - 1, width_ - 1));
    std::unique_ptr<FeReadContext> rows =
        array_->createReadContext(whole, pixelType_, colorSpace_, true, !bottomUp_, true, -1);
    if (rows != nullptr) {
        rows->open(FeReadContext::defaultOpenMode);
    }
    return rows;
}

// A nonzero answer from the callback stops the write; without a context or a callback the work
// always continues. The encoded path asks once per strip, the plain path once per row.
bool FeGenWriter::goOn(std::int32_t rowsToCome) const {
    const FeContext* context = feCurrentContext();
    return context == nullptr || context->progressCallback == nullptr ||
           context->progressCallback(rowsToCome) == 0;
}

int FeGenWriter::write() {
    std::unique_ptr<FeReadContext> rows = openRows();
    // A positive row length is required here because writeEncoded divides by it.
    if (rows == nullptr || rows->rowBytes() <= 0) {
        return 0;
    }
    const bool written = encoder_ != nullptr ? writeEncoded(*rows) : writeRows(*rows);
    rows->close();
    rows.reset();
    if (!written) {
        // The file stays unfinished; the descriptor closes it when it goes.
        return 0;
    }
    // Success is judged only after closing, so a failure that shows up at the close also makes the
    // result 0.
    interface_->close();
    return interface_->closedCleanly() != 0 ? 1 : 0;
}

// Returns null when the context has no row to give. Otherwise the result points either into the
// context's row or to `packed`, which must hold three bytes per pixel. When packing, pixel 2 moves
// from source bytes 8-10 to bytes 6-8.
const BYTE* FeGenWriter::nextRow(FeReadContext& rows, BYTE* packed) const {
    const BYTE* row = rows.nextRowData();
    if (row == nullptr || bitsPerPixel_ != packedRgbBits) {
        return row;
    }
    for (std::int32_t i = 0; i < width_; ++i) {
        std::memcpy(packed + std::size_t{3} * i, row + std::size_t{4} * i, 3);
    }
    return packed;
}

bool FeGenWriter::writeEncoded(FeReadContext& rows) {
    const std::int32_t rowBytes = rows.rowBytes();
    // The buffer takes at least one row coded at its worst, so every row fits a fresh buffer.
    const std::int64_t worstRow = encoder_->bufferSizeFor(rowBytes, 1);
    const std::int64_t bufferBytes = std::max<std::int64_t>(dataBufferBytes, worstRow + 64);
    // The encoder is told the buffer size as a 32-bit integer, so a larger one is refused before
    // the cast could cut it short.
    if (bufferBytes > std::numeric_limits<std::int32_t>::max()) {
        return false;
    }
    std::vector<BYTE> data(static_cast<std::size_t>(bufferBytes));
    const std::int32_t rowsPerCall = std::max(1, batchBytes / rowBytes);
    std::vector<BYTE> batch(static_cast<std::size_t>(rowsPerCall) * static_cast<std::size_t>(rowBytes));
    std::vector<BYTE> packed(static_cast<std::size_t>(rowBytes));

    std::int32_t strip = 0;
    for (std::int32_t row = 0; row < height_; ++strip) {
        if (!goOn(height_ - row)) {
            return false;
        }
        const std::int32_t stripRows = std::min(rowsPerStrip_, height_ - row);
        encoder_->begin(FeCell(stripRows, chunkWidth_), rowsPerCall, static_cast<std::int32_t>(bufferBytes));
        for (std::int32_t done = 0; done < stripRows;) {
            const std::int32_t count = std::min(rowsPerCall, stripRows - done);
            for (std::int32_t i = 0; i < count; ++i) {
                const BYTE* source = nextRow(rows, packed.data());
                if (source == nullptr) {
                    return false;
                }
                // Rows keep the context's spacing even when packed: at 100 pixels and 400 bytes a
                // row, the pixels fill the first 300 bytes and the next row still starts at 400,
                // matching the row length given to the buffer below.
                std::memcpy(&batch[static_cast<std::size_t>(i) * static_cast<std::size_t>(rowBytes)], source,
                            static_cast<std::size_t>(rowBytes));
            }
            FePlaneRowBuf buffer(batch.data(), 0, FALSE, rowBytes, count);
            int status = 0;
            do {
                // A full output buffer is written out and the same rows are offered again until
                // the encoder has taken them all. Nothing is written when it merely runs out of
                // rows, so `data` has to stay the same buffer across batches. One strip may
                // therefore reach writeRaw in several pieces, in order.
                status = encoder_->process(buffer, data.data());
                if ((status == fePlaneCodecBufferUsed || status == fePlaneCodecChunkDone) &&
                    encoder_->bytesUsed() > 0 &&
                    interface_->writeRaw(strip, data.data(), encoder_->bytesUsed()) == 0) {
                    return false;
                }
            } while (status != fePlaneCodecRowsDone && status != fePlaneCodecChunkDone);
            done += count;
            // The encoder may end the chunk before the strip's last row; it is then given no more
            // rows, and the failure point is checked after end.
            if (status == fePlaneCodecChunkDone && done < stripRows) {
                break;
            }
        }
        encoder_->end();
        // A strip the encoder could not code whole would read back as other pixels.
        if (encoder_->failurePoint() >= 0) {
            return false;
        }
        row += stripRows;
    }
    return true;
}

// Used when there is no encoder. Rows go out singly under their index in file order, and the first
// missing row or refused write ends the work.
bool FeGenWriter::writeRows(FeReadContext& rows) {
    std::vector<BYTE> packed(static_cast<std::size_t>(std::max(0, rows.rowBytes())));
    for (std::int32_t row = 0; row < height_; ++row) {
        if (!goOn(height_ - row)) {
            return false;
        }
        const BYTE* source = nextRow(rows, packed.data());
        if (source == nullptr || interface_->writeRow(row, source) == 0) {
            return false;
        }
    }
    return true;
}
