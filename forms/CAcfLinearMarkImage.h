// The field image of a linear-mark field: a printed horizontal line with a short tick at each end, on
// which a position is marked by a stroke across the line. Before each recognition it finds the line,
// erases stray marks that do not touch it, builds column profiles of short ink runs above and below the
// line, finds the end ticks and accepts exactly one mark that crosses the line.
#pragma once

#include <memory>
#include <vector>

#include "forms/AcfDib.h"
#include "forms/CAcfDataImage.h"

class CAcfLinearMarkImage : public CAcfDataImage {
    DECLARE_DYNAMIC(CAcfLinearMarkImage)

  public:
    CAcfLinearMarkImage(LONG fieldId, int width, int height, std::vector<BYTE> bits = {});

    // The whole measurement, from the bits, every time.
    void PrepareScan() override;
    BOOL IsFound() const { return m_found ? TRUE : FALSE; }
    // (mark x - line left) / (line right - line left) when a mark was accepted, else -1.
    double GetRelativePosition() const;

    LONG GetLineLength() const { return m_lineRight - m_lineLeft; }
    LONG GetMarkOffset() const { return m_markX - m_lineLeft; }
    LONG GetLineLeft() const { return m_lineLeft; }
    LONG GetLineRight() const { return m_lineRight; }
    LONG GetMarkX() const { return m_markX; }

    // The steps of the measurement, in the order PrepareScan runs them.
    BOOL FindLine();
    std::unique_ptr<AcfDib> EraseStrayComponents() const;
    BOOL BuildProfiles(const AcfDib& erased);
    void LocateMark();
    BOOL MatchOppositeCluster(LONG& start, LONG& end) const;
    // The box (min x, min row, max x, max row) of the component with the largest box, all 0 without one;
    // its x range becomes the line's ends.
    CRect LargestComponentRect();
    // Adds the row's short ink runs to `profile` at their last columns; answers the number of runs.
    int AddShortRuns(const AcfDib& image, LONG row, std::vector<LONG>& profile) const;

    const std::vector<LONG>& GetAboveProfile() const { return m_above; }
    const std::vector<LONG>& GetBelowProfile() const { return m_below; }

  private:
    LONG Width() const { return GetSize().cx; }
    LONG Height() const { return GetSize().cy; }

    LONG m_lineLeft = 0;
    LONG m_lineRight = 0;
    LONG m_lineStartRow = 0;
    LONG m_lineEndRow = 0;
    LONG m_markX = 0;
    std::vector<LONG> m_above;
    std::vector<LONG> m_below;
    bool m_found = false;
};
