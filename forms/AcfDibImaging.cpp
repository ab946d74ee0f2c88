// The bitmap's bridge to the imaging library: its rows presented as an image source, bitmaps filled from
// library read nodes, and the gray copy that printing draws through.
#include "imaging/FeStartup.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "forms/AcfDib.h"
#include "forms/AcffDib.h"
#include "imagefiles/FeFileDesc.h"
#include "imagefiles/FeGenReader.h"
#include "imaging/CsSystem.h"
#include "imaging/FeColorConversion.h"
#include "imaging/FeImg.h"
#include "platform/win/FileReplacement.h"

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
    return FillFromNode(node, kReaderResolution);
}

BOOL AcfDib::FillFromNode(Fef* node, int dotsPerInch) {
    Free();
    m_blockSize = 0;
    m_bitCount = 0;
    if (node == nullptr) {
        return FALSE;
    }
    const FePoint size = node->size();
    const CsSpace& space = node->colorSpace();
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
    m_resolution = dotsPerInch;
    RGBQUAD* table = ColourTable();
    if (bitCount == 1) {
        SetMonoPalette(RGBQUAD{0, 0, 0, 0}, RGBQUAD{0xFF, 0xFF, 0xFF, 0});
    } else if (bitCount == 8 && space.isPalette()) {
        const int entries = std::min<int>(space.entryCount(), m_tableEntries);
        for (int i = 0; i < entries; ++i) {
            const CsColor colour = space.entry(i);
            table[i] = RGBQUAD{colour.channel(2), colour.channel(1), colour.channel(0), 0};
        }
    } else if (bitCount == 8) {
        for (int i = 0; i < m_tableEntries; ++i) {
            const auto gray = static_cast<BYTE>(255 - i);
            table[i] = RGBQUAD{gray, gray, gray, 0};
        }
    }
    // The node's rows may be padded differently from the bitmap's: a row takes what both have room for.
    const LONG stride = GetStride();
    const std::int32_t nodeRowBytes = node->rowBytes();
    const std::size_t rowBytes = static_cast<std::size_t>(std::clamp<std::int32_t>(nodeRowBytes, 0, stride));
    for (LONG row = 0; row < size.y && node->rowsRemaining() > 0; ++row) {
        const BYTE* data = node->nextRowData();
        if (data == nullptr) {
            break;
        }
        BYTE* target = m_rows + static_cast<std::size_t>(size.y - 1 - row) * static_cast<std::size_t>(stride);
        if (bitCount == 24) {
            CopyRgbRow(data, target, std::min<LONG>(size.x, nodeRowBytes / rgbBytesPerPixel),
                       rgbBytesPerPixel);
        } else {
            std::memcpy(target, data, rowBytes);
        }
    }
    return TRUE;
}

BOOL AcfDib::LoadFromFile(const char* path) {
    return ReadImageFile(path) ? TRUE : FALSE;
}

FeResult<void> AcfDib::ReadImageFile(const char* path) {
    FeImg image = FeImg::open(path, false, FePoint(-1, -1));
    if (!image.isValid()) {
        FeFailure why = image.fileFailure();
        return why.reason.empty() ? FeFailure{"the file cannot be read"} : why;
    }
    // The whole image, as it is stored, with the file kept open from strip to strip.
    const FeReaderHold hold(image.fileReader());
    const std::unique_ptr<FeReadContext> node = image.readRect(FePoint(0, 0), FePoint(0, 0), 0, -1);
    if (!FillFromNode(node.get(), image.resolution())) {
        const FePoint size = image.size();
        return FeFailure{"image too large: " + std::to_string(size.x) + " x " + std::to_string(size.y)};
    }
    // Every row has been read by now, so a strip that was cut or damaged has said so.
    if (FeFailure why = image.fileFailure(); !why.reason.empty()) {
        Free();
        m_blockSize = 0;
        m_bitCount = 0;
        return why;
    }
    return {};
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

BOOL AcfDib::WriteTiff(const char* path, int dotsPerInch, const char* compression) const {
    return WriteTiffFile(path, dotsPerInch, compression) ? TRUE : FALSE;
}

FeResult<void> AcfDib::WriteTiffFile(const char* path, int dotsPerInch, const char* compression) const {
    const std::string name = path != nullptr ? path : "";
    if (m_rows == nullptr || m_bitCount != 1 || name.empty()) {
        return FeFailure{name + ": cannot be written (no one-bit image to write)"};
    }
    auto failed = [&](int error) {
        return FeFailure{name + ": cannot be written" +
                         (error != 0 ? " (" + feErrorWords(error) + ")" : std::string())};
    };
    FileReplacement replacement = BeginFileReplacement(name);
    if (replacement.descriptor < 0) {
        return failed(replacement.error);
    }
    // The writer answers no more than that it failed; what the system said last is why, when it said
    // anything (no space left, the file size limit).
    errno = 0;
    if (!WriteTiffAs(replacement.path.c_str(), dotsPerInch, compression)) {
        const int error = errno;
        AbandonFileReplacement(replacement);
        return failed(error);
    }
    if (!CommitFileReplacement(replacement, name)) {
        return failed(replacement.error);
    }
    return {};
}

BOOL AcfDib::WriteTiffAs(const char* path, int dotsPerInch, const char* compression) const {
    const FeImg image(std::unique_ptr<Fef>(NewFilter()), FePoint(-1, -1));
    const FeFileDesc file(newFeFileDesc(path, "TIFF", 1));
    if (!image.isValid() || !file.isValid()) {
        return FALSE;
    }
    file.setResolution(dotsPerInch);
    if (!file.setCompression(compression)) {
        return FALSE;
    }
    return image.writeTo(file) ? TRUE : FALSE;
}
