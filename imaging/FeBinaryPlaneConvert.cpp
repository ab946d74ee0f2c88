/*
 * Turns packed one-bit rows into other pixel layouts, one row per makeRow call. Each constructor
 * fixes the size of the converter's own row, and makeRow normally pulls a packed row, rewrites it
 * into that row and hands it out. A missing input row or an own row without memory comes out as
 * null, so a caller has to test every row it gets.
 */
#include "imaging/FeBinaryPlaneConvert.h"

#include <algorithm>

#include "imaging/FeReadContext.h"

FeBinaryPlaneInvert::FeBinaryPlaneInvert(FeReadContext& owner, std::int32_t planeIndex, FeReadContext& input)
    : FePlaneConvert(owner, planeIndex, input) {
    allocateRow(bytesForBits(width()));
}

FePlaneRowBuf* FeBinaryPlaneInvert::makeRow() {
    const BYTE* in = pullBits();
    BYTE* out = ownBytes();
    if (in == nullptr || out == nullptr) {
        return nullptr;
    }
    // Whole bytes are flipped, so the spare low bits of the last byte change too: a width of 10
    // takes 2 bytes, and the 6 bits after the tenth pixel are inverted with the rest.
    for (std::int32_t i = 0; i < bytesForBits(width()); ++i) {
        out[i] = static_cast<BYTE>(~in[i]);
    }
    return ownRow();
}

FeBinaryToGrayPlaneConvert::FeBinaryToGrayPlaneConvert(FeReadContext& owner, std::int32_t planeIndex,
                                                       FeReadContext& input)
    : FePlaneConvert(owner, planeIndex, input), expansion_(0, 255) {
    // expand() writes width() bytes, so the row must hold that many even where the owner's row
    // length is smaller.
    allocateRow(std::max<std::int64_t>(owner.rowBytes(), width()));
}

FePlaneRowBuf* FeBinaryToGrayPlaneConvert::makeRow() {
    const BYTE* in = pullBits();
    if (in == nullptr || ownBytes() == nullptr) {
        return nullptr;
    }
    expansion_.expand(in, width(), ownBytes());
    return ownRow();
}

FeBinaryToUniIndexedPlaneConvert::FeBinaryToUniIndexedPlaneConvert(FeReadContext& owner,
                                                                   std::int32_t planeIndex,
                                                                   FeReadContext& input)
    : FePlaneConvert(owner, planeIndex, input), expansion_(0, 1) {
    allocateRow(std::max<std::int64_t>(owner.rowBytes(), width()));
}

FePlaneRowBuf* FeBinaryToUniIndexedPlaneConvert::makeRow() {
    const BYTE* in = pullBits();
    if (in == nullptr || ownBytes() == nullptr) {
        return nullptr;
    }
    expansion_.expand(in, width(), ownBytes());
    return ownRow();
}

FeBinaryToRGBAPlaneConvert::FeBinaryToRGBAPlaneConvert(FeReadContext& owner, std::int32_t planeIndex,
                                                       FeReadContext& input)
    : FePlaneConvert(owner, planeIndex, input), expansion_(0, 255) {
    // Planes 1 and 2 get no row of their own, because makeRow passes on the one plane 0 filled.
    if (planeIndex == 0) {
        allocateRow(std::max<std::int64_t>(owner.rowBytes(), width()));
    } else if (planeIndex == 3) {
        allocateFilledRow(width(), 255);
    }
}

FePlaneRowBuf* FeBinaryToRGBAPlaneConvert::makeRow() {
    if (planeIndex() == 3) {
        // Alpha does not depend on the input, so the row filled in the constructor is returned
        // without pulling one.
        return ownRow();
    }
    if (planeIndex() != 0) {
        // Only plane 0 pulls from the input here; a pull by planes 1 and 2 as well would ask for
        // the same bits three times.
        const auto* lead = leadOfThisRow<FeBinaryToRGBAPlaneConvert>();
        return lead != nullptr ? lead->handedOut() : nullptr;
    }
    const BYTE* in = pullBits();
    if (in == nullptr || ownBytes() == nullptr) {
        return nullptr;
    }
    expansion_.expand(in, width(), ownBytes());
    return ownRow();
}

FeBinaryToInterRGBAPlaneConvert::FeBinaryToInterRGBAPlaneConvert(FeReadContext& owner,
                                                                 std::int32_t planeIndex,
                                                                 FeReadContext& input)
    : FePlaneConvert(owner, planeIndex, input), expansion_(0, 255) {
    // The product is taken in 64 bits: a width of 600,000,000 needs 2,400,000,000 bytes, more than
    // 32 signed bits hold.
    allocateRow(std::max<std::int64_t>(owner.rowBytes(), 4 * std::int64_t{width()}));
}

FePlaneRowBuf* FeBinaryToInterRGBAPlaneConvert::makeRow() {
    const BYTE* in = pullBits();
    BYTE* out = ownBytes();
    if (in == nullptr || out == nullptr) {
        return nullptr;
    }
    for (std::int32_t x = 0; x < width(); ++x) {
        // Pixel 10 takes input byte 1 and position 2 of its table entry, and is written at byte
        // 40.
        const BYTE v = expansion_[in[x >> 3]][static_cast<std::size_t>(x & 7)];
        BYTE* pixel = out + 4 * x;
        pixel[0] = v;
        pixel[1] = v;
        pixel[2] = v;
        pixel[3] = 255;
    }
    return ownRow();
}
