// The field image of a check box: finds the printed box frame and counts the ink inside it, so that a
// tick that strays onto the frame or outside it does not count as a mark.
#pragma once

#include <vector>

#include "forms/CAcfDataImage.h"

class CAcfCheckBoxImage : public CAcfDataImage {
    DECLARE_DYNAMIC(CAcfCheckBoxImage)

  public:
    // Kind 2. `inset` is the fraction of the frame's extent cut off each side before ink is counted; the
    // cut-out uses 0.3. Sizes and bits as for CAcfDataImage.
    CAcfCheckBoxImage(LONG fieldId, std::vector<BYTE> bits, int width, int height, double inset);

    void SetInset(double fraction) { m_inset = fraction; }
    double GetInset() const { return m_inset; }

    // The frame (the largest component that is neither small against the image nor thin) shrunk by the
    // inset, as (left, top, right, bottom) with rows from the top. An inset above one half inverts it.
    // The empty rectangle (0, 0, 0, 0) when no component qualifies, or the inset is not a finite number.
    CRect GetInnerRect() const;

    // Ink pixels with left <= x < right and top <= y < bottom, clipped to the image; 0 for a rectangle
    // that is empty or inverted.
    LONG CountInk(LONG left, LONG top, LONG right, LONG bottom) const;

    // TRUE when the inner rectangle holds more ink than `ratio` of its size, the size being taken with
    // the right column and bottom row included. An empty or inverted inner rectangle is never marked.
    BOOL IsMarked(double ratio) const;

  private:
    double m_inset;
};
