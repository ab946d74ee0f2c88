// Block transfers: copies and stretches between contexts and from DIB rows, through the ternary
// raster operations, clipped to both surfaces. A monochrome source lands on colour as the target
// context's text colour (bit 0) and background colour (bit 1); a colour source lands on monochrome
// as white where it equals the source context's background colour and black elsewhere.
#pragma once

#include "platform/gdi/GdiTypes.h"

BOOL BitBlt(HDC target, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop);

// Stretches in the target context's stretch mode. Sizes must be positive (no mirroring).
BOOL StretchBlt(HDC target, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight, DWORD rop);

// Fills with the selected brush through an operation that reads no source.
BOOL PatBlt(HDC target, int x, int y, int width, int height, DWORD rop);

// Stretches DIB rows into the context; the source rectangle's y is its lower edge counted from the
// bottom for a bottom-up DIB and its upper edge from the top for a top-down one. Answers the source
// height, or 0 on failure.
int StretchDIBits(HDC target, int x, int y, int width, int height, int sourceX, int sourceY, int sourceWidth,
                  int sourceHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);

// Copies DIB rows unscaled; `bits` holds `lines` scan lines from `firstScan` on, in the DIB's row
// order, and (sourceX, sourceY) is placed as StretchDIBits places it. Answers the lines, or 0.
int SetDIBitsToDevice(HDC target, int x, int y, DWORD width, DWORD height, int sourceX, int sourceY,
                      UINT firstScan, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);

// Ours, with no counterpart among the Windows calls: draws a one-bit DIB at (0, 0) as two StretchDIBits
// calls in STRETCH_ORSCANS mode, whatever the context's mode, would in a row: the whole DIB onto a
// monochrome middleWidth x middleHeight bitmap, then that bitmap, read back by GetDIBits, onto
// width x height, but without making the middle bitmap. Answers the DIB's height, or 0 on failure (a
// DIB of another bit count, a middle size no bitmap can have).
int GdiStretchDIBitsTwice(HDC target, int middleWidth, int middleHeight, int width, int height,
                          const void* bits, const BITMAPINFO* info);
