// The application's bitmap: the complete image of a bitmap file (file header, information header, colour
// table, rows bottom row first) in one locked block of global memory, so that the block can be handed to
// the bitmap calls, or written to disk, as it stands. One-bit rows keep ink as bit 1 with a table of black
// then white, so the platform shows ink white on black unless the caller maps the colours.
//
// Sizes reach this class from .ref files that anyone can hand the server: every creating operation checks
// them, and a bitmap larger than kMaxBlockBytes is refused rather than allocated.
#pragma once

#include <istream>
#include <ostream>

#include "imaging/FeFailure.h"
#include "platform/afx/CFile.h"
#include "platform/afx/CObject.h"
#include "platform/afx/CRect.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/win/GlobalMemory.h"

class AcffDib;
class Fef;

class AcfDib : public CObject {
    DECLARE_SERIAL(AcfDib)

  public:
    static constexpr LONG kMaxBlockBytes = 256 * 1024 * 1024;
    static constexpr LONG kFileHeaderBytes = 14;
    static constexpr LONG kInfoHeaderBytes = 40;

    AcfDib();
    ~AcfDib() override;

    // (Re)allocates a zero-filled block of the recorded block size: a new one, or the current one grown.
    // On failure the bitmap is empty (block size and bit count 0) and the answer FALSE.
    BOOL AllocBlock(BOOL grow);

    void SetMonoPalette(RGBQUAD entry0, RGBQUAD entry1);
    BOOL GetMonoPalette(RGBQUAD& entry0, RGBQUAD& entry1) const;

    CSize GetSize() const;
    int GetBitCount() const { return m_bitCount; }
    BYTE* GetBits() const { return m_rows; }
    int GetResolution() const { return m_resolution; }
    void SetResolution(int dotsPerInch) { m_resolution = dotsPerInch; }
    LONG GetBlockSize() const { return m_blockSize; }
    const BYTE* GetBlock() const { return m_block; }
    BITMAPINFO* GetBitmapInfo() const { return m_bitmapInfo; }
    // Bytes from one stored row to the next.
    LONG GetStride() const;

    // Bytes in a stored row of `width` pixels of `bitCount` bits, padded to 4 bytes; -1 when it does not fit.
    static LONG StrideOf(LONG width, int bitCount);

    // A one-bit bitmap from rows stored top row first, each `rowLength` bytes, of which the first
    // ceil(width / 8) up to the stride are taken. FALSE, with nothing allocated, for null rows, a row
    // length below width / 8 or above the stride, or a size that is not positive or too large.
    BOOL FromBits(LONG width, LONG height, const BYTE* rows, LONG rowLength);

    // A one-bit bitmap of that size filled with T.4 coded rows, the first coded row being the bottom row.
    // The decoder's status is not examined: rows it cannot decode stay paper. FALSE only when the size is
    // refused or the block cannot be allocated. `wholeRows`, when given, receives how many rows were
    // decoded before the stream ended: all of them unless it ended inside the image.
    BOOL ReadG3(std::istream& in, LONG width, LONG height, LONG* wholeRows = nullptr);
    // The exact inverse of ReadG3; FALSE when the bitmap is not a one-bit bitmap of that size.
    BOOL WriteG3(std::ostream& out, LONG width, LONG height) const;

    // A new one-bit image source over this bitmap, which must outlive it; whoever it is handed to in the
    // imaging library owns it from then on.
    AcffDib* NewFilter() const;
    // Fills the bitmap with all the rows of a library read node, which it takes over and deletes: one
    // bit per pixel as it comes, RGB as 24-bit rows, anything else as 8-bit rows with a gray ramp (value v
    // shows as gray 255 - v). Resolution 100. FALSE, leaving the bitmap empty, when the node's size or
    // samples cannot be taken.
    BOOL FromReader(Fef* node);
    // Draws the bitmap stretched to width x height at (0, 0) through an 8-bit gray copy, ink black; the
    // answer of the drawing, FALSE when no copy can be made.
    BOOL DrawGray(HDC dc, int width, int height, HPALETTE palette) const;

    // Fills an empty bitmap with the image of a TIFF, BMP or PCX file as it is stored (one-bit rows with
    // the monochrome table, RGB as 24 bits, anything else as 8-bit samples) at the file's resolution (72
    // when it records none, or two that differ). FALSE, leaving the bitmap empty, when the file cannot be
    // read.
    BOOL LoadFromFile(const char* path);
    // LoadFromFile, saying why it failed. A file whose rows cannot all be read or decoded (cut short,
    // damaged) fails too: rows that come out white are not the file's.
    FeResult<void> ReadImageFile(const char* path);

    // The compression of the field images and form bitmaps that the application saves.
    static constexpr const char* kFieldImageCompression = "CCITT G3 1D BYTE-ALIGN";
    // Writes a one-bit bitmap as a TIFF file with the resolution and the TIFF writer's compression of
    // that name: into a new file beside `path` (see FileReplacement), on the disk before it is renamed
    // over `path`, so that a file already there is replaced whole or not at all. FALSE when the bitmap is
    // not one bit per pixel, the writer refuses the compression, the file cannot be written, or `path`
    // is something other than a regular file (a directory, a FIFO, ...).
    BOOL WriteTiff(const char* path, int dotsPerInch, const char* compression) const;
    // WriteTiff, saying why it failed: "<path>: cannot be written (no space left on device)".
    FeResult<void> WriteTiffFile(const char* path, int dotsPerInch, const char* compression) const;

    // Captures the bitmap selected into a memory context, at `requestedBits` (1, 4, 8 or 24; anything else
    // takes the bitmap's own format).
    BOOL FromDC(HDC dc, int requestedBits, BOOL compress);

    // Selects a device bitmap made from the rows into the context and answers the bitmap selected before,
    // which the caller selects back (and then deletes the device bitmap that comes out). Null for an empty
    // bitmap or when the device bitmap cannot be made; the context is then as it was.
    HBITMAP SelectIntoDC(HDC dc) const;
    // The same with the whole bitmap stretched to width x height in the given stretch mode.
    HBITMAP SelectStretchedIntoDC(HDC dc, int width, int height, int stretchMode) const;
    // The same with a one-bit bitmap shrunk as two STRETCH_ORSCANS stretches in a row shrink it, the first
    // to middleWidth x middleHeight, the second from there to width x height, in one pass; null for other
    // bit counts too.
    HBITMAP SelectStretchedTwiceIntoDC(HDC dc, int middleWidth, int middleHeight, int width,
                                       int height) const;

    BOOL Draw(HDC dc, int x, int y, HPALETTE palette) const;
    BOOL StretchDraw(HDC dc, int x, int y, int width, int height, HPALETTE palette) const;
    // A logical palette of the colour table; null without a block or a table.
    HPALETTE CreatePalette() const;

    // Turns a one-bit bitmap by 180 degrees in place; other bit counts stay as they are.
    void Rotate180();

    // Stores tag 0x4142, the block size and the block. Loading another tag gives an empty bitmap; a block
    // whose headers, table or rows do not fit it throws CArchiveException and leaves the bitmap empty.
    void Serialize(CArchive& archive) override;
    BOOL WriteToFile(CFile& file) const;

  private:
    // Records the size of a new one-bit bitmap and allocates it with its headers and table; FALSE when the
    // size is refused or the block cannot be had.
    BOOL CreateMono(LONG width, LONG height);
    // The same for any bit count, with its colour table zeroed; FALSE for a size or bit count refused.
    BOOL CreateBlank(LONG width, LONG height, int bitCount);
    RGBQUAD* ColourTable() const;
    // Fills the bitmap from the rows of a node, which stays the caller's.
    BOOL FillFromNode(Fef* node, int dotsPerInch);
    // WriteTiff's writing itself, straight into the file.
    BOOL WriteTiffAs(const char* path, int dotsPerInch, const char* compression) const;
    void WriteFileHeader(DWORD rowsOffset);
    void WriteInfoHeader(LONG width, LONG height, int bitCount, DWORD compression);
    void SetTablePointers(DWORD rowsOffset);
    void Free();
    // Selects a 1 x 1 bitmap of the right kind for what is created next; answers the bitmap it replaced.
    HBITMAP SelectPlaceholder(HDC dc) const;

    HGLOBAL m_handle = nullptr;
    BYTE* m_block = nullptr;
    LONG m_blockSize = 0;
    int m_bitCount = 0;
    int m_tableEntries = 2;
    int m_resolution = 100;
    BITMAPFILEHEADER* m_fileHeader = nullptr;
    BITMAPINFOHEADER* m_infoHeader = nullptr;
    BITMAPINFO* m_bitmapInfo = nullptr;
    BYTE* m_rows = nullptr;
};
