// The printed parts of a blank form, drawn from its description: its rules, an outline for every check
// box and the printed line of every linear mark. Barcode and data fields print nothing: the barcode image
// takes any long, thin component inside its field for a bar, and a frame round a wide field is one.
#pragma once

#include <optional>
#include <string>

#include "platform/afx/CRect.h"
#include "tools/PbmImage.h"
#include "tools/RefDescription.h"

// A4 at 300 dots per inch, the resolution the forms are printed and scanned at.
inline constexpr LONG kA4Width = 2480;
inline constexpr LONG kA4Height = 3508;

// The outline of the box along the inside of its field's rectangle, min(width, height) / 16 thick but at
// least 2 pixels.
void DrawCheckBoxFrame(PbmImage& image, const CRect& field);

// The line a linear mark is made across: height / 30 rows thick (at least 2), with its top row at
// top + (height - thickness) / 2, running from left + margin to right - margin, the margin being
// width / 20 (at least 4). An end tick as wide as the line is thick rises height / 6 rows (at least 4,
// never beyond the field) above each end; nothing reaches below the line, where any ink counts as a mark.
void DrawLinearMarkLine(PbmImage& image, const CRect& field);

// The blank form, or nothing with a message in `error` when a rule or a field is empty or reaches
// outside the width x height image.
std::optional<PbmImage> DrawBlankForm(const RefDescription& description, LONG width, LONG height,
                                      std::string& error);
