/*
 * Parses the 128-byte PCX header once, on opening, and from it fixes the pixel layout, the colour
 * table, the buffer sizes and one of two row decoders. Rows are then read in sequence: refill
 * keeps the input buffer stocked, the decoder expands one coded row into line_, and deliver turns
 * that into the caller's pixels. A file with no planes to merge, no pixels to spread and no extra
 * line bytes can instead be taken whole, through readRaw and a decoder from createRawDecoder. Both
 * ways move the same file position, so a row walk interrupted by readRaw has to begin again at row
 * 0.
 */
#include "imagefiles/FePCXReader.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "imagefiles/FeAttributes.h"
#include "imagefiles/FeByteReader.h"
#include "imagefiles/FeFileAccess.h"

namespace {

constexpr std::int64_t headerBytes = 128;
// One mark byte and 256 entries of three bytes: 1 + 768.
constexpr std::int64_t trailerBytes = 769;
constexpr BYTE trailerMark = 12;
constexpr std::size_t inputBytes = 4096;
constexpr std::int32_t headerEntries = 16;

// Stored blue, green, red.
constexpr BYTE defaultTable[headerEntries * 3] = {
    0,   0,   0,   0, 0, 128, 0, 128, 0, 0, 128, 128, 128, 0, 0, 128, 0, 128, 128, 128, 0, 128, 128, 128,
    192, 192, 192, 0, 0, 255, 0, 255, 0, 0, 255, 255, 255, 0, 0, 255, 0, 255, 255, 255, 0, 255, 255, 255,
};

constexpr BYTE manufacturerMark = 10;
constexpr BYTE runLengthEncoding = 1;
constexpr BYTE versionWithPalette = 5;

// The fields of the 128-byte header that the reader takes; the rest is unused or padding.
struct Header {
    BYTE manufacturer = 0;
    BYTE version = 0;
    BYTE encoding = 0;
    BYTE bitsPerPixel = 0;
    std::uint16_t xMin = 0;
    std::uint16_t yMin = 0;
    std::uint16_t xMax = 0;
    std::uint16_t yMax = 0;
    std::uint16_t xDpi = 0;
    std::uint16_t yDpi = 0;
    BYTE palette[headerEntries * 3] = {};
    BYTE reserved = 0;
    BYTE planes = 0;
    std::uint16_t bytesPerLine = 0;
};

// The order of the calls is the file layout: the palette starts at offset 16, the plane count is
// at 65 and the line size at 66. Reading stops at the first field that fails.
bool readHeaderFields(FeByteReader& bytes, Header& header) {
    return bytes.Byte(header.manufacturer) && bytes.Byte(header.version) && bytes.Byte(header.encoding) &&
           bytes.Byte(header.bitsPerPixel) && bytes.U16(header.xMin) && bytes.U16(header.yMin) &&
           bytes.U16(header.xMax) && bytes.U16(header.yMax) && bytes.U16(header.xDpi) &&
           bytes.U16(header.yDpi) && bytes.Bytes(header.palette, sizeof header.palette) &&
           bytes.Byte(header.reserved) && bytes.Byte(header.planes) && bytes.U16(header.bytesPerLine);
}

// deliver has a branch for each kind of layout let through here: straight copy, 2- or 4-bit
// spreading, three 8-bit planes and merged 1-bit planes. A new combination needs its own branch
// there, or it could fall into the 1-bit merge.
bool acceptedLayout(std::int32_t bits, std::int32_t planes) {
    switch (bits) {
        case 1:
            return planes >= 1 && planes <= 4;
        case 2:
        case 4:
            return planes == 1;
        case 8:
            return planes == 1 || planes == 3;
        default:
            return false;
    }
}

}  // namespace

int FePCXReader::open(int mode) {
    if (mode != 0 || access_ == nullptr || accessOpen_) {
        return 0;
    }
    if (access_->open(0) == 0) {
        return 0;
    }
    // Set before the header is parsed, because close does nothing while this is false and a bad
    // header would leave the access open.
    accessOpen_ = true;
    if (FeResult<void> header = readHeader(); !header) {
        close();
        return fail(header.failure());
    }
    return 1;
}

int FePCXReader::fail(FeFailure why) {
    if (failure_.reason.empty()) {
        failure_ = std::move(why);
    }
    return 0;
}

FeResult<void> FePCXReader::readHeader() {
    BYTE bytes[headerBytes];
    if (access_->read(bytes, sizeof bytes) != sizeof bytes) {
        return FeFailure{"short PCX header"};
    }
    FeByteReader fields{std::span<const BYTE>(bytes)};
    Header header;
    if (!readHeaderFields(fields, header) || header.manufacturer != manufacturerMark ||
        header.encoding != runLengthEncoding) {
        return FeFailure{"bad PCX header"};
    }
    bits_ = header.bitsPerPixel;
    planes_ = header.planes;
    const std::uint32_t xMin = header.xMin;
    const std::uint32_t yMin = header.yMin;
    const std::uint32_t xMax = header.xMax;
    const std::uint32_t yMax = header.yMax;
    bytesPerLine_ = header.bytesPerLine;
    if (!acceptedLayout(bits_, planes_)) {
        return FeFailure{"PCX with " + std::to_string(planes_) + " planes of " + std::to_string(bits_) +
                         " bits per pixel is not supported"};
    }
    // Both corners are inclusive: columns 0 to 639 make 640 pixels, and equal corners make one.
    // The test has to come first, since the unsigned subtraction below would wrap.
    if (xMax < xMin || yMax < yMin) {
        return FeFailure{"bad PCX image window"};
    }
    width_ = static_cast<std::int32_t>(xMax - xMin + 1);
    height_ = static_cast<std::int32_t>(yMax - yMin + 1);
    // A plane row shorter than its pixels would make every merge read past it.
    if (bytesPerLine_ == 0 || bytesPerLine_ < (width_ * bits_ + 7) / 8) {
        return FeFailure{"PCX bytes per line " + std::to_string(bytesPerLine_) + " too few for " +
                         std::to_string(width_) + " pixels"};
    }
    const std::int64_t fileSize = access_->size();
    // The upper limit keeps the later cast to 32 bits from cutting the size short.
    if (fileSize < headerBytes || fileSize - headerBytes > std::numeric_limits<std::uint32_t>::max()) {
        return FeFailure{"PCX file too large"};
    }
    std::int64_t dataSize = fileSize - headerBytes;
    const std::int32_t bitsPerPixel = bits_ * planes_;
    // Of the accepted layouts only one plane of 8 bits adds up to 8. The mark must stand 769 bytes
    // before the end whatever the version, and the trailer is then taken off the data size so that
    // it is not decoded as rows. The file position stays just behind the mark, where
    // readColourTable may go on reading.
    if (bitsPerPixel == 8) {
        BYTE mark = 0;
        if (dataSize < trailerBytes || access_->seek(fileSize - trailerBytes, 0) < 0 ||
            access_->read(&mark, 1) != 1 || mark != trailerMark) {
            return FeFailure{"PCX colour table missing"};
        }
        dataSize -= trailerBytes;
    }
    dataSize_ = static_cast<std::uint32_t>(dataSize);
    // readColourTable looks at this flag, so it has to be settled before that call.
    needsPlaneBuffer_ = planes_ > 1 || bits_ == 2 || bits_ == 4;
    if (!readColourTable(header.palette, header.version)) {
        return FeFailure{"short PCX colour table"};
    }
    const std::int32_t lineBytes = bytesPerLine_ * planes_;
    line_.assign(static_cast<std::size_t>(lineBytes), 0);
    // A coded row takes at most twice its bytes, so a refill always brings in a whole row.
    input_.assign(std::max(inputBytes, static_cast<std::size_t>(lineBytes) * 4), 0);
    // One plane of 8 bits and 101 pixels gives (808 + 15) / 8 = 102, so a 102-byte line selects
    // decoder16_ with nothing extra. At 100 pixels the result is 101, a 100-byte line is shorter,
    // and decoder_ takes the line length as it is. Several planes go to decoder_ at any width.
    decodedRowBytes_ = (width_ * bitsPerPixel + 15) / 8;
    uses16_ = !(lineBytes < decodedRowBytes_ || planes_ > 1);
    if (!uses16_) {
        decodedRowBytes_ = lineBytes;
    }
    // decoderInUse goes by uses16_, so the choice has to be made before this call.
    decoderInUse().init(width_, bitsPerPixel);
    extraBytes_ = lineBytes - decodedRowBytes_;
    return {};
}

bool FePCXReader::readColourTable(const BYTE* headerPalette, std::uint32_t version) {
    std::int32_t colours = planes_ * bits_ >= 24 ? 0 : 1 << (planes_ * bits_);
    // Of the layouts that skip this, one plane of 1 bit has 1 << 1 = 2 colours and leaves below
    // without a table, and one plane of 8 bits has 1 << 8 = 256.
    if (needsPlaneBuffer_) {
        colours = 256;
    }
    if (colours <= 2) {
        return true;
    }
    colourTable_.assign(static_cast<std::size_t>(colours) * 3, 0);
    colourOrder_ = 1;
    if (version == versionWithPalette) {
        if (planes_ * bits_ == 8) {
            // The trailer's mark was just read: its entries follow.
            return access_->read(colourTable_.data(), colourTable_.size()) == colourTable_.size();
        }
        // Fills 48 of the 768 bytes; the entries from 16 up stay zero.
        std::memcpy(colourTable_.data(), headerPalette, headerEntries * 3);
        return true;
    }
    std::memcpy(colourTable_.data(), defaultTable, sizeof defaultTable);
    colourOrder_ = planes_ == 3 ? 1 : 2;
    return true;
}

// A repeated call does nothing, which lets the destructor run after an explicit close. The colour
// table pointer handed out by getAttribute is no longer valid after this.
void FePCXReader::close() {
    if (accessOpen_) {
        access_->close();
        accessOpen_ = false;
        line_.clear();
        input_.clear();
        colourTable_.clear();
    }
}

int FePCXReader::resume() {
    return accessOpen_ ? access_->resume() : 0;
}

void FePCXReader::suspend() {
    if (accessOpen_) {
        access_->suspend();
    }
}

// Setup, buffer changes, decoding and cloning all get their decoder here, so they work on the same
// object as long as uses16_ stays put.
FePCXRowDecoder& FePCXReader::decoderInUse() {
    return uses16_ ? static_cast<FePCXRowDecoder&>(decoder16_) : decoder_;
}

FeCodecInterface* FePCXReader::createRawDecoder() {
    if (!accessOpen_ || !oneChunk()) {
        return nullptr;
    }
    // Ownership passes to the caller.
    return decoderInUse().clone().release();
}

int FePCXReader::readRaw(std::int32_t chunkIndex, BYTE* destination) {
    // Without a reported size (attribute 279) no caller could have sized the destination.
    if (!accessOpen_ || !oneChunk() || chunkIndex != 0 || destination == nullptr ||
        access_->seek(headerBytes, 0) != headerBytes) {
        return 0;
    }
    return access_->read(destination, dataSize_) == dataSize_ ? 1
                                                              : fail(FeFailure{"PCX data cannot be read"});
}

// Moves the unread tail to the front and fills the space behind it, asking for no more than
// fileLeft_ so that a colour trailer stays out. A short read or an exhausted file clears
// moreData_, and later rows are decoded from what is buffered. The decoder gets the buffer again
// because its bytes have moved.
void FePCXReader::refill() {
    std::memmove(input_.data(), input_.data() + cursor_, left_);
    cursor_ = 0;
    const std::size_t wanted = std::min<std::size_t>(input_.size() - left_, fileLeft_);
    const std::size_t got = access_->read(input_.data() + left_, wanted);
    fileLeft_ -= static_cast<std::uint32_t>(got);
    left_ += got;
    given_ = left_;
    moreData_ = got == wanted && fileLeft_ > 0;
    decoderInUse().setBuffer(input_.data(), static_cast<std::int32_t>(left_));
}

// Index 0 alone repositions the file. Other indexes are checked for range but not for sequence:
// asking for row 5 after row 2 yields the data of row 3.
int FePCXReader::readRow(std::int32_t rowIndex, BYTE* row) {
    if (!accessOpen_ || row == nullptr || rowIndex < 0 || rowIndex >= height_) {
        return 0;
    }
    FePCXRowDecoder& decoder = decoderInUse();
    if (rowIndex == 0) {
        if (access_->seek(headerBytes, 0) != headerBytes) {
            return 0;
        }
        cursor_ = 0;
        left_ = 0;
        given_ = 0;
        fileLeft_ = dataSize_;
        moreData_ = true;
        decoder.init(width_, bits_ * planes_);
        decoder.setLineBytes(static_cast<std::int32_t>(line_.size()));
        decoder.setBuffer(input_.data(), 0);
    }
    // With a 100-byte line, 201 bytes left go straight to the decoder, while 200 bring a refill
    // first if the file has more.
    if (moreData_ && left_ <= 2 * line_.size()) {
        refill();
    }
    const BOOL decoded = decoder.processRow(line_.data());
    left_ = static_cast<std::size_t>(decoder.remaining());
    // If 900 bytes were given and 250 remain, the cursor is at 650, where the next refill starts
    // its move.
    cursor_ = given_ - left_;
    // This comes before the result is looked at, so a failed row still overwrites the caller's
    // buffer with what the line holds.
    deliver(row);
    return decoded ? 1 : fail(FeFailure{"PCX data ends early at row " + std::to_string(rowIndex)});
}

void FePCXReader::deliver(BYTE* row) const {
    if (!needsPlaneBuffer_) {
        // Line padding is left out: 9 pixels of 1 bit copy 2 bytes, however long the line is.
        std::memcpy(row, line_.data(), static_cast<std::size_t>((width_ * bits_ + 7) / 8));
        return;
    }
    if (planes_ == 1) {
        const int perByte = 8 / bits_;
        const BYTE mask = static_cast<BYTE>((1 << bits_) - 1);
        for (std::int32_t i = 0; i < width_; ++i) {
            // The leftmost pixel sits in the highest bits. At 2 bits the shifts run 6, 4, 2, 0, so
            // the byte 0x1B spreads to 0, 1, 2, 3.
            const int shift = 8 - bits_ * (i % perByte + 1);
            row[i] = static_cast<BYTE>(line_[static_cast<std::size_t>(i / perByte)] >> shift & mask);
        }
        return;
    }
    if (bits_ == 8) {
        for (std::int32_t i = 0; i < width_; ++i) {
            for (std::int32_t p = 0; p < 3; ++p) {
                // The planes lie one after another in the line. With 100 bytes per line, pixel 2
                // gathers bytes 2, 102 and 202 into row bytes 6, 7 and 8.
                row[3 * i + p] = line_[static_cast<std::size_t>(p * bytesPerLine_ + i)];
            }
        }
        return;
    }
    // The loop below only sets bits, so old contents would show through without this.
    std::memset(row, 0, static_cast<std::size_t>(width_));
    for (std::int32_t p = 0; p < planes_; ++p) {
        const BYTE* plane = line_.data() + static_cast<std::ptrdiff_t>(p) * bytesPerLine_;
        for (std::int32_t i = 0; i < width_; ++i) {
            if ((plane[i / 8] >> (7 - i % 8) & 1) != 0) {
                // Plane p supplies bit p of the pixel: planes 0 and 2 set with plane 1 clear give
                // 5.
                row[i] = static_cast<BYTE>(row[i] | 1 << p);
            }
        }
    }
}

int FePCXReader::getAttribute(std::int32_t code, void* value) {
    if (!accessOpen_ || value == nullptr) {
        return 0;
    }
    const std::int32_t bitsPerPixel = bits_ * planes_;
    switch (code) {
        case ATTR_IMAGE_WIDTH:
            return feAnswerAttribute<std::uint32_t>(value, static_cast<std::uint32_t>(width_));
        case ATTR_IMAGE_LENGTH:
            return feAnswerAttribute<std::uint32_t>(value, static_cast<std::uint32_t>(height_));
        case ATTR_BITS_PER_SAMPLE:
            // Describes the rows as deliver hands them out, not as stored: a 4-bit file answers 8.
            return feAnswerAttribute<std::uint32_t>(
                value, needsPlaneBuffer_ ? 8 : static_cast<std::uint32_t>(bits_));
        case ATTR_COMPRESSION:
            return oneChunk() ? feAnswerAttribute<const char*>(value, decoderInUse().name()) : 0;
        case ATTR_STRIP_BYTE_COUNTS:
            // The answer points at a member, so it is good only while the reader lives.
            return oneChunk() ? feAnswerAttribute<const std::uint32_t*>(value, &dataSize_) : 0;
        case ATTR_PHOTOMETRIC:
            return feAnswerAttribute<std::uint32_t>(value,
                                                    bitsPerPixel == 1 ? 1 : (bitsPerPixel == 24 ? 2 : 3));
        case ATTR_SAMPLES_PER_PIXEL:
            return feAnswerAttribute<std::uint32_t>(value, bitsPerPixel == 24 ? 3 : 1);
        case ATTR_COLOR_MAP:
            return colourTable_.empty() ? 0 : feAnswerAttribute<const BYTE*>(value, colourTable_.data());
        case ATTR_PALETTE_ORDER:
            return feAnswerAttribute<std::uint32_t>(value, colourOrder_);
        default:
            return 0;
    }
}
