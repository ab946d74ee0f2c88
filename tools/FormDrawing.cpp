/*
 * Turns a form description into a one-bit page image. It starts from blank paper, inks the rules,
 * then walks the fields and draws those with a printed part. Each rectangle is checked against the
 * page before it is drawn, so a bad description ends in a message and no image instead of a
 * clipped form. The two field drawers make no such check and rely on FillRect to cut at the
 * image's edges.
 */
#include "tools/FormDrawing.h"

#include <algorithm>

#include "forms/AcfAttr.h"
#include "forms/CAcfDataField.h"
#include "tools/ScanTransform.h"

namespace {

// Right and bottom are exclusive, so a rectangle with right = 2480 still fits a page 2480 wide.
bool FitsImage(const CRect& rect, LONG width, LONG height) {
    return rect.left >= 0 && rect.top >= 0 && rect.right <= width && rect.bottom <= height;
}

// Checks that `rect` has pixels and lies inside the image; a message naming `what` otherwise.
bool CheckRect(const CRect& rect, LONG width, LONG height, const std::string& what, std::string& error) {
    // Reversed edges give a negative width or height and count as empty too.
    if (rect.Width() <= 0 || rect.Height() <= 0) {
        error = what + " is empty";
        return false;
    }
    if (!FitsImage(rect, width, height)) {
        error =
            what + " reaches outside the " + std::to_string(width) + " x " + std::to_string(height) + " form";
        return false;
    }
    return true;
}

std::string RectText(const CRect& rect) {
    return "[" + std::to_string(rect.left) + ", " + std::to_string(rect.top) + ", " +
           std::to_string(rect.right) + ", " + std::to_string(rect.bottom) + "]";
}

}  // namespace

void DrawCheckBoxFrame(PbmImage& image, const CRect& field) {
    // A 64 x 48 field gets a pen of 48 / 16 = 3; a 20 x 20 one works out at 1 and is raised to 2.
    const LONG pen = std::max<LONG>(2, std::min(field.Width(), field.Height()) / 16);
    FillRect(image, RECT{field.left, field.top, field.right, field.top + pen});
    FillRect(image, RECT{field.left, field.bottom - pen, field.right, field.bottom});
    FillRect(image, RECT{field.left, field.top, field.left + pen, field.bottom});
    FillRect(image, RECT{field.right - pen, field.top, field.right, field.bottom});
}

void DrawLinearMarkLine(PbmImage& image, const CRect& field) {
    const LONG pen = std::max<LONG>(2, field.Height() / 30);
    const LONG margin = std::max<LONG>(4, field.Width() / 20);
    const LONG top = field.top + (field.Height() - pen) / 2;
    // In a field 6 rows high the line starts 2 rows down, so the tick of 4 is cut to 2.
    const LONG tick = std::min(std::max<LONG>(4, field.Height() / 6), top - field.top);
    const LONG left = field.left + margin;
    const LONG right = field.right - margin;
    FillRect(image, RECT{left, top, right, top + pen});
    FillRect(image, RECT{left, top - tick, left + pen, top});
    FillRect(image, RECT{right - pen, top - tick, right, top});
}

std::optional<PbmImage> DrawBlankForm(const RefDescription& description, LONG width, LONG height,
                                      std::string& error) {
    if (width <= 0 || height <= 0) {
        error = "the form needs a positive width and height";
        return std::nullopt;
    }
    PbmImage image = MakeBlankPbm(width, height);
    for (const CRect& line : description.lines) {
        if (!CheckRect(line, width, height, "the line " + RectText(line), error)) {
            return std::nullopt;
        }
        FillRect(image, line);
    }
    // The list is counted from 1, up to and including GetCount().
    for (int i = 1; i <= description.fields->GetCount(); ++i) {
        const CAcfDataField* field = description.fields->GetAt(i);
        const CRect rect = field->GetRect();
        // Kinds that print nothing are checked as well, so a misplaced barcode field also fails
        // the form.
        if (!CheckRect(rect, width, height, "field " + std::to_string(field->GetId()), error)) {
            return std::nullopt;
        }
        if (field->GetType() == AcfFieldCheckBox) {
            DrawCheckBoxFrame(image, rect);
        } else if (field->GetType() == AcfFieldLinearMark) {
            DrawLinearMarkLine(image, rect);
        }
    }
    return image;
}
