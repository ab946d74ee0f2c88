// A scan file comes from outside: whatever its bytes, opening it as an image and reading every row of it
// through the tiles, the reader and the codecs must end, stay in bounds and keep to the memory budget.
#include "imaging/FeStartup.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "imaging/FeImg.h"
#include "imaging/FeReadContext.h"

namespace {

// A declared page larger than this, in pixels or in rows, is opened but not read through: its rows are
// white anyway once the data runs out, and reading them would only make the run slow. Every row costs its
// own trip through the tiles and the reader however narrow it is, so a page a few pixels wide and millions
// of rows tall is slow within the pixel budget; no scan is taller than a metre at 1200 dpi.
constexpr std::int64_t mostPixels = std::int64_t{16} << 20;
constexpr std::int64_t mostRows = 65536;

// The file every input is written to, removed when the run ends.
class ScratchFile {
  public:
    ScratchFile() {
        char pattern[] = "/tmp/fuzz-image-XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd >= 0) {
            close(fd);
            path_ = pattern;
        }
    }
    ~ScratchFile() {
        if (!path_.empty()) {
            std::remove(path_.c_str());
        }
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ScratchFile scratch;
    const std::string& path = scratch.path();
    std::FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return 0;
    }
    const bool written = std::fwrite(data, 1, size, file) == size;
    std::fclose(file);
    if (!written) {
        return 0;
    }
    const FeImg image = FeImg::open(path.c_str(), false, FePoint(-1, -1));
    if (!image.isValid() || image.size().y > mostRows ||
        std::int64_t{image.size().x} * image.size().y > mostPixels) {
        return 0;
    }
    std::unique_ptr<FeReadContext> rows = image.readRect(FePoint(0, 0), FePoint(0, 0), 0, -1);
    if (rows == nullptr) {
        return 0;
    }
    while (rows->rowsRemaining() > 0 && rows->nextRowData() != nullptr) {
    }
    return 0;
}
