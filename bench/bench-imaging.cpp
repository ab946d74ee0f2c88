// Every page the system reads passes through the one-bit row mover: a tiled file, or an image wider
// than one chunk, is assembled piece by piece at whatever bit offsets the chunk edges fall on. The
// floor is a plain memcpy of the same bytes, which is what a byte-aligned row costs. A page printed
// goes through the one conversion the system makes, one-bit bi-tonal to 8-bit gray.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "imaging/BitAddress.h"
#include "imaging/CsInit.h"
#include "imaging/CsSystem.h"
#include "imaging/FeBitMover.h"
#include "imaging/FeColorConversion.h"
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

const CsInit colourSystem;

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

}  // namespace

BENCHMARK(bitonalToGrayOurs)->Name("BM_BitonalToGray/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(moveRowOurs)->Name("BM_MoveRow1Bit/ours");
BENCHMARK(moveRowMemcpy)->Name("BM_MoveRow1Bit/memcpy");
