// Writes the codec targets' largest seeds, a megabyte each (the targets' length limit), that no encoder would
// make: zero bits, one bits, end-of-line codes over and over, and noise, each behind the bytes that choose
// the target's variant and width. A decoder whose time grows faster than its input takes far longer than the
// fuzzer's time limit on these, so it fails the run rather than passing unseen.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/imagefiles/HostileBytes.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr std::size_t seedBytes = std::size_t{1} << 20;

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
        HostileKind bytes;
        // The facsimile variant: the search for an EOL is what long stretches of zeros stress.
        unsigned char ccittVariant;
    };
    const Kind kinds[] = {{"zeros", HostileKind::zeros, 2},
                          {"ones", HostileKind::ones, 0},
                          {"eols", HostileKind::eols, 4},
                          {"random", HostileKind::noise, 6}};
    for (const Kind& kind : kinds) {
        const Bytes rest = HostileBytes(kind.bytes, seedBytes);
        const std::string file = std::string("/megabyte-") + kind.name;
        // A 2480-pixel row, as a 300 dpi A4 page has.
        write(corpus + "/ccitt" + file, {kind.ccittVariant, 0x09, 0xAF}, rest);
        // Old-style and TIFF LZW in turn, 8-bit rows of 2048 pixels.
        write(corpus + "/lzw" + file, {static_cast<unsigned char>(kind.ccittVariant % 4), 0x07, 0xFF}, rest);
        write(corpus + "/packbits" + file, {0x0F, 0xFF}, rest);
    }
    return 0;
}
