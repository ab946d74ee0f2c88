// Raster operations as truth tables applied bitwise: a ternary operation's index byte (bits 16..23 of
// its code) lists the result for every combination of pattern, source and destination bit, and a
// binary one (R2_*) minus 1 lists it for pen and destination. On 32-bit pixels the same tables apply
// to every bit of the red, green and blue bytes.
#pragma once

#include <cstddef>
#include <cstring>

#include "platform/gdi/GdiTypes.h"

constexpr BYTE GdiRopIndex(DWORD rop) {
    return static_cast<BYTE>(rop >> 16);
}

constexpr bool GdiRopUsesSource(BYTE index) {
    return (((index >> 2) ^ index) & 0x33) != 0;
}

constexpr bool GdiRopUsesPattern(BYTE index) {
    return (((index >> 4) ^ index) & 0x0F) != 0;
}

// The ternary operation that a fill with a pen-style binary operation amounts to.
constexpr BYTE GdiRopFromRop2(int rop2) {
    const int table = rop2 - 1;
    BYTE index = 0;
    for (int minterm = 0; minterm < 8; ++minterm) {
        const int pattern = (minterm >> 2) & 1;
        const int destination = minterm & 1;
        if ((table >> (pattern * 2 + destination)) & 1) {
            index = static_cast<BYTE>(index | (1 << minterm));
        }
    }
    return index;
}

template <class T>
constexpr T GdiRop3(BYTE index, T pattern, T source, T destination) {
    T result = 0;
    for (int minterm = 0; minterm < 8; ++minterm) {
        if ((index >> minterm) & 1) {
            const T p = (minterm & 4) ? pattern : static_cast<T>(~pattern);
            const T s = (minterm & 2) ? source : static_cast<T>(~source);
            const T d = (minterm & 1) ? destination : static_cast<T>(~destination);
            result = static_cast<T>(result | (p & s & d));
        }
    }
    return result;
}

template <class T>
constexpr T GdiRop2(int rop2, T pen, T destination) {
    return GdiRop3<T>(GdiRopFromRop2(rop2), pen, 0, destination);
}

// destination[i] := rop(pattern, source[i], destination[i]) for n elements, with the common
// operations as plain loops.
template <class T>
void GdiApplyRop3(BYTE index, T pattern, const T* source, T* destination, std::size_t n) {
    switch (index) {
        case GdiRopIndex(SRCCOPY):
            std::memcpy(destination, source, n * sizeof(T));
            return;
        case GdiRopIndex(SRCAND):
            for (std::size_t i = 0; i < n; ++i) {
                destination[i] &= source[i];
            }
            return;
        case GdiRopIndex(SRCPAINT):
            for (std::size_t i = 0; i < n; ++i) {
                destination[i] |= source[i];
            }
            return;
        case GdiRopIndex(SRCINVERT):
            for (std::size_t i = 0; i < n; ++i) {
                destination[i] ^= source[i];
            }
            return;
        case GdiRopIndex(NOTSRCCOPY):
            for (std::size_t i = 0; i < n; ++i) {
                destination[i] = static_cast<T>(~source[i]);
            }
            return;
        case GdiRopIndex(PATCOPY):
            for (std::size_t i = 0; i < n; ++i) {
                destination[i] = pattern;
            }
            return;
        case GdiRopIndex(MERGECOPY):
            for (std::size_t i = 0; i < n; ++i) {
                destination[i] = static_cast<T>(source[i] & pattern);
            }
            return;
        default:
            for (std::size_t i = 0; i < n; ++i) {
                destination[i] = GdiRop3<T>(index, pattern, source[i], destination[i]);
            }
            return;
    }
}
