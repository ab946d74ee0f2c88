// Pens, brushes and the shapes drawn with them. Outlines and fills go through the context's binary
// raster operation; SetPixel and FillRect write their colour as it is. Shapes leave out their right
// and bottom edges and lines their end point, so that adjoining shapes meet without overlapping.
// On a monochrome surface a colour lands as the nearer of black (0) and white (1).
#pragma once

#include "platform/gdi/GdiTypes.h"

// Solid or null pens; lines are one pixel wide whatever the width.
HPEN CreatePen(int style, int width, COLORREF colour);
HBRUSH CreateSolidBrush(COLORREF colour);

// Answers the colour set (black or white on a monochrome surface), or CLR_INVALID outside it.
COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour);
COLORREF GetPixel(HDC dc, int x, int y);

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
// A line from the current position up to, not including, (x, y), which becomes the current position.
BOOL LineTo(HDC dc, int x, int y);

// Outlined with the pen and filled with the brush; covers left..right-1 x top..bottom-1.
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
// Fills left..right-1 x top..bottom-1 with the brush. Answers non-zero on success.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
// Fills the pixels whose centres lie inside the polygon (alternate rule) with the brush, then outlines
// the closed polygon with the pen.
BOOL Polygon(HDC dc, const POINT* points, int count);
