// A reference form file is handed to the server by whoever drives it: any bytes must load or be refused,
// and a form that loads must be whole.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "forms/CAcfRefForm.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    CAcfRefForm form;
    if (!form.LoadRef(in)) {
        if (form.GetLineSet() != nullptr || form.GetFields() != nullptr || form.IsBilevel()) {
            std::abort();
        }
        return 0;
    }
    const AcfLineSet* lines = form.GetLineSet();
    if (lines == nullptr || form.GetFields() == nullptr || !form.IsBilevel() ||
        form.GetImageSize() != CSize(lines->width, lines->height)) {
        std::abort();
    }
    return 0;
}
