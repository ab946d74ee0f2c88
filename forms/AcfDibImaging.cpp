// The bitmap's bridge to the imaging library: its rows presented as an image source, bitmaps filled from
// library read nodes, and the gray copy that printing draws through.
#include "imaging/FeStartup.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "forms/AcfDib.h"
#include "forms/AcffDib.h"
#include "imaging/CsSystem.h"
#include "imaging/FeColorConversion.h"

namespace {

constexpr int kReaderResolution = 100;

// The bit count a bitmap needs for the rows of a node: one bit as it is, RGB as 24 bits, anything else
// as 8-bit samples.
int BitCountFor(const Fef& node) {
    if (node.pixelType().code() == 1) {
        return 1;
    }
    return node.colorSpace().kind() == CsKind::rgb ? 24 : 8;
}

// An RGB row of the node as a bitmap row: blue, green, red per pixel. The node's pixels are 3 or 4 bytes
// (the fourth is alpha or padding, which a bitmap has no room for).
void CopyRgbRow(const BYTE* from, BYTE* to, LONG width, int bytesPerPixel) {
    for (LONG x = 0; x < width; ++x) {
        const BYTE* pixel = from + static_cast<std::size_t>(x) * bytesPerPixel;
        to[3 * x] = pixel[2];
        to[3 * x + 1] = pixel[1];
        to[3 * x + 2] = pixel[0];
    }
}

}  // namespace

AcffDib* AcfDib::NewFilter() const {
    return new AcffDib(*this);
}

BOOL AcfDib::FromReader(Fef* node) {
    const std::unique_ptr<Fef> owned(node);
    Free();
    m_blockSize = 0;
    m_bitCount = 0;
    if (node == nullptr) {
        return FALSE;
    }
    const FePoint size = node->size();
    const int bitCount = BitCountFor(*node);
    const std::int32_t bitsPerPixel = node->pixelType().bitsPerPixel();
    const int rgbBytesPerPixel = bitCount == 24 ? bitsPerPixel / 8 : 0;
    if ((bitCount == 24 && rgbBytesPerPixel != 3 && rgbBytesPerPixel != 4) ||
        (bitCount == 8 && bitsPerPixel != 8) || !CreateBlank(size.x, size.y, bitCount)) {
        Free();
        m_blockSize = 0;
        m_bitCount = 0;
        return FALSE;
    }
    m_resolution = kReaderResolution;
    RGBQUAD* table = ColourTable();
    if (bitCount == 1) {
        SetMonoPalette(RGBQUAD{0, 0, 0, 0}, RGBQUAD{0xFF, 0xFF, 0xFF, 0});
    } else if (bitCount == 8) {
        for (int i = 0; i < m_tableEntries; ++i) {
            const auto gray = static_cast<BYTE>(255 - i);
            table[i] = RGBQUAD{gray, gray, gray, 0};
        }
    }
    // The node's rows may be padded differently from the bitmap's: a row takes what both have room for.
    const LONG stride = GetStride();
    const std::size_t rowBytes =
        static_cast<std::size_t>(std::clamp<std::int32_t>(node->rowBytes(), 0, stride));
    for (LONG row = 0; row < size.y && node->rowsRemaining() > 0; ++row) {
        const BYTE* data = node->nextRowData();
        if (data == nullptr) {
            break;
        }
        BYTE* target = m_rows + static_cast<std::size_t>(size.y - 1 - row) * static_cast<std::size_t>(stride);
        if (bitCount == 24) {
            CopyRgbRow(data, target, std::min<LONG>(size.x, node->rowBytes() / rgbBytesPerPixel),
                       rgbBytesPerPixel);
        } else {
            std::memcpy(target, data, rowBytes);
        }
    }
    return TRUE;
}

BOOL AcfDib::DrawGray(HDC dc, int width, int height, HPALETTE palette) const {
    if (m_rows == nullptr || m_bitCount != 1) {
        return FALSE;
    }
    AcffDib* filter = NewFilter();
    Fef* gray = convertToColorSpace(filter, csGraySpace(), FePixelType(2));
    if (gray == nullptr) {
        delete filter;
        return FALSE;
    }
    AcfDib copy;
    if (!copy.FromReader(gray)) {
        return FALSE;
    }
    return copy.StretchDraw(dc, 0, 0, width, height, palette);
}
