// Fonts and text, rendered with FreeType from the DejaVu faces of the Debian font package, without
// anti-aliasing so that every text pixel is exactly the text colour. The face name is not matched:
// the weight picks the bold face and the italic flag the oblique one. Text runs left to right along
// the baseline (escapement and orientation are not turned), without underline or strike-out, and its
// characters are Latin-1.
#pragma once

#include <string>

#include "platform/gdi/GdiTypes.h"

// A height above 0 is the cell height (ascent plus descent), below 0 the character (em) height,
// 0 a default of 16 pixels of cell; a width above 0 scales the glyphs to that average width.
// Null for a negative width or sizes beyond 16384 pixels.
HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                 DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                 DWORD quality, DWORD pitchAndFamily, LPCSTR faceName);

// Writes the text with the cell's top left at (x, y) in the text colour; in the opaque background
// mode the cell box is filled with the background colour first. FALSE when no font file is found.
BOOL TextOut(HDC dc, int x, int y, LPCSTR text, int length);

// The advance width and cell height of the text in the selected font.
BOOL GetTextExtentPoint32(HDC dc, LPCSTR text, int length, SIZE* size);

// Where the faces are looked for: the file named by VORLATIX_GDI_FONT when set (for every style),
// else DejaVuSans*.ttf in the usual font folders. Empty when there is none.
std::string GdiFontFile(bool bold, bool italic);
