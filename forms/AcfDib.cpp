/*
 * Keeps a bitmap in one locked global block and derives the header and row pointers from that
 * block's address. To make a bitmap, an operation records m_blockSize, calls AllocBlock, which
 * reads it, gets the headers in place and sets m_rows last. Rows come in from plain bytes, T.4
 * code, a device context or an archive, and go out through GDI calls, T.4 code, an archive or a
 * file. The Select methods share one sequence on a memory context: a placeholder goes in, a device
 * bitmap takes its place, and a failure puts the earlier bitmap back.
 */
#include "forms/AcfDib.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "forms/Group3Decoder.h"
#include "forms/Group3Encoder.h"
#include "imaging/BitAddress.h"
#include "platform/afx/CArchive.h"
#include "platform/afx/Exceptions.h"
#include "platform/gdi/Bitmaps.h"
#include "platform/gdi/Blit.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/Palettes.h"

IMPLEMENT_SERIAL(AcfDib, CObject, 0)

namespace {

constexpr WORD kBitmapSignature = 0x4D42;  // "BM"
constexpr WORD kArchiveTag = 0x4142;
// 14 + 40 + 8 = 62: the rows of a one-bit bitmap start right after its two table entries.
constexpr LONG kMonoRowsOffset = AcfDib::kFileHeaderBytes + AcfDib::kInfoHeaderBytes + 2 * 4;

constexpr RGBQUAD kBlack{0, 0, 0, 0};
constexpr RGBQUAD kWhite{0xFF, 0xFF, 0xFF, 0};

// 0 means that the rows follow the information header directly, as at 24 bits; it is also the
// answer for a depth not listed, so Serialize has to tell the two apart.
int TableEntriesFor(int bitCount) {
    switch (bitCount) {
        case 1:
            return 2;
        case 4:
            return 16;
        case 8:
            return 256;
        default:
            return 0;
    }
}

// Built once, on the first call. Bit 0 changes places with bit 7, bit 1 with bit 6 and so on, so
// 0x01 maps to 0x80.
const std::array<BYTE, 256>& ReversedBytes() {
    static const std::array<BYTE, 256> table = [] {
        std::array<BYTE, 256> reversed{};
        for (int value = 0; value < 256; ++value) {
            int bits = 0;
            for (int bit = 0; bit < 8; ++bit) {
                bits |= ((value >> bit) & 1) << (7 - bit);
            }
            reversed[static_cast<std::size_t>(value)] = static_cast<BYTE>(bits);
        }
        return reversed;
    }();
    return table;
}

// 64 pixels loaded in memory order turned end for end: the byte order and the bits of each byte.
std::uint64_t TurnedWord(std::uint64_t word) {
    // Swaps neighbouring bits, then pairs, then nibbles: a byte 0x01 becomes 0x02, 0x08, 0x80. The
    // masks drop the bits that a shift carries over from the next byte, so each byte is reversed
    // on its own before the byte swap.
    word = ((word >> 1) & 0x5555555555555555u) | ((word & 0x5555555555555555u) << 1);
    word = ((word >> 2) & 0x3333333333333333u) | ((word & 0x3333333333333333u) << 2);
    word = ((word >> 4) & 0x0F0F0F0F0F0F0F0Fu) | ((word & 0x0F0F0F0F0F0F0F0Fu) << 4);
    return __builtin_bswap64(word);
}

// Shifts the first `count` bytes left by `shift` bits (1 to 7) as one bit string, paper coming in.
void ShiftLeft(BYTE* bytes, LONG count, int shift) {
    LONG i = 0;
    // A step takes eight bytes and also reads the ninth for the bits that move in, hence i + 9.
    // Going forward matters: the byte after the current ones is still unshifted when its top bits
    // are taken.
    for (; i + 9 <= count; i += 8) {
        storeMsbFirst(bytes + i, (loadMsbFirst(bytes + i) << shift) | (bytes[i + 8] >> (8 - shift)));
    }
    for (; i + 1 < count; ++i) {
        bytes[i] = static_cast<BYTE>((bytes[i] << shift) | (bytes[i + 1] >> (8 - shift)));
    }
    // The last byte has no successor, so zeros enter at its right end. This line also needs a
    // count of at least 1.
    bytes[count - 1] = static_cast<BYTE>(bytes[count - 1] << shift);
}

// The `used` bytes of a row turned end for end into `out`: pixels left of `shift` in the first turned
// byte were the padding past the width, and the shift drops them.
void TurnRow(const BYTE* row, LONG used, int shift, BYTE* out) {
    // `out` must not overlap `row`: the row is read from its end while `out` is filled from its
    // start. Example for width 10 (used 2, shift 6): bytes 0x80 0x00, pixel 0 set, turn into 0x00
    // 0x01, and the shift makes them 0x00 0x40, which is pixel 9.
    LONG j = 0;
    for (; j + 8 <= used; j += 8) {
        std::uint64_t word;
        std::memcpy(&word, row + used - 8 - j, sizeof word);
        word = TurnedWord(word);
        std::memcpy(out + j, &word, sizeof word);
    }
    // The table handles the up to seven bytes left at the start of the row, which are too few for
    // a word.
    const std::array<BYTE, 256>& reversed = ReversedBytes();
    for (; j < used; ++j) {
        out[j] = reversed[row[used - 1 - j]];
    }
    if (shift != 0) {
        ShiftLeft(out, used, shift);
    }
}

// Puts `previous` back into the context and deletes whatever it replaces (a placeholder).
void Restore(HDC dc, HBITMAP previous) {
    // The selection comes first because GDI does not delete a bitmap while it is selected into a
    // context.
    HGDIOBJ replaced = SelectObject(dc, previous);
    if (replaced != nullptr) {
        DeleteObject(replaced);
    }
}

// Takes the place of the placeholder that SelectPlaceholder put into the context with a new device
// bitmap; when there is none, or it cannot be selected, the context gets `previous` back.
bool ReplacePlaceholder(HDC dc, HBITMAP previous, HBITMAP device) {
    // Takes over `device` in every case: it ends up selected in the context or deleted here, so
    // callers need not keep its handle for cleaning up.
    HGDIOBJ placeholder = device != nullptr ? SelectObject(dc, device) : nullptr;
    if (placeholder == nullptr) {
        if (device != nullptr) {
            DeleteObject(device);
        }
        Restore(dc, previous);
        return false;
    }
    DeleteObject(placeholder);
    return true;
}

// A palette selected as a background palette and realised for as long as it lives (none for null).
class PaletteSelection {
  public:
    PaletteSelection(HDC dc, HPALETTE palette) : m_dc(dc), m_active(palette != nullptr) {
        if (m_active) {
            m_previous = SelectPalette(dc, palette, TRUE);
            RealizePalette(dc);
        }
    }
    // Runs when the drawing method returns, after its GDI call has been made with the palette in
    // place.
    ~PaletteSelection() {
        if (m_active) {
            SelectPalette(m_dc, m_previous, TRUE);
        }
    }
    // A copy would put the previous palette back a second time.
    PaletteSelection(const PaletteSelection&) = delete;
    PaletteSelection& operator=(const PaletteSelection&) = delete;

  private:
    HDC m_dc;
    bool m_active;
    HPALETTE m_previous = nullptr;
};

}  // namespace

AcfDib::AcfDib() = default;

AcfDib::~AcfDib() {
    Free();
}

// Leaves m_blockSize and m_bitCount alone on purpose: AllocBlock calls this after its caller has
// recorded the new values. Code that wants an empty bitmap must clear them itself.
void AcfDib::Free() {
    if (m_handle != nullptr) {
        GlobalUnlock(m_handle);
        GlobalFree(m_handle);
    }
    m_handle = nullptr;
    m_block = nullptr;
    m_fileHeader = nullptr;
    m_infoHeader = nullptr;
    m_bitmapInfo = nullptr;
    m_rows = nullptr;
}

LONG AcfDib::StrideOf(LONG width, int bitCount) {
    if (width < 0 || bitCount <= 0) {
        return -1;
    }
    // Rounds up to whole 32-bit units: 10 pixels of 1 bit give (10 + 31) / 32 = 1 unit or 4 bytes,
    // and 10 pixels of 24 bits give 271 / 32 = 8 units or 32 bytes. The 64-bit product cannot
    // overflow before it is compared with the limit.
    const long long bytes = ((static_cast<long long>(width) * bitCount + 31) / 32) * 4;
    return bytes > kMaxBlockBytes ? -1 : static_cast<LONG>(bytes);
}

// Answers -1, not 0, while the bit count is 0, because StrideOf refuses that count.
LONG AcfDib::GetStride() const {
    const CSize size = GetSize();
    return StrideOf(size.cx, m_bitCount);
}

CSize AcfDib::GetSize() const {
    if (m_infoHeader == nullptr) {
        return CSize(0, 0);
    }
    return CSize(m_infoHeader->biWidth, m_infoHeader->biHeight);
}

// Reads m_blockSize, which the caller must have set. The block may be at a new address afterwards,
// so the header pointers are derived again here, but m_rows is not: the caller has to follow up
// with SetTablePointers.
BOOL AcfDib::AllocBlock(BOOL grow) {
    HGLOBAL handle = nullptr;
    if (grow && m_handle != nullptr) {
        GlobalUnlock(m_handle);
        // Growing keeps the existing bytes, and so the information header that FromDC has already
        // had filled in; only the added part is zeroed.
        handle = GlobalReAlloc(m_handle, static_cast<SIZE_T>(m_blockSize), GMEM_MOVEABLE | GMEM_ZEROINIT);
        if (handle == nullptr) {
            // A failed GlobalReAlloc leaves the old block allocated. It is freed here because
            // m_handle is overwritten with null below, after which Free could no longer reach it.
            GlobalFree(m_handle);
        }
    } else {
        Free();
        handle = m_blockSize > 0
                     ? GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(m_blockSize))
                     : nullptr;
    }
    m_handle = handle;
    m_block = handle != nullptr ? static_cast<BYTE*>(GlobalLock(handle)) : nullptr;
    if (m_block == nullptr) {
        Free();
        m_blockSize = 0;
        m_bitCount = 0;
        return FALSE;
    }
    m_fileHeader = reinterpret_cast<BITMAPFILEHEADER*>(m_block);
    m_infoHeader = reinterpret_cast<BITMAPINFOHEADER*>(m_block + kFileHeaderBytes);
    m_bitmapInfo = reinterpret_cast<BITMAPINFO*>(m_infoHeader);
    return TRUE;
}

// Copies m_blockSize into the header, so it must run once the final size is known; FromDC calls it
// only after the block has grown.
void AcfDib::WriteFileHeader(DWORD rowsOffset) {
    m_fileHeader->bfType = kBitmapSignature;
    m_fileHeader->bfSize = static_cast<DWORD>(m_blockSize);
    m_fileHeader->bfReserved1 = 0;
    m_fileHeader->bfReserved2 = 0;
    m_fileHeader->bfOffBits = rowsOffset;
}

// Clears the whole header first, so the fields not set here, such as biSizeImage and biClrUsed,
// are 0. A biClrUsed of 0 stands for the full table of the bit depth.
void AcfDib::WriteInfoHeader(LONG width, LONG height, int bitCount, DWORD compression) {
    *m_infoHeader = BITMAPINFOHEADER{};
    m_infoHeader->biSize = kInfoHeaderBytes;
    m_infoHeader->biWidth = width;
    m_infoHeader->biHeight = height;
    m_infoHeader->biPlanes = 1;
    m_infoHeader->biBitCount = static_cast<WORD>(bitCount);
    m_infoHeader->biCompression = compression;
}

// Until this has run for a new block m_rows is null, which the drawing and coding methods take as
// a bitmap without an image.
void AcfDib::SetTablePointers(DWORD rowsOffset) {
    m_rows = m_block + rowsOffset;
}

void AcfDib::SetMonoPalette(RGBQUAD entry0, RGBQUAD entry1) {
    if (m_bitCount != 1 || m_bitmapInfo == nullptr) {
        return;
    }
    RGBQUAD* table = reinterpret_cast<RGBQUAD*>(m_block + kFileHeaderBytes + kInfoHeaderBytes);
    table[0] = entry0;
    table[1] = entry1;
}

BOOL AcfDib::GetMonoPalette(RGBQUAD& entry0, RGBQUAD& entry1) const {
    if (m_bitCount != 1 || m_bitmapInfo == nullptr) {
        return FALSE;
    }
    const RGBQUAD* table = reinterpret_cast<const RGBQUAD*>(m_block + kFileHeaderBytes + kInfoHeaderBytes);
    entry0 = table[0];
    entry1 = table[1];
    return TRUE;
}

BOOL AcfDib::CreateMono(LONG width, LONG height) {
    if (!CreateBlank(width, height, 1)) {
        return FALSE;
    }
    SetMonoPalette(kBlack, kWhite);
    return TRUE;
}

// A refused size returns before any field changes, so the current bitmap survives it; a failed
// allocation, in contrast, leaves the bitmap empty. Example: 10 x 3 at one bit has stride 4 and
// rows offset 62, which makes a block of 74 bytes.
BOOL AcfDib::CreateBlank(LONG width, LONG height, int bitCount) {
    const LONG stride = StrideOf(width, bitCount);
    const int entries = TableEntriesFor(bitCount);
    const LONG rowsOffset = kFileHeaderBytes + kInfoHeaderBytes + 4 * entries;
    // The product is formed in 64 bits and compared with what the headers and table leave of the
    // limit, so the LONG arithmetic for m_blockSize below cannot overflow.
    if (width <= 0 || height <= 0 || stride <= 0 ||
        static_cast<long long>(stride) * height > kMaxBlockBytes - rowsOffset) {
        return FALSE;
    }
    m_bitCount = bitCount;
    m_tableEntries = entries;
    m_blockSize = stride * height + rowsOffset;
    if (!AllocBlock(FALSE)) {
        return FALSE;
    }
    WriteFileHeader(static_cast<DWORD>(rowsOffset));
    WriteInfoHeader(width, height, bitCount, BI_RGB);
    SetTablePointers(static_cast<DWORD>(rowsOffset));
    return TRUE;
}

// Does not test for a block, so it may be called only while there is one.
RGBQUAD* AcfDib::ColourTable() const {
    return reinterpret_cast<RGBQUAD*>(m_block + kFileHeaderBytes + kInfoHeaderBytes);
}

// `rows` must not point into this bitmap's own block, because CreateMono frees that block before
// the copying starts.
BOOL AcfDib::FromBits(LONG width, LONG height, const BYTE* rows, LONG rowLength) {
    const LONG stride = StrideOf(width, 1);
    // The lower bound rounds down: width 10 accepts lengths from 1 to 4. With length 1, pixels 8
    // and 9 keep the zero bits of the new block.
    if (rows == nullptr || width <= 0 || rowLength < width / 8 || rowLength > stride) {
        return FALSE;
    }
    if (!CreateMono(width, height)) {
        return FALSE;
    }
    for (LONG i = 0; i < height; ++i) {
        // Turns the row order over: the first row given goes to index height - 1, the last one
        // stored. Bytes between rowLength and the stride stay zero.
        std::memcpy(m_rows + static_cast<std::size_t>(height - 1 - i) * stride,
                    rows + static_cast<std::size_t>(i) * rowLength, static_cast<std::size_t>(rowLength));
    }
    return TRUE;
}

BOOL AcfDib::ReadG3(std::istream& in, LONG width, LONG height, LONG* wholeRows) {
    if (wholeRows != nullptr) {
        *wholeRows = 0;
    }
    if (!CreateMono(width, height)) {
        return FALSE;
    }
    const LONG stride = GetStride();
    Group3Decoder decoder(in, width);
    LONG whole = 0;
    for (LONG row = 0; row < height; ++row) {
        decoder.DecodeRow(m_rows + static_cast<std::size_t>(row) * stride);
        // The decoder asks for a byte past the end only when the row still needs bits.
        if (whole == row && decoder.GetStatus() != RowCoderEnd) {
            whole = row + 1;
        }
    }
    if (wholeRows != nullptr) {
        *wholeRows = whole;
    }
    return TRUE;
}

BOOL AcfDib::WriteG3(std::ostream& out, LONG width, LONG height) const {
    const CSize size = GetSize();
    if (m_rows == nullptr || m_bitCount != 1 || size.cx != width || size.cy != height) {
        return FALSE;
    }
    const LONG stride = GetStride();
    Group3Encoder encoder(out, width);
    for (LONG row = 0; row < height; ++row) {
        // Rows go out in stored order, bottom row first, which is the order in which ReadG3 puts
        // them back.
        encoder.EncodeRow(m_rows + static_cast<std::size_t>(row) * stride);
    }
    return TRUE;
}

BOOL AcfDib::FromDC(HDC dc, int requestedBits, BOOL compress) {
    // GetDIBits requires that the bitmap it reads is not selected into a context. Selecting this
    // scratch bitmap takes the captured one out and yields its handle at the same time.
    HBITMAP scratch = CreateCompatibleBitmap(dc, 8, 8);
    HBITMAP captured = scratch != nullptr ? static_cast<HBITMAP>(SelectObject(dc, scratch)) : nullptr;
    BITMAP geometry{};
    BOOL result = FALSE;
    if (captured != nullptr && GetObject(captured, sizeof geometry, &geometry) != 0) {
        m_bitCount = (requestedBits == 1 || requestedBits == 4 || requestedBits == 8 || requestedBits == 24)
                         ? requestedBits
                         : geometry.bmPlanes * geometry.bmBitsPixel;
        m_tableEntries = TableEntriesFor(m_bitCount);
        DWORD compression = BI_RGB;
        if (compress && m_bitCount == 4) {
            compression = BI_RLE4;
        } else if (compress && m_bitCount == 8) {
            compression = BI_RLE8;
        }
        const LONG tableBytes = 4 * m_tableEntries;
        const LONG rowsOffset = kFileHeaderBytes + kInfoHeaderBytes + tableBytes;
        // The first block holds just the headers and the table, enough for GetDIBits to report the
        // image size. The block is then grown by that size and a second call fetches the rows.
        m_blockSize = rowsOffset;
        if (AllocBlock(FALSE)) {
            WriteInfoHeader(geometry.bmWidth, geometry.bmHeight, m_bitCount, compression);
            GetDIBits(dc, captured, 0, static_cast<UINT>(geometry.bmHeight), nullptr, m_bitmapInfo,
                      DIB_RGB_COLORS);
            long long imageBytes = m_infoHeader->biSizeImage;
            // With no size reported, the capture falls back to uncompressed rows, whose size
            // follows from the stride. The header must say BI_RGB too, since the second GetDIBits
            // call takes the format from it.
            if (imageBytes == 0) {
                m_infoHeader->biCompression = BI_RGB;
                imageBytes =
                    static_cast<long long>(StrideOf(geometry.bmWidth, m_bitCount)) * geometry.bmHeight;
            }
            if (imageBytes > 0 && imageBytes <= kMaxBlockBytes - rowsOffset) {
                m_blockSize = rowsOffset + static_cast<LONG>(imageBytes);
                if (AllocBlock(TRUE)) {
                    SetTablePointers(static_cast<DWORD>(rowsOffset));
                    WriteFileHeader(static_cast<DWORD>(rowsOffset));
                    if (GetDIBits(dc, captured, 0, static_cast<UINT>(geometry.bmHeight), m_rows, m_bitmapInfo,
                                  DIB_RGB_COLORS) == 0) {
                        // A block size of 0 carries the failure down to the result.
                        m_blockSize = 0;
                    }
                    // Replaces whatever colours GetDIBits put into the table. At 8 bits, entry 0
                    // becomes gray 255 and entry 255 becomes gray 0.
                    if (m_bitCount == 1) {
                        SetMonoPalette(kBlack, kWhite);
                    } else {
                        RGBQUAD* table =
                            reinterpret_cast<RGBQUAD*>(m_block + kFileHeaderBytes + kInfoHeaderBytes);
                        for (int i = 0; i < m_tableEntries; ++i) {
                            const auto gray = static_cast<BYTE>(255 - i);
                            table[i] = RGBQUAD{gray, gray, gray, 0};
                        }
                    }
                    result = m_blockSize > 0 ? TRUE : FALSE;
                }
            } else {
                m_blockSize = 0;
            }
        }
    }
    // The captured bitmap goes back in before the scratch bitmap is deleted, as a selected bitmap
    // cannot be deleted.
    if (captured != nullptr) {
        SelectObject(dc, captured);
    }
    if (scratch != nullptr) {
        DeleteObject(scratch);
    }
    return result;
}

// In a memory context, the bitmap selected at the time decides the format of a compatible bitmap
// created from it. A monochrome placeholder therefore gives a one-bit device bitmap, where the
// caller's own bitmap might have led to another format.
HBITMAP AcfDib::SelectPlaceholder(HDC dc) const {
    const UINT planes = m_bitCount == 1 ? 1 : static_cast<UINT>(GetDeviceCaps(dc, PLANES));
    const UINT bits = m_bitCount == 1 ? 1 : static_cast<UINT>(GetDeviceCaps(dc, BITSPIXEL));
    HBITMAP placeholder = CreateBitmap(1, 1, planes, bits, nullptr);
    if (placeholder == nullptr) {
        return nullptr;
    }
    HBITMAP previous = static_cast<HBITMAP>(SelectObject(dc, placeholder));
    if (previous == nullptr) {
        // Nothing was selected, so the context is unchanged and only the unused placeholder has to
        // go.
        DeleteObject(placeholder);
    }
    return previous;
}

HBITMAP AcfDib::SelectIntoDC(HDC dc) const {
    if (m_blockSize == 0 || m_rows == nullptr) {
        return nullptr;
    }
    HBITMAP previous = SelectPlaceholder(dc);
    if (previous == nullptr) {
        return nullptr;
    }
    // Must run while the placeholder is selected. CBM_INIT makes the call copy the rows into the
    // new bitmap.
    HBITMAP device = CreateDIBitmap(dc, m_infoHeader, CBM_INIT, m_rows, m_bitmapInfo, DIB_RGB_COLORS);
    return ReplacePlaceholder(dc, previous, device) ? previous : nullptr;
}

HBITMAP AcfDib::SelectStretchedIntoDC(HDC dc, int width, int height, int stretchMode) const {
    if (m_blockSize == 0 || m_rows == nullptr) {
        return nullptr;
    }
    HBITMAP previous = SelectPlaceholder(dc);
    // The order of the test matters: without a placeholder no bitmap is created, and when
    // ReplacePlaceholder fails it has already put the context back, so there is nothing left to
    // undo.
    if (previous == nullptr || !ReplacePlaceholder(dc, previous, CreateCompatibleBitmap(dc, width, height))) {
        return nullptr;
    }
    const CSize size = GetSize();
    SetStretchBltMode(dc, stretchMode);
    if (StretchDIBits(dc, 0, 0, width, height, 0, 0, size.cx, size.cy, m_rows, m_bitmapInfo, DIB_RGB_COLORS,
                      SRCCOPY) == 0) {
        // By now the stretched bitmap is the selected one, so Restore deletes it while putting
        // `previous` back. The stretch mode set above stays in the context.
        Restore(dc, previous);
        return nullptr;
    }
    return previous;
}

HBITMAP AcfDib::SelectStretchedTwiceIntoDC(HDC dc, int middleWidth, int middleHeight, int width,
                                           int height) const {
    // The one-bit test comes before the context is touched, so other depths leave it unchanged.
    if (m_blockSize == 0 || m_rows == nullptr || m_bitCount != 1) {
        return nullptr;
    }
    HBITMAP previous = SelectPlaceholder(dc);
    if (previous == nullptr || !ReplacePlaceholder(dc, previous, CreateCompatibleBitmap(dc, width, height))) {
        return nullptr;
    }
    if (GdiStretchDIBitsTwice(dc, middleWidth, middleHeight, width, height, m_rows, m_bitmapInfo) == 0) {
        Restore(dc, previous);
        return nullptr;
    }
    return previous;
}

BOOL AcfDib::Draw(HDC dc, int x, int y, HPALETTE palette) const {
    if (m_block == nullptr || m_rows == nullptr) {
        return FALSE;
    }
    // Must be a named object: its destructor puts the old palette back, and that may happen only
    // after the drawing below.
    const PaletteSelection selection(dc, palette);
    const CSize size = GetSize();
    const int lines =
        SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(size.cx), static_cast<DWORD>(size.cy), 0, 0, 0,
                          static_cast<UINT>(size.cy), m_rows, m_bitmapInfo, DIB_RGB_COLORS);
    // The GDI call answers the number of lines it set, so 0 counts as failure.
    return lines != 0 ? TRUE : FALSE;
}

BOOL AcfDib::StretchDraw(HDC dc, int x, int y, int width, int height, HPALETTE palette) const {
    if (m_block == nullptr || m_rows == nullptr) {
        return FALSE;
    }
    const PaletteSelection selection(dc, palette);
    const CSize size = GetSize();
    // When lines are dropped in shrinking, this mode combines them with AND, so black pixels win
    // over white ones. The mode remains set after the call, unlike the palette.
    SetStretchBltMode(dc, STRETCH_ANDSCANS);
    const int lines = StretchDIBits(dc, x, y, width, height, 0, 0, size.cx, size.cy, m_rows, m_bitmapInfo,
                                    DIB_RGB_COLORS, SRCCOPY);
    return lines != 0 ? TRUE : FALSE;
}

// The caller owns the palette and deletes it. A 24-bit bitmap has no table entries and gives null.
HPALETTE AcfDib::CreatePalette() const {
    if (m_block == nullptr || m_tableEntries <= 0) {
        return nullptr;
    }
    // LOGPALETTE already contains one entry, so the buffer has room for one more than is used.
    std::vector<BYTE> storage(sizeof(LOGPALETTE) +
                              sizeof(PALETTEENTRY) * static_cast<std::size_t>(m_tableEntries));
    auto* logical = reinterpret_cast<LOGPALETTE*>(storage.data());
    logical->palVersion = 0x300;
    logical->palNumEntries = static_cast<WORD>(m_tableEntries);
    const RGBQUAD* table = reinterpret_cast<const RGBQUAD*>(m_block + kFileHeaderBytes + kInfoHeaderBytes);
    for (int i = 0; i < m_tableEntries; ++i) {
        // Copied field by field because the orders differ: RGBQUAD stores blue first, PALETTEENTRY
        // red first.
        logical->palPalEntry[i] = PALETTEENTRY{table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, 0};
    }
    // The leading :: reaches the GDI function, which this method's own name would otherwise hide.
    return ::CreatePalette(logical);
}

void AcfDib::Rotate180() {
    if (m_bitCount != 1 || m_rows == nullptr) {
        return;
    }
    const CSize size = GetSize();
    const LONG width = size.cx;
    const LONG height = size.cy;
    const LONG stride = GetStride();
    // Only the bytes that hold pixels are turned; the rest of the stride is left alone. Width 10
    // gives used 2 and shift 6, width 16 gives used 2 and shift 0.
    const LONG used = (width + 7) / 8;
    const int shift = width % 8 != 0 ? 8 - width % 8 : 0;
    std::vector<BYTE> turned(static_cast<std::size_t>(used));
    auto row = [&](LONG index) { return m_rows + static_cast<std::size_t>(index) * stride; };
    // Swaps rows in pairs with a single spare row: the turned top row is saved, the bottom row is
    // turned straight into the top one, and the saved row goes to the bottom. With height 5 the
    // pairs are 0 and 4, 1 and 3.
    for (LONG y = 0; y < height / 2; ++y) {
        BYTE* top = row(y);
        BYTE* bottom = row(height - 1 - y);
        TurnRow(top, used, shift, turned.data());
        TurnRow(bottom, used, shift, top);
        std::copy(turned.begin(), turned.end(), bottom);
    }
    // With an odd height the middle row is its own partner. It still has to be reversed, and goes
    // through the spare row because TurnRow cannot work in place.
    if (height % 2 != 0) {
        BYTE* middle = row(height / 2);
        TurnRow(middle, used, shift, turned.data());
        std::copy(turned.begin(), turned.end(), middle);
    }
}

void AcfDib::Serialize(CArchive& archive) {
    if (archive.IsStoring()) {
        archive << kArchiveTag;
        archive << static_cast<LONG>(m_blockSize);
        // An empty bitmap is stored as the tag and size 0 alone, which loads back as an empty
        // bitmap.
        if (m_blockSize > 0) {
            archive.Write(m_block, static_cast<UINT>(m_blockSize));
        }
        return;
    }
    WORD tag = 0;
    LONG size = 0;
    archive >> tag;
    archive >> size;
    // The old image is dropped before the tag and size are judged, so each early return or
    // exception below finds the bitmap already empty.
    Free();
    m_blockSize = 0;
    m_bitCount = 0;
    if (tag != kArchiveTag || size == 0) {
        return;
    }
    // Checked before allocating, so a size from the archive cannot ask for more than the limit.
    // The lower bound also ensures that both headers lie inside the block when they are read
    // further down.
    if (size < kMonoRowsOffset || size > kMaxBlockBytes) {
        AfxThrowArchiveException(CArchiveException::badSchema);
    }
    m_blockSize = size;
    if (!AllocBlock(FALSE)) {
        AfxThrowMemoryException();
    }
    if (archive.Read(m_block, static_cast<UINT>(size)) != static_cast<UINT>(size)) {
        Free();
        m_blockSize = 0;
        AfxThrowArchiveException(CArchiveException::endOfFile);
    }
    // The block is outside data: its table and rows must lie inside it before anything reads them.
    const BITMAPINFOHEADER& info = *m_infoHeader;
    // Held in 64 bits because bfOffBits is unsigned and may exceed what a LONG can hold.
    const long long rowsOffset = m_fileHeader->bfOffBits;
    const int entries = TableEntriesFor(info.biBitCount);
    const bool knownDepth = entries > 0 || info.biBitCount == 24;
    // An unknown depth gets stride -1, so the single test below refuses it together with widths
    // that are too large.
    const LONG stride = knownDepth ? StrideOf(info.biWidth, info.biBitCount) : -1;
    const long long rowBytes = static_cast<long long>(stride) * info.biHeight;
    // Example: a one-bit image of 10 x 3 with rows at 62 needs 12 row bytes, so a block of 74
    // bytes passes and one of 73 is refused. The offset may lie beyond the table, but not inside
    // it.
    if (info.biSize != kInfoHeaderBytes || info.biWidth <= 0 || info.biHeight <= 0 || stride <= 0 ||
        rowsOffset < kFileHeaderBytes + kInfoHeaderBytes + 4LL * entries || rowsOffset > size ||
        rowBytes > size - rowsOffset) {
        Free();
        m_blockSize = 0;
        AfxThrowArchiveException(CArchiveException::badSchema);
    }
    // Set only once the headers have passed, so a refused block never leaves a bit count behind.
    m_bitCount = info.biBitCount;
    m_tableEntries = entries;
    SetTablePointers(static_cast<DWORD>(rowsOffset));
}

BOOL AcfDib::WriteToFile(CFile& file) const {
    try {
        // The block already has the layout of a bitmap file, so it is written unchanged; a
        // CException from the write becomes FALSE.
        file.Write(m_block, static_cast<UINT>(m_blockSize));
    } catch (const CException&) {
        return FALSE;
    }
    return TRUE;
}
