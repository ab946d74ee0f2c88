// The codecs against libtiff on the same A4 300 dpi pages, coded into the same in-memory strips. Every
// case checks before timing that both sides give the same rows; libtiff works on a TIFF held in
// memory, so neither side touches a file.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include "imagefiles/FeCodecInterface.h"
#include "imagefiles/FeG3G4PlaneCodec.h"
#include "imagefiles/FeLZWPlaneCodec.h"
#include "imagefiles/FePKBPlaneCodec.h"

namespace {

using Bytes = std::vector<BYTE>;

// At 64 rows a strip the 3508 rows make 55 strips: 54 full ones and a last one of 3508 - 54 * 64 =
// 52 rows. The width divides by 8, so a one-bit row is exactly 310 bytes with no padding bits to
// compare.
constexpr std::int32_t a4Width = 2480;
constexpr std::int32_t a4Height = 3508;
constexpr std::int32_t rowsPerStrip = 64;

// Ends the whole benchmark run, not just the current case, so no timing is printed for codecs that
// differ. Being noreturn also lets ourCodec end with a call to it instead of a return value.
[[noreturn]] void disagree(const char* what) {
    std::fprintf(stderr, "bench-codecs: %s\n", what);
    std::abort();
}

// A TIFF file in memory for libtiff's client interface.
class MemoryTiff {
  public:
    // Rewinds but keeps the bytes, so a file written in one session can be reopened with "r". For
    // writing, the caller clears first. libtiff holds `this` as its handle until TIFFClose, so the
    // object must stay where it is while the TIFF is open.
    TIFF* open(const char* mode) {
        position_ = 0;
        return TIFFClientOpen("memory", mode, this, read, write, seek, close, size, map, unmap);
    }
    // The vector keeps its capacity, so coding a page again into the same object seldom has to
    // allocate.
    void clear() {
        bytes_.clear();
        position_ = 0;
    }

  private:
    static MemoryTiff& of(thandle_t handle) { return *static_cast<MemoryTiff*>(handle); }
    static tmsize_t read(thandle_t handle, void* buffer, tmsize_t count) {
        MemoryTiff& file = of(handle);
        const auto available =
            static_cast<tmsize_t>(file.bytes_.size()) - static_cast<tmsize_t>(file.position_);
        // Gives a short count at the end of the data: with 10 bytes held, 4 asked for at position
        // 8 yield 2. A seek may have gone past the end, which makes `available` negative; the
        // clamp turns that into 0 bytes read.
        const tmsize_t taken = std::max<tmsize_t>(0, std::min(count, available));
        std::memcpy(buffer, file.bytes_.data() + file.position_, static_cast<std::size_t>(taken));
        file.position_ += static_cast<toff_t>(taken);
        return taken;
    }
    static tmsize_t write(thandle_t handle, void* buffer, tmsize_t count) {
        MemoryTiff& file = of(handle);
        const std::size_t end = static_cast<std::size_t>(file.position_) + static_cast<std::size_t>(count);
        // Grows only when the write runs past the end. libtiff also goes back to patch offsets it
        // has already written, such as the one in the header that leads to the directory, and
        // those writes must overwrite in place without cutting the file short.
        if (file.bytes_.size() < end) {
            file.bytes_.resize(end);
        }
        std::memcpy(file.bytes_.data() + file.position_, buffer, static_cast<std::size_t>(count));
        file.position_ = end;
        return count;
    }
    // SEEK_SET needs no branch, as the offset is then already absolute. toff_t is unsigned, so a
    // negative step arrives wrapped and the addition wraps it back. Seeking past the end does not
    // grow the file; a later write does, and resize fills the gap with zeros.
    static toff_t seek(thandle_t handle, toff_t offset, int whence) {
        MemoryTiff& file = of(handle);
        if (whence == SEEK_CUR) {
            offset += file.position_;
        } else if (whence == SEEK_END) {
            offset += file.bytes_.size();
        }
        file.position_ = offset;
        return offset;
    }
    // Nothing is released here: the bytes belong to the MemoryTiff and have to outlive TIFFClose,
    // because the decoders reopen them.
    static int close(thandle_t) { return 0; }
    static toff_t size(thandle_t handle) { return of(handle).bytes_.size(); }
    // Returning 0 tells libtiff that the file cannot be mapped, so it fetches its data through
    // `read`, and unmap has nothing to undo.
    static int map(thandle_t, void**, toff_t*) { return 0; }
    static void unmap(thandle_t, void*, toff_t) {}

    Bytes bytes_;
    toff_t position_ = 0;
};

// A scanned gray or RGB page: paper with noise, text strokes, a gradient band.
Bytes scanPage(std::int32_t channels) {
    // The fixed seed and the fully specified mt19937 give the same page on every run, so timings
    // of separate runs compare the same data.
    std::mt19937 random(300);
    Bytes page;
    page.reserve(static_cast<std::size_t>(a4Width) * a4Height * static_cast<std::size_t>(channels));
    for (std::int32_t y = 0; y < a4Height; ++y) {
        for (std::int32_t x = 0; x < a4Width; ++x) {
            BYTE value = 250;
            // The branches are tried in order, so the band right of column 2170 covers text and
            // noise alike. Its values climb from 2171 * 255 / 2480 = 223 to 254 at the last
            // column, in long runs of equal bytes.
            if (x > a4Width * 7 / 8) {
                value = static_cast<BYTE>(x * 255 / a4Width);
            } else if (y % 50 < 30 && (x / 5 + y / 4) % 13 == 0) {
                value = 30;
            } else if (random() % 7 == 0) {
                value = static_cast<BYTE>(236 + random() % 20);
            }
            for (std::int32_t c = 0; c < channels; ++c) {
                // Each further channel is darker by an eighth of the value: paper 250 becomes 250,
                // 219, 188 and ink 30 becomes 30, 27, 24. The result cannot go below zero, and a
                // gray page keeps `value` as it is. Differing channels keep an RGB pixel from
                // being one repeated byte.
                page.push_back(static_cast<BYTE>(value - c * (value / 8)));
            }
        }
    }
    return page;
}

// One codec's page: the pixels, libtiff's strips of them, and the file libtiff reads them from.
struct CodecPage {
    // The caller sets channels, compression, predictor and ourName; prepare() derives the rest
    // from them.
    std::int32_t channels = 1;
    int compression = COMPRESSION_NONE;
    int predictor = PREDICTOR_NONE;
    const char* ourName = "";
    std::int32_t rowBytes = 0;
    Bytes pixels;
    // The coded bytes of each strip as libtiff wrote them, without TIFF headers. Our decoders read
    // these, while libtiffDecode uses only their number and takes its data from `file`.
    std::vector<Bytes> strips;
    MemoryTiff file;

    // The last strip is shorter: strip 54 has min(64, 3508 - 3456) = 52 rows. Without this both
    // readers would run past the end of the page.
    std::int32_t stripRows(std::size_t strip) const {
        return std::min<std::int32_t>(rowsPerStrip,
                                      a4Height - static_cast<std::int32_t>(strip) * rowsPerStrip);
    }
    // Place of the strip's first row in the uncompressed page. It depends on rowBytes, so that
    // must be set first: strip 2 of an RGB page starts at 2 * 64 * 7440 = 952320.
    std::size_t stripOffset(std::size_t strip) const {
        return strip * static_cast<std::size_t>(rowsPerStrip) * static_cast<std::size_t>(rowBytes);
    }
};

// Hands back an open TIFF with its tags set and no strips yet; the caller writes them and closes
// it. Both libtiff's own encoding and the check of our strips start here, so the two files
// describe the same image.
TIFF* startTiff(MemoryTiff& file, const CodecPage& page) {
    // A file left from an earlier pass must go first, or a shorter new one would keep the old
    // one's tail.
    file.clear();
    TIFF* tiff = file.open("w");
    if (tiff == nullptr) {
        disagree("libtiff cannot open a file in memory");
    }
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(a4Width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(a4Height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, page.channels);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, page.channels == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, page.compression);
    // The predictor tag belongs to the codec and is known to libtiff only once the compression has
    // been set, so this has to follow TIFFTAG_COMPRESSION.
    if (page.predictor != PREDICTOR_NONE) {
        TIFFSetField(tiff, TIFFTAG_PREDICTOR, page.predictor);
    }
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(rowsPerStrip));
    return tiff;
}

// The target file is separate from the page so that the timed encoder can write to a scratch file
// and leave page.file, which the decoders read, untouched.
void libtiffEncode(MemoryTiff& file, CodecPage& page) {
    TIFF* tiff = startTiff(file, page);
    const std::size_t strips = TIFFNumberOfStrips(tiff);
    for (std::size_t strip = 0; strip < strips; ++strip) {
        const auto bytes = static_cast<tmsize_t>(page.stripRows(strip)) * page.rowBytes;
        if (TIFFWriteEncodedStrip(tiff, static_cast<std::uint32_t>(strip),
                                  page.pixels.data() + page.stripOffset(strip), bytes) < 0) {
            disagree("libtiff cannot code a strip");
        }
    }
    // Closing writes the directory with the strip offsets and sizes; until then the file cannot be
    // read back. This is therefore part of the work encodeLibtiff times.
    TIFFClose(tiff);
}

// Opens the file anew for each page, so its time includes parsing the directory. `out` must
// already have the size of the whole page, as each strip is decoded straight into its place.
void libtiffDecode(CodecPage& page, Bytes& out) {
    TIFF* tiff = page.file.open("r");
    if (tiff == nullptr) {
        disagree("libtiff cannot read its own file");
    }
    for (std::size_t strip = 0; strip < page.strips.size(); ++strip) {
        const auto bytes = static_cast<tmsize_t>(page.stripRows(strip)) * page.rowBytes;
        // A strip that decodes to fewer bytes than its rows need counts as a failure, not just an
        // error return of -1.
        if (TIFFReadEncodedStrip(tiff, static_cast<std::uint32_t>(strip),
                                 out.data() + page.stripOffset(strip), bytes) != bytes) {
            disagree("libtiff cannot decode a strip");
        }
    }
    TIFFClose(tiff);
}

void prepare(CodecPage& page) {
    // Comes before the encoding, because stripOffset() and the byte count of each strip depend on
    // it.
    page.rowBytes = a4Width * page.channels;
    page.pixels = scanPage(page.channels);
    libtiffEncode(page.file, page);
    // The file is reopened for reading to fetch each strip still compressed, in a buffer sized
    // from the byte count in the directory. Our decoder thus gets the very bytes that libtiff
    // decodes.
    TIFF* tiff = page.file.open("r");
    for (std::uint32_t strip = 0; strip < TIFFNumberOfStrips(tiff); ++strip) {
        Bytes raw(static_cast<std::size_t>(TIFFGetStrileByteCount(tiff, strip)));
        TIFFReadRawStrip(tiff, strip, raw.data(), static_cast<tmsize_t>(raw.size()));
        page.strips.push_back(std::move(raw));
    }
    TIFFClose(tiff);
}

// Our row codec of the page's name, driven row by row as the plane-codec driver does. (The driver's
// sample normaliser would widen 24-bit rows to 32 bits, which libtiff does not do.)
std::unique_ptr<FeCodecInterface> ourCodec(const CodecPage& page, int direction) {
    // Direction 1 gives a decoder and 0 an encoder, as the callers use it. PackBits is chosen by
    // compression alone; the name only matters for LZW.
    if (page.compression == COMPRESSION_PACKBITS) {
        return newFePKBPlaneCodec(direction, 0);
    }
    // The LZW variants are found by name rather than by a fixed index, so their order does not
    // matter here. Each candidate that does not match is freed at the end of its turn, and a null
    // one is skipped.
    for (int variant = 0; variant < feLZWVariantCount; ++variant) {
        auto candidate = newFeLZWPlaneCodec(direction, variant);
        if (candidate != nullptr && std::strcmp(candidate->name(), page.ourName) == 0) {
            return candidate;
        }
    }
    disagree("no codec of that name");
}

void ourDecode(FeCodecInterface& codec, CodecPage& page, Bytes& out) {
    for (std::size_t strip = 0; strip < page.strips.size(); ++strip) {
        // Each TIFF strip is coded on its own, so the codec starts afresh for every one. Carrying
        // state such as the LZW table over from the strip before would give wrong rows.
        codec.init(a4Width, 8 * page.channels);
        codec.setBuffer(page.strips[strip].data(), static_cast<std::int32_t>(page.strips[strip].size()));
        BYTE* row = out.data() + page.stripOffset(strip);
        for (std::int32_t y = 0; y < page.stripRows(strip); ++y, row += page.rowBytes) {
            if (!codec.processRow(row)) {
                disagree("our decoder failed a row");
            }
        }
    }
}

// `buffer` is scratch space for one strip at a time and must hold the largest coded strip.
// `strips` must already have as many entries as page.strips, since they are assigned by index.
void ourEncode(FeCodecInterface& codec, CodecPage& page, Bytes& buffer, std::vector<Bytes>& strips) {
    for (std::size_t strip = 0; strip < page.strips.size(); ++strip) {
        codec.init(a4Width, 8 * page.channels);
        codec.setBuffer(buffer.data(), static_cast<std::int32_t>(buffer.size()));
        BYTE* row = page.pixels.data() + page.stripOffset(strip);
        for (std::int32_t y = 0; y < page.stripRows(strip); ++y, row += page.rowBytes) {
            if (!codec.processRow(row)) {
                disagree("our encoder refused a row");
            }
        }
        // finish() comes before the size is taken, so that whatever it still writes is counted.
        // The coded length is the buffer less what remains: with 1000 bytes and 400 remaining, the
        // first 600 are kept.
        codec.finish();
        strips[strip].assign(buffer.begin(), buffer.end() - codec.remaining());
    }
}

CodecPage& lzwPage(std::int32_t channels, int predictor) {
    // One page for each pairing of gray or RGB with or without predictor, shared by the ours and
    // libtiff cases. Empty pixels mark a page not yet made. The array is static, so the references
    // stay valid between benchmarks.
    static CodecPage pages[2][2];
    CodecPage& page = pages[channels == 3 ? 1 : 0][predictor == PREDICTOR_HORIZONTAL ? 1 : 0];
    if (page.pixels.empty()) {
        page.channels = channels;
        page.compression = COMPRESSION_LZW;
        page.predictor = predictor;
        // These must equal what the codec's name() returns, character for character, or ourCodec()
        // finds nothing and stops the run.
        page.ourName = predictor == PREDICTOR_HORIZONTAL ? "TIFF LZW PREDICTOR" : "TIFF LZW";
        prepare(page);
    }
    return page;
}

CodecPage& packBitsPage(std::int32_t channels) {
    static CodecPage pages[2];
    // The predictor keeps its default of none, so startTiff() writes no predictor tag for these
    // pages.
    CodecPage& page = pages[channels == 3 ? 1 : 0];
    if (page.pixels.empty()) {
        page.channels = channels;
        page.compression = COMPRESSION_PACKBITS;
        page.ourName = "MACPAINT PACKBITS";
        prepare(page);
    }
    return page;
}

void checkDecoders(CodecPage& page) {
    Bytes ours(page.pixels.size());
    Bytes theirs(page.pixels.size());
    ourDecode(*ourCodec(page, 1), page, ours);
    libtiffDecode(page, theirs);
    // Each result is compared with the original pixels and not just with the other, so two
    // decoders making the same mistake would still be caught.
    if (ours != page.pixels || theirs != page.pixels) {
        disagree("the decoders disagree");
    }
}

// Times `decode(out)`, which decodes a whole page of `bytes` bytes into `out`.
template <class Decode>
void timeDecode(benchmark::State& state, std::size_t bytes, Decode decode) {
    // Allocated once, outside the loop, so that the time is spent on decoding and not on getting
    // memory for a page.
    Bytes out(bytes);
    for (auto _ : state) {
        decode(out);
        benchmark::DoNotOptimize(out.data());
    }
    // The rate counts decoded bytes, not coded ones, so codecs that compress differently can still
    // be compared.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}

void decodeOurs(benchmark::State& state, CodecPage& page) {
    // The library may call a case several times while it looks for an iteration count, and the
    // check then runs again; it stays outside the timed loop.
    checkDecoders(page);
    auto codec = ourCodec(page, 1);
    timeDecode(state, page.pixels.size(), [&](Bytes& out) { ourDecode(*codec, page, out); });
}

void decodeLibtiff(benchmark::State& state, CodecPage& page) {
    checkDecoders(page);
    timeDecode(state, page.pixels.size(), [&](Bytes& out) { libtiffDecode(page, out); });
}

// libtiff decides for itself when to start a new table, so the strips may differ in bytes but never in
// the rows they give.
void checkLibtiffReads(const CodecPage& page, const std::vector<Bytes>& strips) {
    // Wraps our strips in a TIFF with the same tags as the page and has libtiff decode that. Raw
    // writing stores the bytes as they are, so libtiff's encoder takes no part.
    MemoryTiff file;
    TIFF* tiff = startTiff(file, page);
    for (std::size_t strip = 0; strip < strips.size(); ++strip) {
        // TIFFWriteRawStrip takes a pointer to writable data, while the strips here are const,
        // hence the copy.
        Bytes copy = strips[strip];
        TIFFWriteRawStrip(tiff, static_cast<std::uint32_t>(strip), copy.data(),
                          static_cast<tmsize_t>(copy.size()));
    }
    TIFFClose(tiff);
    // Only what libtiffDecode() reads is filled in: the row size, the file and the number of
    // strips. The strips themselves stay empty.
    CodecPage ours;
    ours.channels = page.channels;
    ours.rowBytes = page.rowBytes;
    ours.strips.resize(strips.size());
    // Copied only after TIFFClose, when no libtiff handle points at `file` any more; from here on
    // `ours.file` is opened through its own address.
    ours.file = file;
    Bytes rows(page.pixels.size());
    libtiffDecode(ours, rows);
    if (rows != page.pixels) {
        disagree("libtiff reads other rows from our strips");
    }
}

void encodeOurs(benchmark::State& state, CodecPage& page) {
    auto codec = ourCodec(page, 0);
    // Room for 64 rows that each reach the codec's stated maximum, so one buffer serves every
    // strip, the shorter last one included.
    Bytes buffer(static_cast<std::size_t>(codec->maxEncodedSize(page.rowBytes)) * rowsPerStrip);
    std::vector<Bytes> strips(page.strips.size());
    // An untimed pass first: it yields the strips to check and gives each one its memory, so the
    // timed passes can mostly reuse it. The copy out of the buffer remains part of the timed work.
    ourEncode(*codec, page, buffer, strips);
    checkLibtiffReads(page, strips);
    for (auto _ : state) {
        ourEncode(*codec, page, buffer, strips);
        benchmark::DoNotOptimize(strips.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page.pixels.size()));
}

void encodeLibtiff(benchmark::State& state, CodecPage& page) {
    // Lives across the iterations so that its memory is reused. Opening the TIFF, setting tags and
    // writing the directory are timed along with the coding.
    MemoryTiff file;
    for (auto _ : state) {
        libtiffEncode(file, page);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page.pixels.size()));
}

// The page is an argument and so is made before the timed loop starts. Whichever case asks for a
// page first pays for making it, and the later ones find it ready.
void BM_DecodePackBitsGray_ours(benchmark::State& state) {
    decodeOurs(state, packBitsPage(1));
}
void BM_DecodePackBitsGray_libtiff(benchmark::State& state) {
    decodeLibtiff(state, packBitsPage(1));
}
void BM_EncodePackBitsGray_ours(benchmark::State& state) {
    encodeOurs(state, packBitsPage(1));
}
void BM_EncodePackBitsGray_libtiff(benchmark::State& state) {
    encodeLibtiff(state, packBitsPage(1));
}
void BM_DecodePackBitsRgb_ours(benchmark::State& state) {
    decodeOurs(state, packBitsPage(3));
}
void BM_DecodePackBitsRgb_libtiff(benchmark::State& state) {
    decodeLibtiff(state, packBitsPage(3));
}

void BM_DecodeLZWGray_ours(benchmark::State& state) {
    decodeOurs(state, lzwPage(1, PREDICTOR_NONE));
}
void BM_DecodeLZWGray_libtiff(benchmark::State& state) {
    decodeLibtiff(state, lzwPage(1, PREDICTOR_NONE));
}
void BM_EncodeLZWGray_ours(benchmark::State& state) {
    encodeOurs(state, lzwPage(1, PREDICTOR_NONE));
}
void BM_EncodeLZWGray_libtiff(benchmark::State& state) {
    encodeLibtiff(state, lzwPage(1, PREDICTOR_NONE));
}
void BM_DecodeLZWRgb_ours(benchmark::State& state) {
    decodeOurs(state, lzwPage(3, PREDICTOR_NONE));
}
void BM_DecodeLZWRgb_libtiff(benchmark::State& state) {
    decodeLibtiff(state, lzwPage(3, PREDICTOR_NONE));
}
void BM_EncodeLZWRgb_ours(benchmark::State& state) {
    encodeOurs(state, lzwPage(3, PREDICTOR_NONE));
}
void BM_EncodeLZWRgb_libtiff(benchmark::State& state) {
    encodeLibtiff(state, lzwPage(3, PREDICTOR_NONE));
}
// With the predictor each byte is coded as its difference from the same channel of the pixel to
// the left. These cases have a page of their own, apart from the plain LZW RGB one, though the
// pixels are equal.
void BM_DecodeLZWPredictorRgb_ours(benchmark::State& state) {
    decodeOurs(state, lzwPage(3, PREDICTOR_HORIZONTAL));
}
void BM_DecodeLZWPredictorRgb_libtiff(benchmark::State& state) {
    decodeLibtiff(state, lzwPage(3, PREDICTOR_HORIZONTAL));
}
void BM_EncodeLZWPredictorRgb_ours(benchmark::State& state) {
    encodeOurs(state, lzwPage(3, PREDICTOR_HORIZONTAL));
}
void BM_EncodeLZWPredictorRgb_libtiff(benchmark::State& state) {
    encodeLibtiff(state, lzwPage(3, PREDICTOR_HORIZONTAL));
}

// One-bit pages for the facsimile codecs, 1 black as the file stores them (MinIsWhite).
enum class BilevelKind { text, nearWhite, dithered };

Bytes bilevelPage(BilevelKind kind) {
    constexpr std::int32_t rowBytes = a4Width / 8;
    // Zero is white, so only the black pixels have to be set below.
    Bytes page(static_cast<std::size_t>(rowBytes) * a4Height, 0);
    std::mt19937 random(42);
    for (std::int32_t y = 0; y < a4Height; ++y) {
        BYTE* row = page.data() + static_cast<std::size_t>(y) * rowBytes;
        for (std::int32_t x = 0; x < a4Width; ++x) {
            bool black = false;
            switch (kind) {
                case BilevelKind::text:
                    // Rows come in blocks of 30 with 20 blank ones between them, and columns in
                    // blocks of 330 with gaps of 70. Two slanted patterns overlap inside, giving
                    // black runs of mixed lengths.
                    black = y % 50 < 30 && x % 400 < 330 && ((x / 3 + y / 2) % 7 == 0 || (x + y) % 23 < 3);
                    break;
                case BilevelKind::nearWhite:
                    // The draw comes first in the condition and so happens for every pixel, giving
                    // about 2900 specks a page. Every 600th row also has a rule from column 201 to
                    // 2199, so that long white runs meet a long black one.
                    black = random() % 3000 == 0 || (y % 600 == 0 && x > 200 && x < 2200);
                    break;
                case BilevelKind::dithered:
                    // Each pixel is an even chance, so runs are mostly a pixel or two long, which
                    // is about the hardest input for run-length coding.
                    black = (random() & 1) != 0;
                    break;
            }
            if (black) {
                // The leftmost pixel is the highest bit: x = 10 sets 0x80 >> 2 = 0x20 in byte 1.
                // This is the order named by FILLORDER_MSB2LSB when the codec variant is chosen.
                row[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
            }
        }
    }
    return page;
}

struct BilevelPage {
    int compression = COMPRESSION_CCITTFAX4;
    // Index of our codec for this compression. The value here is only a default; bilevelPage()
    // replaces it before the page is used.
    int variant = 4;
    Bytes pixels;
    std::vector<Bytes> strips;
    MemoryTiff file;

    static constexpr std::int32_t rowBytes = a4Width / 8;
    std::int32_t stripRows(std::size_t strip) const {
        return std::min<std::int32_t>(rowsPerStrip,
                                      a4Height - static_cast<std::int32_t>(strip) * rowsPerStrip);
    }
    std::size_t stripOffset(std::size_t strip) const {
        return strip * static_cast<std::size_t>(rowsPerStrip) * rowBytes;
    }
};

void libtiffEncodeBilevel(MemoryTiff& file, BilevelPage& page) {
    file.clear();
    TIFF* tiff = file.open("w");
    if (tiff == nullptr) {
        disagree("libtiff cannot open a file in memory");
    }
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(a4Width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(a4Height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    // Declares set bits as black, which is how the page is built, so the rows go in without being
    // inverted.
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, page.compression);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(rowsPerStrip));
    for (std::size_t strip = 0; strip < TIFFNumberOfStrips(tiff); ++strip) {
        if (TIFFWriteEncodedStrip(tiff, static_cast<std::uint32_t>(strip),
                                  page.pixels.data() + page.stripOffset(strip),
                                  static_cast<tmsize_t>(page.stripRows(strip)) * BilevelPage::rowBytes) < 0) {
            disagree("libtiff cannot code a one-bit strip");
        }
    }
    TIFFClose(tiff);
}

BilevelPage& bilevelPage(int compression, BilevelKind kind) {
    static BilevelPage pages[2][3];
    // The second index is the enumerator's value, so a further BilevelKind also needs a wider
    // array. The slot is filled on first use and then serves all four cases of its compression and
    // kind.
    BilevelPage& page = pages[compression == COMPRESSION_CCITTFAX4 ? 1 : 0][static_cast<int>(kind)];
    if (page.pixels.empty()) {
        page.compression = compression;
        // Set before any codec is created, as the decoder and the encoder are both made from
        // page.variant.
        page.variant = feG3G4VariantForTiff(compression, 0, FILLORDER_MSB2LSB);
        page.pixels = bilevelPage(kind);
        libtiffEncodeBilevel(page.file, page);
        TIFF* tiff = page.file.open("r");
        for (std::uint32_t strip = 0; strip < TIFFNumberOfStrips(tiff); ++strip) {
            Bytes raw(static_cast<std::size_t>(TIFFGetStrileByteCount(tiff, strip)));
            TIFFReadRawStrip(tiff, strip, raw.data(), static_cast<tmsize_t>(raw.size()));
            page.strips.push_back(std::move(raw));
        }
        TIFFClose(tiff);
    }
    return page;
}

void ourDecodeBilevel(FeCodecInterface& codec, BilevelPage& page, Bytes& out) {
    for (std::size_t strip = 0; strip < page.strips.size(); ++strip) {
        // One bit per pixel here. As with the other codecs every strip starts afresh, which
        // matters for G4: its rows are coded against the row above, and a strip's first row
        // against an imaginary white one.
        codec.init(a4Width, 1);
        codec.setBuffer(page.strips[strip].data(), static_cast<std::int32_t>(page.strips[strip].size()));
        BYTE* row = out.data() + page.stripOffset(strip);
        for (std::int32_t y = 0; y < page.stripRows(strip); ++y, row += BilevelPage::rowBytes) {
            if (!codec.processRow(row)) {
                disagree("our facsimile decoder failed a row");
            }
        }
    }
}

void libtiffDecodeBilevel(BilevelPage& page, Bytes& out) {
    TIFF* tiff = page.file.open("r");
    for (std::size_t strip = 0; strip < page.strips.size(); ++strip) {
        const auto bytes = static_cast<tmsize_t>(page.stripRows(strip)) * BilevelPage::rowBytes;
        if (TIFFReadEncodedStrip(tiff, static_cast<std::uint32_t>(strip),
                                 out.data() + page.stripOffset(strip), bytes) != bytes) {
            disagree("libtiff cannot decode a one-bit strip");
        }
    }
    TIFFClose(tiff);
}

void ourEncodeBilevel(FeCodecInterface& codec, BilevelPage& page, Bytes& buffer, std::vector<Bytes>& strips) {
    for (std::size_t strip = 0; strip < page.strips.size(); ++strip) {
        codec.init(a4Width, 1);
        codec.setBuffer(buffer.data(), static_cast<std::int32_t>(buffer.size()));
        BYTE* row = page.pixels.data() + page.stripOffset(strip);
        for (std::int32_t y = 0; y < page.stripRows(strip); ++y, row += BilevelPage::rowBytes) {
            if (!codec.processRow(row)) {
                disagree("our facsimile encoder refused a row");
            }
        }
        codec.finish();
        // Keeps only the coded part, without the unused end of the buffer. The length has to be
        // exact, because encodeBilevelOurs() compares the strips byte for byte.
        strips[strip].assign(buffer.begin(), buffer.end() - codec.remaining());
    }
}

void checkBilevelDecoders(BilevelPage& page) {
    Bytes ours(page.pixels.size());
    Bytes theirs(page.pixels.size());
    ourDecodeBilevel(*newFeG3G4PlaneCodec(1, page.variant), page, ours);
    libtiffDecodeBilevel(page, theirs);
    if (ours != page.pixels || theirs != page.pixels) {
        disagree("the facsimile decoders disagree");
    }
}

void decodeBilevelOurs(benchmark::State& state, BilevelPage& page) {
    checkBilevelDecoders(page);
    auto codec = newFeG3G4PlaneCodec(1, page.variant);
    timeDecode(state, page.pixels.size(), [&](Bytes& out) { ourDecodeBilevel(*codec, page, out); });
}

void decodeBilevelLibtiff(benchmark::State& state, BilevelPage& page) {
    checkBilevelDecoders(page);
    timeDecode(state, page.pixels.size(), [&](Bytes& out) { libtiffDecodeBilevel(page, out); });
}

void encodeBilevelOurs(benchmark::State& state, BilevelPage& page) {
    auto codec = newFeG3G4PlaneCodec(0, page.variant);
    Bytes buffer(static_cast<std::size_t>(codec->maxEncodedSize(BilevelPage::rowBytes)) * rowsPerStrip);
    std::vector<Bytes> strips(page.strips.size());
    ourEncodeBilevel(*codec, page, buffer, strips);
    // Stricter than for LZW and PackBits: the facsimile codes leave an encoder no choice of how to
    // code a row, so our strips must equal libtiff's in every byte, including how each one ends.
    if (strips != page.strips) {
        disagree("our facsimile strips are not libtiff's");
    }
    for (auto _ : state) {
        ourEncodeBilevel(*codec, page, buffer, strips);
        benchmark::DoNotOptimize(strips.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page.pixels.size()));
}

void encodeBilevelLibtiff(benchmark::State& state, BilevelPage& page) {
    MemoryTiff file;
    for (auto _ : state) {
        libtiffEncodeBilevel(file, page);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page.pixels.size()));
}

// Makes the four functions of one codec and kind of page. `Kind` goes into the function names and
// `kind` is the enumerator, so both spellings are passed: G4 with Text, text gives
// BM_DecodeG4Text_ours and its three companions. `Codec` is only a name; `compression` decides
// what is run.
#define VORLATIX_BILEVEL_CASES(Codec, compression, Kind, kind)                    \
    void BM_Decode##Codec##Kind##_ours(benchmark::State& state) {                 \
        decodeBilevelOurs(state, bilevelPage(compression, BilevelKind::kind));    \
    }                                                                             \
    void BM_Decode##Codec##Kind##_libtiff(benchmark::State& state) {              \
        decodeBilevelLibtiff(state, bilevelPage(compression, BilevelKind::kind)); \
    }                                                                             \
    void BM_Encode##Codec##Kind##_ours(benchmark::State& state) {                 \
        encodeBilevelOurs(state, bilevelPage(compression, BilevelKind::kind));    \
    }                                                                             \
    void BM_Encode##Codec##Kind##_libtiff(benchmark::State& state) {              \
        encodeBilevelLibtiff(state, bilevelPage(compression, BilevelKind::kind)); \
    }

// G3 in these names stands for COMPRESSION_CCITTRLE, where each row is coded by itself and starts
// on a byte boundary; G4 codes each row against the one above.
VORLATIX_BILEVEL_CASES(G4, COMPRESSION_CCITTFAX4, Text, text)
VORLATIX_BILEVEL_CASES(G4, COMPRESSION_CCITTFAX4, NearWhite, nearWhite)
VORLATIX_BILEVEL_CASES(G4, COMPRESSION_CCITTFAX4, Dithered, dithered)
VORLATIX_BILEVEL_CASES(G3, COMPRESSION_CCITTRLE, Text, text)
VORLATIX_BILEVEL_CASES(G3, COMPRESSION_CCITTRLE, NearWhite, nearWhite)
VORLATIX_BILEVEL_CASES(G3, COMPRESSION_CCITTRLE, Dithered, dithered)

}  // namespace

// The name with a slash replaces the function's own, so that both sides of a comparison share a
// prefix and one filter picks them together. Registering makes no page; a case left out by the
// filter costs nothing.
BENCHMARK(BM_DecodePackBitsGray_ours)->Name("BM_DecodePackBitsGray/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePackBitsGray_libtiff)
    ->Name("BM_DecodePackBitsGray/libtiff")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodePackBitsGray_ours)->Name("BM_EncodePackBitsGray/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodePackBitsGray_libtiff)
    ->Name("BM_EncodePackBitsGray/libtiff")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePackBitsRgb_ours)->Name("BM_DecodePackBitsRgb/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePackBitsRgb_libtiff)->Name("BM_DecodePackBitsRgb/libtiff")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeLZWGray_ours)->Name("BM_DecodeLZWGray/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeLZWGray_libtiff)->Name("BM_DecodeLZWGray/libtiff")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeLZWGray_ours)->Name("BM_EncodeLZWGray/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeLZWGray_libtiff)->Name("BM_EncodeLZWGray/libtiff")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeLZWRgb_ours)->Name("BM_DecodeLZWRgb/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeLZWRgb_libtiff)->Name("BM_DecodeLZWRgb/libtiff")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeLZWRgb_ours)->Name("BM_EncodeLZWRgb/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeLZWRgb_libtiff)->Name("BM_EncodeLZWRgb/libtiff")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeLZWPredictorRgb_ours)
    ->Name("BM_DecodeLZWPredictorRgb/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeLZWPredictorRgb_libtiff)
    ->Name("BM_DecodeLZWPredictorRgb/libtiff")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeLZWPredictorRgb_ours)
    ->Name("BM_EncodeLZWPredictorRgb/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeLZWPredictorRgb_libtiff)
    ->Name("BM_EncodeLZWPredictorRgb/libtiff")
    ->Unit(benchmark::kMillisecond);
// The macro defines functions but does not register them, so each of the 24 is listed here by
// hand. A new VORLATIX_BILEVEL_CASES line needs its four entries too, or its cases will not run.
BENCHMARK(BM_DecodeG4Text_ours)->Name("BM_DecodeG4Text/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeG4Text_libtiff)->Name("BM_DecodeG4Text/libtiff")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeG4Text_ours)->Name("BM_EncodeG4Text/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeG4Text_libtiff)->Name("BM_EncodeG4Text/libtiff")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeG4NearWhite_ours)->Name("BM_DecodeG4NearWhite/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeG4NearWhite_libtiff)->Name("BM_DecodeG4NearWhite/libtiff")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeG4NearWhite_ours)->Name("BM_EncodeG4NearWhite/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeG4NearWhite_libtiff)->Name("BM_EncodeG4NearWhite/libtiff")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeG4Dithered_ours)->Name("BM_DecodeG4Dithered/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeG4Dithered_libtiff)->Name("BM_DecodeG4Dithered/libtiff")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeG4Dithered_ours)->Name("BM_EncodeG4Dithered/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeG4Dithered_libtiff)->Name("BM_EncodeG4Dithered/libtiff")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeG3Text_ours)->Name("BM_DecodeG3Text/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeG3Text_libtiff)->Name("BM_DecodeG3Text/libtiff")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeG3Text_ours)->Name("BM_EncodeG3Text/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeG3Text_libtiff)->Name("BM_EncodeG3Text/libtiff")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeG3NearWhite_ours)->Name("BM_DecodeG3NearWhite/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeG3NearWhite_libtiff)->Name("BM_DecodeG3NearWhite/libtiff")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeG3NearWhite_ours)->Name("BM_EncodeG3NearWhite/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeG3NearWhite_libtiff)->Name("BM_EncodeG3NearWhite/libtiff")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeG3Dithered_ours)->Name("BM_DecodeG3Dithered/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeG3Dithered_libtiff)->Name("BM_DecodeG3Dithered/libtiff")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeG3Dithered_ours)->Name("BM_EncodeG3Dithered/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeG3Dithered_libtiff)->Name("BM_EncodeG3Dithered/libtiff")->Unit(benchmark::kMillisecond);
