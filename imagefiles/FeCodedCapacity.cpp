#include "imagefiles/FeCodedCapacity.h"

#include <limits>

namespace {

// Every CCITT row, Group 3 or Group 4, ends only on a code, and no code is shorter than one bit: a Group 4
// row the same as the row above it is a single vertical-mode bit whatever its width.
constexpr std::int64_t faxRowsPerByte = 8;
// An LZW code is at least 9 bits wide and stands for at most one string of the 12-bit table: codes 258 to
// 4094 each add one byte to the longest string before them, so no string is longer than 3839 bytes.
constexpr std::int64_t lzwLongestString = 3839;
constexpr std::int64_t lzwShortestCodeBits = 9;
// A PackBits run is two bytes for up to 128 copies; the run-length bytes of PCX code up to 63.
constexpr std::int64_t packBitsLongestRun = 128;
constexpr std::int64_t pcxLongestRun = 63;

bool startsWith(std::string_view name, std::string_view prefix) {
    return name.substr(0, prefix.size()) == prefix;
}

std::int64_t rowsOf(std::int64_t bytes, std::int64_t rowBytes) {
    return rowBytes > 0 ? bytes / rowBytes : std::numeric_limits<std::int64_t>::max();
}

}  // namespace

std::optional<std::int64_t> feLargestDecodedRows(std::string_view codecName, std::int64_t codedBytes,
                                                 std::int64_t rowBytes) {
    if (codedBytes < 0) {
        return std::nullopt;
    }
    if (startsWith(codecName, "CCITT ")) {
        return codedBytes * faxRowsPerByte;
    }
    if (startsWith(codecName, "TIFF LZW") || startsWith(codecName, "LZW")) {
        // The last code may be cut off by the end of the data yet still be read, bits past the end as 0.
        const std::int64_t codes = codedBytes * 8 / lzwShortestCodeBits + 1;
        return rowsOf(codes * lzwLongestString, rowBytes);
    }
    if (codecName == "MACPAINT PACKBITS" || codecName == "MACPAINT PACKBITS LSB-TO-MSB") {
        return rowsOf((codedBytes + 1) / 2 * packBitsLongestRun, rowBytes);
    }
    if (startsWith(codecName, "ZSOFT PACKBITS")) {
        return rowsOf((codedBytes + 1) / 2 * pcxLongestRun, rowBytes);
    }
    return std::nullopt;
}
