// Our facsimile decoder against libtiff's on the same strip. The first bytes choose the layout, the fill
// order, the width and the rows; the rest is one strip, wrapped as a one-bit TIFF for libtiff and decoded
// by ours through the plane-codec driver as a scan's strips are. Where libtiff decodes the strip without
// a warning or an error, ours must decode every row and give the same bits; where ours refuses a row,
// libtiff must have reported something.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "imagefiles/FeG3G4PlaneCodec.h"
#include "imagefiles/FeGenDecPlaneCodec.h"
#include "imagefiles/SampleNormaliser.h"
#include "imaging/CsSpace.h"
#include "imaging/FePlaneRowBuf.h"
#include "tests/imagefiles/LibtiffFaxStrip.h"

namespace {

struct Layout {
    int compression;
    std::uint32_t t4Options;
};

// One-dimensional rows, the same with EOLs (with and without fill bits before them), two-dimensional.
constexpr Layout layouts[] = {
    {COMPRESSION_CCITTRLE, 0},
    {COMPRESSION_CCITTFAX3, 0},
    {COMPRESSION_CCITTFAX3, GROUP3OPT_FILLBITS},
    {COMPRESSION_CCITTFAX4, 0},
};

constexpr std::size_t headerBytes = 4;
constexpr std::uint32_t widest = 4096;
constexpr std::uint32_t mostRows = 64;
constexpr std::size_t zeroTail = 2;

struct Ours {
    std::vector<BYTE> pixels;
    bool whole;
};

Ours decodeOurs(int variant, std::vector<BYTE> strip, std::int32_t width, std::int32_t rows) {
    const std::int32_t rowBytes = (width + 7) / 8;
    FeGenDecPlaneCodec codec(newFeG3G4PlaneCodec(1, variant));
    const SampleNormaliser asStored;
    codec.setup(CsSpace(), FePixelType(2), &asStored);
    Ours ours{std::vector<BYTE>(static_cast<std::size_t>(rowBytes * rows), 0), false};
    FePlaneRowBuf caller(ours.pixels.data(), 0, FALSE, rowBytes, rows);
    codec.begin(FeCell(rows, width), rows, static_cast<std::int32_t>(strip.size()));
    int status = codec.process(caller, strip.data());
    // The input is the whole strip: once it is used up, a second call finds no more.
    if (status != fePlaneCodecChunkDone) {
        status = codec.process(caller, strip.data());
    }
    ours.whole = status == fePlaneCodecChunkDone && codec.failurePoint() < 0 && codec.rowsDelivered() == rows;
    return ours;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < headerBytes) {
        return 0;
    }
    const Layout& layout = layouts[data[0] & 3];
    const int fillOrder = (data[0] & 4) != 0 ? FILLORDER_LSB2MSB : FILLORDER_MSB2LSB;
    const std::uint32_t width = 1 + (static_cast<std::uint32_t>(data[1] << 8 | data[2]) % widest);
    const std::uint32_t rows = 1 + data[3] % mostRows;
    // libtiff completes a code that the data cuts off with zero bits, without a word; ours fails that
    // row. Both get zero bytes after the data, so that only what they do with the same bits is compared.
    std::vector<std::uint8_t> stripData(data + headerBytes, data + size);
    stripData.insert(stripData.end(), zeroTail, 0);
    const LibtiffFaxStrip::Strip strip{layout.compression,  layout.t4Options, fillOrder, width, rows,
                                       std::move(stripData)};
    const int variant = feG3G4VariantForTiff(layout.compression, layout.t4Options, fillOrder);
    if (variant < 0) {
        std::abort();
    }
    const LibtiffFaxStrip::Reading theirs = LibtiffFaxStrip::read(strip);
    const Ours ours =
        decodeOurs(variant, strip.data, static_cast<std::int32_t>(width), static_cast<std::int32_t>(rows));
    if (theirs.complaints > 0) {
        return 0;
    }
    if (!ours.whole || ours.pixels != theirs.pixels) {
        std::abort();
    }
    return 0;
}
