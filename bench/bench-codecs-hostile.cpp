// Every decoder of outside input on input that no encoder would write (zero bits, one bits, end-of-line
// codes over and over, noise), at growing sizes: the time per byte must not grow with the size, or a
// file a little larger than another hangs the server for minutes. Each strip is decoded as a reader
// does, through the plane-codec driver, with one row asked for every four input bytes, so that rows go
// on past the end of what the data codes. These have no peer: they are measured against themselves.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "forms/Group3Decoder.h"
#include "imagefiles/FeBMPReader.h"
#include "imagefiles/FeCodecInterface.h"
#include "imagefiles/FeFileAccess.h"
#include "imagefiles/FeG3G4PlaneCodec.h"
#include "imagefiles/FeGenDecPlaneCodec.h"
#include "imagefiles/FeLZWPlaneCodec.h"
#include "imagefiles/FePKBPlaneCodec.h"
#include "imagefiles/SampleNormaliser.h"
#include "imagefiles/apiPCXDecoder.h"
#include "imaging/CsSpace.h"
#include "imaging/FePlaneRowBuf.h"
#include "tests/imagefiles/HostileBytes.h"

namespace {

using Bytes = std::vector<BYTE>;

constexpr std::int32_t bytesPerRowAsked = 4;
constexpr std::int32_t bilevelWidth = 256;
constexpr std::int32_t byteWidth = 32;

// Decodes the whole strip through the driver; the rows it delivers must be all that were asked for.
void decodeStrip(FeCodecInterface& prototype, const Bytes& strip, std::int32_t width, std::int32_t bits,
                 Bytes& rows) {
    FeGenDecPlaneCodec codec(prototype.clone());
    const SampleNormaliser asStored;
    codec.setup(CsSpace(), FePixelType(2), &asStored);
    const std::int32_t rowBytes = (width * bits + 7) / 8;
    const auto rowCount = static_cast<std::int32_t>(rows.size() / static_cast<std::size_t>(rowBytes));
    FePlaneRowBuf caller(rows.data(), 0, FALSE, rowBytes, rowCount);
    Bytes input = strip;
    codec.begin(FeCell(rowCount, width), rowCount, static_cast<std::int32_t>(input.size()));
    int status = 0;
    for (int call = 0; call < 4 && status != fePlaneCodecChunkDone; ++call) {
        status = codec.process(caller, input.data());
    }
    if (status != fePlaneCodecChunkDone || codec.rowsDelivered() != rowCount) {
        std::fprintf(stderr, "bench-codecs: %s did not deliver every row\n", prototype.name());
        std::abort();
    }
}

// The form's own row coder reads a stream rather than a buffer, and stops at its end.
void decodeT4Rows(const Bytes& strip, Bytes& rows) {
    std::istringstream in(std::string(strip.begin(), strip.end()));
    Group3Decoder decoder(in, bilevelWidth);
    const std::size_t rowBytes = bilevelWidth / 8;
    for (std::size_t at = 0; at + rowBytes <= rows.size(); at += rowBytes) {
        if (decoder.DecodeRow(rows.data() + at) == RowCoderBadCode) {
            decoder.Reset();
        }
    }
}

void putWord(Bytes& bytes, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) {
        bytes.push_back(static_cast<BYTE>(value >> (8 * i)));
    }
}

// A bottom-up run-length BMP whose pixel data is the strip, with a row for every four of its bytes.
class RunLengthBmp {
  public:
    RunLengthBmp(const Bytes& strip, int bits, std::int32_t width)
        : path_(std::filesystem::temp_directory_path() /
                ("vorlatix-bench-" + std::to_string(getpid()) + "-rle" + std::to_string(bits) + ".bmp")) {
        const std::uint32_t colours = 1u << bits;
        const std::uint32_t dataOffset = 14 + 40 + 4 * colours;
        const auto height = static_cast<std::uint32_t>(strip.size() / bytesPerRowAsked);
        Bytes file{'B', 'M'};
        putWord(file, dataOffset + static_cast<std::uint32_t>(strip.size()), 4);
        putWord(file, 0, 4);
        putWord(file, dataOffset, 4);
        for (const auto& [value, size] : {std::pair<std::uint32_t, int>{40, 4},
                                          {static_cast<std::uint32_t>(width), 4},
                                          {height, 4},
                                          {1, 2},
                                          {static_cast<std::uint32_t>(bits), 2},
                                          {bits == 8 ? 1u : 2u, 4},
                                          {static_cast<std::uint32_t>(strip.size()), 4},
                                          {2835, 4},
                                          {2835, 4},
                                          {0, 4},
                                          {0, 4}}) {
            putWord(file, value, size);
        }
        for (std::uint32_t colour = 0; colour < colours; ++colour) {
            putWord(file, colour * 0x010101u * (256 / colours), 4);
        }
        file.insert(file.end(), strip.begin(), strip.end());
        std::FILE* out = std::fopen(path_.c_str(), "wb");
        if (out == nullptr || std::fwrite(file.data(), 1, file.size(), out) != file.size() ||
            std::fclose(out) != 0) {
            std::fprintf(stderr, "bench-codecs: cannot write %s\n", path_.c_str());
            std::abort();
        }
        rows_ = static_cast<std::int32_t>(height);
    }
    ~RunLengthBmp() { std::filesystem::remove(path_); }
    RunLengthBmp(const RunLengthBmp&) = delete;
    RunLengthBmp& operator=(const RunLengthBmp&) = delete;

    // Reads every row as the generic reader does, whatever each row answers.
    void read(Bytes& rows, std::int32_t rowBytes) const {
        const std::unique_ptr<FeFileAccess> access(newFeBufIOAccess());
        access->setName(path_.c_str());
        FeBMPReader reader(access.get());
        if (reader.open(0) == 0) {
            std::fprintf(stderr, "bench-codecs: the reader refuses %s\n", path_.c_str());
            std::abort();
        }
        for (std::int32_t y = 0; y < rows_; ++y) {
            reader.readRow(y, rows.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(rowBytes));
        }
    }

  private:
    std::filesystem::path path_;
    std::int32_t rows_ = 0;
};

struct Codec {
    const char* name;
    std::function<std::unique_ptr<FeCodecInterface>()> make;
    std::int32_t width;
    std::int32_t bits;
    // A BMP's run-length bits; 0 for the others.
    int bmpBits = 0;
};

const std::vector<Codec>& codecs() {
    static const std::vector<Codec> all{
        {"g3-byte-align", [] { return newFeG3G4PlaneCodec(1, 0); }, bilevelWidth, 1},
        {"g3-eol", [] { return newFeG3G4PlaneCodec(1, 2); }, bilevelWidth, 1},
        {"g3-word-align", [] { return newFeG3G4PlaneCodec(1, 6); }, bilevelWidth, 1},
        {"g4", [] { return newFeG3G4PlaneCodec(1, 4); }, bilevelWidth, 1},
        {"lzw", [] { return newFeLZWPlaneCodec(1, 2); }, byteWidth, 8},
        {"lzw-late", [] { return newFeLZWPlaneCodec(1, 0); }, byteWidth, 8},
        {"packbits", [] { return newFePKBPlaneCodec(1, 0); }, byteWidth, 8},
        {"pcx", [] { return std::make_unique<apiPCXDecoder>(); }, byteWidth, 8},
        // The form's row coder and the BMP reader are no plane codecs: they are driven by hand below.
        {"ref-t4", nullptr, bilevelWidth, 1},
        {"bmp-rle8", nullptr, byteWidth, 8, 8},
        {"bmp-rle4", nullptr, byteWidth, 8, 4},
    };
    return all;
}

void decodeHostile(benchmark::State& state, const Codec& codec, HostileKind kind, std::size_t bytes) {
    const Bytes strip = HostileBytes(kind, bytes);
    const std::int32_t rowBytes = (codec.width * codec.bits + 7) / 8;
    Bytes rows(bytes / bytesPerRowAsked * static_cast<std::size_t>(rowBytes));
    const std::unique_ptr<FeCodecInterface> prototype = codec.make != nullptr ? codec.make() : nullptr;
    const std::unique_ptr<RunLengthBmp> bmp =
        codec.bmpBits != 0 ? std::make_unique<RunLengthBmp>(strip, codec.bmpBits, codec.width) : nullptr;
    for (auto _ : state) {
        if (prototype != nullptr) {
            decodeStrip(*prototype, strip, codec.width, codec.bits, rows);
        } else if (bmp != nullptr) {
            bmp->read(rows, rowBytes);
        } else {
            decodeT4Rows(strip, rows);
        }
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}

const struct Registrar {
    Registrar() {
        const std::pair<const char*, HostileKind> kinds[] = {{"zeros", HostileKind::zeros},
                                                             {"ones", HostileKind::ones},
                                                             {"eols", HostileKind::eols},
                                                             {"random", HostileKind::noise}};
        for (const Codec& codec : codecs()) {
            for (const auto& [kindName, kind] : kinds) {
                for (const std::size_t bytes :
                     {std::size_t{64} << 10, std::size_t{256} << 10, std::size_t{1} << 20}) {
                    const std::string name = std::string("BM_DecodeHostile/") + codec.name + "/" + kindName +
                                             "/" + std::to_string(bytes);
                    benchmark::RegisterBenchmark(name.c_str(), [&codec, kind,
                                                                bytes](benchmark::State& state) {
                        decodeHostile(state, codec, kind, bytes);
                    })->Unit(benchmark::kMillisecond);
                }
            }
        }
    }
} registrar;

}  // namespace
