// Our barcode recognisers against zxing-cpp and zbar on the same field images: every symbology printed by
// zint at 2 to 4 px per module, clean, with salt noise, with a pixel of ink gain and turned by 2 degrees;
// and the same prints at 2 and 3 px per module scanned a few percent off the form's scale or at 200 dpi
// for a 300 dpi form (BM_ReadScaled), where the runs of one module no longer all measure alike.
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

#include <benchmark/benchmark.h>

#include "bench/BarcodeReaders.h"
#include "bench/Counters.h"
#include "forms/CAcfBarcodeImage.h"
#include "tools/RunProgram.h"
#include "tools/ScanTransform.h"

namespace {

enum class Print { kClean, kNoisy, kInkGain, kSkewed };
constexpr Print kPrints[] = {Print::kClean, Print::kNoisy, Print::kInkGain, Print::kSkewed};
constexpr const char* kPrintNames[] = {"clean", "noisy", "gain", "skewed"};
constexpr int kModules[] = {2, 3, 4};
// One pixel in a hundred set to ink or paper: specks on every scan line, the bars still plain to see.
constexpr double kNoiseDensity = 0.01;
constexpr double kSkewDegrees = 2.0;

struct FieldCase : FieldPixels {
    std::string text;
    int module = 0;
    Print kind = Print::kClean;
};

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
                PrintedBarcode printed;
                switch (print) {
                    case Print::kClean:
                        printed = clean;
                        break;
                    case Print::kInkGain:
                        printed = PrintBarcode(modules, module, 1, CAcfBarcodeImage::kLeftToRight);
                        break;
                    default:
                        printed = Scanned(clean, print, seed++);
                        break;
                }
                FieldCase field;
                static_cast<FieldPixels&>(field) = WithLuminance(std::move(printed));
                field.text = sample.text;
                field.module = module;
                field.kind = print;
                cases.push_back(std::move(field));
            }
        }
    }
    return prepared.emplace(symbology.name, std::move(cases)).first->second;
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
    AddCounters(state, kBarcodeCounters);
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

// Scanner pixels per form pixel: an office scanner a few percent off size, and 200 dpi for a 300 dpi form.
struct Scale {
    double factor;
    const char* name;
};
constexpr Scale kScales[] = {{0.90, "0.90"}, {0.94, "0.94"}, {0.97, "0.97"},
                             {1.03, "1.03"}, {1.06, "1.06"}, {2.0 / 3.0, "2of3"}};
constexpr int kScaledModules[] = {2, 3};

const std::vector<FieldCase>& ScaledCases(const Symbology& symbology, const Scale& scale) {
    static std::map<std::string, std::vector<FieldCase>> prepared;
    const std::string key = std::string(symbology.name) + "/" + scale.name;
    auto found = prepared.find(key);
    if (found != prepared.end()) {
        return found->second;
    }
    TempFolder folder("bench-barcodes-scaled");
    std::vector<FieldCase> cases;
    for (const Sample& sample : symbology.samples) {
        const std::vector<bool> modules = ZintModules(folder, symbology.zint, sample.data);
        if (modules.empty()) {
            std::fprintf(stderr, "zint could not make %s \"%s\"\n", symbology.name, sample.data.c_str());
            continue;
        }
        for (int module : kScaledModules) {
            for (Print print : {Print::kClean, Print::kInkGain}) {
                const int inkGain = print == Print::kInkGain ? 1 : 0;
                ScanTransform t;
                t.scaleX = scale.factor;
                t.scaleY = scale.factor;
                const PrintedBarcode form =
                    PrintBarcode(modules, module, inkGain, CAcfBarcodeImage::kLeftToRight);
                FieldCase field;
                static_cast<FieldPixels&>(field) = WithLuminance(FromPbm(TransformScan(ToPbm(form), t)));
                field.text = sample.text;
                field.module = module;
                field.kind = print;
                cases.push_back(std::move(field));
            }
        }
    }
    return prepared.emplace(key, std::move(cases)).first->second;
}

void ReadScaled(benchmark::State& state, const Symbology& symbology, const Scale& scale,
                const std::string& impl) {
    AddCounters(state, kBarcodeCounters);
    const std::vector<FieldCase>& cases = ScaledCases(symbology, scale);
    const std::unique_ptr<Reader> reader = MakeReader(impl, symbology);
    const Tally& tally =
        Count(std::string("scaled ") + symbology.name + "/" + scale.name + "/" + impl, *reader, cases);
    for (auto _ : state) {
        for (const FieldCase& field : cases) {
            benchmark::DoNotOptimize(reader->Read(field));
        }
    }
    state.counters["images"] = static_cast<double>(cases.size());
    state.counters["read"] = tally.read;
    state.counters["misread"] = tally.misread;
    state.counters["read_clean"] = tally.readByPrint[static_cast<std::size_t>(Print::kClean)];
    state.counters["read_gain"] = tally.readByPrint[static_cast<std::size_t>(Print::kInkGain)];
}

[[maybe_unused]] const bool registeredScaled = [] {
    for (const Symbology& symbology : Symbologies()) {
        for (const Scale& scale : kScales) {
            for (const char* impl : {"ours", "zxing", "zbar"}) {
                const std::string name =
                    std::string("BM_ReadScaled") + symbology.name + "/" + scale.name + "/" + impl;
                benchmark::RegisterBenchmark(name.c_str(), [&symbology, &scale,
                                                            impl](benchmark::State& state) {
                    ReadScaled(state, symbology, scale, impl);
                })->Unit(benchmark::kMicrosecond);
            }
        }
    }
    return true;
}();

}  // namespace
