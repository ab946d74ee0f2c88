// Barcodes made by zint for the recogniser tests: the modules of a one-row symbol, printed as a field
// image at a module width in pixels, with ink gain or loss, quiet zones and a reading direction, and a
// peer reader's text for the same print.
#pragma once

#include <string>
#include <vector>

#include "forms/CAcfBarcodeImage.h"
#include "tools/RunProgram.h"
#include "tools/ScanTransform.h"

// Dark (true) and light modules from the first bar to the last, as `zint --dump` encodes the symbol;
// empty when zint fails.
std::vector<bool> ZintModules(const TempFolder& folder, int symbology, const std::string& data,
                              const std::vector<std::string>& options = {});

// The widths of the symbol's bars and spaces, first bar first, at `module` pixels per module.
std::vector<DWORD> RunsOf(const std::vector<bool>& modules, DWORD module);

// The symbol printed for a field image.
struct PrintedBarcode {
    int width = 0;
    int height = 0;
    std::vector<BYTE> bits;  // field-image rows: top row first, 32-bit aligned, a set bit is ink
};

// Bars `module` pixels per module and 70 pixels tall between quiet zones ten modules wide. Every bar is
// `inkGain` pixels wider (narrower when negative) at its trailing edge, as ink that spreads or fails to
// take. The print is turned so that reading in `orientation` crosses the bars from first to last.
PrintedBarcode PrintBarcode(const std::vector<bool>& modules, int module, int inkGain, int orientation);
// An upright print (orientation 0) turned for reading in `orientation`, as PrintBarcode turns it.
PrintedBarcode TurnPrint(const PrintedBarcode& upright, int orientation);
// Columns [left, right) of the print, as a field placed across part of it holds them.
PrintedBarcode CutPrint(const PrintedBarcode& print, int left, int right);

CAcfBarcodeImage FieldImage(const PrintedBarcode& print, int barcodeType, int orientation);

// What a recogniser set holding the recognisers of `types`, in that order of trial, reads from the print
// at that module width, ink gain and orientation, in a field that asks for `fieldType`; "<refused>" when
// the set does not take one of the types.
std::string ReadPrint(const std::vector<bool>& modules, int module, int inkGain, int orientation,
                      int fieldType, const std::vector<int>& types);
// The print as the scanner `t` gives it back.
PrintedBarcode ScannedPrint(const PrintedBarcode& print, const ScanTransform& t);
// The print scanned at `scale` scan pixels per print pixel (both ways, nearest neighbour), as a scanner a
// little off size or at 200 dpi for a 300 dpi form gives it.
PrintedBarcode ScaledPrint(const PrintedBarcode& print, double scale);
// What ReadPrint reads, from the left-to-right print scanned at `scale`.
std::string ReadScaledPrint(const std::vector<bool>& modules, int module, int inkGain, double scale,
                            int fieldType, const std::vector<int>& types);

// What zbarimg reads from the print (saved as a PBM file), empty when it reads nothing. `options` are
// zbarimg's, for example to enable a symbology it leaves off by default.
std::string ZbarText(const TempFolder& folder, const PrintedBarcode& print,
                     const std::vector<std::string>& options = {});
