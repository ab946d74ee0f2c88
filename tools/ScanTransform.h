// What a scanner does to a printed page, for making test scans from reference images: the page lies
// turned on the glass, is sampled at the scanner's resolution and position, may be fed upside down, and
// comes back with ink spread or thinned by a pixel and with specks. Also the few drawing operations that
// fill a form in before it is "scanned".
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"
#include "tools/PbmImage.h"

enum class InkChange { kNone, kGain, kLoss };

struct ScanTransform {
    // The page's turn about its centre; positive turns it clockwise as the image is shown (rows downward).
    double skewDegrees = 0.0;
    // Scanner pixels per page pixel along the scanner's axes (2/3 each for a 300 dpi page read at 200).
    double scaleX = 1.0;
    double scaleY = 1.0;
    // Where the page's centre lands, relative to the scan's centre, in scan pixels.
    double shiftX = 0.0;
    double shiftY = 0.0;
    bool rotate180 = false;
    // The scan's size; 0 takes the page's size times the scale.
    LONG outputWidth = 0;
    LONG outputHeight = 0;
    // Salt-and-pepper: about this fraction of the scan's pixels is set to ink or paper at random, the same
    // ones for the same seed.
    double noiseDensity = 0.0;
    std::uint64_t noiseSeed = 0;
    InkChange ink = InkChange::kNone;
};

// The scan of `page`: every scan pixel takes the page pixel under its centre (nearest neighbour), paper
// where that falls off the page; then the ink change, then the noise.
PbmImage TransformScan(const PbmImage& page, const ScanTransform& t);

// Where the centre of page pixel (x, y) lands in the scan made by `t`, in scan pixel coordinates (the
// scan pixel that holds it is the floor of each).
void MapPagePoint(const PbmImage& page, const ScanTransform& t, double x, double y, double& scanX,
                  double& scanY);

PbmImage MakeBlankPbm(LONG width, LONG height);
// Pixel access; outside the image a pixel reads as paper and writing it does nothing.
bool IsInk(const PbmImage& image, LONG x, LONG y);
void SetInk(PbmImage& image, LONG x, LONG y, bool ink = true);

// Inks the rectangle [left, right) x [top, bottom), clipped to the image.
void FillRect(PbmImage& image, const RECT& rect);
// Inks every pixel whose centre lies within thickness / 2 of the segment between the two points.
void DrawLine(PbmImage& image, double x0, double y0, double x1, double y1, double thickness);
// A mark inside a check box's rectangle, kept `inset` pixels away from its sides.
void DrawCross(PbmImage& image, const RECT& box, LONG inset, double thickness);
void DrawTick(PbmImage& image, const RECT& box, LONG inset, double thickness);
// Adds the ink of `stamp` with its top left corner at (left, top), clipped to the image.
void PastePbm(PbmImage& image, const PbmImage& stamp, LONG left, LONG top);
