// mkform: draws the blank printed form of a JSON description, for mkref and mkscan to take.
//
//   mkform --fields FIELDS.json --output FORM.pbm [--size W H]
//
// FIELDS.json is the description mkref takes, with the form's rules in its "lines". The form is A4 at
// 300 dots per inch (2480 x 3508) unless --size says otherwise.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/FormDrawing.h"
#include "tools/PbmImage.h"
#include "tools/RefDescription.h"

namespace {

constexpr const char* kUsage = "usage: mkform --fields FIELDS.json --output FORM.pbm [--size W H]";
constexpr LONG kLargestSide = 100000;

int Fail(const std::string& message) {
    std::fprintf(stderr, "mkform: %s\n", message.c_str());
    return 1;
}

bool ParseSide(const char* text, LONG& side) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value <= 0 || value > kLargestSide) {
        return false;
    }
    side = static_cast<LONG>(value);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string fieldsPath;
    std::string outputPath;
    LONG width = kA4Width;
    LONG height = kA4Height;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool known = option == "--fields" || option == "--output" || option == "--size";
        if (!known) {
            return Fail("unknown option " + option + "; " + kUsage);
        }
        const int values = option == "--size" ? 2 : 1;
        if (i + values >= argc) {
            return Fail(option + " needs a value; " + kUsage);
        }
        if (option == "--fields") {
            fieldsPath = argv[i + 1];
        } else if (option == "--output") {
            outputPath = argv[i + 1];
        } else if (!ParseSide(argv[i + 1], width) || !ParseSide(argv[i + 2], height)) {
            return Fail("--size takes a width and a height from 1 to " + std::to_string(kLargestSide));
        }
        i += values;
    }
    if (fieldsPath.empty() || outputPath.empty()) {
        return Fail(kUsage);
    }

    std::ifstream fieldsFile(fieldsPath);
    if (!fieldsFile) {
        return Fail("cannot open " + fieldsPath);
    }
    std::stringstream text;
    text << fieldsFile.rdbuf();
    std::string error;
    const std::optional<RefDescription> description = ParseRefDescription(text.str(), error);
    if (!description) {
        return Fail(fieldsPath + ": " + error);
    }
    const std::optional<PbmImage> form = DrawBlankForm(*description, width, height, error);
    if (!form) {
        return Fail(fieldsPath + ": " + error);
    }
    if (!WritePbm(outputPath, *form)) {
        std::remove(outputPath.c_str());
        return Fail("cannot write " + outputPath);
    }
    return 0;
}
