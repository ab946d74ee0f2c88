// The field image of a barcode: finds the area covered by bars and, pass by pass, reads the widths of the
// ink and paper runs along one scan line across them, which is all the barcode recognisers look at.
#pragma once

#include <vector>

#include "forms/CAcfDataImage.h"

class CAcfBarcodeImage : public CAcfDataImage {
    DECLARE_DYNAMIC(CAcfBarcodeImage)

  public:
    // Reading directions, the barcode option of the field.
    enum Orientation : int {
        kLeftToRight = 0,
        kBottomToTop = 1,
        kRightToLeft = 2,
        kTopToBottom = 3,
    };

    // Scan lines of one recognition: they lie at 1/7, 2/7, ..., 6/7 across the bar area.
    static constexpr LONG kScanLines = 6;
    // Lines a recognition goes on to when the first six read nothing: halfway between them and at either
    // end (1/14, 3/14, ..., 13/14), each pixel taken as the majority of itself and its two neighbours
    // across the line, which drops specks of noise.
    static constexpr LONG kExtraScanLines = 7;
    // Lines after those when they read nothing too: at the offsets of the first six, voted as the extra
    // ones, but along the whole field length instead of the bar area's, so that a symbol whose end bars
    // merged into a component too stubby to count as a bar (a stepped, inked-in skewed print) still reads
    // whole.
    static constexpr LONG kFullLengthScanLines = kScanLines;
    static constexpr LONG kAllScanLines = kScanLines + kExtraScanLines + kFullLengthScanLines;

    // Kind 3. `barcodeType` is the symbology the field asks for (0 any); an orientation outside the four
    // directions reads no ink. Sizes and bits as for CAcfDataImage.
    CAcfBarcodeImage(LONG fieldId, std::vector<BYTE> bits, int width, int height, int barcodeType,
                     int orientation);

    // Moves to the next scan line and reads its runs. The bar area is found on the first call. A
    // recognition starts again at the first line once a value has been stored in the image (the
    // recogniser set stores one at the end of every recognition) or after the last of all the lines, so
    // every line lies inside the bar area.
    void PrepareScan() override;

    // Widths in pixels along the current scan line in reading order: ink, paper, ink, ..., ink, without
    // the paper before the first and after the last ink; the single width 0 for a line without ink.
    // Empty until the first scan.
    const std::vector<DWORD>& GetRuns() const { return m_runs; }
    // Paper on the current scan line before its first ink and after its last, in pixels, running on past
    // the bar area to the next ink or the image's edge: the quiet zones of a symbol on the line.
    DWORD GetPaperBefore() const { return m_paperBefore; }
    DWORD GetPaperAfter() const { return m_paperAfter; }
    int GetBarcodeType() const { return m_barcodeType; }
    int GetOrientation() const { return m_orientation; }

    // The bars' bounding box (inclusive corners, rows from the top) less the side where the text under
    // the bars is printed; empty when no bars were found.
    CRect GetBarArea() const { return m_barArea; }
    // How far the current scan line lies from the bar area's first row (left to right and back) or
    // first column (bottom to top and back).
    LONG GetScanOffset() const { return m_scanOffset; }

  private:
    class RunCollector;

    void FindBarArea();
    void UpdateScanOffset();
    void ExtractRuns();
    void RunsLeftToRight(RunCollector& runs) const;
    void RunsBottomToTop(RunCollector& runs) const;
    void RunsRightToLeft(RunCollector& runs) const;
    void RunsTopToBottom(RunCollector& runs) const;
    // The scan row or column, or -1 when it lies outside the image.
    LONG ScanRow() const;
    LONG ScanColumn() const;
    // Row y of the bits and one pixel of it; both only for positions inside the image.
    const BYTE* Row(LONG y) const;
    bool IsInk(LONG x, LONG y) const;
    // A pixel of the current scan column, by majority with its neighbours on the extra lines.
    bool IsLineInk(LONG x, LONG y) const;
    // Row y with every pixel the majority of itself and the pixels above and below it.
    const BYTE* VotedRow(LONG y);
    // Pixel `at` of the whole scan line across the image, counted in reading order; the line's length.
    bool IsScanInk(LONG at) const;
    LONG ScanLength() const;
    // Paper pixels from `at` on, one `step` at a time, up to ink or the end of the line; `inBar` first
    // passes over the ink there, the end of a bar that the bar area's part of the line cut short.
    DWORD PaperFrom(LONG at, LONG step, bool inBar) const;
    // Where the bar area's part of the scan line begins and ends on the whole line (both included).
    void ScanSpan(LONG& first, LONG& last) const;

    std::vector<DWORD> m_runs;
    DWORD m_paperBefore = 0;
    DWORD m_paperAfter = 0;
    CRect m_barArea;
    LONG m_scanOffset = 0;
    LONG m_scanCounter = 0;
    int m_orientation;
    int m_barcodeType;
    bool m_barAreaSearched = false;
    DWORD m_scanStamp = 0;             // the value stamp when the current recognition began
    bool m_voting = false;             // the current line is one of the extra or full-length lines
    const BYTE* m_lineBits = nullptr;  // the bits of the current scan row
    std::vector<BYTE> m_votedRow;
};
