// Reads a 10,000 x 14,000 one-bit page (17.5 MB of pixels) from a Group 4 TIFF file through a lazily
// opened image under the 8 MiB tile budget, every row pulled, and reports the process's peak resident
// memory. libtiff writes the page a strip at a time first, so that making it costs next to nothing.
#include "imaging/FeStartup.h"

#include <sys/resource.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/FeImg.h"
#include "imaging/FeLibrary.h"

namespace {

constexpr std::uint32_t width = 10000;
constexpr std::uint32_t height = 14000;
constexpr std::size_t pageRowBytes = width / 8;

// Ruled lines and scattered marks, as on a scanned form; the same for writing and checking.
void pageRow(std::uint32_t y, std::vector<std::uint8_t>& row) {
    std::fill(row.begin(), row.end(), std::uint8_t{0});
    if (y % 400 < 8) {
        std::fill(row.begin() + 40, row.end() - 40, std::uint8_t{0xFF});
    }
    for (std::uint32_t x = 600; x < width; x += 1200) {
        row[x / 8] = 0xF0;
    }
    if (y % 400 > 100 && y % 400 < 300) {
        for (std::uint32_t k = 0; k < 40; ++k) {
            const std::uint32_t at = (y * 7919 + k * 104729) % pageRowBytes;
            row[at] = static_cast<std::uint8_t>(y * 31 + k);
        }
    }
}

long peakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main() {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("vorlatix-peak-" + std::to_string(::getpid()) + ".tif");
    std::vector<std::uint8_t> row(pageRowBytes);
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (tiff == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 128u);
    for (std::uint32_t y = 0; y < height; ++y) {
        pageRow(y, row);
        TIFFWriteScanline(tiff, row.data(), y, 0);
    }
    TIFFClose(tiff);
    const long beforeKiB = peakKiB();

    int status = 0;
    std::uint64_t trackedPeak = 0;
    {
        const FeImg image = FeImg::open(path.c_str(), false, FePoint(-1, -1));
        std::unique_ptr<FeReadContext> node = image.readRect(FePoint(0, 0), FePoint(0, 0), 0, -1);
        if (node == nullptr) {
            std::fprintf(stderr, "%s does not read as an image\n", path.c_str());
            status = 1;
        }
        for (std::uint32_t y = 0; status == 0 && y < height; ++y) {
            const BYTE* got = node->nextRowData();
            pageRow(y, row);
            if (got == nullptr || std::memcmp(got, row.data(), pageRowBytes) != 0) {
                std::fprintf(stderr, "row %u is not the page's\n", y);
                status = 1;
            }
            trackedPeak = std::max<std::uint64_t>(trackedPeak, feCurrentContext()->memoryInUseBytes());
        }
    }
    std::filesystem::remove(path);
    std::printf("page %u x %u one-bit (%.1f MiB of pixels), tile budget %.1f MiB\n", width, height,
                static_cast<double>(pageRowBytes) * height / 1048576.0, feDefaultLimitBytes / 1048576.0);
    std::printf("peak tracked tile memory %.1f MiB\n", static_cast<double>(trackedPeak) / 1048576.0);
    std::printf("peak resident memory %.1f MiB (%.1f MiB before reading)\n", peakKiB() / 1024.0,
                beforeKiB / 1024.0);
    return status;
}
