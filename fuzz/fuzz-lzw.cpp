// LZW strips come from image files: any bytes must decode to rows of the asked width or be reported as
// damaged, without a hang or a write past the row, and what a decoder delivers must code back and
// decode to the same rows.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imagefiles/FeLZWPlaneCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    const int variant = data[0] % feLZWVariantCount;
    const std::int32_t width = 1 + ((data[1] << 8 | data[2]) % 2048);
    const std::int32_t bitsPerPixel = (data[0] / feLZWVariantCount) % 2 == 0 ? 8 : 24;
    std::vector<BYTE> input(data + 3, data + size);
    auto decoder = newFeLZWPlaneCodec(1, variant);
    const std::int32_t rowBytes = decoder->init(width, bitsPerPixel);
    decoder->setBuffer(input.data(), static_cast<std::int32_t>(input.size()));
    std::vector<std::vector<BYTE>> rows;
    std::vector<BYTE> row(static_cast<std::size_t>(rowBytes));
    while (rows.size() < 64 && decoder->remaining() > 0 && decoder->processRow(row.data())) {
        rows.push_back(row);
    }
    auto encoder = newFeLZWPlaneCodec(0, variant);
    if (encoder == nullptr || rows.empty()) {
        return 0;
    }
    encoder->init(width, bitsPerPixel);
    std::vector<BYTE> coded(rows.size() * static_cast<std::size_t>(encoder->maxEncodedSize(rowBytes)) + 8);
    encoder->setBuffer(coded.data(), static_cast<std::int32_t>(coded.size()));
    for (std::vector<BYTE>& decoded : rows) {
        if (!encoder->processRow(decoded.data())) {
            std::abort();  // the bound is a worst case: every row fits it
        }
    }
    encoder->finish();
    auto check = newFeLZWPlaneCodec(1, variant);
    check->init(width, bitsPerPixel);
    check->setBuffer(coded.data(), static_cast<std::int32_t>(coded.size()) - encoder->remaining());
    for (const std::vector<BYTE>& decoded : rows) {
        if (!check->processRow(row.data()) || std::memcmp(row.data(), decoded.data(), row.size()) != 0) {
            std::abort();
        }
    }
    return 0;
}
