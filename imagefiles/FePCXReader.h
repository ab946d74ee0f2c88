// Reads PCX files of 1 to 4 planes. Single-plane files of 1 or 8 bits are also offered as one chunk of
// coded rows with the module's own row decoder; everything else is read row by row here, planes merged
// and 2- or 4-bit pixels spread to one a byte.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imagefiles/FeFileInterface.h"
#include "imagefiles/apiPCXDecoder.h"

class FePCXReader final : public FeFileInterface {
  public:
    explicit FePCXReader(FeFileAccess* access) : access_(access) {}
    ~FePCXReader() override { close(); }
    FePCXReader(const FePCXReader&) = delete;
    FePCXReader& operator=(const FePCXReader&) = delete;

    int open(int mode) override;
    void close() override;
    int resume() override;
    void suspend() override;
    FeCodecInterface* createRawDecoder() override;
    // The coded rows of a file read as one chunk; nothing for the others.
    int readRaw(std::int32_t chunkIndex, BYTE* destination) override;
    // Rows in order; index 0 starts again. Every row consumes all its coded bytes, padding included.
    int readRow(std::int32_t rowIndex, BYTE* row) override;
    int getAttribute(std::int32_t code, void* value) override;

    FeFailure failure() const override { return failure_; }

  private:
    FeResult<void> readHeader();
    // The header's 16 entries, or the trailer's 256, or the default table, by version and depth.
    bool readColourTable(const BYTE* headerPalette, std::uint32_t version);
    // Keeps the first failure and answers 0.
    int fail(FeFailure why);
    bool oneChunk() const { return !needsPlaneBuffer_ && extraBytes_ == 0; }
    FePCXRowDecoder& decoderInUse();
    void refill();
    void deliver(BYTE* row) const;

    std::vector<BYTE> line_;
    std::vector<BYTE> input_;
    std::size_t cursor_ = 0;
    std::int32_t bits_ = 0;
    std::int32_t planes_ = 0;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t bytesPerLine_ = 0;
    std::size_t left_ = 0;
    // Bytes given to the decoder with its buffer: what it has left tells where it is.
    std::size_t given_ = 0;
    FeFileAccess* access_;
    bool accessOpen_ = false;
    FeFailure failure_;
    std::uint32_t colourOrder_ = 1;
    bool moreData_ = false;
    std::vector<BYTE> colourTable_;
    std::uint32_t dataSize_ = 0;
    std::int32_t extraBytes_ = 0;
    std::int32_t decodedRowBytes_ = 0;
    bool needsPlaneBuffer_ = false;
    apiPCXDecoder decoder_;
    apiPCXDecoder16 decoder16_;
    bool uses16_ = false;
    std::uint32_t fileLeft_ = 0;
};
