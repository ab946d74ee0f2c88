// Our barcode recognisers against zxing-cpp and zbar on the same field images: every symbology printed by
// zint at 2 to 4 px per module, clean, with salt noise, with a pixel of ink gain and turned by 2 degrees.
// The peers see the same pixels as 8-bit luminance (ink 0, paper 255), so only the readers differ. Each
// case first counts reads, misreads and blanks, then times reading all of its symbology's images.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

// zbar first: ZXing's error macros would rewrite names in zbar's C++ headers.
#include <zbar.h>

#include <ZXing/BarcodeFormat.h>
#include <ZXing/DecodeHints.h>
#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>
#include <ZXing/Result.h>
#include <benchmark/benchmark.h>

#include "forms/CAcfBarcodeImage.h"
#include "forms/CAcfRecognizerSet.h"
#include "tests/forms/ZintBarcode.h"
#include "tools/RunProgram.h"
#include "tools/ScanTransform.h"

// zbar.h declares its C interface inside namespace zbar when compiled as C++.
using namespace zbar;

namespace {

struct Sample {
    std::string data;  // what zint is given
    std::string text;  // what a reader should answer
};

struct Symbology {
    const char* name;
    int zint;
    int fieldType;  // our barcode type: the ones without the optional check, which the samples lack
    ZXing::BarcodeFormat zxing;
    zbar_symbol_type_t zbar;
    std::vector<Sample> samples;
};

// Check digits are left out where they are optional, so every reader answers the data as zint got it;
// the EAN/UPC texts end in their (always present) check digit.
const std::vector<Symbology>& Symbologies() {
    static const std::vector<Symbology> symbologies = {
        {"Code39",
         8,
         13,
         ZXing::BarcodeFormat::Code39,
         ZBAR_CODE39,
         {{"A1B2C3", "A1B2C3"}, {"FORM 42", "FORM 42"}, {"-7.5/%+", "-7.5/%+"}}},
        {"Codabar",
         18,
         17,
         ZXing::BarcodeFormat::Codabar,
         ZBAR_CODABAR,
         {{"A123456B", "123456"}, {"C40156D", "40156"}, {"A31-17$:/.+B", "31-17$:/.+"}}},
        {"Interleaved2of5",
         3,
         19,
         ZXing::BarcodeFormat::ITF,
         ZBAR_I25,
         {{"12345678", "12345678"}, {"0123456789", "0123456789"}, {"99001122334455", "99001122334455"}}},
        {"Code128",
         20,
         16,
         ZXing::BarcodeFormat::Code128,
         ZBAR_CODE128,
         {{"1234", "1234"}, {"Hello", "Hello"}, {"Vx-2026/a", "Vx-2026/a"}}},
        {"EAN13",
         13,
         7,
         ZXing::BarcodeFormat::EAN13,
         ZBAR_EAN13,
         {{"590123412345", "5901234123457"},
          {"400638133393", "4006381333931"},
          {"978014300723", "9780143007234"}}},
        {"EAN8",
         13,
         10,
         ZXing::BarcodeFormat::EAN8,
         ZBAR_EAN8,
         {{"5901234", "59012344"}, {"9638507", "96385074"}, {"4719512", "47195127"}}},
        {"UPCA",
         34,
         1,
         ZXing::BarcodeFormat::UPCA,
         ZBAR_UPCA,
         {{"12345678901", "123456789012"}, {"03600029145", "036000291452"}, {"01234567890", "012345678905"}}},
        {"UPCE",
         37,
         4,
         ZXing::BarcodeFormat::UPCE,
         ZBAR_UPCE,
         {{"1234567", "12345670"}, {"0123456", "01234565"}, {"0654321", "06543217"}}},
    };
    return symbologies;
}

enum class Print { kClean, kNoisy, kInkGain, kSkewed };
constexpr Print kPrints[] = {Print::kClean, Print::kNoisy, Print::kInkGain, Print::kSkewed};
constexpr const char* kPrintNames[] = {"clean", "noisy", "gain", "skewed"};
constexpr int kModules[] = {2, 3, 4};
// One pixel in a hundred set to ink or paper: specks on every scan line, the bars still plain to see.
constexpr double kNoiseDensity = 0.01;
constexpr double kSkewDegrees = 2.0;

struct FieldCase {
    PrintedBarcode print;
    std::vector<unsigned char> luminance;  // the same pixels, one byte each
    std::string text;
    int module = 0;
    Print kind = Print::kClean;
};

bool IsInkAt(const PrintedBarcode& print, int x, int y) {
    const std::size_t rowBytes = static_cast<std::size_t>(CAcfDataImage::RowBytesOf(print.width));
    const BYTE byte = print.bits[static_cast<std::size_t>(y) * rowBytes + static_cast<std::size_t>(x / 8)];
    return ((byte >> (7 - x % 8)) & 1) != 0;
}

PbmImage ToPbm(const PrintedBarcode& print) {
    PbmImage image = MakeBlankPbm(print.width, print.height);
    for (LONG y = 0; y < image.height; ++y) {
        for (LONG x = 0; x < image.width; ++x) {
            SetInk(image, x, y, IsInkAt(print, x, y));
        }
    }
    return image;
}

PrintedBarcode FromPbm(const PbmImage& image) {
    PrintedBarcode print{image.width, image.height, {}};
    const std::size_t rowBytes = static_cast<std::size_t>(CAcfDataImage::RowBytesOf(image.width));
    print.bits.assign(rowBytes * static_cast<std::size_t>(image.height), 0);
    for (LONG y = 0; y < image.height; ++y) {
        for (LONG x = 0; x < image.width; ++x) {
            if (IsInk(image, x, y)) {
                print.bits[static_cast<std::size_t>(y) * rowBytes + static_cast<std::size_t>(x / 8)] |=
                    static_cast<BYTE>(0x80u >> (x % 8));
            }
        }
    }
    return print;
}

PrintedBarcode Scanned(const PrintedBarcode& clean, Print print, std::uint64_t seed) {
    ScanTransform t;
    if (print == Print::kNoisy) {
        t.noiseDensity = kNoiseDensity;
        t.noiseSeed = seed;
    } else {
        t.skewDegrees = kSkewDegrees;
        // Large enough to hold the turned print, so that no bar loses a corner.
        const double angle = kSkewDegrees * std::numbers::pi / 180.0;
        t.outputWidth =
            static_cast<LONG>(std::ceil(clean.width * std::cos(angle) + clean.height * std::sin(angle)) + 2);
        t.outputHeight =
            static_cast<LONG>(std::ceil(clean.width * std::sin(angle) + clean.height * std::cos(angle)) + 2);
    }
    return FromPbm(TransformScan(ToPbm(clean), t));
}

std::vector<unsigned char> Luminance(const PrintedBarcode& print) {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(print.width) * print.height, 255);
    for (int y = 0; y < print.height; ++y) {
        for (int x = 0; x < print.width; ++x) {
            if (IsInkAt(print, x, y)) {
                pixels[static_cast<std::size_t>(y) * print.width + x] = 0;
            }
        }
    }
    return pixels;
}

// Made once per symbology, on first use, outside every timed loop.
const std::vector<FieldCase>& FieldCases(const Symbology& symbology) {
    static std::map<std::string, std::vector<FieldCase>> prepared;
    auto found = prepared.find(symbology.name);
    if (found != prepared.end()) {
        return found->second;
    }
    TempFolder folder("bench-barcodes");
    std::vector<FieldCase> cases;
    std::uint64_t seed = 1;
    for (const Sample& sample : symbology.samples) {
        const std::vector<bool> modules = ZintModules(folder, symbology.zint, sample.data);
        if (modules.empty()) {
            std::fprintf(stderr, "zint could not make %s \"%s\"\n", symbology.name, sample.data.c_str());
            continue;
        }
        for (int module : kModules) {
            const PrintedBarcode clean = PrintBarcode(modules, module, 0, CAcfBarcodeImage::kLeftToRight);
            for (Print print : kPrints) {
                FieldCase field;
                switch (print) {
                    case Print::kClean:
                        field.print = clean;
                        break;
                    case Print::kInkGain:
                        field.print = PrintBarcode(modules, module, 1, CAcfBarcodeImage::kLeftToRight);
                        break;
                    default:
                        field.print = Scanned(clean, print, seed++);
                        break;
                }
                field.luminance = Luminance(field.print);
                field.text = sample.text;
                field.module = module;
                field.kind = print;
                cases.push_back(std::move(field));
            }
        }
    }
    return prepared.emplace(symbology.name, std::move(cases)).first->second;
}

// One reader of one symbology; Read answers the text as the reader gives it, normalised to ours.
class Reader {
  public:
    virtual ~Reader() = default;
    virtual std::string Read(const FieldCase& field) = 0;
};

class OurReader : public Reader {
  public:
    explicit OurReader(const Symbology& symbology) : m_fieldType(symbology.fieldType) {
        m_set.AddBarcodeRecognizer(m_fieldType);
    }
    // A fresh field image each time, as every field of a form brings its own: the bar area search is
    // part of the work.
    std::string Read(const FieldCase& field) override {
        CAcfBarcodeImage image(1, field.print.bits, field.print.width, field.print.height, m_fieldType,
                               CAcfBarcodeImage::kLeftToRight);
        return std::string(m_set.Recognize(&image).View());
    }

  private:
    int m_fieldType;
    CAcfRecognizerSet m_set;
};

class ZxingReader : public Reader {
  public:
    explicit ZxingReader(const Symbology& symbology) { m_hints.setFormats(symbology.zxing); }
    std::string Read(const FieldCase& field) override {
        const ZXing::ImageView view(field.luminance.data(), field.print.width, field.print.height,
                                    ZXing::ImageFormat::Lum);
        const ZXing::Result result = ZXing::ReadBarcode(view, m_hints);
        return result.isValid() ? result.text() : std::string();
    }

  private:
    ZXing::DecodeHints m_hints;
};

class ZbarReader : public Reader {
  public:
    explicit ZbarReader(const Symbology& symbology)
        : m_scanner(zbar_image_scanner_create()), m_symbol(symbology.zbar) {
        zbar_image_scanner_set_config(m_scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
        zbar_image_scanner_set_config(m_scanner, m_symbol, ZBAR_CFG_ENABLE, 1);
        // zbar finds UPC-A only through its EAN-13 decoder; symbols of other types are ignored below.
        if (m_symbol == ZBAR_UPCA) {
            zbar_image_scanner_set_config(m_scanner, ZBAR_EAN13, ZBAR_CFG_ENABLE, 1);
        }
    }
    ZbarReader(const ZbarReader&) = delete;
    ZbarReader& operator=(const ZbarReader&) = delete;
    ~ZbarReader() override { zbar_image_scanner_destroy(m_scanner); }

    std::string Read(const FieldCase& field) override {
        zbar_image_t* image = zbar_image_create();
        zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
        zbar_image_set_size(image, static_cast<unsigned>(field.print.width),
                            static_cast<unsigned>(field.print.height));
        zbar_image_set_data(image, field.luminance.data(), field.luminance.size(), nullptr);
        std::string text;
        if (zbar_scan_image(m_scanner, image) > 0) {
            for (const zbar_symbol_t* symbol = zbar_image_first_symbol(image); symbol != nullptr;
                 symbol = zbar_symbol_next(symbol)) {
                if (zbar_symbol_get_type(symbol) == m_symbol) {
                    text.assign(zbar_symbol_get_data(symbol), zbar_symbol_get_data_length(symbol));
                    break;
                }
            }
        }
        zbar_image_destroy(image);
        // zbar keeps Codabar's start and stop characters, which our texts leave out.
        if (m_symbol == ZBAR_CODABAR && text.size() >= 2) {
            text = text.substr(1, text.size() - 2);
        }
        return text;
    }

  private:
    zbar_image_scanner_t* m_scanner;
    zbar_symbol_type_t m_symbol;
};

std::unique_ptr<Reader> MakeReader(const std::string& impl, const Symbology& symbology) {
    if (impl == "zxing") {
        return std::make_unique<ZxingReader>(symbology);
    }
    if (impl == "zbar") {
        return std::make_unique<ZbarReader>(symbology);
    }
    return std::make_unique<OurReader>(symbology);
}

// What one reader made of every image of a symbology, counted once however often the case is run.
struct Tally {
    int read = 0;
    int misread = 0;
    int nothing = 0;
    int readByPrint[std::size(kPrints)] = {};
};

const Tally& Count(const std::string& name, Reader& reader, const std::vector<FieldCase>& cases) {
    static std::map<std::string, Tally> tallies;
    auto found = tallies.find(name);
    if (found != tallies.end()) {
        return found->second;
    }
    Tally tally;
    for (const FieldCase& field : cases) {
        const std::string text = reader.Read(field);
        const char* printName = kPrintNames[static_cast<std::size_t>(field.kind)];
        if (text == field.text) {
            ++tally.read;
            ++tally.readByPrint[static_cast<std::size_t>(field.kind)];
        } else if (text.empty()) {
            ++tally.nothing;
            std::fprintf(stderr, "%s: nothing from \"%s\" (%d px, %s)\n", name.c_str(), field.text.c_str(),
                         field.module, printName);
        } else {
            ++tally.misread;
            std::fprintf(stderr, "%s: misread \"%s\" (%d px, %s) as \"%s\"\n", name.c_str(),
                         field.text.c_str(), field.module, printName, text.c_str());
        }
    }
    return tallies.emplace(name, tally).first->second;
}

void ReadAll(benchmark::State& state, const Symbology& symbology, const std::string& impl) {
    const std::vector<FieldCase>& cases = FieldCases(symbology);
    const std::unique_ptr<Reader> reader = MakeReader(impl, symbology);
    const Tally& tally = Count(std::string(symbology.name) + "/" + impl, *reader, cases);
    for (auto _ : state) {
        for (const FieldCase& field : cases) {
            benchmark::DoNotOptimize(reader->Read(field));
        }
    }
    state.counters["images"] = static_cast<double>(cases.size());
    state.counters["read"] = tally.read;
    state.counters["misread"] = tally.misread;
    state.counters["nothing"] = tally.nothing;
    for (std::size_t print = 0; print < std::size(kPrints); ++print) {
        state.counters[std::string("read_") + kPrintNames[print]] = tally.readByPrint[print];
    }
    state.counters["per_image"] =
        benchmark::Counter(static_cast<double>(cases.size()),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

[[maybe_unused]] const bool registered = [] {
    for (const Symbology& symbology : Symbologies()) {
        for (const char* impl : {"ours", "zxing", "zbar"}) {
            const std::string name = std::string("BM_Read") + symbology.name + "/" + impl;
            benchmark::RegisterBenchmark(name.c_str(), [&symbology, impl](benchmark::State& state) {
                ReadAll(state, symbology, impl);
            })->Unit(benchmark::kMicrosecond);
        }
    }
    return true;
}();

}  // namespace
