// Zint symbols read back by the recognisers in every way the field images present them, each checked
// against a peer reader of the same prints.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "forms/CAcfBarcodeReco.h"
#include "tests/forms/ZintBarcode.h"

// Reads the lines one after another in one recognition, each with open paper on either side, and
// answers each line's text.
std::vector<std::string> ReadLines(CAcfBarcodeReco& reco, const std::vector<std::vector<DWORD>>& lines);

// A reader we compare with: what it reads from a print, empty when it reads nothing.
using PeerReader = std::function<std::string(const TempFolder& folder, const PrintedBarcode& print)>;
// zbarimg with these options.
PeerReader Zbar(const std::vector<std::string>& options = {});

// A zint symbol, what the recognisers read from its prints, and what a peer reads from them.
struct ZintCase {
    int symbology;     // zint's
    std::string data;  // zint's, with its escapes where `options` turn them on
    int fieldType;     // the barcode type the field asks for
    std::string text;
    PeerReader peer;  // the reader that cross-checks the upright prints; none: not asked
    std::string peerText;
    std::vector<std::string> options = {};  // zint's, such as --vers=1 for a check character
};

// Which of a peer's reads are checked: it must read every print, or only those without ink gain or loss
// (any text it reads from the others must still be the right one).
enum class PeerReads { kEveryPrint, kCleanPrints };

// Reads each case's symbol at 2 to 4 pixels per module, with and without ink gain and loss, in every
// direction, with the recognisers of `types` in that order of trial, and has the case's peer read the
// upright prints.
void ReadZintSymbols(const std::vector<int>& types, const std::vector<ZintCase>& cases, PeerReads peerReads);
