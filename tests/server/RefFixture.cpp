/*
 * Builds reference forms and filled scans for the tests by writing JSON descriptions and running
 * the form tools on them. The files of one form share a base path, folder plus name: MakeRef
 * leaves the image and the field description there, and MakeScan reads both again. A form
 * therefore has to be made before it is scanned, with the same folder and name. A failed tool
 * shows as an empty path or an empty optional, which the caller has to check.
 */
#include "tests/server/RefFixture.h"

#include <fstream>

namespace {

// Three ruled rows and two ruled columns on a 500 x 400 form, so that line detection finds something.
constexpr const char* kRules =
    "[[20, 50, 480, 51], [20, 200, 480, 201], [20, 350, 480, 351], [40, 20, 41, 380], [460, 20, 461, 380]]";

}  // namespace

// The form name and the fields go into the JSON as they are, without escaping, so a quote or
// backslash in formName has to be escaped by the caller.
std::string MakeRef(const TempFolder& folder, const char* name, const std::string& formName,
                    const std::string& fieldsJson) {
    const std::string base = folder.Path(name).string();
    const std::string json = base + ".json";
    const std::string image = base + ".pbm";
    // The stream is a temporary and closes here, before mkform opens the file. The same
    // description serves both tools: mkform draws from it and mkref takes the fields from it.
    std::ofstream(json) << R"({"name": ")" << formName << R"(", "lines": )" << kRules << R"(, "fields": )"
                        << fieldsJson << "}";
    // Other tests rely on this size: a 300 x 200 window over the form expects scroll ranges of 500
    // - 300 and 400 - 200.
    if (RunProgram({VORLATIX_MKFORM, "--fields", json, "--output", image, "--size", "500", "400"}) != 0) {
        return std::string();
    }
    const std::string ref = base + ".ref";
    const int status = RunProgram({VORLATIX_MKREF, "--image", image, "--fields", json, "--output", ref});
    return status == 0 ? ref : std::string();
}

// Here the caller has drawn the page, so mkform is not run and the description carries no ruled
// lines. The image is still saved under the base path, because mkref and a later MakeScan read it
// from there.
std::string MakeRef(const TempFolder& folder, const char* name, const std::string& formName,
                    const std::string& fieldsJson, const PbmImage& form) {
    const std::string base = folder.Path(name).string();
    if (!WritePbm(base + ".pbm", form)) {
        return std::string();
    }
    std::ofstream(base + ".json") << R"({"name": ")" << formName << R"(", "fields": )" << fieldsJson << "}";
    const std::string ref = base + ".ref";
    const int status =
        RunProgram({VORLATIX_MKREF, "--image", base + ".pbm", "--fields", base + ".json", "--output", ref});
    return status == 0 ? ref : std::string();
}

std::optional<PbmImage> MakeScan(const TempFolder& folder, const char* name, const std::string& fillJson,
                                 const std::vector<std::string>& options) {
    const std::string base = folder.Path(name).string();
    // Counts across the whole test program, so two scans of one form get separate files, such as
    // every.scan1 and every.scan2, and neither overwrites the other.
    static int scans = 0;
    const std::string scan = base + ".scan" + std::to_string(++scans);
    std::ofstream(scan + ".json") << fillJson;
    std::vector<std::string> arguments{VORLATIX_MKSCAN, "--image",      base + ".pbm",
                                       "--fields",      base + ".json", "--fill",
                                       scan + ".json",  "--output",     scan + ".pbm"};
    // The caller's options come after the fixed arguments, so they extend the command line.
    arguments.insert(arguments.end(), options.begin(), options.end());
    if (RunProgram(arguments, {}, folder.Path("mkscan.err")) != 0) {
        return std::nullopt;
    }
    // Needed by the call but not passed on: the caller learns that there is no image, not why.
    std::string error;
    return ReadPbm(scan + ".pbm", error);
}

std::string MakeEveryKindRef(const TempFolder& folder, const char* name, const std::string& formName) {
    // Ids count from 1 while the tests count fields from 0, so id 10 is field 9. Groups 1 and 2
    // share the name Q1 on purpose, which makes them one array. Field 1 must keep its rectangle:
    // the widget test looks for its frame at pixel (100, 89), the last row above the bottom edge
    // 90.
    return MakeRef(folder, name, formName, R"([
        {"id": 1, "rect": [60, 60, 300, 90], "kind": "data",
         "record": {"Name": "Surname", "options": 3843, "InputTitle": "Enter", "InputMsg": "Your surname",
                    "Type": 2, "DataEq": 3, "Formu1": "=1", "Formu2": "=9", "IgBlank": 1, "ShowErr": 1,
                    "ErrStyle": 2, "ErrTitle": "Oops", "ErrMsg": "Bad"}},
        {"id": 2, "rect": [60, 100, 80, 120], "kind": "checkbox",
         "record": {"flags": 1, "group": 1, "GroupName": "Q1", "Desc": "A", "ValueInx": 2}},
        {"id": 3, "rect": [90, 100, 110, 120], "kind": "checkbox",
         "record": {"flags": 1, "group": 1, "GroupName": "Q1", "Desc": "B", "ValueInx": 2}},
        {"id": 4, "rect": [120, 100, 140, 120], "kind": "checkbox",
         "record": {"flags": 1, "group": 1, "GroupName": "Q1", "Desc": "C", "ValueInx": 2}},
        {"id": 5, "rect": [60, 130, 80, 150], "kind": "checkbox",
         "record": {"flags": 1, "group": 2, "GroupName": "Q1", "Desc": "D"}},
        {"id": 6, "rect": [90, 130, 110, 150], "kind": "checkbox",
         "record": {"flags": 1, "group": 2, "GroupName": "Q1", "Desc": "E"}},
        {"id": 7, "rect": [120, 130, 140, 150], "kind": "checkbox",
         "record": {"flags": 1, "group": 2, "GroupName": "Q1", "Desc": "F"}},
        {"id": 8, "rect": [60, 160, 80, 180], "kind": "checkbox",
         "record": {"flags": 2, "group": 3, "GroupName": "Q2", "Desc": "G", "options": 8}},
        {"id": 9, "rect": [90, 160, 110, 180], "kind": "checkbox",
         "record": {"flags": 2, "group": 3, "GroupName": "Q2", "Desc": "H"}},
        {"id": 10, "rect": [200, 160, 220, 180], "kind": "checkbox",
         "record": {"flags": 0, "group": 0, "Desc": "Single", "ValueInx": 5, "InputTitle": "CT",
                    "InputMsg": "CM", "options": 1}},
        {"id": 11, "rect": [60, 220, 400, 300], "kind": "barcode", "barcodeType": 15, "orientation": 0,
         "record": {"Name": "Parcel", "Type": 4, "ShowInput": 1, "InputTitle": "BT", "InputMsg": "BM"}},
        {"id": 12, "rect": [60, 310, 400, 340], "kind": "linear",
         "record": {"Name": "Satisfaction", "Type": 7, "ShowInput": 1, "InputTitle": "LT", "InputMsg": "LM"}},
        {"id": 13, "rect": [420, 310, 440, 330], "kind": "checkbox",
         "record": {"flags": 3, "group": 0, "Desc": "Note"}}
    ])");
}
