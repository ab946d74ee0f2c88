// Writes the codec targets' largest seeds, a megabyte each (the targets' length limit), that no encoder would
// make: zero bits, one bits, end-of-line codes over and over, and noise, each behind the bytes that choose
// the target's variant and width. A decoder whose time grows faster than its input takes far longer than the
// fuzzer's time limit on these, so it fails the run rather than passing unseen.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

constexpr std::size_t seedBytes = std::size_t{1} << 20;

Bytes body(const std::string& kind) {
    Bytes bytes(seedBytes, 0);
    if (kind == "ones") {
        bytes.assign(seedBytes, 0xFF);
    } else if (kind == "eols") {
        // Two 12-bit EOL codes in every three bytes.
        for (std::size_t at = 0; at < seedBytes; ++at) {
            bytes[at] = at % 3 == 1 ? 0x10 : (at % 3 == 2 ? 0x01 : 0x00);
        }
    } else if (kind == "random") {
        std::mt19937 random(2027);
        for (unsigned char& byte : bytes) {
            byte = static_cast<unsigned char>(random());
        }
    }
    return bytes;
}

void write(const std::string& path, const Bytes& head, const Bytes& rest) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(head.data(), 1, head.size(), file) != head.size() ||
        std::fwrite(rest.data(), 1, seedBytes - head.size(), file) != seedBytes - head.size() ||
        std::fclose(file) != 0) {
        std::fprintf(stderr, "make-codec-seeds: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

}  // namespace

// make-codec-seeds <corpus folder>: writes <folder>/{ccitt,lzw,packbits}/megabyte-<kind>.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-codec-seeds <corpus folder>\n");
        return 2;
    }
    const std::string corpus = argv[1];
    struct Kind {
        const char* name;
        // The facsimile variant: the search for an EOL is what long stretches of zeros stress.
        unsigned char ccittVariant;
    };
    const Kind kinds[] = {{"zeros", 2}, {"ones", 0}, {"eols", 4}, {"random", 6}};
    for (const Kind& kind : kinds) {
        const Bytes rest = body(kind.name);
        const std::string file = std::string("/megabyte-") + kind.name;
        // A 2480-pixel row, as a 300 dpi A4 page has.
        write(corpus + "/ccitt" + file, {kind.ccittVariant, 0x09, 0xAF}, rest);
        // Old-style and TIFF LZW in turn, 8-bit rows of 2048 pixels.
        write(corpus + "/lzw" + file, {static_cast<unsigned char>(kind.ccittVariant % 4), 0x07, 0xFF}, rest);
        write(corpus + "/packbits" + file, {0x0F, 0xFF}, rest);
    }
    return 0;
}
