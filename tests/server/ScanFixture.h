// The form that scans are registered against in the server tests: unevenly spaced rules (so that it
// does not fit itself upside down), printed check-box frames in groups of every kind, two linear-mark
// lines with their end ticks, a barcode field and a data field. Scans of it come from mkscan.
#pragma once
#include <optional>
#include <string>

#include "server/CVorlatixDoc.h"
#include "tools/PbmImage.h"
#include "tools/RunProgram.h"

// Field indexes of the form, in field order.
namespace ScanForm {
enum : SHORT {
    kSingleYMarked = 0,  // single boxes: ValueInx 3, 3 and 0
    kSingleYBlank = 1,
    kSingleYesNoBlank = 2,
    kColour = 3,       // single-select "Colour": Red, Green, Blue (Green marked)
    kSize = 6,         // single-select "Size": S, M, L (none marked)
    kRuleTwo = 9,      // two boxes, both marked, rule 2
    kRuleOne = 11,     // two boxes, both marked, rule 1
    kRuleZero = 13,    // Tick (ticked) and Cross (crossed), rule 0
    kComment = 15,     // Other, then Note with comment detection (Note marked)
    kMulti = 17,       // multi-select "Multi": x, y, z (y marked)
    kIdGrid = 20,      // four single-select groups "ID" of the digits 0 to 3: 3, 1, 0 and 2 marked
    kLinearHalf = 36,  // marked half way along
    kLinearBlank = 37,
    kBarcode = 38,  // Code 128; printed only in the barcode scan
    kData = 39,
    kFieldCount = 40
};
}  // namespace ScanForm

// Writes the form as "scanform".ref (with its image and description beside it) in `folder`; answers its
// path, empty when mkref failed.
std::string MakeScanFormRef(const TempFolder& folder);

// Writes the reference as MakeScanFormRef does and beside it a scan filled in as ScanFormFill says, as a
// G4 TIFF file; answers both paths, each empty when its tool failed.
struct ScanFormFiles {
    std::string ref;
    std::string scan;
};
ScanFormFiles MakeScanFormFiles(const TempFolder& folder);

// What mkscan fills in for the marks listed above, without the barcode; with the barcode's text.
std::string ScanFormFill();
std::string ScanFormFillWithBarcode(const std::string& text);

// Loads `scan` into the document form, as reading its file would.
CVorlatixDoc::DocImageLoader ImageOf(const PbmImage& scan);
