/*
 * Loads and saves one-bit bitmaps. Reading takes the two magic characters, then the width and
 * height through ReadNumber, sizes the rows from them and fills these with one block read or digit
 * by digit; both ways end in the same packed layout. Writing always gives the raw form and puts
 * out the rows as they are, so they must already hold RowLength() * height bytes.
 */
#include "tools/PbmImage.h"

#include <cctype>
#include <fstream>

namespace {

// Bounds the memory a header can ask for: at most 12500 bytes a row times 100000 rows.
constexpr LONG kLargestSide = 100000;

// Skips white space and comments, then reads a decimal number.
bool ReadNumber(std::istream& in, LONG& value) {
    // Peeking leaves the first character of the number, and later the one after it, in the stream.
    for (int c = in.peek(); c != EOF; c = in.peek()) {
        if (c == '#') {
            std::string comment;
            std::getline(in, comment);
        } else if (std::isspace(c)) {
            in.get();
        } else {
            break;
        }
    }
    long long number = 0;
    int digits = 0;
    // Twelve digits fit a long long with room to spare, so the sum cannot overflow before the
    // range test.
    for (int c = in.peek(); c != EOF && std::isdigit(c) && digits < 12; c = in.peek(), ++digits) {
        number = number * 10 + (in.get() - '0');
    }
    value = static_cast<LONG>(number);
    return digits > 0 && number <= kLargestSide;
}

}  // namespace

std::optional<PbmImage> ReadPbm(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return std::nullopt;
    }
    char magic[2] = {};
    in.read(magic, 2);
    const bool raw = magic[0] == 'P' && magic[1] == '4';
    const bool plain = magic[0] == 'P' && magic[1] == '1';
    PbmImage image;
    // The order matters: width comes before height in the stream. A file under two bytes leaves
    // zeros in the magic and fails here.
    if (!(raw || plain) || !ReadNumber(in, image.width) || !ReadNumber(in, image.height) ||
        image.width <= 0 || image.height <= 0) {
        error = path + " is not a one-bit portable bitmap";
        return std::nullopt;
    }
    const std::size_t rowLength = static_cast<std::size_t>(image.RowLength());
    image.rows.assign(rowLength * static_cast<std::size_t>(image.height), 0);
    if (raw) {
        in.get();  // the single white space character before the raster
        in.read(reinterpret_cast<char*>(image.rows.data()), static_cast<std::streamsize>(image.rows.size()));
        if (in.gcount() != static_cast<std::streamsize>(image.rows.size())) {
            error = path + " ends before its last row";
            return std::nullopt;
        }
        return image;
    }
    for (LONG y = 0; y < image.height; ++y) {
        for (LONG x = 0; x < image.width; ++x) {
            int c = in.get();
            while (c != EOF && std::isspace(c)) {
                c = in.get();
            }
            // The end of the file lands here too, being neither digit. Digits may stand without
            // space between them.
            if (c != '0' && c != '1') {
                error = path + " holds something other than 0 and 1 in its raster";
                return std::nullopt;
            }
            if (c == '1') {
                image.rows[static_cast<std::size_t>(y) * rowLength + static_cast<std::size_t>(x / 8)] |=
                    static_cast<BYTE>(0x80u >> (x % 8));
            }
        }
    }
    return image;
}

bool WritePbm(const std::string& path, const PbmImage& image) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "P4\n" << image.width << ' ' << image.height << '\n';
    out.write(reinterpret_cast<const char*>(image.rows.data()),
              static_cast<std::streamsize>(image.rows.size()));
    return static_cast<bool>(out);
}
