// A field image: one field of a registered scan, cut out into a small one-bit bitmap of its own that the
// recognisers and the automation object examine. Rows are stored top row first, each a whole number of
// 32-bit words, most significant bit leftmost, a set bit is ink.
//
// Field images are cut from outside data (a scan and a reference form anyone can hand the server), so
// the constructor checks the size it is given and every reader stays inside the bits.
#pragma once

#include <cstddef>
#include <vector>

#include "imaging/FeFailure.h"
#include "platform/afx/CObject.h"
#include "platform/afx/CRect.h"
#include "platform/afx/CString.h"
#include "platform/gdi/GdiTypes.h"

class CAcfDataImage : public CObject {
    DECLARE_DYNAMIC(CAcfDataImage)

  public:
    // The largest bitmap a field image holds: a whole page at four times the usual scan resolution, and
    // small enough that every pixel count fits a LONG.
    static constexpr std::size_t kMaxBytes = std::size_t{1} << 27;

    // `kind` is 2 (check box), 3 (barcode), 7 (linear mark) or the type code of any other field. The
    // image takes over `bits` (height rows of RowBytesOf(width) bytes each); empty bits give a blank
    // image. A width or height of 0 gives an image without pixels. Throws CInvalidArgException for a
    // negative size, rows or bits beyond kMaxBytes or bits of another length.
    CAcfDataImage(int kind, LONG fieldId, int width, int height, std::vector<BYTE> bits = {});
    ~CAcfDataImage() override = default;

    // Bytes of a stored row of `width` pixels; 0 for a width that is not positive.
    static LONG RowBytesOf(int width);

    int GetKind() const { return m_kind; }
    CSize GetSize() const { return CSize(m_width, m_height); }
    LONG GetRowBytes() const { return m_rowBytes; }
    LONG GetFieldId() const { return m_fieldId; }
    // Null for an image without pixels.
    const BYTE* GetBits() const { return m_bits.empty() ? nullptr : m_bits.data(); }
    int GetResolution() const { return m_resolution; }

    // The text last recognised from the image; storing it also ends a recognition (see ValueStamp).
    void SetValue(const CString& value);
    const CString& GetValue() const { return m_value; }
    // Dots per inch; a value that is not positive is ignored, as no file could record it.
    void SetResolution(int dotsPerInch);

    // Writes the image as a one-bit TIFF file at its resolution, compressed as the bitmaps' field images
    // are; FALSE when the file cannot be written (or the image has no pixels).
    BOOL SaveToTiff(const char* path) const;
    // SaveToTiff, saying why it failed.
    FeResult<void> WriteTiffFile(const char* path) const;

    // Called before every recognition pass; images that measure something for their recogniser do it here.
    virtual void PrepareScan() {}

    // Selects into the memory context a new monochrome device bitmap holding a copy of the bits (ink shows
    // as white, paper as black) and answers the bitmap selected before. The device bitmap is 16 pixels
    // wider than the image when 0 < width mod 32 <= 16, so that its 16-bit aligned rows are exactly as
    // long as the stored rows; the extra columns show the row padding. The caller owns the device
    // bitmap: select the answered bitmap back and delete the one that comes out. Null, with the context
    // as it was and nothing left to delete, for an image without pixels or when the bitmap cannot be made
    // or selected.
    HBITMAP SelectIntoDC(HDC dc) const;

  protected:
    // Changes whenever a value is stored, which the recogniser set does once at the end of every
    // recognition: an image that steps through scan lines can tell a new recognition from the next pass.
    DWORD ValueStamp() const { return m_valueStamp; }

  private:
    int m_kind;
    int m_width;
    int m_height;
    LONG m_rowBytes;
    LONG m_fieldId;
    std::vector<BYTE> m_bits;
    CString m_value;
    int m_resolution = 100;
    DWORD m_valueStamp = 0;
};
