// A file reader for the tile and plane tests: it serves chunks prepared by the test (raw rows, or bytes
// coded with one of the plane codecs), counts its calls, can be told to serve fewer bytes than a chunk
// holds, and can misreport its geometry. Helpers code rows with the PackBits codec for such chunks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "imagefiles/FeFileReader.h"
#include "imagefiles/FeGenDecPlaneCodec.h"
#include "imagefiles/FePKBPlaneCodec.h"
#include "imagefiles/FePlaneCodec.h"
#include "imagefiles/SampleNormaliser.h"
#include "imaging/CsSystem.h"

namespace fetest {

// A PackBits plane codec for 8-bit samples as stored.
inline std::unique_ptr<FePlaneCodec> makePackBitsCodec(bool decoder) {
    auto codec = std::make_unique<FeGenDecPlaneCodec>(newFePKBPlaneCodec(decoder ? 1 : 0, 0));
    const SampleNormaliser asStored;
    codec->setup(CsSpace(), FePixelType(2), &asStored);
    return codec;
}

// The rows (rows x bytesPerRow bytes, `width` bytes of each coded) as PackBits bytes.
inline std::vector<BYTE> packRows(std::vector<BYTE> rows, FeCell size, std::int32_t bytesPerRow) {
    auto encoder = makePackBitsCodec(false);
    std::vector<BYTE> coded(rows.size() * 2 + 64);
    FePlaneRowBuf buffer(rows.data(), 0, FALSE, bytesPerRow, size.row);
    encoder->begin(size, size.row, static_cast<std::int32_t>(coded.size()));
    int status = 0;
    for (int call = 0; call < 10 && status != fePlaneCodecChunkDone; ++call) {
        status = encoder->process(buffer, coded.data());
    }
    coded.resize(static_cast<std::size_t>(encoder->bytesUsed()));
    encoder->end();
    return coded;
}

class FakeFileReader final : public FeFileReader {
  public:
    static inline int alive = 0;

    struct Chunk {
        std::vector<BYTE> bytes;
        bool compressed = false;
    };

    // A grid of chunks of chunkSize over the image, in row order; every chunk starts empty.
    FakeFileReader(FeCell imageSize, FeCell chunkSize, FePixelType type, bool lazy)
        : image_(imageSize), chunk_(chunkSize), type_(type), lazy_(lazy) {
        grid_ = FeCell((imageSize.row + chunkSize.row - 1) / chunkSize.row,
                       (imageSize.column + chunkSize.column - 1) / chunkSize.column);
        chunks.resize(static_cast<std::size_t>(grid_.row * grid_.column));
        ++alive;
    }
    ~FakeFileReader() override { --alive; }

    std::vector<Chunk> chunks;
    std::unique_ptr<FePlaneCodec> decoderCodec;
    std::unique_ptr<FePlaneCodec> encoderCodec;
    // Counted calls.
    int reads = 0;
    int begins = 0;
    int ends = 0;
    // When set, chunks are served and sized this many bytes short.
    std::int32_t shortBy = 0;
    // Misreported geometry, for the refusals.
    FeCell reportedGrid{-1, -1};
    FeCell reportedExtent{-1, -1};
    bool skipLastChunk = false;

    int canReadLazily() override { return lazy_ ? 1 : 0; }
    int beginChunks() override { return ++begins; }
    void readChunk(std::int32_t chunkIndex, BYTE* buffer) override {
        ++reads;
        const std::vector<BYTE>& bytes = chunks.at(static_cast<std::size_t>(chunkIndex)).bytes;
        std::memcpy(buffer, bytes.data(), static_cast<std::size_t>(chunkByteSize(chunkIndex)));
    }
    void endChunks() override { ++ends; }
    void readerReservedA(std::int32_t) override {}
    void readerReservedB(std::int32_t) override {}
    std::int32_t* refCount() override { return &count_; }
    const char* fileName() const override { return "fake"; }
    const char* formatName() const override { return "FAKE"; }
    int opened() const override { return 1; }
    double xResolution(std::int32_t) const override { return 72; }
    double yResolution(std::int32_t) const override { return 72; }
    FeCell imageSize(std::int32_t) const override { return image_; }
    std::int32_t orientation(std::int32_t) const override { return 1; }
    int readerReservedC(std::int32_t, std::int32_t) override { return 0; }
    int readerReservedD(std::int32_t, std::int32_t) override { return 0; }
    FePixelType pixelType() const override { return type_; }
    const CsSpace& colorSpace() const override { return space_; }
    FePlaneCodec* encoder() override { return encoderCodec.get(); }
    FePlaneCodec* decoder() override { return decoderCodec.get(); }
    Fef* createFileContext() override { return nullptr; }
    std::int32_t clipPolygonCount(std::int32_t) override { return 0; }
    std::int32_t clipPolygonLength(std::int32_t, std::int32_t) override { return 0; }
    const FePoint* clipPolygon(std::int32_t, std::int32_t) override { return nullptr; }
    std::int32_t chunkLayout(std::int32_t, std::int32_t) const override { return grid_.column == 1 ? 2 : 3; }
    FeCell chunkSize(std::int32_t, std::int32_t) const override { return chunk_; }
    FeCell chunkGridSize(std::int32_t, std::int32_t) const override {
        return reportedGrid.row >= 0 ? reportedGrid : grid_;
    }
    std::int32_t chunkIndex(FeCell position) const override {
        return position.row * grid_.column + position.column;
    }
    int isChunkCompressed(std::int32_t chunkIndex) const override {
        return chunks.at(static_cast<std::size_t>(chunkIndex)).compressed ? 1 : 0;
    }
    std::int32_t chunkByteSize(std::int32_t chunkIndex) const override {
        const auto size =
            static_cast<std::int32_t>(chunks.at(static_cast<std::size_t>(chunkIndex)).bytes.size());
        return std::max(0, size - shortBy);
    }
    std::int32_t chunkWidth(std::int32_t) const override { return chunk_.column; }
    FeCell chunkExtent(std::int32_t chunkIndex) const override {
        if (reportedExtent.row >= 0) {
            return reportedExtent;
        }
        const FeCell origin(chunkIndex / grid_.column * chunk_.row,
                            chunkIndex % grid_.column * chunk_.column);
        return FeCell(std::min(chunk_.row, image_.row - origin.row),
                      std::min(chunk_.column, image_.column - origin.column));
    }
    FeCell nextChunk(FeCell position) const override {
        FeCell next(position.row, position.column + 1);
        if (next.column >= grid_.column) {
            next = FeCell(next.row + 1, 0);
        }
        const bool last = next.row >= grid_.row ||
                          (skipLastChunk && next.row == grid_.row - 1 && next.column == grid_.column - 1);
        return last ? FeCell(-1, -1) : next;
    }
    FePoint failurePoint() const override { return FePoint(0, 0); }
    void readerReservedE() override {}

  private:
    FeCell image_;
    FeCell chunk_;
    FeCell grid_;
    FePixelType type_;
    CsSpace space_ = csGraySpace();
    bool lazy_;
    // A test holds the reader itself: the count starts at 1 so that the tiles never delete it.
    std::int32_t count_ = 1;
};

}  // namespace fetest
