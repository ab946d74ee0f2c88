// Field images that hold no valid symbol of the type a field asks for, read by our recognisers, zxing-cpp
// and zbar restricted to that symbology: lines of text, scribbles, hatching, rulers, tables of rules,
// noise, check-box grids, black fills, blanks, stripes with run counts the readers accept, and zint prints
// cut, with bars erased or added, with columns inverted or with ink spread or thinned, and prints of the
// other symbologies. A damaged print read as its own text is a read; any other text is counted, as a
// false read where the image holds no symbol of the type and as a misread where it holds a damaged one.
// The set is made once, from fixed seeds, before the first case runs.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BarcodeReaders.h"
#include "bench/Counters.h"
#include "forms/CAcfBarcodeImage.h"
#include "tools/RunProgram.h"
#include "tools/ScanTransform.h"

namespace {

enum class Kind {
    kText,
    kScribble,
    kHatching,
    kIrregularHatching,
    kSlantedHatching,
    kRuler,
    kTable,
    kNoise,
    kCheckBoxes,
    kFill,
    kBlank,
    kStripes,
    kCut,
    kErased,
    kAdded,
    kInverted,
    kInk,
    kOtherSymbology,
};
constexpr const char* kKindNames[] = {"text",  "scribble", "hatching", "irregular", "slanted", "ruler",
                                      "table", "noise",    "boxes",    "fill",      "blank",   "stripes",
                                      "cut",   "erased",   "added",    "inverted",  "ink",     "other"};
constexpr std::size_t kKinds = std::size(kKindNames);
static_assert(static_cast<std::size_t>(Kind::kOtherSymbology) + 1 == kKinds);

struct FalseCase : FieldPixels {
    Kind kind = Kind::kBlank;
    // The symbology printed (an index into Symbologies()) and its text; none for drawings.
    std::optional<std::size_t> symbology;
    std::string text;
    std::string upca;  // the UPC-A number a UPC-A or UPC-E print stands for, which EAN-13 also reads
};

constexpr LONG kFieldWidth = 420;
constexpr LONG kFieldHeight = 82;

using Random = std::mt19937_64;

int Uniform(Random& random, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
}

double UniformReal(Random& random, double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random);
}

void Add(std::vector<FalseCase>& cases, Kind kind, const PbmImage& image) {
    FalseCase field;
    static_cast<FieldPixels&>(field) = WithLuminance(FromPbm(image));
    field.kind = kind;
    cases.push_back(std::move(field));
}

// Lines of letters, digits and strokes that look like bars, in every DejaVu face at 10 to 40 points:
// one ImageMagick run per face draws all of its lines, one field height apart.
void AddText(std::vector<FalseCase>& cases, Random& random) {
    static constexpr const char* kFaces[] = {
        "DejaVu-Sans",           "DejaVu-Sans-Bold", "DejaVu-Sans-Condensed", "DejaVu-Sans-Mono",
        "DejaVu-Sans-Mono-Bold", "DejaVu-Serif",     "DejaVu-Serif-Bold",     "DejaVu-Sans-ExtraLight",
    };
    static constexpr const char* kPieces[] = {
        "Form",       "4711", "IIll1|", "No.",  "||| ||",  "Halvorsten",  "MMW",
        "2026-12-19", "iiii", "HIH",    "1111", "lll|lll", "Name:",       "#",
        "WWWW",       "0815", "--",     "Ill",  "I I I I", "Betrag 12,50"};
    constexpr int kLines = 25;
    TempFolder folder("bench-barcodes-text");
    const std::string path = folder.Path("text.pbm").string();
    for (const char* face : kFaces) {
        std::vector<std::string> arguments = {
            "convert",
            "-size",
            std::to_string(kFieldWidth) + "x" + std::to_string(kFieldHeight * kLines),
            "xc:white",
            "+antialias",
            "-fill",
            "black",
            "-font",
            face};
        for (int line = 0; line < kLines; ++line) {
            std::string text;
            const int pieces = Uniform(random, 1, 6);
            for (int i = 0; i < pieces; ++i) {
                text += std::string(i > 0 ? " " : "") + kPieces[Uniform(random, 0, std::size(kPieces) - 1)];
            }
            const int points = Uniform(random, 10, 40);
            arguments.insert(arguments.end(),
                             {"-pointsize", std::to_string(points), "-annotate",
                              "+" + std::to_string(Uniform(random, 0, 40)) + "+" +
                                  std::to_string(line * kFieldHeight + kFieldHeight / 2 + points / 3),
                              text});
        }
        arguments.insert(arguments.end(), {"-threshold", "50%", "pbm:" + path});
        std::string error;
        const std::optional<PbmImage> page =
            RunProgram(arguments) == 0 ? ReadPbm(path, error) : std::optional<PbmImage>();
        if (!page) {
            std::fprintf(stderr, "ImageMagick could not draw text in %s\n", face);
            continue;
        }
        for (int line = 0; line < kLines; ++line) {
            PbmImage field = MakeBlankPbm(kFieldWidth, kFieldHeight);
            for (LONG y = 0; y < kFieldHeight; ++y) {
                for (LONG x = 0; x < kFieldWidth; ++x) {
                    SetInk(field, x, y, IsInk(*page, x, line * kFieldHeight + y));
                }
            }
            Add(cases, Kind::kText, field);
        }
    }
}

void AddScribbles(std::vector<FalseCase>& cases, Random& random) {
    for (int i = 0; i < 150; ++i) {
        PbmImage field = MakeBlankPbm(kFieldWidth, kFieldHeight);
        const int strokes = Uniform(random, 1, 6);
        for (int stroke = 0; stroke < strokes; ++stroke) {
            const double thickness = Uniform(random, 1, 4);
            double x = UniformReal(random, 0, kFieldWidth);
            double y = UniformReal(random, 0, kFieldHeight);
            const int segments = Uniform(random, 3, 20);
            for (int s = 0; s < segments; ++s) {
                const double nx = std::clamp(x + UniformReal(random, -60, 60), 0.0, kFieldWidth - 1.0);
                const double ny = std::clamp(y + UniformReal(random, -40, 40), 0.0, kFieldHeight - 1.0);
                DrawLine(field, x, y, nx, ny, thickness);
                x = nx;
                y = ny;
            }
        }
        Add(cases, Kind::kScribble, field);
    }
}

// Upright strokes from `left` on, each `thickness` wide, their left edges `pitch` apart; the pitch and
// thickness come from the callbacks, so that the same drawing gives regular and irregular hatching.
template <typename Pitch, typename Thickness>
PbmImage Hatching(Random& random, Pitch pitch, Thickness thickness) {
    PbmImage field = MakeBlankPbm(kFieldWidth, kFieldHeight);
    const LONG top = Uniform(random, 0, 10);
    const LONG bottom = kFieldHeight - Uniform(random, 0, 10);
    const LONG right = kFieldWidth - Uniform(random, 0, 60);
    for (LONG x = Uniform(random, 0, 60); x < right;) {
        const LONG width = thickness();
        FillRect(field, RECT{x, top, std::min(x + width, right), bottom});
        x += std::max(width + 1, pitch());
    }
    return field;
}

void AddHatching(std::vector<FalseCase>& cases, Random& random) {
    for (int i = 0; i < 150; ++i) {
        const int pitch = Uniform(random, 3, 16);
        const int thickness = Uniform(random, 1, pitch - 1);
        Add(cases, Kind::kHatching,
            Hatching(
                random, [&] { return pitch; }, [&] { return thickness; }));
    }
    for (int i = 0; i < 150; ++i) {
        const int unit = Uniform(random, 2, 5);
        Add(cases, Kind::kIrregularHatching,
            Hatching(
                random, [&] { return Uniform(random, 2, 5) * unit; },
                [&] { return Uniform(random, 1, 3) * unit; }));
    }
    for (int i = 0; i < 120; ++i) {
        PbmImage field = MakeBlankPbm(kFieldWidth, kFieldHeight);
        const double slant = UniformReal(random, 0.1, 1.5) * (Uniform(random, 0, 1) == 0 ? 1 : -1);
        const double pitch = UniformReal(random, 4, 16);
        const double thickness = UniformReal(random, 1, pitch / 2);
        for (double x = -kFieldHeight * 1.5; x < kFieldWidth + kFieldHeight * 1.5; x += pitch) {
            DrawLine(field, x, 0, x + slant * kFieldHeight, kFieldHeight - 1, thickness);
        }
        Add(cases, Kind::kSlantedHatching, field);
    }
}

// A baseline with ticks every unit, longer ones every 5 and every 10 units.
void AddRulers(std::vector<FalseCase>& cases, Random& random) {
    for (int i = 0; i < 100; ++i) {
        PbmImage field = MakeBlankPbm(kFieldWidth, kFieldHeight);
        const int unit = Uniform(random, 4, 12);
        const LONG thickness = Uniform(random, 1, 2);
        const LONG base = kFieldHeight - Uniform(random, 4, 20);
        const bool upward = Uniform(random, 0, 1) == 0;
        FillRect(field, RECT{5, base, kFieldWidth - 5, base + thickness});
        for (LONG x = 5, tick = 0; x < kFieldWidth - 5; x += unit, ++tick) {
            const LONG length = tick % 10 == 0 ? 40 : tick % 5 == 0 ? 25 : 12;
            FillRect(field, upward ? RECT{x, base - length, x + thickness, base}
                                   : RECT{x, base - 50, x + thickness, base - 50 + length});
        }
        Add(cases, Kind::kRuler, field);
    }
}

void AddTables(std::vector<FalseCase>& cases, Random& random) {
    for (int i = 0; i < 100; ++i) {
        PbmImage field = MakeBlankPbm(kFieldWidth, kFieldHeight);
        const LONG thickness = Uniform(random, 1, 3);
        const int rows = Uniform(random, 1, 5);
        const int columns = Uniform(random, 2, 12);
        for (int r = 0; r <= rows; ++r) {
            const LONG y = 2 + r * (kFieldHeight - 6) / rows;
            FillRect(field, RECT{2, y, kFieldWidth - 2, y + thickness});
        }
        LONG x = 2;
        for (int c = 0; c <= columns && x < kFieldWidth - 2; ++c) {
            FillRect(field, RECT{x, 2, x + thickness, kFieldHeight - 4 + thickness});
            x += Uniform(random, 10, 2 * kFieldWidth / columns);
        }
        Add(cases, Kind::kTable, field);
    }
}

void AddNoise(std::vector<FalseCase>& cases, Random& random) {
    for (int i = 0; i < 100; ++i) {
        ScanTransform t;
        t.noiseDensity = UniformReal(random, 0.01, 0.4);
        t.noiseSeed = random();
        Add(cases, Kind::kNoise, TransformScan(MakeBlankPbm(kFieldWidth, kFieldHeight), t));
    }
}

void AddCheckBoxes(std::vector<FalseCase>& cases, Random& random) {
    for (int i = 0; i < 100; ++i) {
        PbmImage field = MakeBlankPbm(kFieldWidth, kFieldHeight);
        const LONG side = Uniform(random, 10, 30);
        const LONG gap = Uniform(random, 2, 20);
        const LONG frame = Uniform(random, 1, 3);
        for (LONG top = 4; top + side < kFieldHeight; top += side + gap) {
            for (LONG left = 4; left + side < kFieldWidth; left += side + gap) {
                const RECT box{left, top, left + side, top + side};
                FillRect(field, RECT{left, top, left + side, top + frame});
                FillRect(field, RECT{left, top + side - frame, left + side, top + side});
                FillRect(field, RECT{left, top, left + frame, top + side});
                FillRect(field, RECT{left + side - frame, top, left + side, top + side});
                const int mark = Uniform(random, 0, 3);
                if (mark == 1) {
                    DrawCross(field, box, frame + 1, 2);
                } else if (mark == 2) {
                    DrawTick(field, box, frame + 1, 2);
                }
            }
        }
        Add(cases, Kind::kCheckBoxes, field);
    }
}

void AddFillsAndBlanks(std::vector<FalseCase>& cases, Random& random) {
    for (int i = 0; i < 60; ++i) {
        PbmImage field = MakeBlankPbm(kFieldWidth, kFieldHeight);
        if (i % 3 == 0) {
            FillRect(field, RECT{0, 0, kFieldWidth, kFieldHeight});
        } else {
            const LONG left = Uniform(random, 0, kFieldWidth / 2);
            const LONG top = Uniform(random, 0, kFieldHeight / 2);
            FillRect(field, RECT{left, top, left + Uniform(random, 20, kFieldWidth),
                                 kFieldHeight - Uniform(random, 0, 20)});
        }
        Add(cases, Kind::kFill, field);
    }
    for (int i = 0; i < 40; ++i) {
        Add(cases, Kind::kBlank,
            MakeBlankPbm(Uniform(random, 8, kFieldWidth), Uniform(random, 8, kFieldHeight)));
    }
}

// Bars and spaces of random widths between quiet zones, in counts that one of the symbologies reads:
// two widths of a random narrow one, or one to four modules.
void AddStripes(std::vector<FalseCase>& cases, Random& random) {
    static constexpr int kCounts[] = {17, 27, 37, 47, 57, 23, 31, 39, 47, 55, 29,
                                      39, 49, 19, 25, 31, 37, 43, 49, 59, 43, 33};
    const auto draw = [&](const std::vector<int>& runs) {
        const int quiet = 30;
        int length = 2 * quiet;
        for (int run : runs) {
            length += run;
        }
        PbmImage field = MakeBlankPbm(length, kFieldHeight);
        LONG x = quiet;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            if (i % 2 == 0) {
                FillRect(field, RECT{x, 6, x + runs[i], kFieldHeight - 6});
            }
            x += runs[i];
        }
        Add(cases, Kind::kStripes, field);
    };
    // A line that once read as an Interleaved 2 of 5 pair.
    draw({5, 5, 5, 5, 5, 5, 10, 10, 5, 10, 10, 5, 5, 5, 10, 5, 5});
    for (int i = 0; i < 400; ++i) {
        const int count = kCounts[Uniform(random, 0, std::size(kCounts) - 1)];
        const int narrow = Uniform(random, 2, 4);
        const bool twoWidths = i % 2 == 0;
        const int wide = twoWidths ? Uniform(random, 2 * narrow, 3 * narrow) : 0;
        std::vector<int> runs;
        for (int r = 0; r < count; ++r) {
            runs.push_back(twoWidths ? (Uniform(random, 0, 2) == 0 ? wide : narrow)
                                     : narrow * Uniform(random, 1, 4));
        }
        draw(runs);
    }
}

struct RandomPrint {
    Sample sample;
    std::string upca;
};

// Random data zint takes for the symbology of that index, and the text a reader should answer for it.
RandomPrint RandomSample(std::size_t symbology, Random& random) {
    const auto pick = [&](std::string_view alphabet, int count) {
        std::string text;
        for (int i = 0; i < count; ++i) {
            text +=
                alphabet[static_cast<std::size_t>(Uniform(random, 0, static_cast<int>(alphabet.size()) - 1))];
        }
        return text;
    };
    // The modulo-10 check digit of the EAN and UPC symbologies, weighted 3 from the rightmost digit.
    const auto withCheck = [](const std::string& digits) {
        int sum = 0;
        for (std::size_t i = 0; i < digits.size(); ++i) {
            sum += (digits[digits.size() - 1 - i] - '0') * (i % 2 == 0 ? 3 : 1);
        }
        return digits + static_cast<char>('0' + (10 - sum % 10) % 10);
    };
    constexpr std::string_view kDigits = "0123456789";
    const std::string name = Symbologies()[symbology].name;
    if (name == "Code39") {
        const std::string data = pick("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%", Uniform(random, 1, 10));
        return {{data, data}, {}};
    }
    if (name == "Codabar") {
        const std::string data = pick("0123456789-$:/.+", Uniform(random, 1, 10));
        return {{pick("ABCD", 1) + data + pick("ABCD", 1), data}, {}};
    }
    if (name == "Interleaved2of5") {
        const std::string data = pick(kDigits, 2 * Uniform(random, 1, 7));
        return {{data, data}, {}};
    }
    if (name == "Code128") {
        const std::string data = pick("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-./+ ",
                                      Uniform(random, 1, 12));
        return {{data, data}, {}};
    }
    if (name == "EAN13") {
        const std::string data = pick("123456789", 1) + pick(kDigits, 11);
        return {{data, withCheck(data)}, {}};
    }
    if (name == "EAN8") {
        const std::string data = pick(kDigits, 7);
        return {{data, withCheck(data)}, {}};
    }
    if (name == "UPCA") {
        const std::string data = pick(kDigits, 11);
        return {{data, withCheck(data)}, withCheck(data)};
    }
    // UPC-E: number system 0 and six digits, checked as the UPC-A number they stand for. The last digit
    // says where the zeros of that number go, and forbids some digits before it.
    std::string d;
    do {
        d = pick(kDigits, 6);
    } while ((d[5] == '3' && d[2] < '3') || (d[5] == '4' && d[3] == '0') || (d[5] > '4' && d[4] == '0'));
    std::string expanded;
    switch (d[5]) {
        case '0':
        case '1':
        case '2':
            expanded = d.substr(0, 2) + d[5] + "0000" + d.substr(2, 3);
            break;
        case '3':
            expanded = d.substr(0, 3) + "00000" + d.substr(3, 2);
            break;
        case '4':
            expanded = d.substr(0, 4) + "00000" + d[4];
            break;
        default:
            expanded = d.substr(0, 5) + "0000" + d[5];
            break;
    }
    const std::string upca = withCheck("0" + expanded);
    return {{"0" + d, "0" + d + upca.back()}, upca};
}

// The columns [left, right) of the print, its full height.
PbmImage Columns(const PbmImage& image, LONG left, LONG right) {
    PbmImage part = MakeBlankPbm(right - left, image.height);
    for (LONG y = 0; y < image.height; ++y) {
        for (LONG x = left; x < right; ++x) {
            SetInk(part, x - left, y, IsInk(image, x, y));
        }
    }
    return part;
}

// The first and last column with ink.
std::pair<LONG, LONG> InkExtent(const PbmImage& image) {
    LONG first = image.width;
    LONG last = -1;
    for (LONG y = 0; y < image.height; ++y) {
        for (LONG x = 0; x < image.width; ++x) {
            if (IsInk(image, x, y)) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    return {first, last};
}

// The stretches [first, end) of columns of one colour on the print's middle row, of the given colour.
std::vector<std::pair<LONG, LONG>> Stretches(const PbmImage& image, LONG from, LONG to, bool ink) {
    std::vector<std::pair<LONG, LONG>> stretches;
    const LONG y = image.height / 2;
    for (LONG x = from; x <= to;) {
        LONG end = x;
        while (end <= to && IsInk(image, end, y) == IsInk(image, x, y)) {
            ++end;
        }
        if (IsInk(image, x, y) == ink) {
            stretches.emplace_back(x, end);
        }
        x = end;
    }
    return stretches;
}

void FillColumns(PbmImage& image, LONG first, LONG end, bool ink) {
    for (LONG y = 0; y < image.height; ++y) {
        for (LONG x = first; x < end; ++x) {
            if (IsInk(image, x, y) || ink) {
                SetInk(image, x, y, ink);
            }
        }
    }
}

// The print as a field would hold it after `kind` of damage.
PbmImage Damaged(Kind kind, const PbmImage& print, int module, Random& random) {
    const auto [first, last] = InkExtent(print);
    if (last < first) {
        return print;
    }
    const LONG symbol = last - first + 1;
    PbmImage damaged = print;
    switch (kind) {
        case Kind::kCut: {
            const auto cut = static_cast<LONG>(symbol * UniformReal(random, 0.1, 0.6));
            const int side = Uniform(random, 0, 2);
            if (side == 0) {
                return Columns(print, first + cut, print.width);
            }
            if (side == 1) {
                return Columns(print, 0, last + 1 - cut);
            }
            const LONG left = Uniform(random, 0, cut);
            return Columns(print, first + left, last + 1 - (cut - left));
        }
        case Kind::kErased:
        case Kind::kAdded: {
            const bool erase = kind == Kind::kErased;
            const auto stretches = Stretches(print, first, last, !erase);
            const int count = Uniform(random, 1, 3);
            for (int i = 0; i < count && !stretches.empty(); ++i) {
                const auto [from, to] = stretches[static_cast<std::size_t>(
                    Uniform(random, 0, static_cast<int>(stretches.size()) - 1))];
                if (erase) {
                    FillColumns(damaged, from, to, false);
                } else {
                    // A bar a module wide in a space, or the whole space filled.
                    const LONG width =
                        Uniform(random, 0, 1) == 0 ? std::min<LONG>(module, to - from) : to - from;
                    const LONG at = from + Uniform(random, 0, static_cast<int>(to - from - width));
                    FillColumns(damaged, at, at + width, true);
                }
            }
            return damaged;
        }
        case Kind::kInverted: {
            const LONG width = Uniform(random, 2, 8) * module;
            const LONG at = first + Uniform(random, 0, static_cast<int>(std::max<LONG>(0, symbol - width)));
            for (LONG y = 6; y < print.height - 6; ++y) {
                for (LONG x = at; x < std::min(at + width, print.width); ++x) {
                    SetInk(damaged, x, y, !IsInk(print, x, y));
                }
            }
            return damaged;
        }
        default:
            return damaged;
    }
}

void AddCase(std::vector<FalseCase>& cases, Kind kind, const PbmImage& image, std::size_t symbology,
             const RandomPrint& printed) {
    FalseCase field;
    static_cast<FieldPixels&>(field) = WithLuminance(FromPbm(image));
    field.kind = kind;
    field.symbology = symbology;
    field.text = printed.sample.text;
    field.upca = printed.upca;
    cases.push_back(std::move(field));
}

// zint prints of every symbology: each damaged in every way at a random ink change, and, sound, the
// prints of other symbologies for the fields of a type they are not.
void AddPrints(std::vector<FalseCase>& cases, Random& random) {
    constexpr int kPrintsPerSymbology = 60;
    static constexpr Kind kDamages[] = {Kind::kCut,   Kind::kCut,      Kind::kCut, Kind::kErased,
                                        Kind::kAdded, Kind::kInverted, Kind::kInk};
    TempFolder folder("bench-barcodes-false");
    for (std::size_t symbology = 0; symbology < Symbologies().size(); ++symbology) {
        for (int i = 0; i < kPrintsPerSymbology; ++i) {
            const RandomPrint printed = RandomSample(symbology, random);
            const std::vector<bool> modules =
                ZintModules(folder, Symbologies()[symbology].zint, printed.sample.data);
            if (modules.empty()) {
                std::fprintf(stderr, "zint could not make %s \"%s\"\n", Symbologies()[symbology].name,
                             printed.sample.data.c_str());
                continue;
            }
            const int module = Uniform(random, 2, 4);
            for (const Kind damage : kDamages) {
                const int gain = damage == Kind::kInk
                                     ? (Uniform(random, 0, 1) == 0 ? -1 : 1) * Uniform(random, 1, 2)
                                     : Uniform(random, -2, 2);
                const PbmImage print =
                    ToPbm(PrintBarcode(modules, module, gain, CAcfBarcodeImage::kLeftToRight));
                AddCase(cases, damage, Damaged(damage, print, module, random), symbology, printed);
            }
            AddCase(cases, Kind::kOtherSymbology,
                    ToPbm(PrintBarcode(modules, module, 0, CAcfBarcodeImage::kLeftToRight)), symbology,
                    printed);
        }
    }
}

const std::vector<FalseCase>& FalseCases() {
    static const std::vector<FalseCase> cases = [] {
        std::vector<FalseCase> made;
        Random random(20261219);
        AddText(made, random);
        AddScribbles(made, random);
        AddHatching(made, random);
        AddRulers(made, random);
        AddTables(made, random);
        AddNoise(made, random);
        AddCheckBoxes(made, random);
        AddFillsAndBlanks(made, random);
        AddStripes(made, random);
        AddPrints(made, random);
        return made;
    }();
    return cases;
}

// Reading every symbology at once, as a field of type 0 does, in place of one of the table's.
constexpr std::size_t kAnySymbology = static_cast<std::size_t>(-1);

// The texts a reader of `reading` may answer for the case: the printed text where the print is of that
// symbology, or the number it stands for where the symbology reads that too (UPC-E as UPC-A, both as
// EAN-13 with a leading 0); none where the image holds no symbol of it.
std::vector<std::string> ValidTexts(const FalseCase& field, std::size_t reading) {
    if (!field.symbology) {
        return {};
    }
    if (*field.symbology == reading) {
        return {field.text};
    }
    if (reading == kAnySymbology) {
        if (field.upca.empty()) {
            return {field.text};
        }
        return {field.text, field.upca, "0" + field.upca};
    }
    const std::string read = Symbologies()[reading].name;
    if (!field.upca.empty() && read == "UPCA") {
        return {field.upca};
    }
    if (!field.upca.empty() && read == "EAN13") {
        return {"0" + field.upca};
    }
    return {};
}

struct FalseTally {
    int images = 0;
    int falseRead = 0;  // text where the image holds no symbol of the type
    int misread = 0;    // text other than the one printed, on a damaged print of the type
    int correct = 0;    // a damaged print of the type read as printed
    int badByKind[kKinds] = {};
};

FalseTally CountFalse(const std::string& name, Reader& reader, std::size_t reading) {
    FalseTally tally;
    for (const FalseCase& field : FalseCases()) {
        // A sound print of the type is not part of this set.
        if (field.kind == Kind::kOtherSymbology && field.symbology == reading) {
            continue;
        }
        ++tally.images;
        const std::string text = reader.Read(field);
        if (text.empty()) {
            continue;
        }
        const std::vector<std::string> valid = ValidTexts(field, reading);
        if (std::find(valid.begin(), valid.end(), text) != valid.end()) {
            ++tally.correct;
            continue;
        }
        ++(valid.empty() ? tally.falseRead : tally.misread);
        ++tally.badByKind[static_cast<std::size_t>(field.kind)];
        std::fprintf(stderr, "%s: %s \"%s\" from %s%s%s\n", name.c_str(),
                     valid.empty() ? "false read" : "misread", text.c_str(),
                     kKindNames[static_cast<std::size_t>(field.kind)], field.text.empty() ? "" : " of ",
                     field.text.c_str());
    }
    return tally;
}

// One pass over the set, timed: it is large enough that a second one would only double the run time.
void ReadFalse(benchmark::State& state, std::size_t reading, const std::string& impl) {
    AddCounters(state, kBarcodeCounters);
    // Made before the timed pass, on the first case's call.
    FalseCases();
    const bool any = reading == kAnySymbology;
    const std::unique_ptr<Reader> reader =
        any ? MakeAnyReader(impl) : MakeReader(impl, Symbologies()[reading]);
    const std::string name = std::string(any ? "Any" : Symbologies()[reading].name) + "/" + impl;
    FalseTally tally;
    for (auto _ : state) {
        tally = CountFalse(name, *reader, reading);
    }
    state.counters["images"] = tally.images;
    state.counters["false_read"] = tally.falseRead;
    state.counters["misread"] = tally.misread;
    state.counters["read"] = tally.correct;
    for (std::size_t kind = 0; kind < kKinds; ++kind) {
        state.counters[std::string("bad_") + kKindNames[kind]] = tally.badByKind[kind];
    }
}

// One case per symbology of the table, and BM_FalseReadAny for a field that asks for any of them.
[[maybe_unused]] const bool registered = [] {
    std::vector<std::size_t> readings;
    for (std::size_t reading = 0; reading < Symbologies().size(); ++reading) {
        readings.push_back(reading);
    }
    readings.push_back(kAnySymbology);
    for (const std::size_t reading : readings) {
        for (const char* impl : {"ours", "zxing", "zbar"}) {
            const std::string name = std::string("BM_FalseRead") +
                                     (reading == kAnySymbology ? "Any" : Symbologies()[reading].name) + "/" +
                                     impl;
            benchmark::RegisterBenchmark(
                name.c_str(), [reading, impl](benchmark::State& state) { ReadFalse(state, reading, impl); })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
        }
    }
    return true;
}();

}  // namespace
