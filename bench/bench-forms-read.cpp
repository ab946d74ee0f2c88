// Reading a whole scan as the server does for a client: loading an A4 300 dpi G4 TIFF, registering it
// and cutting out its thirty fields, then every field's value; against libtiff decoding the same file,
// the least that any reader of it must do. The scan is the demo's sample form with thirty of its fields,
// made once by the tools.
#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <nlohmann/json.hpp>

#include "bench/Counters.h"
#include "forms/AcfDib.h"
#include "platform/win/SettingsStore.h"
#include "server/CVorlatixDoc.h"
#include "server/Prompter.h"
#include "tools/RunProgram.h"

namespace {

using Bytes = std::vector<BYTE>;

// The demo form's identification grid has four groups of ten boxes; the bench keeps the first one,
// which leaves thirty fields.
constexpr std::size_t kFirstDroppedField = 19;
// Three of the grid's four groups, ten boxes each: the fields at indices 19 to 48 of the demo's
// list.
constexpr std::size_t kDroppedFields = 30;

// The constructor reports failure through `error`, so a benchmark must find it empty before it
// uses the paths.
struct ReadFormInput {
    ReadFormInput() {
        std::ifstream demoForm(VORLATIX_DEMO_DIR "/form.json");
        // With exceptions turned off, bad JSON gives a discarded value. A file that cannot be
        // opened reads as empty and is discarded as well, so one check covers both.
        nlohmann::json form = nlohmann::json::parse(demoForm, nullptr, false);
        std::ifstream demoFill(VORLATIX_DEMO_DIR "/fill.json");
        nlohmann::json fill = nlohmann::json::parse(demoFill, nullptr, false);
        if (form.is_discarded() || fill.is_discarded()) {
            error = "cannot read the demo's form";
            return;
        }
        nlohmann::json& fields = form["fields"];
        for (std::size_t i = 0; i < kDroppedFields; ++i) {
            // Each erase moves the later fields down by one, so the same index names the next
            // field to drop. The fill entry goes first, because its key is the id held by the
            // field about to be erased: an id of 20 is the key "20".
            fill.erase(std::to_string(fields[kFirstDroppedField]["id"].get<int>()));
            fields.erase(kFirstDroppedField);
        }
        fieldCount = fields.size();
        const std::string fieldsPath = folder.Path("form.json").string();
        const std::string fillPath = folder.Path("fill.json").string();
        // These streams are temporaries, closed at the end of their statements, so both files are
        // complete on disk before the tools open them.
        std::ofstream(fieldsPath) << form.dump();
        std::ofstream(fillPath) << fill.dump();
        const std::string image = folder.Path("form.pbm").string();
        ref = folder.Path("form.ref").string();
        scan = folder.Path("scan.tif").string();
        // The order matters: the image made first is the input of the other two tools, and the
        // first failure stops the chain. The skew of 1.5 stays below the MaxSkew=3 written to the
        // settings.
        if (RunProgram({VORLATIX_MKFORM, "--fields", fieldsPath, "--output", image}) != 0 ||
            RunProgram({VORLATIX_MKREF, "--image", image, "--fields", fieldsPath, "--output", ref}) != 0 ||
            RunProgram({VORLATIX_MKSCAN, "--image", image, "--fields", fieldsPath, "--fill", fillPath,
                        "--output", scan, "--skew", "1.5", "--shift", "12", "-8", "--seed", "7"}) != 0) {
            error = "the tools cannot make the form and its scan";
        }
        std::ofstream(folder.Path("Vorlatix.ini"))
            << "[Options]\nAutoOrient=1\nAutoScale=1\nMaxSkew=3\nOMRThreshold=0\nWarningLevel=1\n";
    }

    TempFolder folder{"bench-read-form"};
    std::string ref;
    std::string scan;
    std::size_t fieldCount = 0;
    std::string error;
};

// Built at the first call and then shared by both benchmarks, so the tools run once per process. A
// failure is kept too, and is not tried again.
const ReadFormInput& Input() {
    static const ReadFormInput input;
    return input;
}

// Every field's value, as vorlatix-read asks for them: a group at its first box, each other box alone.
std::vector<std::string> ReadValues(CVorlatixDoc& doc) {
    std::vector<std::string> values;
    // Index of the last box in the group read most recently; -1 lets a group start at field 0.
    int groupEnd = -1;
    for (SHORT i = 0; i < doc.GetNumFields(); ++i) {
        switch (doc.GetFieldType(i)) {
            case AcfFieldCheckBox: {
                const SHORT kind = doc.GetCkboxType(i);
                // If a group spans fields 0 to 4, field 0 gives the group's value and sets
                // groupEnd to 4, so fields 1 to 4 take the other branch. Each field thus adds
                // exactly one value, and positions in the result match field indices.
                if ((kind == 1 || kind == 2) && i > groupEnd) {
                    groupEnd = doc.GetEndIndexInThisGroup(i);
                    values.emplace_back(doc.GetGroupChkboxValue(i).GetString());
                } else {
                    values.emplace_back(doc.GetChkboxValue(i).GetString());
                }
                break;
            }
            case AcfFieldBarcode:
                values.emplace_back(doc.GetBarcodeValue(i).GetString());
                break;
            case AcfFieldLinearMark:
                values.push_back(std::to_string(doc.GetLinearValue(i)));
                break;
            default:
                values.emplace_back(doc.GetFieldValue(i).GetString());
        }
    }
    return values;
}

// The high-water mark of the whole process, so it includes the set-up and any benchmark run
// earlier, but not the tools, which are separate processes. Linux gives ru_maxrss in kilobytes:
// 204800 becomes 200.
double PeakResidentMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// libtiff's rows of the scan, top row first, ink as bit 1 (the file is min-is-white).
bool LibtiffDecode(const std::string& path, Bytes& rows, std::uint32_t& width, std::uint32_t& height) {
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (tiff == nullptr) {
        return false;
    }
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    const tmsize_t rowBytes = TIFFScanlineSize(tiff);
    // A vector that already has this size is not allocated again, so repeated decodes of one scan
    // into the same `rows` time the decoding and not the memory.
    rows.resize(static_cast<std::size_t>(rowBytes) * height);
    bool ok = true;
    // Rows are asked for in order because G4 codes each row against the one above it. The first
    // failing row ends the loop, and the file is still closed below.
    for (std::uint32_t y = 0; y < height && ok; ++y) {
        ok = TIFFReadScanline(tiff, rows.data() + static_cast<std::size_t>(rowBytes) * y, y) == 1;
    }
    TIFFClose(tiff);
    return ok;
}

// Whether our bitmap of the file has libtiff's pixels.
bool SameRows(const AcfDib& ours, const Bytes& theirs, std::uint32_t width, std::uint32_t height) {
    const CSize size = ours.GetSize();
    if (size.cx != static_cast<LONG>(width) || size.cy != static_cast<LONG>(height)) {
        return false;
    }
    // libtiff's one-bit rows are packed to whole bytes, so this is also the distance between its
    // rows; ours lie GetStride() apart.
    const std::size_t length = (width + 7) / 8;
    for (std::uint32_t y = 0; y < height; ++y) {
        // Our bitmap stores the bottom row first: at a height of 3508, row 0 of the scan is stored
        // row 3507.
        const BYTE* row = ours.GetBits() + static_cast<std::size_t>(height - 1 - y) * ours.GetStride();
        for (std::size_t b = 0; b < length; ++b) {
            // Bits past the width in the last byte are padding and may differ. For a width of 2481
            // the last of 311 bytes holds one pixel, and 0xFF << 7 cut to a byte leaves 0x80.
            const BYTE mask =
                b + 1 < length || width % 8 == 0 ? 0xFF : static_cast<BYTE>(0xFF << (8 - width % 8));
            if ((row[b] & mask) != (theirs[y * length + b] & mask)) {
                return false;
            }
        }
    }
    return true;
}

void ReadFormOurs(benchmark::State& state) {
    AddCounters(state, kFormsCounters);
    const ReadFormInput& input = Input();
    if (!input.error.empty()) {
        state.SkipWithError(input.error.c_str());
        return;
    }
    // Settings and prompter are declared before the document that is given them, so they outlive
    // it.
    SettingsStore settings(input.folder.Path("Vorlatix.ini").string());
    StreamPrompter prompter(std::cerr);
    CVorlatixDoc doc(settings, prompter);
    // The reference must be open before the scan is loaded, since the scan is registered against
    // it. The count shows that the shortened form was used and not the demo's full one.
    if (!doc.OpenRefForm(input.ref.c_str()) ||
        static_cast<std::size_t>(doc.GetNumFields()) != input.fieldCount) {
        state.SkipWithError("the reference form does not open");
        return;
    }
    if (!doc.LoadDocForm(input.scan.c_str())) {
        state.SkipWithError("the scan is not read");
        return;
    }
    const std::vector<std::string> values = ReadValues(doc);
    // Spot checks that the read is a real one: the Q1 group, the Code 128 symbol and the linear mark.
    if (values.size() != input.fieldCount || values[0] != "B" || values[24] != "Vorlatix-128" ||
        std::stod(values[input.fieldCount - 1]) < 0.69 || std::stod(values[input.fieldCount - 1]) > 0.71) {
        state.SkipWithError("the scan does not read as filled in");
        return;
    }
    // One document serves all iterations, so each load replaces the scan of the one before, as in
    // a server that stays running.
    for (auto _ : state) {
        const BOOL loaded = doc.LoadDocForm(input.scan.c_str());
        std::vector<std::string> again = ReadValues(doc);
        benchmark::DoNotOptimize(loaded);
        benchmark::DoNotOptimize(again);
    }
    state.counters["fields"] = static_cast<double>(input.fieldCount);
    state.counters["peak_rss_mb"] = PeakResidentMegabytes();
}

void ReadFormLibtiffDecode(benchmark::State& state) {
    AddCounters(state, kFormsCounters);
    const ReadFormInput& input = Input();
    if (!input.error.empty()) {
        state.SkipWithError(input.error.c_str());
        return;
    }
    Bytes rows;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    AcfDib ours;
    // Evaluated left to right: the decode fills the rows and the size that SameRows then compares
    // with our bitmap.
    if (!LibtiffDecode(input.scan, rows, width, height) || !ours.LoadFromFile(input.scan.c_str()) ||
        !SameRows(ours, rows, width, height)) {
        state.SkipWithError("libtiff and our reader do not give the same rows");
        return;
    }
    for (auto _ : state) {
        // Opening and closing the file are timed too, as our side also starts from the path.
        const bool decoded = LibtiffDecode(input.scan, rows, width, height);
        benchmark::DoNotOptimize(decoded);
        benchmark::DoNotOptimize(rows.data());
    }
}

}  // namespace

// Registration only records the function; the form and scan are made when a benchmark first runs.
BENCHMARK(ReadFormOurs)->Name("BM_ReadForm/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(ReadFormLibtiffDecode)->Name("BM_ReadForm/libtiff-decode")->Unit(benchmark::kMillisecond);
