// mkscan: makes the scan of a filled-in form from its blank reference image.
//
//   mkscan --image FORM.pbm --fields FIELDS.json --fill FILL.json --output SCAN.pbm|SCAN.tif
//          [--skew D] [--scale-x S] [--scale-y S] [--shift X Y] [--rotate180] [--noise DENSITY SEED]
//          [--ink-gain | --ink-loss] [--seed N]
//
// FIELDS.json is the description mkref takes; FILL.json says, by field id, what is filled in:
// {"2": true} crosses a check box ({"2": "tick"} ticks it), {"4": 0.25} strokes across a linear-mark line a
// quarter of the way along it, {"3": "ABC-123"} prints a barcode of the field's symbology and orientation,
// made by zint. An output name ending in .tif or .tiff gives a G4 compressed TIFF file, any other a PBM.
// --seed N draws the marks with a small, repeatable unsteadiness, as a hand would.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "forms/AcfAttr.h"
#include "forms/AcfDib.h"
#include "forms/CAcfDataField.h"
#include "forms/CAcfFieldList.h"
#include "tools/PbmImage.h"
#include "tools/RefDescription.h"
#include "tools/RunProgram.h"
#include "tools/ScanTransform.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Draws marks and barcodes onto a form image in memory, passes the filled page through
// TransformScan and writes the result. ParseOptions gathers and range-checks the command line,
// then Run does the work in a fixed order: the fills must be on the page before the transform, so
// that they are turned, scaled and speckled together with the print. Filler draws a field into a
// stamp of the field's size and pastes it onto the shared page, while a single Hand supplies the
// wobble for the whole run. Errors detected here are thrown as Failure, which main turns into a
// message and exit code 1.
constexpr const char* kUsage =
    "usage: mkscan --image FORM.pbm --fields FIELDS.json --fill FILL.json --output SCAN.pbm|SCAN.tif [--skew "
    "D] "
    "[--scale-x S] [--scale-y S] [--shift X Y] [--rotate180] [--noise DENSITY SEED] [--ink-gain | "
    "--ink-loss] [--seed N]";

// Forms are drawn at 300 dpi unless told otherwise; a TIFF scan records the resolution it was read at.
constexpr double kFormResolution = 300.0;
constexpr const char* kScanCompression = "CCITT G4 2D";

// A barcode is drawn with this many modules of paper before and after it, so that readers find its ends.
constexpr LONG kQuietModules = 10;

// The one exception type main catches. Its message is printed after "mkscan: ", so it should name
// the option, field or path concerned.
struct Failure {
    std::string message;
};

struct Options {
    std::string imagePath;
    std::string fieldsPath;
    std::string fillPath;
    std::string outputPath;
    ScanTransform transform;
    // Empty means steady marks. It is optional rather than 0 by default because 0 is itself a
    // valid seed: --seed 0 gives wobbling marks.
    std::optional<std::uint64_t> handSeed;
};

double ParseNumber(const std::string& option, const char* text) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    // The whole text must be consumed, so "1.5x" and an empty string are refused. strtod also
    // reads "nan" and "inf", which the finiteness test turns away before they can reach the range
    // checks in ParseOptions; a NaN would pass those, since comparisons with it are false.
    if (end == text || *end != '\0' || !std::isfinite(value)) {
        throw Failure{option + " takes a number, not \"" + text + "\""};
    }
    return value;
}

std::uint64_t ParseSeed(const std::string& option, const char* text) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    // strtoull accepts a minus sign and wraps the result, so "-1" would become 2^64 - 1 without
    // the test of the first character.
    if (end == text || *end != '\0' || text[0] == '-') {
        throw Failure{option + " takes a whole number, not \"" + text + "\""};
    }
    return value;
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // Returns the argument after the current one and moves i onto it, so the loop's ++i then
        // lands on the next option. The option's name was copied before this, so it still stands
        // in the messages once i has moved.
        auto next = [&]() -> const char* {
            if (i + 1 >= argc) {
                throw Failure{option + " needs a value; " + kUsage};
            }
            return argv[++i];
        };
        if (option == "--image") {
            options.imagePath = next();
        } else if (option == "--fields") {
            options.fieldsPath = next();
        } else if (option == "--fill") {
            options.fillPath = next();
        } else if (option == "--output") {
            options.outputPath = next();
        } else if (option == "--skew") {
            options.transform.skewDegrees = ParseNumber(option, next());
        } else if (option == "--scale-x") {
            options.transform.scaleX = ParseNumber(option, next());
        } else if (option == "--scale-y") {
            options.transform.scaleY = ParseNumber(option, next());
        } else if (option == "--shift") {
            // The two values are taken in separate statements because each call to next() moves i:
            // X has to be read before Y. As arguments of one call their order would be
            // unspecified.
            options.transform.shiftX = ParseNumber(option, next());
            options.transform.shiftY = ParseNumber(option, next());
        } else if (option == "--rotate180") {
            options.transform.rotate180 = true;
        } else if (option == "--noise") {
            options.transform.noiseDensity = ParseNumber(option, next());
            options.transform.noiseSeed = ParseSeed(option, next());
        } else if (option == "--ink-gain") {
            options.transform.ink = InkChange::kGain;
        } else if (option == "--ink-loss") {
            options.transform.ink = InkChange::kLoss;
        } else if (option == "--seed") {
            options.handSeed = ParseSeed(option, next());
        } else {
            throw Failure{"unknown option " + option + "; " + kUsage};
        }
    }
    if (options.imagePath.empty() || options.fieldsPath.empty() || options.fillPath.empty() ||
        options.outputPath.empty()) {
        throw Failure{kUsage};
    }
    // Checked after the loop, so the values tested are the last ones given when an option is
    // repeated.
    if (options.transform.scaleX <= 0 || options.transform.scaleY <= 0) {
        throw Failure{"the scales must be positive"};
    }
    if (options.transform.noiseDensity < 0 || options.transform.noiseDensity > 1) {
        throw Failure{"the noise density must lie between 0 and 1"};
    }
    return options;
}

std::string ReadText(const std::string& path) {
    // Binary mode keeps the bytes as they are stored, with no line-end translation.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw Failure{"cannot open " + path};
    }
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A repeatable wobble in [-reach, reach] for the marks drawn with --seed.
class Hand {
  public:
    // Steadiness is remembered apart from the state, since a missing seed and a seed of 0 both
    // start the state at 0.
    explicit Hand(std::optional<std::uint64_t> seed) : state_(seed.value_or(0)), steady_(!seed) {}

    bool IsSteady() const { return steady_; }

    // The result depends only on the seed and on how many calls came before, so adding, dropping
    // or reordering a call changes the later marks of a run with the same seed. A steady hand
    // returns 0 and leaves the state alone.
    double Wobble(double reach) {
        if (steady_) {
            return 0.0;
        }
        // This is the SplitMix64 generator: the state advances by a fixed odd step, and the shifts
        // and multiplications below scramble a copy of it. Unsigned overflow wraps by definition,
        // so the sequence is the same on every platform.
        state_ += 0x9E3779B97F4A7C15ull;
        std::uint64_t value = state_;
        value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
        value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
        value ^= value >> 31;
        // The shift keeps 53 bits, which a double holds exactly. Dividing by 2^52 gives 0 up to
        // just under 2, and subtracting 1 gives -1 up to just under 1: a shifted value of 2^52
        // yields a wobble of 0, and a shifted value of 0 yields -reach.
        return reach * (static_cast<double>(value >> 11) / 4503599627370496.0 - 1.0);
    }

  private:
    std::uint64_t state_;
    bool steady_;
};

// zint's symbology number for a field's barcode type code, and the option that adds the check character.
struct Symbology {
    int zint;
    bool withCheck;
};

// Several type codes share one zint number. The pairs 13 and 14, 17 and 18, and 19 and 20 differ
// only in withCheck. A code outside 1 to 20 gives no value, which PrintBarcode reports as an
// error.
std::optional<Symbology> SymbologyOf(int barcodeType) {
    // The supplement variants of EAN and UPC take their add-on in the text, after a '+'.
    switch (barcodeType) {
        case 1:
        case 2:
        case 3:
            return Symbology{34, false};
        case 4:
        case 5:
        case 6:
            return Symbology{37, false};
        case 7:
        case 8:
        case 9:
        case 10:
        case 11:
        case 12:
            return Symbology{13, false};
        case 13:
            return Symbology{8, false};
        case 14:
            return Symbology{8, true};
        case 15:
        case 16:
            return Symbology{20, false};
        case 17:
            return Symbology{18, false};
        case 18:
            return Symbology{18, true};
        case 19:
            return Symbology{3, false};
        case 20:
            return Symbology{3, true};
        default:
            return std::nullopt;
    }
}

// The rows of modules in zint's dump: hexadecimal digits, four modules each, the first bar leftmost.
std::vector<std::vector<bool>> ParseDump(const std::string& dump) {
    std::vector<std::vector<bool>> rows;
    std::istringstream lines(dump);
    for (std::string line; std::getline(lines, line);) {
        std::vector<bool> modules;
        for (const char c : line) {
            // Anything that is not a hexadecimal digit, such as a space between groups or a
            // carriage return, is skipped, so the digits of a line run together.
            if (std::isxdigit(static_cast<unsigned char>(c))) {
                const int digit =
                    std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10;
                // The highest bit comes first, keeping the bars in reading order: the digit A is
                // 1010, thus bar, space, bar, space.
                for (int bit = 3; bit >= 0; --bit) {
                    modules.push_back(((digit >> bit) & 1) != 0);
                }
            }
        }
        // The last digit may be padded with zero bits to fill its four modules. They are dropped
        // because they would count towards the symbol's width and push it off centre: "A8" is
        // 10101000 and leaves the five modules 10101. Leading paper is kept.
        while (!modules.empty() && !modules.back()) {
            modules.pop_back();
        }
        // A line without any bar adds no row, so every row returned ends in a bar.
        if (!modules.empty()) {
            rows.push_back(std::move(modules));
        }
    }
    return rows;
}

std::vector<std::vector<bool>> MakeModules(const Symbology& symbology, const std::string& text, LONG id) {
    const TempFolder folder("mkscan");
    std::vector<std::string> arguments{"zint", "--barcode=" + std::to_string(symbology.zint), "--notext",
                                       "--dump", "--data=" + text};
    if (symbology.withCheck) {
        arguments.push_back("--vers=1");
    }
    const std::string dumpPath = folder.Path("dump.txt").string();
    const std::string errorPath = folder.Path("errors.txt").string();
    const int status = RunProgram(arguments, dumpPath, errorPath);
    // A negative status is taken to mean that zint could not be run at all; a positive one,
    // handled below, means that it ran and refused the text.
    if (status < 0) {
        throw Failure{"cannot run zint for field " + std::to_string(id) + " (is it installed?)"};
    }
    std::string errors = ReadText(errorPath);
    // Trailing line ends are cut so that the text fits at the end of a one-line message.
    while (!errors.empty() && std::isspace(static_cast<unsigned char>(errors.back()))) {
        errors.pop_back();
    }
    std::vector<std::vector<bool>> rows = ParseDump(ReadText(dumpPath));
    // An empty dump counts as a failure even with status 0. RenderBarcode relies on this, as it
    // divides by the number of rows.
    if (status != 0 || rows.empty()) {
        throw Failure{"zint cannot make the barcode \"" + text + "\" of field " + std::to_string(id) + ": " +
                      errors};
    }
    return rows;
}

// Draws the symbol into a field-sized stamp: bars across the field in its reading direction (0 left to
// right, 1 bottom to top, 2 right to left, 3 top to bottom), as wide modules as fit with quiet zones.
PbmImage RenderBarcode(const std::vector<std::vector<bool>>& rows, LONG width, LONG height, int orientation,
                       LONG id) {
    // The drawing works in two coordinates, `along` the reading direction and `across` it, and
    // turns them into x and y only when a pixel is set. For orientations 1 and 3 the reading
    // direction is the field's height.
    const bool upright = orientation == 1 || orientation == 3;
    const LONG along = upright ? height : width;
    const LONG across = upright ? width : height;
    // Rows can differ in length once their trailing paper is cut, so the longest one sets the
    // symbol's width.
    std::size_t longest = 0;
    for (const std::vector<bool>& row : rows) {
        longest = std::max(longest, row.size());
    }
    const LONG modules = static_cast<LONG>(longest);
    if (modules > along) {
        throw Failure{"field " + std::to_string(id) + " is too small for its barcode of " +
                      std::to_string(modules) + " modules"};
    }
    // Whole pixels only, so that equal modules stay equally wide. With 600 pixels along and 100
    // modules, 600 / 120 gives 5 pixels per module. If the quiet zones do not fit, the width falls
    // back to 1 pixel and the symbol is drawn with narrower margins; it is refused only when the
    // modules alone exceed the field.
    const LONG moduleWidth = std::max<LONG>(1, along / (modules + 2 * kQuietModules));
    const LONG margin = std::max<LONG>(1, across / 10);
    const LONG barLength = across - 2 * margin;
    if (barLength < 1) {
        throw Failure{"field " + std::to_string(id) + " is too narrow for bars"};
    }
    // Centres the symbol, which shares the rounding remainder between both ends. In the example
    // above the bars take 500 of 600 pixels and start at 50, exactly ten modules in.
    const LONG start = (along - modules * moduleWidth) / 2;
    const LONG rowLength = std::max<LONG>(1, barLength / static_cast<LONG>(rows.size()));
    PbmImage stamp = MakeBlankPbm(width, height);
    for (LONG b = 0; b < barLength; ++b) {
        // The division can leave pixels over, and the clamp gives them to the last row. With
        // barLength 80 and 3 rows, rowLength is 26; b = 78 and 79 would select row 3 and are held
        // at row 2.
        const std::vector<bool>& row = rows[std::min<std::size_t>(b / rowLength, rows.size() - 1)];
        for (LONG m = 0; m < static_cast<LONG>(row.size()); ++m) {
            if (!row[m]) {
                continue;
            }
            for (LONG p = 0; p < moduleWidth; ++p) {
                const LONG a = start + m * moduleWidth + p;
                const LONG c = margin + b;
                // The cases turn (a, c) about the stamp without mirroring it. In case 1, a = 0
                // lands on the bottom row and reading goes upwards. Any orientation other than 1
                // to 3 is drawn left to right.
                switch (orientation) {
                    case 1:
                        SetInk(stamp, c, height - 1 - a);
                        break;
                    case 2:
                        SetInk(stamp, width - 1 - a, height - 1 - c);
                        break;
                    case 3:
                        SetInk(stamp, width - 1 - c, a);
                        break;
                    default:
                        SetInk(stamp, a, c);
                        break;
                }
            }
        }
    }
    return stamp;
}

// The printed line inside a linear-mark field, as the first and last column of the row with the most
// ink; the field's own width when nothing is printed there.
void FindPrintedLine(const PbmImage& form, const CRect& rect, LONG& left, LONG& right, LONG& row) {
    // The results are relative to the field's rectangle, like the stamp's coordinates, while the
    // search runs in page coordinates. `right` is the last inked column itself, not one past it.
    LONG bestCount = 0;
    left = 0;
    right = rect.Width() - 1;
    row = rect.Height() / 2;
    for (LONG y = rect.top; y < rect.bottom; ++y) {
        LONG count = 0;
        LONG first = -1;
        LONG last = -1;
        for (LONG x = rect.left; x < rect.right; ++x) {
            if (IsInk(form, x, y)) {
                ++count;
                first = first < 0 ? x : first;
                last = x;
            }
        }
        // The strict comparison keeps the topmost of equally inked rows, and a field without ink
        // never enters here, leaving the defaults set above. Gaps in a dashed line do no harm,
        // since only the outermost inked columns count.
        if (count > bestCount) {
            bestCount = count;
            left = first - rect.left;
            right = last - rect.left;
            row = y - rect.top;
        }
    }
}

// Holds a reference to the page, which must outlive it, and changes that page with every Fill. The
// wobble sequence runs on from field to field, so the order of the fills affects how each mark
// looks.
class Filler {
  public:
    Filler(PbmImage& page, std::optional<std::uint64_t> handSeed) : page_(page), hand_(handSeed) {}

    void Fill(const CAcfDataField& field, const json& value) {
        const CRect rect = field.GetRect();
        const std::string name = "field " + std::to_string(field.GetId());
        if (rect.Width() <= 0 || rect.Height() <= 0) {
            throw Failure{name + " has an empty rectangle"};
        }
        // Checked up front because the pixel functions clip silently: a misplaced field would
        // otherwise yield a cut-off mark instead of an error.
        if (rect.left < 0 || rect.top < 0 || rect.right > page_.width || rect.bottom > page_.height) {
            throw Failure{name + " reaches outside the form image"};
        }
        PbmImage stamp = MakeBlankPbm(rect.Width(), rect.Height());
        switch (field.GetType()) {
            case AcfFieldCheckBox:
                if (value == "tick") {
                    MarkBox(stamp, true);
                } else if (value.is_boolean()) {
                    // False is a valid fill that leaves the stamp blank, so the box stays as
                    // printed.
                    if (value.get<bool>()) {
                        MarkBox(stamp, false);
                    }
                } else {
                    throw Failure{name + " is a check box: fill it with true, false or \"tick\", not " +
                                  value.dump()};
                }
                break;
            case AcfFieldLinearMark:
                // The type is tested first: get<double>() on a string would throw the JSON
                // library's own exception, which main does not catch. Both ends, 0 and 1, are
                // allowed.
                if (!value.is_number() || value.get<double>() < 0 || value.get<double>() > 1) {
                    throw Failure{name + " is a linear mark: fill it with a position from 0 to 1, not " +
                                  value.dump()};
                }
                StrokeLine(stamp, rect, value.get<double>());
                break;
            case AcfFieldBarcode:
                if (!value.is_string() || value.get<std::string>().empty()) {
                    throw Failure{name + " is a barcode: fill it with its text, not " + value.dump()};
                }
                stamp = PrintBarcode(field, value.get<std::string>());
                break;
            default:
                throw Failure{name + " is of kind " + std::to_string(field.GetType()) +
                              ", which mkscan does not fill (only check boxes, linear marks and barcodes)"};
        }
        // Pasting only adds ink, so the stamp's paper does not erase the print beneath it.
        PastePbm(page_, stamp, rect.left, rect.top);
    }

  private:
    void MarkBox(PbmImage& stamp, bool tick) {
        const LONG side = std::min(stamp.width, stamp.height);
        const LONG inset = std::max<LONG>(2, side / 6);
        const double pen = std::max(2.0, side / 8.0);
        // A tick is drawn the same with or without a seed and takes nothing from the wobble
        // sequence.
        if (tick) {
            DrawTick(stamp, RECT{0, 0, stamp.width, stamp.height}, inset, pen);
            return;
        }
        if (hand_.IsSteady()) {
            DrawCross(stamp, RECT{0, 0, stamp.width, stamp.height}, inset, pen);
            return;
        }
        // An unsteady hand still stays inside the box: each end wanders inwards by up to the inset.
        const double edge = inset + pen / 2;
        // Each end falls between edge and edge plus inset, because reach is half the inset and the
        // wobble spans reach either way. A box of 48 pixels has inset 8, pen 6, edge 11 and reach
        // 4, so its ends lie 11 to 19 pixels from the sides.
        const double reach = inset / 2.0;
        double ends[8];
        for (double& end : ends) {
            end = edge + reach + hand_.Wobble(reach);
        }
        // Each of the eight values is a distance from the nearest side, hence the subtractions at
        // the right and bottom. The first line falls from top left to bottom right, the second
        // rises from bottom left to top right.
        DrawLine(stamp, ends[0], ends[1], stamp.width - ends[2], stamp.height - ends[3], pen);
        DrawLine(stamp, ends[4], stamp.height - ends[5], stamp.width - ends[6], ends[7], pen);
    }

    void StrokeLine(PbmImage& stamp, const CRect& rect, double position) {
        LONG left = 0;
        LONG right = 0;
        LONG row = 0;
        // Searches the page rather than the stamp, which is still blank. Ink from fields filled
        // earlier is on the page too and counts if it lies inside this rectangle.
        FindPrintedLine(page_, rect, left, right, row);
        // The position is measured along the printed line, not the field: with the line from
        // column 10 to 210, 0.25 gives 60.5. The half addresses the pixel's centre.
        const double x = left + 0.5 + position * (right - left);
        const double pen = std::max(3.0, stamp.height / 10.0);
        // Half the stroke's length, bounded by the nearer of the field's top and bottom so that
        // the stroke is centred on the line. In a field 40 high with the line in row 20 it is 19 *
        // 0.8 = 15.2.
        const double reach = std::min(row, stamp.height - 1 - row) * 0.8;
        // The two ends move by the same amount in opposite directions, so the stroke tilts but
        // still crosses the printed line at x, and the position it marks stays exact.
        const double slant = hand_.Wobble(pen);
        DrawLine(stamp, x - slant, row + 0.5 - reach, x + slant, row + 0.5 + reach, pen);
    }

    PbmImage PrintBarcode(const CAcfDataField& field, const std::string& text) {
        const auto* barcode = dynamic_cast<const CAcfBarcodeField*>(&field);
        const std::string name = "field " + std::to_string(field.GetId());
        const std::optional<Symbology> symbology =
            barcode ? SymbologyOf(barcode->GetBarcodeType()) : std::nullopt;
        // Also catches a field whose object is not a CAcfBarcodeField: the cast then gives null
        // and no symbology is looked up, so `barcode` can be used freely below.
        if (!symbology) {
            throw Failure{name + " has no barcode type that mkscan can print (1 to 20)"};
        }
        const CRect rect = field.GetRect();
        return RenderBarcode(MakeModules(*symbology, text, field.GetId()), rect.Width(), rect.Height(),
                             barcode->GetBarcodeOption(), field.GetId());
    }

    PbmImage& page_;
    Hand hand_;
};

bool IsTiffName(const std::string& path) {
    std::string extension = fs::path(path).extension().string();
    for (char& c : extension) {
        // Lower-casing makes SCAN.TIF count as TIFF. The cast to unsigned char is needed because
        // tolower is undefined for negative char values.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension == ".tif" || extension == ".tiff";
}

// The scan as a one-bit TIFF file, written by our own image writer as a scanner would store it: G4
// compressed, at the resolution the scale makes of a form drawn at 300 dpi.
void WriteTiff(const std::string& path, const PbmImage& scan, const ScanTransform& transform) {
    AcfDib bitmap;
    if (!bitmap.FromBits(scan.width, scan.height, scan.rows.data(), scan.RowLength())) {
        throw Failure{"the scan is too large for a bitmap"};
    }
    // Rounded to the nearest whole number: a scale of 0.6667 gives 200.01 and is stored as 200.
    // Only the horizontal scale enters, as a single resolution is passed on.
    const int resolution = static_cast<int>(std::lround(kFormResolution * transform.scaleX));
    if (!bitmap.WriteTiff(path.c_str(), resolution, kScanCompression)) {
        throw Failure{"cannot write " + path + " as a TIFF file"};
    }
}

void Run(const Options& options) {
    std::string error;
    std::optional<PbmImage> page = ReadPbm(options.imagePath, error);
    if (!page) {
        throw Failure{error};
    }
    std::optional<RefDescription> description = ParseRefDescription(ReadText(options.fieldsPath), error);
    if (!description) {
        throw Failure{options.fieldsPath + ": " + error};
    }
    // The pointers refer to fields held by `description`, which therefore has to stay alive until
    // the last Fill.
    std::map<LONG, const CAcfDataField*> fields;
    // GetAt counts from 1, hence the inclusive bound. If two fields share an id, the later one
    // replaces the earlier in the map.
    for (int i = 1; i <= description->fields->GetCount(); ++i) {
        const CAcfDataField* field = description->fields->GetAt(i);
        fields[field->GetId()] = field;
    }
    // With exceptions switched off, malformed JSON gives a discarded value, which is not an object
    // either, so the test below covers both bad syntax and a wrong top-level type.
    const json fill = json::parse(ReadText(options.fillPath), nullptr, false);
    if (!fill.is_object()) {
        throw Failure{options.fillPath + ": not a JSON object of field ids and what fills them"};
    }
    Filler filler(*page, options.handSeed);
    // The JSON library keeps an object's keys sorted as text, so "10" is filled before "2"
    // whatever their order in the file. With --seed, that order decides which wobbles a field
    // gets.
    for (const auto& [key, value] : fill.items()) {
        char* end = nullptr;
        const long id = std::strtol(key.c_str(), &end, 10);
        // The key must be a number from end to end: an empty key or "12a" is treated like an id
        // that no field has.
        const auto found = end != key.c_str() && *end == '\0' ? fields.find(id) : fields.end();
        if (found == fields.end()) {
            throw Failure{options.fillPath + ": no field has the id \"" + key + "\""};
        }
        filler.Fill(*found->second, value);
    }
    const PbmImage scan = TransformScan(*page, options.transform);
    // A width of 0 is how TransformScan's result signals that no scan was made; it is caught
    // before an output file is opened.
    if (scan.width == 0) {
        throw Failure{"the scan would have no pixels or be too large"};
    }
    if (IsTiffName(options.outputPath)) {
        WriteTiff(options.outputPath, scan, options.transform);
    } else if (!WritePbm(options.outputPath, scan)) {
        // Removes what a failed write may have left behind. The error code overload does not throw
        // when there is nothing to delete, so the message about the write still gets out.
        std::error_code ignored;
        fs::remove(options.outputPath, ignored);
        throw Failure{"cannot write " + options.outputPath};
    }
}

}  // namespace

int main(int argc, char** argv) {
    try {
        // Parsing runs inside the try block too, so usage errors and processing errors take the
        // same way out.
        Run(ParseOptions(argc, argv));
    } catch (const Failure& failure) {
        std::fprintf(stderr, "mkscan: %s\n", failure.message.c_str());
        return 1;
    }
    return 0;
}
