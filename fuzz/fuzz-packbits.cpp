// PackBits strips come from image files: any bytes must decode to rows of the asked width or be
// reported as damaged, and what the decoder delivers must code back and decode to the same rows.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imagefiles/FePKBPlaneCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::int32_t width = 1 + ((data[0] << 8 | data[1]) % 4096);
    std::vector<BYTE> input(data + 2, data + size);
    auto decoder = newFePKBPlaneCodec(1, 0);
    auto encoder = newFePKBPlaneCodec(0, 0);
    const std::int32_t rowBytes = decoder->init(width, 8);
    if (rowBytes <= 0 || encoder->init(width, 8) != rowBytes) {
        std::abort();
    }
    decoder->setBuffer(input.data(), static_cast<std::int32_t>(input.size()));
    std::vector<BYTE> row(static_cast<std::size_t>(rowBytes));
    std::vector<BYTE> coded(static_cast<std::size_t>(encoder->maxEncodedSize(rowBytes)));
    std::vector<BYTE> again(row.size());
    for (int rows = 0; rows < 64 && decoder->remaining() > 0; ++rows) {
        if (!decoder->processRow(row.data())) {
            break;
        }
        encoder->setBuffer(coded.data(), static_cast<std::int32_t>(coded.size()));
        if (!encoder->processRow(row.data())) {
            std::abort();  // the bound is a worst case: a row always fits it
        }
        const std::int32_t used = static_cast<std::int32_t>(coded.size()) - encoder->remaining();
        auto check = newFePKBPlaneCodec(1, 0);
        check->init(width, 8);
        check->setBuffer(coded.data(), used);
        if (!check->processRow(again.data()) || std::memcmp(again.data(), row.data(), row.size()) != 0) {
            std::abort();
        }
    }
    return 0;
}
