// Device bitmaps (rows top row first, held by the drawing layer) and the calls that move pixels
// between them and device-independent bitmaps (rows bottom row first unless the height is negative).
#pragma once

#include "platform/gdi/GdiTypes.h"

// A bitmap of one plane at 1, 24 or 32 bits per pixel, initialised from rows padded to 16 bits (or
// black when `bits` is null). Null for other formats and for sizes that are not positive or too large.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPixel, const void* bits);

// A black bitmap in the format of the context's bitmap (monochrome while it holds a monochrome one),
// or of the screen for a screen context.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);

// A bitmap of the header's size in the format CreateCompatibleBitmap would give, with CBM_INIT filled
// from the DIB rows: a DIB colour lands on a monochrome bitmap as white when it is light, so a table
// of black then white keeps the bits as they are.
HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT usage);

// Reads `lines` scan lines from `firstScan` on (in the DIB's row order) into a 1, 24 or 32-bit
// uncompressed DIB of the bitmap's size and answers how many were copied. With `bits` null it fills
// the header instead (biSizeImage, and with biBitCount 0 the bitmap's own format) and answers
// non-zero. A monochrome bitmap reads as black (bit 0) and white (bit 1) and the table of a one-bit
// DIB is set to black, white.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT firstScan, UINT lines, LPVOID bits, BITMAPINFO* info, UINT usage);
