// mkref: makes a .ref reference form from a blank form image and a JSON description of its fields.
//
//   mkref --image FORM.pbm --fields FIELDS.json --output FORM.ref
//
// The lines are detected from the image as the server detects them; the form's name comes from the
// description ("name", which should begin with a version magic such as "Vorlatix3.6:").
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "forms/CAcfRefForm.h"
#include "tools/PbmImage.h"
#include "tools/RefDescription.h"

namespace {

int Fail(const std::string& message) {
    std::fprintf(stderr, "mkref: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string imagePath;
    std::string fieldsPath;
    std::string outputPath;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--image") {
            imagePath = argv[i + 1];
        } else if (option == "--fields") {
            fieldsPath = argv[i + 1];
        } else if (option == "--output") {
            outputPath = argv[i + 1];
        } else {
            return Fail("unknown option " + option);
        }
    }
    if (argc % 2 == 0 || imagePath.empty() || fieldsPath.empty() || outputPath.empty()) {
        return Fail("usage: mkref --image FORM.pbm --fields FIELDS.json --output FORM.ref");
    }

    std::string error;
    const std::optional<PbmImage> image = ReadPbm(imagePath, error);
    if (!image) {
        return Fail(error);
    }
    std::ifstream fieldsFile(fieldsPath);
    if (!fieldsFile) {
        return Fail("cannot open " + fieldsPath);
    }
    std::stringstream text;
    text << fieldsFile.rdbuf();
    std::optional<RefDescription> description = ParseRefDescription(text.str(), error);
    if (!description) {
        return Fail(fieldsPath + ": " + error);
    }

    CAcfRefForm form(description->name);
    if (!form.LoadImageBits(image->width, image->height, image->rows.data(), image->RowLength())) {
        return Fail("the image of " + imagePath + " cannot be held as a form");
    }
    if (!form.AnalyzeLines()) {
        return Fail("no printed lines were found in " + imagePath);
    }
    form.SetFields(*description->fields);
    if (!form.SaveRef(outputPath.c_str())) {
        return Fail("cannot write " + outputPath);
    }
    return 0;
}
