// What a registration tells the client about a scan: how well its lines matched the reference's, how
// much larger the reference is than the scan in each direction, how far the scan is turned and shifted,
// and whether it was read upside down.
#pragma once

#include "platform/afx/CRect.h"
#include "platform/win/WinTypes.h"

class AcfRegResult {
  public:
    static constexpr LONG kTurned = 2;

    // Note the order: skew comes before the scales here, unlike in the getters.
    AcfRegResult(double similarity, double skew, double scaleX, double scaleY, LONG xOffset, LONG yOffset,
                 LONG orientation)
        : m_similarity(similarity),
          m_scaleX(scaleX),
          m_scaleY(scaleY),
          m_skew(skew),
          m_xOffset(xOffset),
          m_yOffset(yOffset),
          m_orientation(orientation) {}

    // 0 (nothing matched) to 1 (every line matched).
    double GetSimilarity() const { return m_similarity; }
    // Reference pixels per full-size scan pixel.
    double GetScaleX() const { return m_scaleX; }
    double GetScaleY() const { return m_scaleY; }
    // Degrees, counter-clockwise as the scan is viewed.
    double GetSkew() const { return m_skew; }
    // Reference position minus scan position in full-size scan pixels, rows counted from the bottom.
    CPoint GetOffset() const { return CPoint(m_xOffset, m_yOffset); }
    LONG GetOrientation() const { return m_orientation; }
    BOOL IsRotated() const { return m_orientation == kTurned ? TRUE : FALSE; }

  private:
    double m_similarity;
    double m_scaleX;
    double m_scaleY;
    double m_skew;
    LONG m_xOffset;
    LONG m_yOffset;
    LONG m_orientation;
};
