/*
 * Makes barcode pictures for the recogniser tests and reads them back. ZintModules has the zint
 * program encode the data and returns the symbol as dark and light modules; PrintBarcode draws
 * these as a one-bit print, which can then be turned, cut, scaled or passed through a scan
 * transform. ReadPrint and ReadScaledPrint give a print to our recognisers, while ZbarText gives
 * it to zbarimg for an independent reading. Prints hold 1 for ink, the leftmost pixel in the top
 * bit, with rows RowBytesOf(width) bytes apart.
 */
#include "tests/forms/ZintBarcode.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>

#include "forms/CAcfRecognizerSet.h"
#include "tools/ScanTransform.h"

namespace {

// Counted in modules, so the quiet zone grows with the module: 30 pixels on each side at 3 pixels
// a module. The bar height and margin below are in pixels.
constexpr int kQuietModules = 10;
constexpr int kBarHeight = 70;
constexpr int kMargin = 6;

// A file that cannot be opened reads as an empty string.
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// x and y are not checked and must lie inside the print.
void SetInk(PrintedBarcode& print, int x, int y) {
    const std::size_t rowBytes = static_cast<std::size_t>(CAcfDataImage::RowBytesOf(print.width));
    print.bits[static_cast<std::size_t>(y) * rowBytes + static_cast<std::size_t>(x / 8)] |=
        static_cast<BYTE>(0x80u >> (x % 8));
}

bool IsInk(const PrintedBarcode& print, int x, int y) {
    const std::size_t rowBytes = static_cast<std::size_t>(CAcfDataImage::RowBytesOf(print.width));
    return (print.bits[static_cast<std::size_t>(y) * rowBytes + static_cast<std::size_t>(x / 8)] >>
            (7 - x % 8)) &
           1;
}

PrintedBarcode Blank(int width, int height) {
    PrintedBarcode print{width, height, {}};
    print.bits.assign(static_cast<std::size_t>(CAcfDataImage::RowBytesOf(width)) * height, 0);
    return print;
}

// Ink gain moves only the right edge of each bar, so bars widen and the spaces after them narrow.
// Modules 1101 at 3 pixels with gain 1 give a print 72 wide with ink at 30 to 36 and 39 to 42,
// leaving a space of 2 pixels instead of 3. The gain must not exceed the quiet zone, or the last
// bar would run off the row.
PrintedBarcode Upright(const std::vector<bool>& modules, int module, int inkGain) {
    const int quiet = kQuietModules * module;
    PrintedBarcode print =
        Blank(static_cast<int>(modules.size()) * module + 2 * quiet, kBarHeight + 2 * kMargin);
    for (std::size_t first = 0; first < modules.size();) {
        std::size_t end = first;
        // Equal modules are joined into one run first, so the gain is added once per bar and not
        // once per module.
        while (end < modules.size() && modules[end] == modules[first]) {
            ++end;
        }
        if (modules[first]) {
            const int left = quiet + static_cast<int>(first) * module;
            const int right = quiet + static_cast<int>(end) * module + inkGain;
            for (int y = kMargin; y < kMargin + kBarHeight; ++y) {
                for (int x = left; x < right; ++x) {
                    SetInk(print, x, y);
                }
            }
        }
        first = end;
    }
    return print;
}

}  // namespace

// Returns no modules when zint cannot be run or refuses the data.
std::vector<bool> ZintModules(const TempFolder& folder, int symbology, const std::string& data,
                              const std::vector<std::string>& options) {
    std::vector<std::string> arguments = {"zint", "--barcode=" + std::to_string(symbology), "--data=" + data,
                                          "--dump"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const auto output = folder.Path("dump.txt");
    if (RunProgram(arguments, output) != 0) {
        return {};
    }
    std::istringstream dump(ReadAll(output));
    std::string row;
    // Only the first line of the dump is used, as one row of modules describes a linear symbol.
    std::getline(dump, row);
    std::vector<bool> modules;
    for (char digit : row) {
        if (std::isxdigit(static_cast<unsigned char>(digit)) == 0) {
            continue;
        }
        const int nibble = std::stoi(std::string(1, digit), nullptr, 16);
        // The high bit is the leftmost module: the digit A gives dark, light, dark, light.
        for (int bit = 3; bit >= 0; --bit) {
            modules.push_back(((nibble >> bit) & 1) != 0);
        }
    }
    // The dump pads the row to whole bytes with light modules.
    while (!modules.empty() && !modules.back()) {
        modules.pop_back();
    }
    return modules;
}

// Widths of the alternating runs, in units of module: 1101 with module 3 gives 6, 3, 3. The
// colours are not recorded; the first run has the colour of the first module.
std::vector<DWORD> RunsOf(const std::vector<bool>& modules, DWORD module) {
    std::vector<DWORD> runs;
    for (std::size_t i = 0; i < modules.size(); ++i) {
        // The test for i == 0 comes first: it keeps modules[i - 1] in range and makes sure there
        // is a run to add to.
        if (i == 0 || modules[i] != modules[i - 1]) {
            runs.push_back(0);
        }
        runs.back() += module;
    }
    return runs;
}

PrintedBarcode PrintBarcode(const std::vector<bool>& modules, int module, int inkGain, int orientation) {
    return TurnPrint(Upright(modules, module, inkGain), orientation);
}

PrintedBarcode TurnPrint(const PrintedBarcode& upright, int orientation) {
    const int w = upright.width;
    const int h = upright.height;
    // Quarter turns swap width and height. This relies on their orientation values being odd; a
    // value that disagreed with the cases below would set ink outside the print.
    const bool across = orientation % 2 != 0;
    PrintedBarcode turned = Blank(across ? h : w, across ? w : h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!IsInk(upright, x, y)) {
                continue;
            }
            switch (orientation) {
                case CAcfBarcodeImage::kLeftToRight:
                    SetInk(turned, x, y);
                    break;
                case CAcfBarcodeImage::kBottomToTop:
                    // The left edge, x = 0, lands on the bottom row, so the code reads upwards; in
                    // the default case it lands on the top row and the code reads downwards.
                    SetInk(turned, y, w - 1 - x);
                    break;
                case CAcfBarcodeImage::kRightToLeft:
                    SetInk(turned, w - 1 - x, h - 1 - y);
                    break;
                default:
                    SetInk(turned, h - 1 - y, x);
                    break;
            }
        }
    }
    return turned;
}

// Keeps columns left up to but not including right, at full height. Both must lie within the
// print.
PrintedBarcode CutPrint(const PrintedBarcode& print, int left, int right) {
    PrintedBarcode cut = Blank(right - left, print.height);
    for (int y = 0; y < print.height; ++y) {
        for (int x = left; x < right; ++x) {
            if (IsInk(print, x, y)) {
                SetInk(cut, x - left, y);
            }
        }
    }
    return cut;
}

// Sets only the two scales; the rest of the transform keeps its defaults.
PrintedBarcode ScaledPrint(const PrintedBarcode& print, double scale) {
    ScanTransform t;
    t.scaleX = scale;
    t.scaleY = scale;
    return ScannedPrint(print, t);
}

// Copies the print into a PbmImage and back, because TransformScan works on that type. The result
// takes its size from the scan, which may differ from the print's.
PrintedBarcode ScannedPrint(const PrintedBarcode& print, const ScanTransform& t) {
    PbmImage page = MakeBlankPbm(print.width, print.height);
    for (int y = 0; y < print.height; ++y) {
        for (int x = 0; x < print.width; ++x) {
            ::SetInk(page, x, y, IsInk(print, x, y));
        }
    }
    const PbmImage scan = TransformScan(page, t);
    PrintedBarcode scanned = Blank(scan.width, scan.height);
    for (int y = 0; y < scan.height; ++y) {
        for (int x = 0; x < scan.width; ++x) {
            if (::IsInk(scan, x, y)) {
                SetInk(scanned, x, y);
            }
        }
    }
    return scanned;
}

std::string ReadScaledPrint(const std::vector<bool>& modules, int module, int inkGain, double scale,
                            int fieldType, const std::vector<int>& types) {
    const int orientation = CAcfBarcodeImage::kLeftToRight;
    CAcfBarcodeImage image = FieldImage(
        ScaledPrint(PrintBarcode(modules, module, inkGain, orientation), scale), fieldType, orientation);
    CAcfRecognizerSet set;
    for (int type : types) {
        if (!set.AddBarcodeRecognizer(type)) {
            // A marker of its own, so that a refused type is not mistaken for a barcode that could
            // not be read.
            return "<refused>";
        }
    }
    return std::string(set.Recognize(&image).View());
}

// Does not turn anything: orientation tells the image how the print already lies, so it must match
// the one given to PrintBarcode.
CAcfBarcodeImage FieldImage(const PrintedBarcode& print, int barcodeType, int orientation) {
    return CAcfBarcodeImage(1, print.bits, print.width, print.height, barcodeType, orientation);
}

std::string ReadPrint(const std::vector<bool>& modules, int module, int inkGain, int orientation,
                      int fieldType, const std::vector<int>& types) {
    CAcfBarcodeImage image =
        FieldImage(PrintBarcode(modules, module, inkGain, orientation), fieldType, orientation);
    CAcfRecognizerSet set;
    for (int type : types) {
        if (!set.AddBarcodeRecognizer(type)) {
            return "<refused>";
        }
    }
    return std::string(set.Recognize(&image).View());
}

// Returns the text zbarimg reads, or an empty string when the program fails or finds no barcode.
std::string ZbarText(const TempFolder& folder, const PrintedBarcode& print,
                     const std::vector<std::string>& options) {
    const auto image = folder.Path("print.pbm");
    {
        // The stream lives in a block of its own so that the file is flushed and closed before
        // zbarimg opens it.
        std::ofstream out(image, std::ios::binary);
        out << "P4\n" << print.width << ' ' << print.height << '\n';
        const std::size_t rowBytes = static_cast<std::size_t>(CAcfDataImage::RowBytesOf(print.width));
        // Binary PBM packs its rows to whole bytes, so only this many bytes of each stored row are
        // written and any further padding is left out. Its bit order and 1 for black match the
        // print's.
        const std::size_t pbmBytes = static_cast<std::size_t>(print.width + 7) / 8;
        for (int y = 0; y < print.height; ++y) {
            out.write(
                reinterpret_cast<const char*>(print.bits.data() + static_cast<std::size_t>(y) * rowBytes),
                static_cast<std::streamsize>(pbmBytes));
        }
    }
    std::vector<std::string> arguments = {"zbarimg", "--quiet", "--raw"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(image.string());
    const auto output = folder.Path("zbar.txt");
    if (RunProgram(arguments, output) != 0) {
        return {};
    }
    std::string text = ReadAll(output);
    // Takes off the line end that zbarimg adds; line ends closing the data itself would go too.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}
