#include "forms/CAcfForm.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/Bitmaps.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiSurface.h"

namespace {

constexpr double kDisplayWidth = 650.0;
constexpr double kDisplayHeight = 850.0;

int Rounded(double value) {
    return static_cast<int>(value + 0.5);
}

// A memory context compatible with the screen, holding a small bitmap of its own while it lives.
class ScalingContext {
  public:
    ScalingContext() : m_dc(CreateCompatibleDC(nullptr)) {
        if (m_dc != nullptr) {
            m_holder = CreateCompatibleBitmap(m_dc, 8, 8);
            m_original = m_holder != nullptr ? static_cast<HBITMAP>(SelectObject(m_dc, m_holder)) : nullptr;
        }
    }
    ~ScalingContext() {
        if (m_original != nullptr) {
            SelectObject(m_dc, m_original);
        }
        if (m_holder != nullptr) {
            DeleteObject(m_holder);
        }
        if (m_dc != nullptr) {
            DeleteDC(m_dc);
        }
    }
    ScalingContext(const ScalingContext&) = delete;
    ScalingContext& operator=(const ScalingContext&) = delete;

    HDC Get() const { return m_original != nullptr ? m_dc : nullptr; }

  private:
    HDC m_dc;
    HBITMAP m_holder = nullptr;
    HBITMAP m_original = nullptr;
};

// Selects `previous` back and deletes the device bitmap that it replaces.
void SelectBack(HDC dc, HBITMAP previous) {
    HGDIOBJ device = SelectObject(dc, previous);
    if (device != nullptr) {
        DeleteObject(device);
    }
}

// The device bit (1 for light) that each index of a one-bit bitmap's table lands on, as a monochrome
// context shows it.
std::array<bool, 2> DeviceBitsOf(const AcfDib& bitmap) {
    RGBQUAD entries[2]{};
    bitmap.GetMonoPalette(entries[0], entries[1]);
    std::array<bool, 2> light{};
    for (int i = 0; i < 2; ++i) {
        light[i] = GdiIsLight(GdiRgb32(RGB(entries[i].rgbRed, entries[i].rgbGreen, entries[i].rgbBlue)));
    }
    return light;
}

// One-bit rows, top row first, each `rowLength` bytes: the bitmap's rows as a monochrome context holds
// them, with the pixels past the width dark.
std::vector<BYTE> DeviceRows(const AcfDib& bitmap, std::size_t rowLength) {
    const CSize size = bitmap.GetSize();
    const std::array<bool, 2> light = DeviceBitsOf(bitmap);
    const auto stride = static_cast<std::size_t>(bitmap.GetStride());
    const auto height = static_cast<std::size_t>(size.cy);
    std::vector<BYTE> rows(rowLength * height);
    // Bits are kept under a table of dark then light, turned under one of light then dark, and all of
    // one colour when both entries look alike.
    const BYTE flip = light[0] ? 0xFF : 0x00;
    const BYTE keep = light[0] != light[1] ? 0xFF : 0x00;
    const int tailBits = static_cast<int>(rowLength * 8 - static_cast<std::size_t>(size.cx));
    const auto lastMask = static_cast<BYTE>(0xFFu << tailBits);
    for (std::size_t y = 0; y < height; ++y) {
        const BYTE* source = bitmap.GetBits() + (height - 1 - y) * stride;
        BYTE* target = rows.data() + y * rowLength;
        if (keep == 0xFF && flip == 0x00) {
            std::memcpy(target, source, rowLength);
        } else {
            for (std::size_t b = 0; b < rowLength; ++b) {
                target[b] = static_cast<BYTE>((source[b] & keep) ^ flip);
            }
        }
        target[rowLength - 1] &= lastMask;
    }
    return rows;
}

// Paints a component's box dark in top-first rows of an image `height` rows high; boxes lie inside it.
void PaintOut(std::vector<BYTE>& rows, std::size_t rowLength, const AcfBlob& blob, LONG height) {
    const auto top = static_cast<std::size_t>(height - 1 - blob.maxRow);
    const auto bottom = static_cast<std::size_t>(height - 1 - blob.minRow);
    const auto left = static_cast<std::size_t>(blob.minX);
    const auto right = static_cast<std::size_t>(blob.maxX);
    const std::size_t firstByte = left / 8;
    const std::size_t lastByte = right / 8;
    const auto firstMask = static_cast<BYTE>(0xFFu >> (left % 8));
    const auto lastMask = static_cast<BYTE>(0xFFu << (7 - right % 8));
    for (std::size_t y = top; y <= bottom; ++y) {
        BYTE* row = rows.data() + y * rowLength;
        if (firstByte == lastByte) {
            row[firstByte] &= static_cast<BYTE>(~(firstMask & lastMask));
            continue;
        }
        row[firstByte] &= static_cast<BYTE>(~firstMask);
        std::fill(row + firstByte + 1, row + lastByte, BYTE{0});
        row[lastByte] &= static_cast<BYTE>(~lastMask);
    }
}

}  // namespace

double CAcfForm::FitZoomOf(LONG width, LONG height) {
    const double zoom = std::sqrt((kDisplayWidth / width) * (kDisplayHeight / height));
    return zoom >= 1.0 ? 1.0 : zoom;
}

namespace {

std::string SizeText(LONG width, LONG height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

}  // namespace

BOOL CAcfForm::LoadImageBits(LONG width, LONG height, const BYTE* rows, LONG rowLength) {
    m_loadFailure = FeFailure{};
    auto bitmap = std::make_unique<AcfDib>();
    if (!bitmap->FromBits(width, height, rows, rowLength)) {
        m_full = std::move(bitmap);
        m_loadFailure = BitsFailure(width, height, rows, rowLength);
        return FALSE;
    }
    if (!SetFullBitmap(std::move(bitmap), FitZoomOf(width, height))) {
        m_loadFailure = FeFailure{"empty image: " + SizeText(width, height)};
        return FALSE;
    }
    return TRUE;
}

FeFailure CAcfForm::BitsFailure(LONG width, LONG height, const BYTE* rows, LONG rowLength) {
    if (rows == nullptr) {
        return FeFailure{"no rows"};
    }
    if (width <= 0 || height <= 0) {
        return FeFailure{"empty image: " + SizeText(width, height)};
    }
    const LONG stride = AcfDib::StrideOf(width, 1);
    if (stride < 0 || rowLength < width / 8 || rowLength > stride) {
        return FeFailure{"rows of " + std::to_string(rowLength) + " bytes do not fit " +
                         std::to_string(width) + " pixels"};
    }
    return FeFailure{"image too large: " + SizeText(width, height)};
}

BOOL CAcfForm::LoadImageFile(const char* path) {
    FeResult<void> loaded = ReadImageFile(path);
    m_loadFailure = loaded ? FeFailure{} : loaded.failure();
    return loaded ? TRUE : FALSE;
}

FeResult<void> CAcfForm::ReadImageFile(const char* path) {
    auto bitmap = std::make_unique<AcfDib>();
    if (FeResult<void> read = bitmap->ReadImageFile(path); !read) {
        return read.failure();
    }
    if (bitmap->GetBitCount() != 1) {
        return FeFailure{std::to_string(bitmap->GetBitCount()) +
                         " bits per pixel; a scan must be one bit per pixel"};
    }
    const CSize size = bitmap->GetSize();
    const int resolution = bitmap->GetResolution();
    if (!SetFullBitmap(std::move(bitmap), FitZoomOf(size.cx, size.cy))) {
        return FeFailure{"empty image: " + SizeText(size.cx, size.cy)};
    }
    SetResolution(resolution);
    return {};
}

BOOL CAcfForm::SetFullBitmap(std::unique_ptr<AcfDib> bitmap, double fitZoom) {
    const CSize size = bitmap != nullptr ? bitmap->GetSize() : CSize(0, 0);
    if (size.cx <= 0 || size.cy <= 0 || !std::isfinite(fitZoom) || fitZoom <= 0.0) {
        return FALSE;
    }
    const double zoom = fitZoom >= 1.0 ? 1.0 : fitZoom;
    // A zoom above one half has one level, at the fit zoom; a smaller one two, each a step of the square
    // root of the zoom, the second as a shrink of the first makes it. A level with a side of no pixels is
    // none, and has no second level below it.
    CSize size1(0, 0);
    CSize size2(0, 0);
    double level1Zoom = 0.0;
    double level2Zoom = 0.0;
    if (zoom < 1.0) {
        const double step = zoom > 0.5 ? zoom : std::sqrt(zoom);
        size1 = CSize(Rounded(size.cx * step), Rounded(size.cy * step));
        if (size1.cx > 0 && size1.cy > 0) {
            level1Zoom = step;
            if (zoom <= 0.5) {
                size2 = CSize(Rounded(size1.cx * step), Rounded(size1.cy * step));
                level2Zoom = zoom;
            }
        }
    }
    m_full = std::move(bitmap);
    m_level1.reset();
    m_level2.reset();
    m_level1Size = size1;
    m_level2Size = size2;
    m_level1Zoom = level1Zoom;
    m_level2Zoom = level2Zoom;
    m_turned = false;
    m_size = size;
    m_fitZoom = zoom;
    m_viewZoom = 1.0;
    // The level at the fit zoom is made now, for registration; a level 1 above it waits for the window.
    if (m_level1Zoom == zoom) {
        m_level1 = LevelFromFull(1);
        m_level1Zoom = m_level1 != nullptr ? m_level1Zoom : 0.0;
    }
    if (m_level2Zoom != 0.0) {
        m_level2 = LevelFromFull(2);
        m_level2Zoom = m_level2 != nullptr ? m_level2Zoom : 0.0;
    }
    return TRUE;
}

std::unique_ptr<AcfDib> CAcfForm::LevelFromFull(int level) const {
    // A shrink's spans are not symmetric, so a level made from the turned bitmap would not be the turn of
    // the one made before the turn. The full bitmap is turned back for the while; a turned bitmap has no
    // bits in its row padding, so two more turns give it back bit for bit.
    if (m_turned) {
        m_full->Rotate180();
    }
    std::unique_ptr<AcfDib> made =
        level == 1 ? Scaled(*m_full, m_level1Size) : ScaledTwice(*m_full, m_level1Size, m_level2Size);
    if (m_turned) {
        m_full->Rotate180();
        if (made != nullptr) {
            made->Rotate180();
        }
    }
    return made;
}

namespace {

// The bitmap that `select` stretches into a memory context as size, captured from it as a bitmap of its own.
template <class Select>
std::unique_ptr<AcfDib> Captured(CSize size, Select select) {
    if (size.cx <= 0 || size.cy <= 0) {
        return nullptr;
    }
    ScalingContext context;
    HDC dc = context.Get();
    if (dc == nullptr) {
        return nullptr;
    }
    HBITMAP previous = select(dc);
    if (previous == nullptr) {
        return nullptr;
    }
    auto scaled = std::make_unique<AcfDib>();
    const BOOL captured = scaled->FromDC(dc, 0, TRUE);
    SelectBack(dc, previous);
    return captured ? std::move(scaled) : nullptr;
}

}  // namespace

std::unique_ptr<AcfDib> CAcfForm::Scaled(const AcfDib& source, CSize size) {
    return Captured(
        size, [&](HDC dc) { return source.SelectStretchedIntoDC(dc, size.cx, size.cy, STRETCH_ORSCANS); });
}

std::unique_ptr<AcfDib> CAcfForm::ScaledTwice(const AcfDib& source, CSize middle, CSize size) {
    if (source.GetBitCount() != 1) {
        // Other bit counts are stretched onto a middle bitmap in the screen's format, which the one pass
        // does not make: they go through level 1 itself.
        const std::unique_ptr<AcfDib> level1 = Scaled(source, middle);
        return level1 != nullptr ? Scaled(*level1, size) : nullptr;
    }
    return Captured(size, [&](HDC dc) {
        return source.SelectStretchedTwiceIntoDC(dc, middle.cx, middle.cy, size.cx, size.cy);
    });
}

BOOL CAcfForm::IsBilevel() const {
    return m_full != nullptr && m_full->GetBitCount() == 1 ? TRUE : FALSE;
}

BYTE* CAcfForm::GetImageBits() const {
    return m_full != nullptr ? m_full->GetBits() : nullptr;
}

double CAcfForm::GetLevelZoom(int level) const {
    switch (level) {
        case 0:
            return m_full != nullptr ? 1.0 : 0.0;
        case 1:
            return m_level1Zoom;
        case 2:
            return m_level2Zoom;
        default:
            return 0.0;
    }
}

const AcfDib* CAcfForm::GetBitmap(int level) const {
    switch (level) {
        case 0:
            return m_full.get();
        case 1:
            if (m_level1 == nullptr && m_level1Zoom != 0.0) {
                m_level1 = LevelFromFull(1);
            }
            return m_level1.get();
        case 2:
            return m_level2.get();
        default:
            return nullptr;
    }
}

HBITMAP CAcfForm::SelectLevel(HDC dc, int level, CSize& size) {
    const AcfDib* bitmap = GetBitmap(level);
    HBITMAP previous = bitmap->SelectIntoDC(dc);
    size = bitmap->GetSize();
    m_viewZoom = level == 0 ? 1.0 : GetLevelZoom(level);
    return previous;
}

HBITMAP CAcfForm::RenderToDC(HDC dc) {
    if (m_full == nullptr) {
        return nullptr;
    }
    m_viewZoom = 1.0;
    return m_full->SelectIntoDC(dc);
}

HBITMAP CAcfForm::ZoomIn(HDC dc, CSize& size) {
    if (m_full == nullptr) {
        return nullptr;
    }
    if (m_viewZoom == 1.0) {
        size = m_full->GetSize();
        return nullptr;
    }
    if (m_level2 != nullptr && m_viewZoom == m_level2Zoom && GetBitmap(1) != nullptr) {
        return SelectLevel(dc, 1, size);
    }
    return SelectLevel(dc, 0, size);
}

HBITMAP CAcfForm::ZoomOut(HDC dc, CSize& size) {
    if (m_full == nullptr) {
        return nullptr;
    }
    if (m_level2 != nullptr && m_viewZoom == m_level2Zoom) {
        size = m_level2->GetSize();
        return nullptr;
    }
    const int next = m_viewZoom != 1.0 ? 2 : 1;
    if (GetLevelZoom(next) == 0.0 || GetBitmap(next) == nullptr) {
        size = (m_viewZoom == 1.0 ? m_full : m_level1)->GetSize();
        return nullptr;
    }
    return SelectLevel(dc, next, size);
}

HBITMAP CAcfForm::RenderScaled(HDC dc, int width, int height) const {
    return m_full != nullptr ? m_full->SelectStretchedIntoDC(dc, width, height, STRETCH_ORSCANS) : nullptr;
}

BOOL CAcfForm::RenderRegion(HDC dc, CSize size, HPALETTE palette) const {
    if (m_full == nullptr) {
        return FALSE;
    }
    if (size == m_size) {
        return m_full->Draw(dc, 0, 0, palette);
    }
    return m_full->DrawGray(dc, size.cx, size.cy, palette);
}

BOOL CAcfForm::SaveImageTiff(const char* path) const {
    return m_full != nullptr
               ? m_full->WriteTiff(path, m_full->GetResolution(), AcfDib::kFieldImageCompression)
               : FALSE;
}

HPALETTE CAcfForm::CreatePalette() const {
    return m_full != nullptr ? m_full->CreatePalette() : nullptr;
}

void CAcfForm::Rotate180(int orientation) {
    if (orientation != 2 || m_full == nullptr) {
        return;
    }
    for (AcfDib* bitmap : {m_full.get(), m_level1.get(), m_level2.get()}) {
        if (bitmap != nullptr) {
            bitmap->Rotate180();
        }
    }
    m_turned = !m_turned;
}

const AcfDib* CAcfForm::BitmapAtFitZoom() {
    if (m_full == nullptr) {
        return nullptr;
    }
    if (m_fitZoom == 1.0) {
        return m_full.get();
    }
    if (m_level1 != nullptr && m_fitZoom == m_level1Zoom) {
        return m_level1.get();
    }
    if (m_level2 == nullptr && m_level2Size.cx > 0 && m_level2Size.cy > 0) {
        m_level2 = LevelFromFull(2);
        m_level2Zoom = m_level2 != nullptr ? m_fitZoom : 0.0;
    }
    return m_level2.get();
}

std::unique_ptr<CAcfBlobAnalyzer> CAcfForm::AnalyzeBlobs() {
    const AcfDib* bitmap = BitmapAtFitZoom();
    if (bitmap == nullptr) {
        return nullptr;
    }
    const CSize size = bitmap->GetSize();
    auto analyzer = std::make_unique<CAcfBlobAnalyzer>();
    if (!analyzer->Analyze(bitmap->GetBits(), bitmap->GetBitCount(), 32, size.cx, size.cy, 0)) {
        return nullptr;
    }
    return analyzer;
}

// The rows are painted in memory as a monochrome context would paint them, with a black pen and brush
// over each character's box, rather than through a context: drawing box by box there costs more than
// all the rest of line detection.
std::unique_ptr<AcfDib> CAcfForm::CreateBlobImage() {
    const AcfDib* bitmap = BitmapAtFitZoom();
    if (bitmap == nullptr || bitmap->GetBitCount() != 1) {
        return nullptr;
    }
    const CSize size = bitmap->GetSize();
    CAcfBlobAnalyzer analyzer;
    if (!analyzer.Analyze(bitmap->GetBits(), bitmap->GetBitCount(), 32, size.cx, size.cy, 0)) {
        return nullptr;
    }
    const auto rowLength = static_cast<std::size_t>((size.cx + 7) / 8);
    std::vector<BYTE> rows = DeviceRows(*bitmap, rowLength);
    for (const AcfBlob* blob = analyzer.GetCharBlobs(); blob != nullptr; blob = blob->next) {
        PaintOut(rows, rowLength, *blob, size.cy);
    }
    auto image = std::make_unique<AcfDib>();
    if (!image->FromBits(size.cx, size.cy, rows.data(), static_cast<LONG>(rowLength))) {
        return nullptr;
    }
    // As a capture from a context records it.
    image->GetBitmapInfo()->bmiHeader.biSizeImage = static_cast<DWORD>(image->GetStride() * size.cy);
    return image;
}
