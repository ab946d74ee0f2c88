// The reader of every image file: from the attributes that a format module's file interface answers it
// works out size, pixel type, colour space, resolution and the division of the file into chunks, and
// then serves the file chunk by chunk (stored bytes, or rows assembled into a chunk) to tiles, or row by
// row to a file context. Between chunk reads the file is suspended unless it is held open.
//
// The geometry a module answers comes from the file, so open refuses any that it cannot serve soundly:
// sizes of 0, sizes whose rows or chunks would not fit 32-bit byte counts, sample layouts that no pixel
// type carries, stored chunks whose byte counts are missing or larger than the file, and coded chunks
// too short to fill the pixels they claim. A bottom-up file's rows come turned, whatever its compression.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imagefiles/FeFileInterface.h"
#include "imagefiles/FeFileReader.h"
#include "imagefiles/FePlaneCodec.h"
#include "imagefiles/FePlaneCodecId.h"
#include "imagefiles/SampleNormaliser.h"
#include "imaging/CsSpace.h"
#include "imaging/FePlaneRowBuf.h"

class FeFileAccess;

class FeGenReader final : public FeFileReader {
  public:
    // Copies both names (null reads as empty) and owns the interface. Count 0: holders count it up.
    FeGenReader(const char* fileName, const char* formatName, std::unique_ptr<FeFileInterface> fileInterface);
    // The interface goes first, then the access it was made on.
    ~FeGenReader() override;
    FeGenReader(const FeGenReader&) = delete;
    FeGenReader& operator=(const FeGenReader&) = delete;

    // Holds a count on the access that the interface reads, so that the file stays reachable as long as
    // the reader, whoever made them both; it also bounds the byte counts that open accepts.
    void keepAccess(FeFileAccess* access);

    // Opens the interface and works out everything from its attributes; 1, or 0 when the interface
    // cannot be opened or the file is not one the reader can serve (the failure point then says so).
    int open();
    // The next row of the file, in stored order, into the buffer's current row (rowBytes long); a
    // failure shows in failurePoint and leaves the row cleared or as far as it was read.
    void readRow(FePlaneRowBuf& row);

    int canReadLazily() override { return 1; }
    // While held, the file stays open from one chunk read to the next, for a caller about to read every
    // chunk: each would otherwise open the file again. Holds nest; false, holding nothing, when the file
    // cannot be opened.
    bool holdOpen();
    void releaseHold();
    int beginChunks() override;
    void readChunk(std::int32_t chunkIndex, BYTE* buffer) override;
    void endChunks() override;
    void readerReservedA(std::int32_t) override {}
    void readerReservedB(std::int32_t) override {}
    std::int32_t* refCount() override { return &count_; }
    const char* fileName() const override { return fileName_.c_str(); }
    const char* formatName() const override { return formatName_.c_str(); }
    int opened() const override { return opened_ ? 1 : 0; }
    double xResolution(std::int32_t page) const override;
    double yResolution(std::int32_t page) const override;
    FeCell imageSize(std::int32_t) const override { return FeCell(height_, width_); }
    std::int32_t orientation(std::int32_t) const override { return orientation_; }
    int readerReservedC(std::int32_t, std::int32_t) override { return 1; }
    int readerReservedD(std::int32_t, std::int32_t) override { return 1; }
    FePixelType pixelType() const override { return pixelType_; }
    const CsSpace& colorSpace() const override { return colorSpace_; }
    FePlaneCodec* encoder() override { return encoder_.get(); }
    FePlaneCodec* decoder() override { return decoder_.get(); }
    // A FeFileCxt over this reader; the row-by-row reading starts again at the top.
    Fef* createFileContext() override;
    std::int32_t clipPolygonCount(std::int32_t) override { return 0; }
    std::int32_t clipPolygonLength(std::int32_t, std::int32_t) override { return 0; }
    const FePoint* clipPolygon(std::int32_t, std::int32_t) override { return nullptr; }
    std::int32_t chunkLayout(std::int32_t page, std::int32_t plane) const override;
    FeCell chunkSize(std::int32_t, std::int32_t) const override { return FeCell(chunkRows_, chunkColumns_); }
    FeCell chunkGridSize(std::int32_t, std::int32_t) const override {
        return FeCell(chunksDown_, chunksAcross_);
    }
    std::int32_t chunkIndex(FeCell position) const override;
    int isChunkCompressed(std::int32_t) const override { return compressedChunks_ ? 1 : 0; }
    // 0 for an index outside the grid.
    std::int32_t chunkByteSize(std::int32_t chunkIndex) const override;
    std::int32_t chunkWidth(std::int32_t) const override { return chunkColumns_; }
    // (-1, -1) for an index outside the grid or an unknown chunks-cut flag.
    FeCell chunkExtent(std::int32_t chunkIndex) const override;
    FeCell nextChunk(FeCell position) const override;
    FePoint failurePoint() const override { return failurePoint_; }
    void readerReservedE() override {}
    FeFailure failure() const override { return failure_; }
    void noteDecodeFailure(std::int32_t chunkIndex, const FePlaneCodec& decoder) override;

    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    std::int32_t rowBytes() const { return rowBytes_; }
    std::int32_t paletteEntries() const { return paletteEntries_; }
    // The file's compression, or the codec's that keeps row-read chunks compressed in memory; null when
    // neither.
    const char* compressionName() const { return compressionName_ ? compressionName_->c_str() : nullptr; }
    FePlaneCodecId codecId() const { return codecId_; }
    bool readsRawRows() const { return rawRows_; }
    bool isBottomUp() const { return bottomUp_; }
    // Whether readRow hands the rows out bottom row first: it gives them in stored order, and only
    // stored chunks of a bottom-up file come turned.
    bool readsRowsBottomUp() const { return bottomUp_ && !rawRows_; }
    const SampleNormaliser& normaliser() const { return normaliser_; }

  private:
    struct Attributes;

    Attributes readAttributes();
    FeResult<void> takeGeometry(const Attributes& file);
    FeResult<void> takeSampleLayout(const Attributes& file);
    bool makePalette(const Attributes& file);
    void chooseCodec();
    FeResult<void> checkByteCounts() const;
    void setUpCodecs();
    // Refuses what open cannot serve: records the failure and answers 0.
    int refuse(FeFailure why);
    // Records where the interface says it failed and, unless an earlier failure is kept, why: the
    // interface's own reason when it gives one, else `fallback`.
    void recordFailure(const std::string& fallback);
    // " of strip 3" or " of tile 3" for files that divide themselves into chunks; nothing for the
    // formats whose one chunk is the reader's own doing.
    std::string chunkName(std::int32_t chunkIndex) const;

    std::int32_t chunkCount() const;
    std::int32_t firstRowOf(std::int32_t chunkIndex) const;
    void readChunkRows(std::int32_t chunkIndex, BYTE* buffer);
    bool loadNextStoredChunk();
    // Stored row `storedRow`, normalised, from the interface's rows or decoded from its coded strip.
    bool readStoredRow(std::int32_t storedRow, BYTE* row);
    // Decodes strip `strip` whole into the stored-strip rows.
    bool decodeStoredStrip(std::int32_t strip);
    void dropStoredStrip();

    std::int32_t count_ = 0;
    std::int32_t holds_ = 0;
    std::int32_t paletteEntries_ = 0;
    std::int32_t rowBytes_ = 0;
    std::string formatName_;
    std::optional<std::string> compressionName_;
    std::unique_ptr<FeFileInterface> interface_;
    SampleNormaliser normaliser_;
    std::vector<BYTE> chunkBuffer_;
    std::size_t chunkCursor_ = 0;
    std::unique_ptr<FePlaneCodec> encoder_;
    std::unique_ptr<FePlaneCodec> decoder_;
    // The file's own decoder, for a bottom-up file whose coded strips are read as rows so that they can
    // be turned; with it the rows of one decoded strip, and which strip that is (-1 for none).
    std::unique_ptr<FePlaneCodec> storedDecoder_;
    std::vector<BYTE> storedRows_;
    std::int32_t storedStrip_ = -1;
    CsSpace colorSpace_;
    FePixelType pixelType_;
    FePoint failurePoint_;
    FeFailure failure_;
    // The file names its chunks itself (TIFF strips and tiles), so reasons can say which one failed.
    bool namedChunks_ = false;
    bool opened_ = false;
    std::string fileName_;
    std::int32_t orientation_ = 1;
    FePlaneCodecId codecId_ = 0;
    std::int32_t chunksCut_ = 1;
    float xResolution_ = 0.0F;
    float yResolution_ = 0.0F;
    bool centimetres_ = false;
    std::int32_t chunkRows_ = 0;
    std::int32_t chunkColumns_ = 0;
    std::int32_t chunksDown_ = 0;
    std::int32_t chunksAcross_ = 0;
    const std::uint32_t* byteCounts_ = nullptr;
    std::int32_t nextRow_ = 0;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t chunkCounter_ = 0;
    std::int32_t rowsLeftInChunk_ = 0;
    bool compressedChunks_ = false;
    bool rawRows_ = false;
    bool bottomUp_ = false;
    // Samples as the file stores them, and the widened ones that the rows are delivered in.
    std::int32_t fileBits_ = 1;
    std::int32_t fileSamples_ = 1;
    std::int32_t bitsPerPixel_ = 1;
    bool whiteIsZero_ = false;
    FeFileAccess* access_ = nullptr;
    // Bytes of the file once open has seen it; 0 when unknown.
    std::int64_t fileBytes_ = 0;
};

// Holds a reader's file open for as long as it lives; a null reader, or one whose file cannot be opened,
// holds nothing.
class FeReaderHold {
  public:
    explicit FeReaderHold(FeGenReader* reader)
        : reader_(reader != nullptr && reader->holdOpen() ? reader : nullptr) {}
    ~FeReaderHold() {
        if (reader_ != nullptr) {
            reader_->releaseHold();
        }
    }
    FeReaderHold(const FeReaderHold&) = delete;
    FeReaderHold& operator=(const FeReaderHold&) = delete;

  private:
    FeGenReader* reader_;
};
