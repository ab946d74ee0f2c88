// Any text either is refused or survives a rewrite unchanged: what the store writes back it reads back.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/win/SettingsDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto document = SettingsDocument::Parse(text);
    if (!document) {
        return 0;
    }
    std::string written = document->Serialize();
    auto reread = SettingsDocument::Parse(written);
    if (!reread || !(*reread == *document) || reread->Serialize() != written) {
        std::abort();
    }
    return 0;
}
