// Coded data that no encoder makes, for the decoders' worst cases: zero bits, one bits, end-of-line codes
// over and over, and noise. A decoder whose time grows faster than its input shows it on these.
#pragma once

#include <cstddef>
#include <random>
#include <vector>

enum class HostileKind { zeros, ones, eols, noise };

inline std::vector<unsigned char> HostileBytes(HostileKind kind, std::size_t size) {
    std::vector<unsigned char> bytes(size, 0);
    switch (kind) {
        case HostileKind::zeros:
            break;
        case HostileKind::ones:
            bytes.assign(size, 0xFF);
            break;
        case HostileKind::eols:
            // Two 12-bit EOL codes in every three bytes.
            for (std::size_t at = 0; at < size; ++at) {
                bytes[at] = at % 3 == 1 ? 0x10 : (at % 3 == 2 ? 0x01 : 0x00);
            }
            break;
        case HostileKind::noise: {
            std::mt19937 random(2027);
            for (unsigned char& byte : bytes) {
                byte = static_cast<unsigned char>(random());
            }
            break;
        }
    }
    return bytes;
}
