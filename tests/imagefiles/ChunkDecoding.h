// Decoding one chunk through the plane-codec driver, as the codec tests do for every family.
#pragma once

#include <unistd.h>
#include <cstdint>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imagefiles/FeCodecInterface.h"
#include "imagefiles/FeGenDecPlaneCodec.h"
#include "imagefiles/SampleNormaliser.h"
#include "imaging/CsSpace.h"
#include "imaging/FePlaneRowBuf.h"

// A scratch file of the test process, removed when it goes: test programs may run side by side, each in
// its own process.
struct ScratchFile {
    explicit ScratchFile(const std::string& name)
        : path(testing::TempDir() + std::to_string(getpid()) + "-" + name) {}
    ~ScratchFile() { std::remove(path.c_str()); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const std::string path;
};

struct DecodedChunk {
    std::vector<BYTE> pixels;
    std::int32_t failurePoint;
};

// Decodes `rows` rows of `width` pixels, `rowBytes` bytes each, from `coded` with the row codec, samples
// as stored. The rows are exactly their size, so that a write past them is caught by the sanitizers.
inline DecodedChunk DecodeChunk(std::unique_ptr<FeCodecInterface> rowCodec, const std::vector<BYTE>& coded,
                                std::int32_t width, std::int32_t rowBytes, std::int32_t rows) {
    FeGenDecPlaneCodec codec(std::move(rowCodec));
    const SampleNormaliser asStored;
    codec.setup(CsSpace(), FePixelType(2), &asStored);
    DecodedChunk result{std::vector<BYTE>(static_cast<std::size_t>(rowBytes * rows), 0xCC), -1};
    FePlaneRowBuf caller(result.pixels.data(), 0, FALSE, rowBytes, rows);
    std::vector<BYTE> input = coded;
    codec.begin(FeCell(rows, width), rows, static_cast<std::int32_t>(input.size()));
    int status = 0;
    for (int call = 0; call < 10 && status != fePlaneCodecChunkDone; ++call) {
        status = codec.process(caller, input.data());
    }
    EXPECT_EQ(status, fePlaneCodecChunkDone);
    result.failurePoint = codec.failurePoint();
    return result;
}
