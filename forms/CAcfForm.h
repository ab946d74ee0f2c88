// The common base of the reference and the document form: the form's one-bit image at full size with up
// to two reduced copies for display, its size, resolution and fit zoom (the zoom at which it fits a
// 650 x 850 box, used for display and for line detection), and the line-detection image: the form at the
// fit zoom with every character-sized component painted over with paper. The copy at the fit zoom is made
// with the image; the larger one of two only when it is first asked for, since only the window shows it.
#pragma once

#include <memory>

#include "forms/AcfDib.h"
#include "forms/CAcfBlobAnalyzer.h"

struct AcfLineSet;

class CAcfForm {
  public:
    CAcfForm() = default;
    CAcfForm(const CAcfForm&) = delete;
    CAcfForm& operator=(const CAcfForm&) = delete;
    virtual ~CAcfForm() = default;

    // Replaces the full bitmap with one made from rows stored top row first, then sets the size, fit zoom
    // and display levels. FALSE when the bitmap cannot be made (the form is then not bilevel).
    virtual BOOL LoadImageBits(LONG width, LONG height, const BYTE* rows, LONG rowLength);
    // Replaces the full bitmap with the one-bit image of a TIFF, BMP or PCX file, taking the file's
    // resolution, then sets the size, fit zoom and display levels. FALSE, with the form as it was, when
    // the file cannot be read or its image is not one bit per pixel.
    virtual BOOL LoadImageFile(const char* path);
    // Why the last LoadImageFile or LoadImageBits answered FALSE ("8 bits per pixel; a scan must be one
    // bit per pixel", "bad Group 4 code at row 120 of strip 0"); an empty reason after one that succeeded.
    const FeFailure& LoadFailure() const { return m_loadFailure; }
    // The printed lines of the form; the subclasses that have them answer them.
    virtual const AcfLineSet* GetLineSet() const { return nullptr; }

    BOOL IsBilevel() const;
    CSize GetImageSize() const { return m_size; }
    int GetResolution() const { return m_resolution; }
    BYTE* GetImageBits() const;
    double GetFitZoom() const { return m_fitZoom; }
    double GetViewZoom() const { return m_viewZoom; }
    double GetLevelZoom(int level) const;
    // The bitmap of a level, making the larger reduced one on the first call that wants it.
    const AcfDib* GetBitmap(int level) const;

    // Display into a memory context; each answers the bitmap selected before (which the caller selects
    // back, deleting the device bitmap that comes out), or null when nothing was selected.
    HBITMAP RenderToDC(HDC dc);
    HBITMAP ZoomIn(HDC dc, CSize& size);
    HBITMAP ZoomOut(HDC dc, CSize& size);
    HBITMAP RenderScaled(HDC dc, int width, int height) const;
    HPALETTE CreatePalette() const;
    // Printing: draws the full bitmap at (0, 0) as it is when `size` is its own, else stretched to `size`
    // through a gray copy: stretched one-bit rows drop or double whole lines, gray ones scale evenly. FALSE
    // without a full bitmap; otherwise the answer of the drawing.
    BOOL RenderRegion(HDC dc, CSize size, HPALETTE palette) const;
    // Writes the full bitmap as a one-bit TIFF file at its resolution; FALSE without one or when the file
    // cannot be written.
    BOOL SaveImageTiff(const char* path) const;

    // Turns the bitmaps by 180 degrees when the orientation is 2.
    void Rotate180(int orientation);

    // The line-detection image, owned by the caller; null without a one-bit full bitmap or when labelling
    // fails.
    std::unique_ptr<AcfDib> CreateBlobImage();
    // The components of the bitmap at the fit zoom (mode 0), or null.
    std::unique_ptr<CAcfBlobAnalyzer> AnalyzeBlobs();

  protected:
    // Takes a new full bitmap and builds the display levels for `fitZoom`. FALSE, leaving size and levels
    // as they were, when the bitmap is not usable or the zoom is not a number above 0.
    BOOL SetFullBitmap(std::unique_ptr<AcfDib> bitmap, double fitZoom);
    void SetResolution(int dotsPerInch) { m_resolution = dotsPerInch; }

    // The zoom at which a width x height form fits the display box, at most 1.
    static double FitZoomOf(LONG width, LONG height);

  private:
    // LoadImageFile's steps, failing with the reason.
    FeResult<void> ReadImageFile(const char* path);
    // Why LoadImageBits cannot make a bitmap of these rows.
    static FeFailure BitsFailure(LONG width, LONG height, const BYTE* rows, LONG rowLength);
    const AcfDib* BitmapAtFitZoom();
    // A reduced level (1 or 2) made from the full bitmap as it was loaded, and turned as it is now.
    std::unique_ptr<AcfDib> LevelFromFull(int level) const;
    static std::unique_ptr<AcfDib> Scaled(const AcfDib& source, CSize size);
    // Level 2 straight from the full bitmap, exactly as Scaled makes it from level 1.
    static std::unique_ptr<AcfDib> ScaledTwice(const AcfDib& source, CSize middle, CSize size);
    HBITMAP SelectLevel(HDC dc, int level, CSize& size);

    std::unique_ptr<AcfDib> m_full;
    // Made by the first GetBitmap(1) when it is not the level at the fit zoom.
    mutable std::unique_ptr<AcfDib> m_level1;
    std::unique_ptr<AcfDib> m_level2;
    CSize m_size{0, 0};
    CSize m_level1Size{0, 0};
    CSize m_level2Size{0, 0};
    // Whether the full bitmap has been turned an odd number of times since it was loaded.
    bool m_turned = false;
    double m_level1Zoom = 0.0;
    double m_level2Zoom = 0.0;
    double m_viewZoom = 1.0;
    double m_fitZoom = 1.0;
    int m_resolution = 100;
    FeFailure m_loadFailure;
};
