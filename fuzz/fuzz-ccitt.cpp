// CCITT strips come from image files: any bytes must decode, in every variant, to rows of the asked
// width or be reported as damaged, without hanging or writing past a row; what the decoder delivers
// must code back within the encoder's bound and decode to the same rows.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imagefiles/FeG3G4PlaneCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    const int variant = data[0] % feG3G4Variants;
    const std::int32_t width = 1 + ((data[1] << 8 | data[2]) % 3000);
    std::vector<BYTE> input(data + 3, data + size);
    auto decoder = newFeG3G4PlaneCodec(1, variant);
    auto encoder = newFeG3G4PlaneCodec(0, variant);
    const std::int32_t rowBytes = decoder->init(width, 1);
    if (rowBytes <= 0 || encoder->init(width, 1) != rowBytes) {
        std::abort();
    }
    decoder->setBuffer(input.data(), static_cast<std::int32_t>(input.size()));
    const std::int32_t bound = encoder->maxEncodedSize(rowBytes);
    std::vector<BYTE> rows;
    std::vector<BYTE> coded;
    for (int row = 0; row < 64 && decoder->remaining() > 0; ++row) {
        std::vector<BYTE> decoded(static_cast<std::size_t>(rowBytes));
        const std::int32_t before = decoder->remaining();
        const BOOL ok = decoder->processRow(decoded.data());
        if (decoder->remaining() > before) {
            std::abort();
        }
        if (!ok) {
            continue;
        }
        // Padding bits past the width are not pixels; the encoder must ignore them all the same.
        rows.insert(rows.end(), decoded.begin(), decoded.end());
        std::vector<BYTE> space(static_cast<std::size_t>(bound));
        encoder->setBuffer(space.data(), bound);
        if (!encoder->processRow(decoded.data())) {
            std::abort();  // the bound is a worst case: a row always fits it
        }
        coded.insert(coded.end(), space.begin(), space.end() - encoder->remaining());
    }
    std::vector<BYTE> tail(static_cast<std::size_t>(bound));
    encoder->setBuffer(tail.data(), bound);
    encoder->finish();
    coded.insert(coded.end(), tail.begin(), tail.end() - encoder->remaining());
    auto check = newFeG3G4PlaneCodec(1, variant);
    check->init(width, 1);
    check->setBuffer(coded.data(), static_cast<std::int32_t>(coded.size()));
    std::vector<BYTE> again(static_cast<std::size_t>(rowBytes));
    for (std::size_t at = 0; at < rows.size(); at += static_cast<std::size_t>(rowBytes)) {
        if (!check->processRow(again.data()) ||
            std::memcmp(again.data(), rows.data() + at, again.size()) != 0) {
            std::abort();
        }
    }
    return 0;
}
