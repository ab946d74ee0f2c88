// Image files come from outside: whatever the bytes, each reader module must probe, open, answer its
// attributes and deliver every row and stored chunk without reading or writing out of bounds.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "imagefiles/FeAttributes.h"
#include "imagefiles/FeBuiltinAnalyzers.h"
#include "imagefiles/FeCodecInterface.h"
#include "imagefiles/FeFileAccess.h"
#include "imagefiles/FeFileInterface.h"

namespace {

// Caps how many rows are read or decoded per input, so a header that declares a huge height cannot
// stall the run.
constexpr std::uint32_t mostRows = 4096;
constexpr std::uint64_t mostBytes = std::uint64_t{64} << 20;

// A zero return from getAttribute selects the fallback, even if the call has written to value.
std::uint32_t integer(FeFileInterface& file, std::int32_t code, std::uint32_t fallback) {
    std::uint32_t value = fallback;
    return file.getAttribute(code, &value) != 0 ? value : fallback;
}

// Access is a raw pointer freed by hand on both ways out, and the reader lives in an inner block
// so that it is destroyed before the access it was given.
void exercise(FeFileAnalyzer& analyzer, const std::string& path) {
    FeFileAccess* access = createFileAccess("stdio");
    access->setName(path.c_str());
    if (access->open(0) == 0) {
        delete access;
        return;
    }
    // The answer is ignored on purpose: the reader is opened next even when the probe does not
    // recognise the bytes.
    analyzer.identify(access, nullptr);
    {
        std::unique_ptr<FeFileInterface> file(analyzer.createReader(access));
        if (file->open(0) != 0) {
            const std::uint32_t width = integer(*file, ATTR_IMAGE_WIDTH, 1728);
            const std::uint32_t height = integer(*file, ATTR_IMAGE_LENGTH, 2200);
            const std::uint32_t bits = integer(*file, ATTR_BITS_PER_SAMPLE, 1);
            const std::uint32_t samples = integer(*file, ATTR_SAMPLES_PER_PIXEL, 1);
            // A row as the library would size it: 8-bit samples widened to four bytes a pixel.
            const std::uint64_t rowBytes = (std::uint64_t{width} * (samples > 1 ? 32 : bits) + 31) / 32 * 4;
            // With the fallbacks, 1728 pixels of 1 bit give (1728 + 31) / 32 * 4 = 216 bytes a
            // row, and 2200 rows make 475200 bytes, well under the limit. With several samples, 10
            // pixels give (320 + 31) / 32 * 4 = 40 bytes.
            if (rowBytes * std::min(height, mostRows) <= mostBytes) {
                std::vector<BYTE> row(rowBytes);
                for (std::uint32_t y = 0; y < std::min(height, mostRows); ++y) {
                    if (file->readRow(static_cast<std::int32_t>(y), row.data()) == 0) {
                        break;
                    }
                }
            }
            const std::uint32_t* counts = nullptr;
            if (file->getAttribute(ATTR_STRIP_BYTE_COUNTS, &counts) != 0 && counts != nullptr) {
                // Sized to exactly the first declared count, so a raw read that delivers more runs
                // off the heap block.
                std::vector<BYTE> chunk(counts[0]);
                file->readRaw(0, chunk.data());
                std::unique_ptr<FeCodecInterface> decoder(file->createRawDecoder());
                if (decoder != nullptr && rowBytes <= mostBytes) {
                    decoder->init(static_cast<std::int32_t>(width), static_cast<std::int32_t>(bits));
                    decoder->setBuffer(chunk.data(), static_cast<std::int32_t>(chunk.size()));
                    std::vector<BYTE> decoded(rowBytes);
                    // A failed row does not end the loop, so decoding goes on after damage; the
                    // row cap ends it if the decoder stops consuming input.
                    for (std::uint32_t y = 0; y < std::min(height, mostRows) && decoder->remaining() > 0;
                         ++y) {
                        decoder->processRow(decoded.data());
                    }
                }
            } else if (std::string(analyzer.formatName()) == "BMP" &&
                       std::uint64_t{height} * rowBytes <= mostBytes) {
                // The BMP reader's one chunk is the whole image in delivered rows.
                std::vector<BYTE> image(std::uint64_t{height} * rowBytes);
                file->readRaw(0, image.data());
            }
            const char* name = nullptr;
            file->getAttribute(ATTR_COMPRESSION, &name);
            const void* map = nullptr;
            file->getAttribute(ATTR_COLOR_MAP, &map);
        }
    }
    delete access;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Must be a writable array, since mkstemp replaces the X characters in place.
    char path[] = "/tmp/fuzz-formats-XXXXXX";
    const int descriptor = mkstemp(path);
    if (descriptor < 0) {
        std::abort();
    }
    // An empty input skips the write but still goes through the readers as an empty file.
    if (size > 0 && write(descriptor, data, size) != static_cast<ssize_t>(size)) {
        std::abort();
    }
    ::close(descriptor);
    FeTIFFAnalyzer tiff;
    FeBMPAnalyzer bmp;
    FePCXAnalyzer pcx;
    // Each analyzer gets the same file, so each reader also meets the other formats.
    for (FeFileAnalyzer* analyzer : {static_cast<FeFileAnalyzer*>(&tiff), static_cast<FeFileAnalyzer*>(&bmp),
                                     static_cast<FeFileAnalyzer*>(&pcx)}) {
        exercise(*analyzer, path);
    }
    std::remove(path);
    return 0;
}
