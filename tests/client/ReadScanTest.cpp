// Scans read end to end through a server process, as a client reads them: the demo's sample form made
// by mkform and mkref, filled in and "scanned" by mkscan in the ways a scanner lies (skew, shift, scale,
// a lower resolution, upside down, specks), stored in every file format the server reads, and every
// field's value checked.
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "client/FormReading.h"
#include "client/VorlatixClient.h"
#include "tests/client/ReadText.h"
#include "tools/RunProgram.h"

namespace {

// The demo form's fields by index: groups of check boxes (the head of each holds the group's value),
// two single boxes, the eight barcodes and the linear mark.
constexpr int kFieldCount = 60;
constexpr int kLinear = 59;
constexpr double kLinearPosition = 0.7;

// What the filling-in below reads as, apart from the linear mark: the head of a group gives the group's
// value, every other box its own.
const std::map<int, std::string>& ExpectedValues() {
    static const std::map<int, std::string> values = [] {
        std::map<int, std::string> v;
        // Boxes answer "Yes" or "No" (yes/no style 0) unless said otherwise below.
        for (int index = 0; index < 51; ++index) {
            v[index] = "No";
        }
        v[0] = "B";  // single-select Q1: B (index 1) marked
        v[1] = "Yes";
        v[5] = "Books";  // multi-select Q2: Books (index 8) marked
        v[8] = "Yes";
        // The identification grid, four single-select groups of the digits 0 to 9: 4, 0, 7, 2.
        v[9] = "4";
        v[13] = "Yes";
        v[19] = "0";
        v[29] = "7";
        v[36] = "Yes";
        v[39] = "2";
        v[41] = "Yes";
        v[49] = "Yes";  // Consent, ticked
        v[50] = "N";    // Newsletter, yes/no style 2, left blank
        v[51] = "DEMO-39";
        v[52] = "123456";
        v[53] = "12345670";
        v[54] = "Vorlatix-128";
        v[55] = "5901234123457";
        v[56] = "96385074";
        v[57] = "036000291452";
        v[58] = "01234565";
        return v;
    }();
    return values;
}

constexpr const char* kFill = R"({"2": true, "9": true, "14": true, "20": true, "37": true, "42": true,
    "50": "tick", "52": "DEMO-39", "53": "A123456B", "54": "1234567", "55": "Vorlatix-128",
    "56": "590123412345", "57": "9638507", "58": "03600029145", "59": "0123456", "60": 0.7})";

// How the scan is stored: converted from mkscan's bitmap by the netpbm and libtiff tools, or written as a
// TIFF by mkscan itself.
enum class Format {
    kTiffG4,
    kTiffG3,
    kTiffLzw,
    kTiffNone,
    kBmp,
    kPcx,
    kOwnTiff,
    kGrayTiff,
    kGarbage,
    kMissing
};

struct ScanCase {
    const char* name;
    std::vector<std::string> mkscanOptions;
    Format format;
    int maxSkew;
    int autoOrient;
    // Whether LoadDocForm answers TRUE; when it does, every field reads as ExpectedValues says.
    bool loads;
    bool upsideDown;
    // The resolution the TIFF file records; 0 records none.
    int dotsPerInch = 0;
};

std::ostream& operator<<(std::ostream& out, const ScanCase& c) {
    return out << c.name;
}

class ReadScanTest : public ::testing::TestWithParam<ScanCase> {
  protected:
    std::string Path(const char* name) const { return folder_.Path(name).string(); }

    int Run(const std::vector<std::string>& arguments, const std::string& output = {}) {
        return RunProgram(arguments, output, folder_.Path("tool.err"));
    }
    std::string Errors() const { return ReadText(folder_.Path("tool.err")); }

    void MakeForm() {
        ASSERT_EQ(Run({VORLATIX_MKFORM, "--fields", kDemoForm, "--output", Path("form.pbm")}), 0) << Errors();
        ASSERT_EQ(Run({VORLATIX_MKREF, "--image", Path("form.pbm"), "--fields", kDemoForm, "--output",
                       Path("form.ref")}),
                  0)
            << Errors();
        std::ofstream(Path("fill.json")) << kFill;
    }

    // The scan file of the case; mkscan's bitmap converted as the format says.
    std::string MakeScanFile(const ScanCase& c) {
        std::vector<std::string> mkscan{VORLATIX_MKSCAN,   "--image", Path("form.pbm"),
                                        "--fields",        kDemoForm, "--fill",
                                        Path("fill.json"), "--seed",  "7"};
        mkscan.insert(mkscan.end(), c.mkscanOptions.begin(), c.mkscanOptions.end());
        const std::string pbm = Path("scan.pbm");
        auto tiff = [&](const char* compression) {
            const std::string file = Path("scan.tif");
            std::vector<std::string> pamtotiff{"pamtotiff", compression};
            if (c.dotsPerInch != 0) {
                const std::string dpi = std::to_string(c.dotsPerInch);
                pamtotiff.insert(pamtotiff.end(), {"-xresolution", dpi, "-yresolution", dpi});
            }
            pamtotiff.push_back(pbm);
            EXPECT_EQ(Run(pamtotiff, file), 0) << Errors();
            return file;
        };
        if (c.format == Format::kMissing) {
            return Path("no-such-scan.tif");
        }
        if (c.format == Format::kGarbage) {
            std::ofstream(Path("garbage.tif")) << "II*\0 this is not an image at all";
            return Path("garbage.tif");
        }
        if (c.format == Format::kOwnTiff) {
            mkscan.insert(mkscan.end(), {"--output", Path("own.tif")});
            EXPECT_EQ(Run(mkscan), 0) << Errors();
            return Path("own.tif");
        }
        mkscan.insert(mkscan.end(), {"--output", pbm});
        EXPECT_EQ(Run(mkscan), 0) << Errors();
        switch (c.format) {
            case Format::kTiffG4:
                return tiff("-g4");
            case Format::kTiffG3:
                return tiff("-g3");
            case Format::kTiffLzw:
                return tiff("-lzw");
            case Format::kTiffNone:
                return tiff("-none");
            case Format::kBmp:
                EXPECT_EQ(Run({"ppmtobmp", pbm}, Path("scan.bmp")), 0) << Errors();
                return Path("scan.bmp");
            case Format::kPcx:
                EXPECT_EQ(Run({"ppmtopcx", pbm}, Path("scan.pcx")), 0) << Errors();
                return Path("scan.pcx");
            case Format::kGrayTiff:
                EXPECT_EQ(Run({"pamdepth", "255", pbm}, Path("gray.pgm")), 0) << Errors();
                EXPECT_EQ(Run({"pamtotiff", "-lzw", Path("gray.pgm")}, Path("gray.tif")), 0) << Errors();
                return Path("gray.tif");
            default:
                return std::string();
        }
    }

    void WriteSettings(const ScanCase& c) {
        std::ofstream(Path("Vorlatix.ini"))
            << "[Options]\nAutoOrient=" << c.autoOrient << "\nAutoScale=1\nMaxSkew=" << c.maxSkew
            << "\nOMRThreshold=0\nWarningLevel=1\n";
        setenv("VORLATIX_CONFIG", Path("Vorlatix.ini").c_str(), 1);
    }

    static constexpr const char* kDemoForm = VORLATIX_DEMO_DIR "/form.json";
    TempFolder folder_{"vorlatix-scan"};
};

TEST_P(ReadScanTest, ReadsEveryFieldOrRefusesTheScan) {
    const ScanCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(MakeForm());
    const std::string scan = MakeScanFile(c);
    ASSERT_FALSE(HasFailure());
    WriteSettings(c);

    VorlatixClient server(VORLATIX_SERVER);
    ASSERT_TRUE(server.Call("OpenRefForm", {Path("form.ref")}).get<bool>());
    const bool loaded = server.Call("LoadDocForm", {scan}).get<bool>();
    ASSERT_EQ(loaded, c.loads);
    if (!loaded) {
        // Nothing of a half-done load answers: no registration and no values.
        EXPECT_EQ(server.Call("GetSimilarity").get<double>(), 0.0);
        EXPECT_EQ(server.Call("GetBarcodeValue", {51}).get<std::string>(), "");
        EXPECT_EQ(server.Release(), 0);
        return;
    }
    const nlohmann::json reading = FormReading::ReadValues(server);
    EXPECT_EQ(server.Release(), 0);

    const nlohmann::json& fields = reading.at("fields");
    ASSERT_EQ(fields.size(), static_cast<std::size_t>(kFieldCount));
    for (const auto& [index, value] : ExpectedValues()) {
        EXPECT_EQ(fields[index].at("value"), value) << "field " << index;
    }
    const std::string linear = fields[kLinear].at("value").get<std::string>();
    EXPECT_NEAR(std::atof(linear.c_str()), kLinearPosition, 0.01) << linear;
    EXPECT_EQ(reading.at("registration").at("upsideDown").get<bool>(), c.upsideDown);
    EXPECT_TRUE(reading.at("registration").at("similarityAboveWarning").get<bool>());
}

// vorlatix-read prints the same reading, as JSON or as a table.
TEST_F(ReadScanTest, VorlatixReadPrintsEveryValueAndTheRegistration) {
    const ScanCase clean{"Clean", {"--skew", "1"}, Format::kOwnTiff, 3, 1, true, false};
    ASSERT_NO_FATAL_FAILURE(MakeForm());
    const std::string scan = MakeScanFile(clean);
    ASSERT_FALSE(HasFailure());
    WriteSettings(clean);
    setenv("VORLATIX_SERVER", VORLATIX_SERVER, 1);

    ASSERT_EQ(Run({VORLATIX_READ, "--json", Path("form.ref"), scan}, Path("reading.json")), 0) << Errors();
    const nlohmann::json reading = nlohmann::json::parse(ReadText(Path("reading.json")));
    EXPECT_EQ(reading.at("scan"), scan);
    EXPECT_EQ(reading.at("form"), Path("form.ref"));
    const nlohmann::json& fields = reading.at("fields");
    ASSERT_EQ(fields.size(), static_cast<std::size_t>(kFieldCount));
    EXPECT_EQ(fields[0].at("kind"), "group");
    EXPECT_EQ(fields[0].at("groupEnd"), 4);
    EXPECT_EQ(fields[1].at("kind"), "checkbox");
    EXPECT_EQ(fields[54].at("kind"), "barcode");
    EXPECT_EQ(fields[kLinear].at("kind"), "linear");
    for (const auto& [index, value] : ExpectedValues()) {
        EXPECT_EQ(fields[index].at("value"), value) << "field " << index;
    }
    EXPECT_NEAR(reading.at("registration").at("skew").get<double>(), -1.0, 0.3);
    EXPECT_FALSE(reading.at("registration").at("upsideDown").get<bool>());

    ASSERT_EQ(Run({VORLATIX_READ, Path("form.ref"), scan}, Path("reading.txt")), 0) << Errors();
    const std::string table = ReadText(Path("reading.txt"));
    EXPECT_EQ(table.rfind("index kind", 0), 0u) << table;
    EXPECT_NE(table.find("Vorlatix-128"), std::string::npos) << table;
    EXPECT_NE(table.find("\nregistration: similarity "), std::string::npos) << table;
}

const ScanCase kCases[] = {
    {"Clean", {}, Format::kTiffG4, 3, 1, true, false},
    {"SkewedWithinTheLargestSkew",
     {"--skew", "2.5", "--shift", "12", "-8"},
     Format::kTiffG4,
     3,
     1,
     true,
     false},
    {"SkewedTheOtherWay", {"--skew", "-1.5"}, Format::kTiffG4, 3, 1, true, false},
    {"SkewedBeyondTheLargestSkew", {"--skew", "7"}, Format::kTiffG4, 3, 1, false, false},
    {"Shifted", {"--shift", "45", "-30"}, Format::kTiffG4, 3, 1, true, false},
    {"Scaled", {"--scale-x", "1.04", "--scale-y", "0.97"}, Format::kTiffG4, 3, 1, true, false},
    {"At200DpiOfA300DpiForm",
     {"--scale-x", "0.6667", "--scale-y", "0.6667"},
     Format::kTiffG4,
     3,
     1,
     true,
     false,
     200},
    {"UpsideDownTurnedBack", {"--rotate180", "--skew", "1"}, Format::kTiffG4, 3, 1, true, true},
    {"UpsideDownWithoutTheOrientationOption", {"--rotate180"}, Format::kTiffG4, 3, 0, false, false},
    {"Noisy", {"--noise", "0.002", "11", "--skew", "1"}, Format::kTiffG4, 3, 1, true, false},
    {"TiffG3", {"--skew", "1"}, Format::kTiffG3, 3, 1, true, false},
    {"TiffLzw", {"--skew", "1"}, Format::kTiffLzw, 3, 1, true, false},
    {"TiffUncompressed", {"--skew", "1"}, Format::kTiffNone, 3, 1, true, false},
    {"Bmp", {"--skew", "1"}, Format::kBmp, 3, 1, true, false},
    {"Pcx", {"--skew", "1"}, Format::kPcx, 3, 1, true, false},
    {"TiffWrittenByMkscan", {"--skew", "1"}, Format::kOwnTiff, 3, 1, true, false},
    {"EightBitGray", {}, Format::kGrayTiff, 3, 1, false, false},
    {"NotAnImage", {}, Format::kGarbage, 3, 1, false, false},
    {"MissingFile", {}, Format::kMissing, 3, 1, false, false},
};

INSTANTIATE_TEST_SUITE_P(Scans, ReadScanTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ScanCase>& info) { return info.param.name; });

}  // namespace
