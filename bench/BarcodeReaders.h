// What the barcode benchmarks share: the symbologies with their zint, zxing-cpp and zbar names and our
// barcode type, the field images as our recognisers and the peers see them, and one reader per
// implementation and symbology.
#pragma once

#include <memory>
#include <string>
#include <vector>

// zbar first: ZXing's error macros would rewrite names in zbar's C++ headers.
#include <zbar.h>

#include <ZXing/BarcodeFormat.h>

#include "tests/forms/ZintBarcode.h"
#include "tools/PbmImage.h"

struct Sample {
    std::string data;  // what zint is given
    std::string text;  // what a reader should answer
};

struct Symbology {
    const char* name;
    int zint;
    int fieldType;  // our barcode type: the ones without the optional check, which the samples lack
    ZXing::BarcodeFormat zxing;
    zbar::zbar_symbol_type_t zbar;
    std::vector<Sample> samples;
};

// Check digits are left out where they are optional, so every reader answers the data as zint got it;
// the EAN/UPC texts end in their (always present) check digit.
const std::vector<Symbology>& Symbologies();

// One field image: our bits, and the same pixels as 8-bit luminance (ink 0, paper 255) for the peers.
struct FieldPixels {
    PrintedBarcode print;
    std::vector<unsigned char> luminance;
};

FieldPixels WithLuminance(PrintedBarcode print);
bool IsInkAt(const PrintedBarcode& print, int x, int y);
PbmImage ToPbm(const PrintedBarcode& print);
PrintedBarcode FromPbm(const PbmImage& image);

// One reader of one symbology; Read answers the text as the reader gives it, normalised to ours.
class Reader {
  public:
    virtual ~Reader() = default;
    virtual std::string Read(const FieldPixels& field) = 0;
};

// impl is "ours", "zxing" or "zbar".
std::unique_ptr<Reader> MakeReader(const std::string& impl, const Symbology& symbology);
// A reader of every symbology of the table at once, as for a field that asks for any barcode (type 0):
// ours with the recognisers the server makes, the peers with all those symbologies enabled.
std::unique_ptr<Reader> MakeAnyReader(const std::string& impl);
