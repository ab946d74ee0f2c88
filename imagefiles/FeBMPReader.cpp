/*
 * Turns BMP files of 1, 4, 8 or 24 bits per pixel, plain or run-length coded, into rows of 1-bit
 * pixels, 8-bit indices or four-byte colour pixels. Opening checks the headers, then loads the
 * colour table, and fixes the row sizes that later calls rely on. Rows come in file order from the
 * current file position, so a caller starts at row 0, which rewinds the data and resets the
 * decoder, and goes on without gaps. Run-length decoding pulls single bytes through a small input
 * buffer and carries its place between rows in members, because one code can reach over several
 * rows. The first failure's reason is kept for the caller.
 */
#include "imagefiles/FeBMPReader.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "imagefiles/FeAttributes.h"
#include "imagefiles/FeByteReader.h"
#include "imagefiles/FeFileAccess.h"

namespace {

constexpr std::size_t fileHeaderBytes = 14;
constexpr std::uint32_t coreHeaderBytes = 12;
constexpr std::uint32_t infoHeaderBytes = 40;
// Size of the buffer that run-length decoding reads through; plain rows are read straight into the
// caller's memory.
constexpr std::size_t inputBytes = 4096;
// Rows wider than this are not scans; it keeps every row size well inside 32 bits.
constexpr std::int32_t widest = 1 << 24;

// The file header, before either information header.
struct FileHeader {
    std::uint32_t fileBytes = 0;
    std::uint32_t dataOffset = 0;
};

// The information header of 40 bytes (and of the longer ones, which begin with it), or the 12-byte core
// header's fields widened into it.
struct InfoHeader {
    // The header's own size, which decides between the 12-byte and the 40-byte layout.
    std::uint32_t headerBytes = 0;
    std::int32_t width = 0;
    // Signed, because the sign tells the row order.
    std::int32_t height = 0;
    std::uint16_t planes = 0;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = 0;
    std::uint32_t imageBytes = 0;
    std::int32_t xPixelsPerMetre = 0;
    std::int32_t yPixelsPerMetre = 0;
    std::uint32_t coloursUsed = 0;
    std::uint32_t coloursImportant = 0;
};

// The "BM" in front is the probe's to check.
bool readFileHeader(FeByteReader& bytes, FileHeader& header) {
    std::uint32_t reserved = 0;
    return bytes.Skip(2) && bytes.U32(header.fileBytes) && bytes.U32(reserved) &&
           bytes.U32(header.dataOffset);
}

// Width and height are unsigned 16-bit values here, so a file with this header cannot be top-down.
bool readCoreHeader(FeByteReader& bytes, InfoHeader& header) {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    if (!bytes.U32(header.headerBytes) || !bytes.U16(width) || !bytes.U16(height) ||
        !bytes.U16(header.planes) || !bytes.U16(header.bitCount)) {
        return false;
    }
    header.width = width;
    header.height = height;
    return true;
}

bool readInfoHeader(FeByteReader& bytes, InfoHeader& header) {
    return bytes.U32(header.headerBytes) && bytes.Int(header.width) && bytes.Int(header.height) &&
           bytes.U16(header.planes) && bytes.U16(header.bitCount) && bytes.U32(header.compression) &&
           bytes.U32(header.imageBytes) && bytes.Int(header.xPixelsPerMetre) &&
           bytes.Int(header.yPixelsPerMetre) && bytes.U32(header.coloursUsed) &&
           bytes.U32(header.coloursImportant);
}

// Rows are padded to whole 32-bit words. Five pixels of 24 bits are 120 bits: (120 + 31) / 32 = 4
// words, so 16 bytes. The product is formed in 64 bits, and with the width capped at 2^24 and at
// most 32 bits a pixel the result stays within 2^26 bytes.
std::int32_t rowBytesOf(std::int32_t width, std::int32_t bits) {
    return static_cast<std::int32_t>((std::int64_t{width} * bits + 31) / 32 * 4);
}

}  // namespace

// Takes mode 0 only, and refuses a second open until the file is closed.
int FeBMPReader::open(int mode) {
    if (mode != 0 || access_ == nullptr || accessOpen_) {
        return 0;
    }
    if (access_->open(0) == 0) {
        return 0;
    }
    // Set before the headers are read, since close() does nothing without it and a refused header
    // would leave the file open.
    accessOpen_ = true;
    FeResult<void> read = readHeaders();
    if (read) {
        read = readColourTable();
    }
    if (!read) {
        close();
        return fail(read.failure());
    }
    input_.assign(inputBytes, 0);
    left_ = 0;
    moreData_ = true;
    return 1;
}

// Returns 0 so that a caller can return it directly. A later failure does not replace the first
// reason, which is nearest to the cause.
int FeBMPReader::fail(FeFailure why) {
    if (failure_.reason.empty()) {
        failure_ = std::move(why);
    }
    return 0;
}

// A known shortfall explains the failure better than the row number does, so it goes first.
FeFailure FeBMPReader::rowFailure(std::int32_t rowIndex) const {
    if (missingBytes_ > 0) {
        return FeFailure{"BMP pixel data ends " + std::to_string(missingBytes_) + " bytes early"};
    }
    return FeFailure{"BMP row " + std::to_string(rowIndex) + " cannot be read"};
}

// Reads 26 bytes first, the least a BMP with the short header can have, and learns from them how
// long the information header is. For the longer headers it goes back to byte 14 and reads 40
// bytes; what lies beyond those is not looked at.
FeResult<void> FeBMPReader::readHeaders() {
    BYTE bytes[fileHeaderBytes + infoHeaderBytes] = {};
    if (access_->read(bytes, fileHeaderBytes + coreHeaderBytes) != fileHeaderBytes + coreHeaderBytes) {
        return FeFailure{"short BMP header"};
    }
    FeByteReader start(std::span<const BYTE>(bytes, fileHeaderBytes + coreHeaderBytes));
    FileHeader file;
    InfoHeader info;
    if (!readFileHeader(start, file) || !start.U32(info.headerBytes)) {
        return FeFailure{"bad BMP header"};
    }
    dataOffset_ = file.dataOffset;
    headerSize_ = info.headerBytes;
    if (headerSize_ == coreHeaderBytes) {
        FeByteReader core(std::span<const BYTE>(bytes + fileHeaderBytes, coreHeaderBytes));
        // The span holds exactly the 12 bytes the fields take, so the result needs no check.
        readCoreHeader(core, info);
    } else {
        if (headerSize_ < infoHeaderBytes) {
            return FeFailure{"bad BMP header size " + std::to_string(headerSize_)};
        }
        if (access_->seek(fileHeaderBytes, 0) != fileHeaderBytes ||
            access_->read(bytes + fileHeaderBytes, infoHeaderBytes) != infoHeaderBytes) {
            return FeFailure{"short BMP header"};
        }
        FeByteReader whole(std::span<const BYTE>(bytes + fileHeaderBytes, infoHeaderBytes));
        readInfoHeader(whole, info);
        compression_ = static_cast<FeBmpCompression>(info.compression);
        xPixelsPerMetre_ = info.xPixelsPerMetre;
        yPixelsPerMetre_ = info.yPixelsPerMetre;
        coloursUsed_ = info.coloursUsed;
    }
    planes_ = info.planes;
    bits_ = info.bitCount;
    // Widened before the sign is dropped: negating the lowest 32-bit value, -2147483648, would
    // overflow in 32 bits. Here it becomes 2147483648 and is refused as too large.
    std::int64_t width = info.width;
    std::int64_t height = info.height;
    // A negative height stores the top row first.
    topDown_ = height < 0;
    height = topDown_ ? -height : height;
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    if (width <= 0 || height == 0) {
        return FeFailure{"empty BMP image: " + size};
    }
    if (width > widest || height > widest) {
        return FeFailure{"BMP image too large: " + size};
    }
    width_ = static_cast<std::int32_t>(width);
    height_ = static_cast<std::int32_t>(height);
    // An embedded image says 0 bits per pixel: its own header has the depth.
    if (compression_ == FeBmpCompression::jpeg || compression_ == FeBmpCompression::png) {
        return FeFailure{std::string("BMP with an embedded ") +
                         (compression_ == FeBmpCompression::jpeg ? "JPEG" : "PNG") +
                         " image is not supported"};
    }
    if (bits_ != 1 && bits_ != 4 && bits_ != 8 && bits_ != 24) {
        return FeFailure{"BMP with " + std::to_string(bits_) + " bits per pixel is not supported"};
    }
    // Bit fields and the embedded formats are not read; a run-length file has one depth of its own and
    // is always stored bottom row first.
    const bool runLength =
        compression_ == FeBmpCompression::runLength8 || compression_ == FeBmpCompression::runLength4;
    if (runLength && topDown_) {
        return FeFailure{"top-down BMP with RLE compression is not supported"};
    }
    // Plain data may have any of the four depths; run-length 8 needs 8 bits and run-length 4 needs
    // 4 bits.
    if ((compression_ != FeBmpCompression::none && !runLength) ||
        (compression_ == FeBmpCompression::runLength8 && bits_ != 8) ||
        (compression_ == FeBmpCompression::runLength4 && bits_ != 4)) {
        return FeFailure{"BMP compression " + std::to_string(static_cast<std::uint32_t>(compression_)) +
                         " at " + std::to_string(bits_) + " bits per pixel is not supported"};
    }
    fileRowBytes_ = rowBytesOf(width_, bits_);
    // Four-bit pixels are spread to one index per byte and 24-bit pixels to four bytes. The
    // delivered row is thus never shorter than the stored one, which lets readRow load and expand
    // in the same buffer.
    const std::int32_t deliveredBits = bits_ == 4 ? 8 : (bits_ == 24 ? 32 : bits_);
    rowBytes_ = rowBytesOf(width_, deliveredBits);
    // Stored rows have a size of their own: a file shorter than they need was cut, and is refused before
    // anything is made for the rows its header claims.
    if (compression_ == FeBmpCompression::none) {
        // With data at offset 54 and ten rows of 16 bytes the file must reach byte 214; one of 200
        // bytes is 14 short. Run-length data has no size that follows from the dimensions, so it
        // is found short only while decoding.
        const std::int64_t end = std::int64_t{dataOffset_} + std::int64_t{fileRowBytes_} * height_;
        missingBytes_ = std::max<std::int64_t>(0, end - access_->size());
        if (missingBytes_ > 0) {
            return rowFailure(0);
        }
    }
    return {};
}

// Runs after readHeaders, whose depth, header size and colour count it uses.
FeResult<void> FeBMPReader::readColourTable() {
    if (bits_ == 24) {
        photometric_ = 2;
        return {};
    }
    const bool core = headerSize_ == coreHeaderBytes;
    const std::size_t entryBytes = core ? 3 : 4;
    const std::uint32_t fileEntries = 1u << bits_;
    // Zero stands for a full table. A larger count than the depth can address is cut down, which
    // keeps the copy below inside the table.
    const std::uint32_t given = coloursUsed_ == 0 ? fileEntries : std::min(coloursUsed_, fileEntries);
    // Longer information headers put the table after all of themselves.
    if (access_->seek(static_cast<std::int64_t>(fileHeaderBytes) + headerSize_, 0) < 0) {
        return FeFailure{"BMP colour table cannot be read"};
    }
    // A 4-bit image gets 256 entries too, because its rows are delivered as 8-bit indices. Entries
    // the file does not give stay black.
    const std::uint32_t tableEntries = bits_ == 1 ? 2 : 256;
    colourTable_.assign(std::size_t{tableEntries} * 3, 0);
    std::vector<BYTE> entries(given * entryBytes);
    if (access_->read(entries.data(), entries.size()) != entries.size()) {
        return FeFailure{"short BMP colour table"};
    }
    for (std::uint32_t k = 0; k < given; ++k) {
        // Drops the fourth byte of the longer entries and keeps the file's blue, green, red order,
        // which ATTR_PALETTE_ORDER reports as 2.
        std::memcpy(&colourTable_[k * 3], &entries[k * entryBytes], 3);
    }
    if (bits_ == 1) {
        // Compares the blue bytes of the two entries. Black then white gives 0 < 255, so 1, black
        // is zero; the other way round gives 0. The table is then dropped, and a 1-bit image
        // reports no colour map.
        photometric_ = colourTable_[0] < colourTable_[3] ? 1 : 0;
        colourTable_.clear();
    } else {
        photometric_ = 3;
    }
    return {};
}

// Can be called repeatedly. The failure reason is left alone, so it can still be asked for after a
// refused open.
void FeBMPReader::close() {
    if (accessOpen_) {
        access_->close();
        accessOpen_ = false;
        input_.clear();
        colourTable_.clear();
    }
}

int FeBMPReader::resume() {
    return accessOpen_ ? access_->resume() : 0;
}

void FeBMPReader::suspend() {
    if (accessOpen_) {
        access_->suspend();
    }
}

// Delivers the next byte of run-length data, refilling the buffer when it is empty; false means
// the data has ended.
bool FeBMPReader::fetch(BYTE& byte) {
    if (left_ == 0) {
        if (!moreData_) {
            return false;
        }
        left_ = access_->read(input_.data(), input_.size());
        cursor_ = 0;
        // A short read marks the end of the file, so no further read is tried once these bytes are
        // used.
        moreData_ = left_ == input_.size();
        if (left_ == 0) {
            return false;
        }
    }
    byte = input_[cursor_++];
    --left_;
    return true;
}

// Drops pixels beyond the width, so damaged or padded data cannot write past the row.
void FeBMPReader::put(BYTE* row, std::int32_t& x, BYTE value) const {
    if (x < width_) {
        row[x++] = value;
    }
}

// Decodes up to the end of one row and returns false only if the data runs out first. Pixels that
// the codes jump over keep index 0 from the initial fill, and rows after the end-of-bitmap mark
// are entirely 0.
bool FeBMPReader::decodeRunLengthRow(BYTE* row) {
    std::memset(row, 0, static_cast<std::size_t>(rowBytes_));
    if (endOfBitmap_) {
        return true;
    }
    if (blankRows_ > 0) {
        --blankRows_;
        return true;
    }
    // A jump from an earlier row may have set the column where this one begins.
    std::int32_t x = std::min(nextRowStart_, width_);
    bool started = nextRowStart_ > 0;
    nextRowStart_ = 0;
    const bool fourBit = bits_ == 4;
    while (x < width_) {
        BYTE count = 0;
        BYTE value = 0;
        if (!fetch(count) || !fetch(value)) {
            return false;
        }
        if (count > 0) {
            for (int k = 0; k < count && x < width_; ++k) {
                // A 4-bit run alternates the two halves of its byte, high half first: count 5 with
                // value 0x12 gives 1, 2, 1, 2, 1.
                put(row, x, fourBit ? static_cast<BYTE>(k % 2 == 0 ? value >> 4 : value & 0x0F) : value);
            }
            started = true;
            continue;
        }
        if (value == 0 || value == 1) {
            if (value == 1) {
                endOfBitmap_ = true;
                return true;
            }
            if (started) {
                return true;
            }
            continue;
        }
        if (value == 2) {
            BYTE dx = 0;
            BYTE dy = 0;
            if (!fetch(dx) || !fetch(dy)) {
                return false;
            }
            started = true;
            if (dy > 0) {
                // The row being decoded ends here. From column 10, a jump of 5 right and 3 rows on
                // leaves two blank rows, and the row after them starts at column 15.
                blankRows_ = dy - 1;
                nextRowStart_ = std::min(x + dx, width_);
                return true;
            }
            x = std::min(x + dx, width_);
            continue;
        }
        // From 3 up, the value counts literal pixels. Five 4-bit pixels take 3 bytes; the sixth
        // half byte is filler and is not stored. All the bytes are fetched even when the row is
        // already full, so that the next code is read from the right place.
        const std::int32_t bytes = fourBit ? (value + 1) / 2 : value;
        for (std::int32_t k = 0; k < bytes; ++k) {
            BYTE data = 0;
            if (!fetch(data)) {
                return false;
            }
            if (fourBit) {
                put(row, x, static_cast<BYTE>(data >> 4));
                if (2 * k + 1 < value) {
                    put(row, x, static_cast<BYTE>(data & 0x0F));
                }
            } else {
                put(row, x, data);
            }
        }
        BYTE pad = 0;
        // Literal data is padded to an even number of bytes: the 3 bytes above are followed by one
        // more.
        if (bytes % 2 == 1 && !fetch(pad)) {
            return false;
        }
        started = true;
    }
    skipToRowEnd();
    return true;
}

// Running out of data here is no failure, as the row is already complete; a following row that
// needs data will report it.
void FeBMPReader::skipToRowEnd() {
    // Some encoders code the padding pixels of a row too: what follows a full row up to its end mark
    // belongs to no pixel.
    BYTE count = 0;
    BYTE value = 0;
    while (fetch(count) && fetch(value)) {
        if (count > 0) {
            continue;
        }
        if (value == 0) {
            return;
        }
        if (value == 1) {
            endOfBitmap_ = true;
            return;
        }
        if (value == 2) {
            BYTE dx = 0;
            BYTE dy = 0;
            if (fetch(dx) && fetch(dy) && dy > 0) {
                blankRows_ = dy - 1;
            }
            return;
        }
        const std::int32_t bytes = bits_ == 4 ? (value + 1) / 2 : value;
        BYTE skipped = 0;
        // Includes the padding byte: 3 data bytes mean 4 to skip.
        for (std::int32_t k = 0; k < bytes + bytes % 2; ++k) {
            if (!fetch(skipped)) {
                return;
            }
        }
    }
}

// Apart from row 0, the index is only checked for range and used in messages; it does not move the
// file position. The buffer must hold rowBytes_ bytes, also where the stored row is shorter.
int FeBMPReader::readRow(std::int32_t rowIndex, BYTE* row) {
    if (!accessOpen_ || row == nullptr || rowIndex < 0 || rowIndex >= height_) {
        return 0;
    }
    // Resetting the buffer and decoder state along with the seek lets an image be read again from
    // the start.
    if (rowIndex == 0) {
        left_ = 0;
        moreData_ = true;
        endOfBitmap_ = false;
        blankRows_ = 0;
        nextRowStart_ = 0;
        if (access_->seek(dataOffset_, 0) != static_cast<std::int64_t>(dataOffset_)) {
            return fail(
                FeFailure{"BMP pixel data offset " + std::to_string(dataOffset_) + " lies past the file"});
        }
    }
    if (compression_ != FeBmpCompression::none) {
        return decodeRunLengthRow(row)
                   ? 1
                   : fail(FeFailure{"BMP run-length data ends early at row " + std::to_string(rowIndex)});
    }
    const auto stored = static_cast<std::size_t>(fileRowBytes_);
    if (access_->read(row, stored) != stored) {
        return fail(rowFailure(rowIndex));
    }
    if (bits_ == 4) {
        // Goes from the last pixel to the first, since the packed bytes share the buffer: pixel i
        // is read from byte i / 2 and written to byte i, so no packed byte is overwritten before
        // its use.
        for (std::int32_t i = width_ - 1; i >= 0; --i) {
            const BYTE packed = row[i / 2];
            row[i] = static_cast<BYTE>(i % 2 == 0 ? packed >> 4 : packed & 0x0F);
        }
    } else if (bits_ == 24) {
        // Backwards for the same reason: pixel i moves from 3 * i to 4 * i. All three colours are
        // taken out before the first write, because near the start of the row the two places
        // overlap.
        for (std::int32_t i = width_ - 1; i >= 0; --i) {
            const BYTE blue = row[3 * i];
            const BYTE green = row[3 * i + 1];
            const BYTE red = row[3 * i + 2];
            row[4 * i] = red;
            row[4 * i + 1] = green;
            row[4 * i + 2] = blue;
            row[4 * i + 3] = 255;
        }
    }
    return 1;
}

// The whole image is the single chunk 0. The destination needs height_ times rowBytes_ bytes.
int FeBMPReader::readRaw(std::int32_t chunkIndex, BYTE* destination) {
    if (chunkIndex != 0 || destination == nullptr) {
        return 0;
    }
    int result = 0;
    for (std::int32_t i = 0; i < height_; ++i) {
        // Puts the top row first whichever way the file stores it: of three bottom-up rows, file
        // row 0 goes to place 2.
        const std::int32_t target = topDown_ ? i : height_ - 1 - i;
        result = readRow(i, destination + std::int64_t{target} * rowBytes_);
        if (result == 0) {
            break;
        }
    }
    return result;
}

// Says yes for 24-bit images only, whose rows have four bytes per pixel although three samples are
// reported.
int FeBMPReader::queryAttribute(std::int32_t code, void* value) {
    if (code != ATTR_WANTS_RGBX || value == nullptr || bits_ != 24) {
        return 0;
    }
    return feAnswerAttribute<std::uint32_t>(value, 1);
}

int FeBMPReader::getAttribute(std::int32_t code, void* value) {
    if (!accessOpen_ || value == nullptr) {
        return 0;
    }
    switch (code) {
        case ATTR_IMAGE_WIDTH:
            return feAnswerAttribute<std::uint32_t>(value, static_cast<std::uint32_t>(width_));
        case ATTR_IMAGE_LENGTH:
            return feAnswerAttribute<std::uint32_t>(value, static_cast<std::uint32_t>(height_));
        case ATTR_BITS_PER_SAMPLE:
            // Describes the delivered rows, not the file: 4-bit pixels have become 8-bit by then.
            return feAnswerAttribute<std::uint32_t>(value, bits_ == 1 ? 1 : 8);
        case ATTR_COMPRESSION:
            return feAnswerAttribute<const char*>(
                value, compression_ == FeBmpCompression::runLength8   ? "BI_RLE8"
                       : compression_ == FeBmpCompression::runLength4 ? "BI_RLE4"
                                                                      : "UNCOMPRESSED");
        case ATTR_PHOTOMETRIC:
            return feAnswerAttribute<std::uint32_t>(value, photometric_);
        case ATTR_ORIENTATION:
            // readRow keeps the file's order, so a bottom-up file must be reported as such.
            return feAnswerAttribute<std::uint32_t>(value, topDown_ ? 1 : 4);
        case ATTR_SAMPLES_PER_PIXEL:
            return feAnswerAttribute<std::uint32_t>(value, bits_ == 24 ? 3 : 1);
        case ATTR_X_RESOLUTION:
            // Pixels per metre to pixels per inch, to match the unit reported below: 11811 becomes
            // about 300.
            return feAnswerAttribute<float>(value, static_cast<float>(xPixelsPerMetre_ * 2.54 / 100));
        case ATTR_Y_RESOLUTION:
            return feAnswerAttribute<float>(value, static_cast<float>(yPixelsPerMetre_ * 2.54 / 100));
        case ATTR_RESOLUTION_UNIT:
            return feAnswerAttribute<std::uint32_t>(value, 2);
        case ATTR_COLOR_MAP:
            // The pointer leads into the reader's own table, which close() clears.
            return colourTable_.empty() ? 0 : feAnswerAttribute<const BYTE*>(value, colourTable_.data());
        case ATTR_PALETTE_ORDER:
            return feAnswerAttribute<std::uint32_t>(value, 2);
        case ATTR_ROW_STRIDE:
            return feAnswerAttribute<std::uint32_t>(value, static_cast<std::uint32_t>(rowBytes_));
        default:
            return 0;
    }
}
