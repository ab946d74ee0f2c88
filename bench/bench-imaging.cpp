// Every page the system reads passes through the one-bit row mover: a tiled file, or an image wider
// than one chunk, is assembled piece by piece at whatever bit offsets the chunk edges fall on. The
// floor is a plain memcpy of the same bytes, which is what a byte-aligned row costs. A page printed
// goes through the one conversion the system makes, one-bit bi-tonal to 8-bit gray. A scan is read as
// an image opened lazily over a Group 4 file, in strips or in tiles, every row pulled; the strips also
// by libtiff's scanline reads, the peer. Rectangles of a page held in memory are read at random places
// through a rectangle context, and through a row pipeline over the same rectangle.
#include "imaging/FeStartup.h"

#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "imaging/BitAddress.h"
#include "imaging/CsInit.h"
#include "imaging/CsSystem.h"
#include "imaging/FeBitMover.h"
#include "imaging/FeColorConversion.h"
#include "imaging/FeImg.h"
#include "imaging/FePixSel.h"
#include "imaging/IieRectCxt.h"
#include "tests/imaging/FeRowSource.h"

namespace {

// One 300 dpi A4 row of 2480 one-bit pixels (310 bytes), with a byte of slack on each side so that
// every bit offset of source and destination fits.
struct Row {
    static constexpr int kPixels = 2480;
    static constexpr std::size_t kBytes = kPixels / 8;

    Row() : source(kBytes + 1), destination(kBytes + 1) {
        std::mt19937 random(2480);
        for (BYTE& byte : source) {
            byte = static_cast<BYTE>(random());
        }
    }

    std::vector<BYTE> source;
    std::vector<BYTE> destination;
};

Row& row() {
    static Row prepared;
    return prepared;
}

bool bitAt(const BYTE* bytes, int position) {
    return (bytes[position / 8] >> (7 - position % 8)) & 1;
}

// Before anything is timed: every pixel of every offset pair must land where it belongs.
void checkMovedBits(FeBitMover& mover) {
    Row& r = row();
    for (int srcBit = 0; srcBit < 8; ++srcBit) {
        for (int dstBit = 0; dstBit < 8; ++dstBit) {
            std::fill(r.destination.begin(), r.destination.end(), BYTE{0});
            mover.move(BitAddress(r.source.data(), srcBit), BitAddress(r.destination.data(), dstBit));
            for (int i = 0; i < Row::kPixels; ++i) {
                if (bitAt(r.source.data(), srcBit + i) != bitAt(r.destination.data(), dstBit + i)) {
                    std::fprintf(stderr,
                                 "FeRowMoverBit moved pixel %d wrongly (source bit %d, destination bit %d)\n",
                                 i, srcBit, dstBit);
                    std::abort();
                }
            }
        }
    }
}

void moveRowOurs(benchmark::State& state) {
    const std::unique_ptr<FeBitMover> mover = newFeRowMover(Row::kPixels, 1, false);
    checkMovedBits(*mover);
    Row& r = row();
    for (auto _ : state) {
        for (int srcBit = 0; srcBit < 8; ++srcBit) {
            for (int dstBit = 0; dstBit < 8; ++dstBit) {
                mover->move(BitAddress(r.source.data(), srcBit), BitAddress(r.destination.data(), dstBit));
                benchmark::ClobberMemory();
            }
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 64 * Row::kBytes);
}

// The same 64 moves a pass, each a memcpy of the row's 310 bytes.
void moveRowMemcpy(benchmark::State& state) {
    Row& r = row();
    for (auto _ : state) {
        for (int move = 0; move < 64; ++move) {
            benchmark::DoNotOptimize(r.source.data());
            std::memcpy(r.destination.data(), r.source.data(), Row::kBytes);
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 64 * Row::kBytes);
}

// A 300 dpi A4 page of random one-bit rows.
struct Page {
    static constexpr std::int32_t kWidth = 2480;
    static constexpr std::int32_t kHeight = 3508;

    Page() : rows(kHeight, fetest::Row(kWidth / 8)) {
        std::mt19937 random(3508);
        for (fetest::Row& row : rows) {
            for (BYTE& byte : row) {
                byte = static_cast<BYTE>(random());
            }
        }
    }

    fetest::PlaneRows rows;
};

// Pulls every row of the page through the node; before anything is timed, every gray byte must be
// 255 for a set bit and 0 for a clear one.
void pullPage(FeReadContext& node, const Page* check) {
    for (std::int32_t y = 0; y < Page::kHeight; ++y) {
        FePlaneRowBuf* row = node.pullPlaneRow(0);
        if (row == nullptr) {
            std::fprintf(stderr, "the gray page ended at row %d\n", y);
            std::abort();
        }
        benchmark::DoNotOptimize(row->readRow());
        if (check == nullptr) {
            continue;
        }
        const fetest::Row& bits = check->rows[static_cast<std::size_t>(y)];
        for (std::int32_t x = 0; x < Page::kWidth; ++x) {
            const BYTE expected = bitAt(bits.data(), x) ? 255 : 0;
            if (row->readRow()[x] != expected) {
                std::fprintf(stderr, "gray pixel (%d, %d) is %d, not %d\n", x, y, row->readRow()[x],
                             expected);
                std::abort();
            }
        }
    }
}

void bitonalToGrayOurs(benchmark::State& state) {
    const Page page;
    auto* source = new fetest::RowSource(Page::kWidth, FePixelType(1), csBitonalSpace(),
                                         std::vector<fetest::PlaneRows>{page.rows});
    const std::unique_ptr<Fef> gray(convertToColorSpace(source, csGraySpace(), FePixelType(2)));
    if (gray == nullptr || gray.get() == source) {
        std::fprintf(stderr, "no conversion of the page to gray\n");
        std::abort();
    }
    FeReadContext& node = *gray->readContext();
    pullPage(node, &page);
    for (auto _ : state) {
        node.rewind();
        pullPage(node, nullptr);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * Page::kHeight);
}

// A page of a filled-in form as a scanner gives it: ruled lines, boxes and marks, so that the Group 4
// strips or tiles are of a size scans have. Bit 1 is ink.
struct FormPage {
    FormPage() : rows(Page::kHeight, fetest::Row(Page::kWidth / 8)) {
        std::mt19937 random(2480 * 3508);
        for (std::int32_t y = 0; y < Page::kHeight; ++y) {
            fetest::Row& row = rows[static_cast<std::size_t>(y)];
            if (y % 120 < 3) {
                std::fill(row.begin() + 20, row.end() - 20, BYTE{0xFF});
            }
            for (std::int32_t x = 200; x < Page::kWidth; x += 300) {
                row[static_cast<std::size_t>(x / 8)] |= 0x80 >> (x % 8);
            }
            if (y % 120 > 20 && y % 120 < 90) {
                for (int mark = 0; mark < 12; ++mark) {
                    const auto at = static_cast<std::size_t>(random() % (Page::kWidth / 8));
                    row[at] |= static_cast<BYTE>(random());
                }
            }
        }
    }

    fetest::PlaneRows rows;
};

// The page written once by libtiff as Group 4, in strips of 64 rows or in tiles of 256 x 256, into a
// file of its own that goes with the process.
class PageFile {
  public:
    PageFile(const FormPage& page, bool tiled)
        : path_(std::filesystem::temp_directory_path() /
                ("vorlatix-bench-" + std::to_string(::getpid()) + (tiled ? "-tiled.tif" : "-strips.tif"))) {
        TIFF* tiff = TIFFOpen(path_.c_str(), "w");
        if (tiff == nullptr) {
            std::fprintf(stderr, "cannot write %s\n", path_.c_str());
            std::abort();
        }
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(Page::kWidth));
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(Page::kHeight));
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 300.0F);
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 300.0F);
        if (tiled) {
            constexpr std::uint32_t side = 256;
            TIFFSetField(tiff, TIFFTAG_TILEWIDTH, side);
            TIFFSetField(tiff, TIFFTAG_TILELENGTH, side);
            std::vector<BYTE> tile(side * side / 8);
            for (std::uint32_t top = 0; top < Page::kHeight; top += side) {
                for (std::uint32_t left = 0; left < Page::kWidth; left += side) {
                    std::fill(tile.begin(), tile.end(), BYTE{0});
                    for (std::uint32_t r = 0; r < side && top + r < Page::kHeight; ++r) {
                        const fetest::Row& row = page.rows[top + r];
                        const std::size_t bytes = std::min<std::size_t>(side / 8, row.size() - left / 8);
                        std::memcpy(&tile[r * side / 8], &row[left / 8], bytes);
                    }
                    TIFFWriteTile(tiff, tile.data(), left, top, 0, 0);
                }
            }
        } else {
            TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 64u);
            for (std::int32_t y = 0; y < Page::kHeight; ++y) {
                fetest::Row row = page.rows[static_cast<std::size_t>(y)];
                TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0);
            }
        }
        TIFFClose(tiff);
    }
    ~PageFile() { std::filesystem::remove(path_); }
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;

    const char* path() const { return path_.c_str(); }

  private:
    std::filesystem::path path_;
};

// Opens the image, reads it whole top-down and pulls every row; with a page given, every row must be
// the page's.
void readImage(const char* path, const FormPage* check) {
    const FeImg image = FeImg::open(path, false, FePoint(-1, -1));
    std::unique_ptr<FeReadContext> node = image.readRect(FePoint(0, 0), FePoint(0, 0), 0, -1);
    if (node == nullptr || image.size() != FePoint(Page::kWidth, Page::kHeight)) {
        std::fprintf(stderr, "%s does not read as the page\n", path);
        std::abort();
    }
    for (std::int32_t y = 0; y < Page::kHeight; ++y) {
        const BYTE* row = node->nextRowData();
        if (row == nullptr ||
            (check != nullptr &&
             std::memcmp(row, check->rows[static_cast<std::size_t>(y)].data(), Page::kWidth / 8) != 0)) {
            std::fprintf(stderr, "row %d of %s is not the page's\n", y, path);
            std::abort();
        }
        benchmark::DoNotOptimize(row);
    }
}

void readA4(benchmark::State& state, bool tiled) {
    const FormPage page;
    const PageFile file(page, tiled);
    readImage(file.path(), &page);
    for (auto _ : state) {
        readImage(file.path(), nullptr);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * Page::kHeight);
}

void readA4StripsOurs(benchmark::State& state) {
    readA4(state, false);
}

void readA4TiledOurs(benchmark::State& state) {
    readA4(state, true);
}

// The same file read by libtiff, a TIFFReadScanline a row; with a page given, every row must be the
// page's (min-is-white, so that ink comes as bit 1 as in ours).
void readScanlines(const char* path, const FormPage* check, std::vector<BYTE>& row) {
    TIFF* tiff = TIFFOpen(path, "r");
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (tiff != nullptr) {
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    }
    if (tiff == nullptr || width != Page::kWidth || height != Page::kHeight ||
        TIFFScanlineSize(tiff) != Page::kWidth / 8) {
        std::fprintf(stderr, "%s does not read as the page in libtiff\n", path);
        std::abort();
    }
    row.resize(Page::kWidth / 8);
    for (std::uint32_t y = 0; y < height; ++y) {
        if (TIFFReadScanline(tiff, row.data(), y) != 1 ||
            (check != nullptr && std::memcmp(row.data(), check->rows[y].data(), row.size()) != 0)) {
            std::fprintf(stderr, "row %u of %s is not the page's in libtiff\n", y, path);
            std::abort();
        }
        benchmark::DoNotOptimize(row.data());
    }
    TIFFClose(tiff);
}

void readA4StripsLibtiff(benchmark::State& state) {
    const FormPage page;
    const PageFile file(page, false);
    std::vector<BYTE> row;
    readImage(file.path(), &page);
    readScanlines(file.path(), &page, row);
    for (auto _ : state) {
        readScanlines(file.path(), nullptr, row);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * Page::kHeight);
}

// Field-sized rectangles at random places inside the page, all rows of each padded to whole words.
struct Rects {
    static constexpr FePoint kSize{96, 48};
    static constexpr std::int32_t kCount = 500;
    static constexpr std::size_t kRowBytes = kSize.x / 8;

    Rects()
        : image(std::make_unique<fetest::RowSource>(Page::kWidth, FePixelType(1), csBitonalSpace(),
                                                    std::vector<fetest::PlaneRows>{Page().rows}),
                FePoint(-1, -1)) {
        std::mt19937 random(96 * 48);
        for (std::int32_t i = 0; i < kCount; ++i) {
            origins.emplace_back(static_cast<std::int32_t>(random() % (Page::kWidth - kSize.x + 1)),
                                 static_cast<std::int32_t>(random() % (Page::kHeight - kSize.y + 1)));
        }
    }

    FeImg image;
    std::vector<FePoint> origins;
};

// Every rectangle read through the context, one after the other into the buffer.
void readRectsThroughContext(IieCxt& access, const Rects& rects, std::vector<BYTE>& out) {
    const auto bytes = static_cast<std::size_t>(access.rectBytes());
    for (std::size_t i = 0; i < rects.origins.size(); ++i) {
        access.getRect(rects.origins[i].x, rects.origins[i].y, out.data() + i * bytes);
    }
}

void readRectsThroughRows(const Rects& rects, std::vector<BYTE>& out) {
    BYTE* at = out.data();
    for (const FePoint& origin : rects.origins) {
        std::unique_ptr<FeReadContext> node = rects.image.readRect(Rects::kSize, origin, 0, -1);
        for (std::int32_t y = 0; y < Rects::kSize.y; ++y) {
            const BYTE* row = node != nullptr ? node->nextRowData() : nullptr;
            if (row == nullptr) {
                std::fprintf(stderr, "the rectangle at (%d, %d) ended at row %d\n", origin.x, origin.y, y);
                std::abort();
            }
            std::memcpy(at, row, Rects::kRowBytes);
            at += Rects::kRowBytes;
        }
    }
}

std::size_t rectsBytes() {
    return static_cast<std::size_t>(Rects::kCount) * Rects::kSize.y * Rects::kRowBytes;
}

// Before anything is timed, both ways must read the same pixels.
void checkRectsAgree(IieCxt& access, const Rects& rects) {
    std::vector<BYTE> ours(rectsBytes());
    std::vector<BYTE> rows(rectsBytes());
    readRectsThroughContext(access, rects, ours);
    readRectsThroughRows(rects, rows);
    if (ours != rows) {
        std::fprintf(stderr, "the rectangle context and the row pipeline read different pixels\n");
        std::abort();
    }
}

void rectReadOurs(benchmark::State& state) {
    const Rects rects;
    std::unique_ptr<IieCxt> access = rects.image.rep()->openReadAccess(Rects::kSize, true);
    if (access == nullptr ||
        static_cast<std::size_t>(access->rectBytes()) != Rects::kSize.y * Rects::kRowBytes) {
        std::fprintf(stderr, "no rectangle context of the page\n");
        std::abort();
    }
    checkRectsAgree(*access, rects);
    std::vector<BYTE> out(rectsBytes());
    for (auto _ : state) {
        readRectsThroughContext(*access, rects, out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * Rects::kCount);
}

void rectReadRows(benchmark::State& state) {
    const Rects rects;
    std::vector<BYTE> out(rectsBytes());
    for (auto _ : state) {
        readRectsThroughRows(rects, out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * Rects::kCount);
}

// A page of the pixel type with specks scattered over a light ground: a one-bit page is white with
// black specks, an eight-bit one has its ground in levels 200 to 230 and its specks darker.
FeImg speckledPage(FePixelType type, double speckDensity) {
    std::mt19937 random(2480 * 3508);
    std::bernoulli_distribution speck(speckDensity);
    const bool gray = type.code() == 2;
    fetest::PlaneRows rows(Page::kHeight, fetest::Row(gray ? Page::kWidth : Page::kWidth / 8, 0));
    for (fetest::Row& row : rows) {
        for (std::int32_t x = 0; x < Page::kWidth; ++x) {
            // The page's centre, where the floods start, is ground.
            const bool dark = speck(random) && !(x == Page::kWidth / 2 && &row == &rows[Page::kHeight / 2]);
            if (gray) {
                row[std::size_t(x)] = static_cast<BYTE>(dark ? random() % 150 : 200 + random() % 31);
            } else if (dark) {
                row[std::size_t(x / 8)] = static_cast<BYTE>(row[std::size_t(x / 8)] | 0x80 >> (x % 8));
            }
        }
    }
    return FeImg(
        std::make_unique<fetest::RowSource>(Page::kWidth, type, gray ? csGraySpace() : csBitonalSpace(),
                                            std::vector<fetest::PlaneRows>{std::move(rows)}),
        FePoint(-1, -1));
}

struct Filled {
    FePoint size;
    FePoint origin;
};

// The floor: breadth-first over a queue of points, each pixel looked at from each of its four
// neighbours.
Filled naiveFill(FeImg& image, FePixSel& selector, std::uint32_t value, FePoint seed) {
    std::unique_ptr<IieCxt> target = image.rep()->openWriteAccess(FePoint(0, 0), false);
    FePoint low(Page::kWidth, Page::kHeight);
    FePoint high(-1, -1);
    std::queue<FePoint> queue;
    const auto visit = [&](std::int32_t x, std::int32_t y) {
        if (target->isInside(x, y) && target->pixel(x, y) != value && selector.select(x, y) != 0) {
            target->setPixel(x, y, value);
            low = FePoint(std::min(low.x, x), std::min(low.y, y));
            high = FePoint(std::max(high.x, x), std::max(high.y, y));
            queue.emplace(x, y);
        }
    };
    visit(seed.x, seed.y);
    while (!queue.empty()) {
        const FePoint p = queue.front();
        queue.pop();
        visit(p.x - 1, p.y);
        visit(p.x + 1, p.y);
        visit(p.x, p.y - 1);
        visit(p.x, p.y + 1);
    }
    return high.x < 0 ? Filled{} : Filled{FePoint(high.x - low.x + 1, high.y - low.y + 1), low};
}

Filled ourFill(FeImg& image, FePixSel& selector, std::uint32_t value, FePoint seed) {
    Filled filled;
    image.rep()->fillFromSeeds(&seed, 1, &selector, value, filled.size, filled.origin);
    return filled;
}

std::vector<BYTE> packedPixels(const FeImg& image) {
    std::unique_ptr<IieCxt> access = image.rep()->openReadAccess(FePoint(0, 0), false);
    std::vector<BYTE> pixels(std::size_t(Page::kWidth / 8) * Page::kHeight);
    for (std::int32_t y = 0; y < Page::kHeight; ++y) {
        access->getSpan(0, y, Page::kWidth, pixels.data() + std::size_t(y) * (Page::kWidth / 8));
    }
    return pixels;
}

// A seed fill over a page: the selector reads the page itself for a one-bit page, or selects a gray
// band of an eight-bit page into a blank one-bit target.
struct FloodCase {
    FeImg page;
    bool gray;
    FePoint seed{Page::kWidth / 2, Page::kHeight / 2};

    // What one timed fill works on: a fresh target and a selector over the page or the target.
    struct Run {
        FeImg target;
        std::unique_ptr<FePixSel> selector;
    };

    Run prepare() const {
        Run run;
        if (gray) {
            static constexpr std::uint8_t ground[] = {215};
            run.target = FeImg(newFeImgBlank(FePoint(Page::kWidth, Page::kHeight), FePixelType(1),
                                             csBitonalSpace(), FePoint(-1, -1)));
            run.selector = newFePixSelGray(page, ground, 1, 15.5 / 255, true);
        } else {
            // A body of its own sharing the page's tiles: the fill's writes leave the page as it is.
            run.target = page;
            run.target.makeUnique();
            run.selector = newFePixSelBitonal(run.target, 0);
        }
        if (run.selector == nullptr) {
            std::fprintf(stderr, "no selector for the flood page\n");
            std::abort();
        }
        return run;
    }
};

const FloodCase& floodCase(bool gray) {
    static const FloodCase bitonal{speckledPage(FePixelType(1), 0.15), false};
    static const FloodCase grayPage{speckledPage(FePixelType(2), 0.15), true};
    const FloodCase& flood = gray ? grayPage : bitonal;
    static bool checked[2] = {false, false};
    if (!checked[gray ? 1 : 0]) {
        // Before anything is timed, both fills must cover the same pixels, most of the page.
        FloodCase::Run ours = flood.prepare();
        FloodCase::Run naive = flood.prepare();
        const Filled a = ourFill(ours.target, *ours.selector, 1, flood.seed);
        const Filled b = naiveFill(naive.target, *naive.selector, 1, flood.seed);
        if (a.size != b.size || a.origin != b.origin || a.size.x < Page::kWidth / 2 ||
            packedPixels(ours.target) != packedPixels(naive.target)) {
            std::fprintf(stderr, "the seed fills disagree\n");
            std::abort();
        }
        checked[gray ? 1 : 0] = true;
    }
    return flood;
}

void floodFill(benchmark::State& state, bool gray,
               Filled (*fill)(FeImg&, FePixSel&, std::uint32_t, FePoint)) {
    const FloodCase& flood = floodCase(gray);
    for (auto _ : state) {
        state.PauseTiming();
        FloodCase::Run run = flood.prepare();
        state.ResumeTiming();
        benchmark::DoNotOptimize(fill(run.target, *run.selector, 1, flood.seed));
        state.PauseTiming();
        run = FloodCase::Run{};
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * Page::kWidth * Page::kHeight);
}

void floodFillOurs(benchmark::State& state) {
    floodFill(state, false, ourFill);
}

void floodFillNaive(benchmark::State& state) {
    floodFill(state, false, naiveFill);
}

void floodFillGrayOurs(benchmark::State& state) {
    floodFill(state, true, ourFill);
}

void floodFillGrayNaive(benchmark::State& state) {
    floodFill(state, true, naiveFill);
}

}  // namespace

BENCHMARK(floodFillOurs)->Name("BM_FloodFill/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(floodFillNaive)->Name("BM_FloodFill/naive")->Unit(benchmark::kMillisecond);
BENCHMARK(floodFillGrayOurs)->Name("BM_FloodFillGray/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(floodFillGrayNaive)->Name("BM_FloodFillGray/naive")->Unit(benchmark::kMillisecond);
BENCHMARK(rectReadOurs)->Name("BM_RectRead/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(rectReadRows)->Name("BM_RectRead/rows")->Unit(benchmark::kMillisecond);
BENCHMARK(readA4StripsOurs)->Name("BM_ReadA4Strips/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(readA4StripsLibtiff)->Name("BM_ReadA4Strips/libtiff")->Unit(benchmark::kMillisecond);
BENCHMARK(readA4TiledOurs)->Name("BM_ReadA4Tiled/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(bitonalToGrayOurs)->Name("BM_BitonalToGray/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(moveRowOurs)->Name("BM_MoveRow1Bit/ours");
BENCHMARK(moveRowMemcpy)->Name("BM_MoveRow1Bit/memcpy");
