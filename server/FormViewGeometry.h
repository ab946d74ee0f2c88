// The arithmetic of the form view, apart from any window: cell labels and where the view scrolls to.
// Positions and sizes are in displayed pixels; a scroll position is the displayed pixel at the window's
// top left.
#pragma once

#include <string>

#include "platform/afx/CRect.h"

// The spreadsheet name of a cell: the column in letters (A to Z, then AA to ZZ, then AAA on), then the
// row in decimal when it is above 0. Empty for a column below 1, which has no name.
std::string FormatCellLabel(long column, long row);

// A displayed coordinate of a full-size one: scaled by the zoom and rounded half up.
int ScaleToDisplay(int value, double zoom);

// The scroll position kept inside the range of a view of `client` size over `displayed` size.
CPoint ClampScroll(CPoint position, CSize client, CSize displayed);

// Where the view scrolls to show `highlight`: centred across, its bottom 10 pixels above the window's
// bottom, within the image, and, when the marked box would lie outside the window, moved to keep it 10
// pixels inside. A marked-box edge of 0 stands for none. The answer is clamped to the scroll range.
CPoint ScrollToHighlightPosition(CSize client, const CRect& highlight, CSize displayed,
                                 const CRect& markedBox);

// Where the view scrolls when moved by `dx` and `dy` quarters of the window.
CPoint ScrollByQuartersPosition(CPoint current, CSize client, CSize displayed, int dx, int dy);
