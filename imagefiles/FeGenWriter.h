// The writer of every image file: its set-up agrees the file's layout with the writer module through
// the attribute vocabulary (size, samples, strips, compression, colour map, row order), and write pulls
// the rows of a pixel array through a read node and hands them to the module, encoded strip by strip
// with a plane codec (writeRaw) or row by row (writeRow).
//
// A file is only reported written when all of it was: a cancel through the progress callback, and any
// write the module refuses (rows, stored bytes, the header with the first row, the finish at close),
// answer 0.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "imagefiles/FeFileWriter.h"
#include "imagefiles/FePlaneCodec.h"
#include "imaging/CsSpace.h"
#include "imaging/FePixelType.h"

class FeFileInterface;
class FePixArray;
class FeReadContext;

class FeGenWriter final : public FeFileWriter {
  public:
    // Rows are moved in batches, and strips are cut, at this many bytes of rows.
    static constexpr std::int32_t batchBytes = 0x8000;
    // The encoded data goes to the module through one buffer of this size at least.
    static constexpr std::int32_t dataBufferBytes = 0xC000;

    // Over a descriptor's interface, which stays the descriptor's.
    explicit FeGenWriter(FeFileInterface* fileInterface);
    ~FeGenWriter() override;
    FeGenWriter(const FeGenWriter&) = delete;
    FeGenWriter& operator=(const FeGenWriter&) = delete;

    // Agrees the layout for the array's valid rectangle; 0 only when the module refuses the colour map.
    // The array must outlive the writer.
    int setup(FePixArray& array);
    int write() override;
    void writerReserved() override {}

    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    std::int32_t strips() const { return strips_; }
    std::int32_t rowsPerStrip() const { return rowsPerStrip_; }
    std::int32_t bitsPerPixel() const { return bitsPerPixel_; }
    std::int32_t paletteEntries() const { return paletteEntries_; }
    bool isBottomUp() const { return bottomUp_; }
    // Null for a file written uncompressed.
    const char* compressionName() const { return compression_ ? compression_->c_str() : nullptr; }
    const FePlaneCodec* encoder() const { return encoder_.get(); }

  private:
    void negotiateStrips();
    void chooseEncoder();
    bool sendColorMap();
    std::unique_ptr<FeReadContext> openRows();
    // Answers false when the progress callback asks to stop.
    bool goOn(std::int32_t rowsToCome) const;
    bool writeEncoded(FeReadContext& rows);
    bool writeRows(FeReadContext& rows);
    // The next row of the node in the file's layout (four-byte pixels packed to three for 24 bits).
    const BYTE* nextRow(FeReadContext& rows, BYTE* packed) const;

    std::int32_t paletteEntries_ = 0;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t strips_ = 1;
    std::optional<std::string> compression_;
    std::unique_ptr<FePlaneCodec> encoder_;
    FePixelType pixelType_;
    CsSpace colorSpace_;
    std::int32_t rowsPerStrip_ = 0;
    std::int32_t chunkWidth_ = 0;
    std::int32_t bitsPerPixel_ = 0;
    FePixArray* array_ = nullptr;
    FeFileInterface* interface_;
    bool bottomUp_ = false;
};
