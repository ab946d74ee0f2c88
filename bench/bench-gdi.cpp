// Every scan a client loads is shrunk twice for display with STRETCH_ORSCANS (an A4 page at 300 dpi to
// about half and a quarter of its size), so the one-bit shrink is on the path of every document.
// Compared with a plain per-pixel shrink and with copying the page once, which no shrink can beat.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/gdi/Bitmaps.h"
#include "platform/gdi/Blit.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"

namespace {

// Draws one synthetic one-bit page from a fixed seed and times three jobs on it: StretchDIBits
// into a memory bitmap, a reference shrink in plain loops, and a memcpy of the page's bytes. The
// page is built on first use and then shared read-only. Before the StretchDIBits loop is timed,
// its result is read back and compared byte for byte with the reference, and a difference ends the
// process, so a wrong shrink yields no figure. The page is stored bottom row first but results are
// compared top row first, so Page::Ink and a negative DIB height turn the row order.
constexpr LONG kPageWidth = 2480;
constexpr LONG kPageHeight = 3508;

// Stands in for BITMAPINFO, which declares a single colour entry; a one-bit DIB has two, and they
// must follow the header directly because GDI finds them there.
struct MonoDibInfo {
    BITMAPINFOHEADER header;
    RGBQUAD colours[2];
};

// A positive height describes rows stored bottom first, a negative one rows stored top first. Bit
// 1 maps to white, the colour STRETCH_ORSCANS preserves in a monochrome bitmap, so ink survives
// the shrink.
MonoDibInfo MonoInfo(LONG width, LONG height) {
    return MonoDibInfo{{sizeof(BITMAPINFOHEADER), width, height, 1, 1, BI_RGB, 0, 0, 0, 0, 0},
                       {{0, 0, 0, 0}, {255, 255, 255, 0}}};
}

// DIB rows are padded to whole 32-bit words: 2480 pixels need 310 bytes but take 312, and 1245
// pixels take 156.
std::size_t Stride(LONG width) {
    return static_cast<std::size_t>((width + 31) / 32 * 4);
}

// A form-like page, bottom row first as a form bitmap keeps it: ruled boxes and lines of text made of
// strokes the size of 10-point characters, ink = bit 1.
class Page {
  public:
    Page() : rows_(Stride(kPageWidth) * kPageHeight) {
        std::mt19937 random(2480);
        std::uniform_int_distribution<int> stroke(0, 3);
        std::bernoulli_distribution blank(0.15);
        // The margins keep every stroke on the page, which matters because Fill does not clip.
        for (LONG top = 300; top + 40 < kPageHeight - 300; top += 60) {
            for (LONG left = 200; left + 24 < kPageWidth - 200; left += 26) {
                if (blank(random)) {
                    continue;
                }
                // The three draws are independent, so a stroke may repeat and a cell shows one to
                // three different strokes.
                for (int i = 0; i < 3; ++i) {
                    switch (stroke(random)) {
                        case 0:
                            Fill(left, top, left + 4, top + 32);
                            break;
                        case 1:
                            Fill(left + 16, top, left + 20, top + 32);
                            break;
                        case 2:
                            Fill(left, top, left + 20, top + 4);
                            break;
                        default:
                            Fill(left, top + 28, left + 20, top + 32);
                            break;
                    }
                }
            }
        }
        for (LONG y = 250; y < kPageHeight - 250; y += 600) {
            Fill(150, y, kPageWidth - 150, y + 3);
        }
        Fill(150, 250, 153, kPageHeight - 250);
        Fill(kPageWidth - 153, 250, kPageWidth - 150, kPageHeight - 250);
    }

    const std::vector<BYTE>& Rows() const { return rows_; }
    bool Ink(LONG x, LONG y) const {
        // Row y counts from the top, so y = 0 is the last row in memory. Within a byte the
        // leftmost pixel is the highest bit: x = 10 is byte 1, mask 0x20.
        const BYTE* row = rows_.data() + Stride(kPageWidth) * static_cast<std::size_t>(kPageHeight - 1 - y);
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
    }

  private:
    // The right and bottom edges are exclusive. Bits are ORed in, so crossing strokes and rules
    // keep the ink already there.
    void Fill(LONG left, LONG top, LONG right, LONG bottom) {
        for (LONG y = top; y < bottom; ++y) {
            BYTE* row = rows_.data() + Stride(kPageWidth) * static_cast<std::size_t>(kPageHeight - 1 - y);
            for (LONG x = left; x < right; ++x) {
                row[x >> 3] = static_cast<BYTE>(row[x >> 3] | (0x80 >> (x & 7)));
            }
        }
    }

    std::vector<BYTE> rows_;
};

const Page& ThePage() {
    static const Page page;
    return page;
}

// The shrink written the obvious way: every target pixel ORs its source span pixel by pixel. Rows
// top row first.
std::vector<BYTE> NaiveShrink(const Page& page, LONG width, LONG height) {
    std::vector<BYTE> rows(Stride(width) * static_cast<std::size_t>(height));
    for (LONG ty = 0; ty < height; ++ty) {
        const LONG y0 = static_cast<LONG>(static_cast<std::int64_t>(ty) * kPageHeight / height);
        // Each span ends where the next begins, so no source row is skipped: shrinking 3508 rows
        // to 1761, target row 0 covers row 0 and target row 1 covers rows 1 and 2. The minimum of
        // one row keeps a span from being empty when the target is larger than the source.
        const LONG y1 = std::max<LONG>(
            y0 + 1, static_cast<LONG>(static_cast<std::int64_t>(ty + 1) * kPageHeight / height));
        BYTE* out = rows.data() + Stride(width) * static_cast<std::size_t>(ty);
        for (LONG tx = 0; tx < width; ++tx) {
            const LONG x0 = static_cast<LONG>(static_cast<std::int64_t>(tx) * kPageWidth / width);
            const LONG x1 = std::max<LONG>(
                x0 + 1, static_cast<LONG>(static_cast<std::int64_t>(tx + 1) * kPageWidth / width));
            bool ink = false;
            // The first ink pixel settles the result and stops both loops.
            for (LONG y = y0; y < y1 && !ink; ++y) {
                for (LONG x = x0; x < x1 && !ink; ++x) {
                    ink = page.Ink(x, y);
                }
            }
            if (ink) {
                out[tx >> 3] = static_cast<BYTE>(out[tx >> 3] | (0x80 >> (tx & 7)));
            }
        }
    }
    return rows;
}

// Our shrink into a monochrome device bitmap, as a form makes its display levels.
class OursShrink {
  public:
    OursShrink(LONG width, LONG height)
        : width_(width),
          height_(height),
          dc_(CreateCompatibleDC(nullptr)),
          bitmap_(CreateBitmap(width, height, 1, 1, nullptr)) {
        previous_ = SelectObject(dc_, bitmap_);
        SetStretchBltMode(dc_, STRETCH_ORSCANS);
    }
    ~OursShrink() {
        // The bitmap has to leave the context first, since DeleteObject fails on a bitmap that is
        // still selected.
        SelectObject(dc_, previous_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }

    int Run(const Page& page) {
        const MonoDibInfo info = MonoInfo(kPageWidth, kPageHeight);
        return StretchDIBits(dc_, 0, 0, width_, height_, 0, 0, kPageWidth, kPageHeight, page.Rows().data(),
                             reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY);
    }

    std::vector<BYTE> TopDownRows() {
        // The negative height asks for the top row first, the order NaiveShrink produces.
        MonoDibInfo info = MonoInfo(width_, -height_);
        std::vector<BYTE> rows(Stride(width_) * static_cast<std::size_t>(height_));
        GetDIBits(dc_, bitmap_, 0, static_cast<UINT>(height_), rows.data(),
                  reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
        return rows;
    }

  private:
    LONG width_;
    LONG height_;
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ previous_ = nullptr;
};

void CheckAgreement(LONG width, LONG height) {
    OursShrink ours(width, height);
    ours.Run(ThePage());
    // The comparison includes the padding at the end of each row, which is zero in NaiveShrink's
    // rows.
    if (ours.TopDownRows() != NaiveShrink(ThePage(), width, height)) {
        std::fprintf(stderr, "bench-gdi: our shrink to %dx%d differs from the per-pixel one\n", width,
                     height);
        std::exit(1);
    }
}

void ShrinkOurs(benchmark::State& state) {
    const LONG width = static_cast<LONG>(state.range(0));
    const LONG height = static_cast<LONG>(state.range(1));
    CheckAgreement(width, height);
    // Built outside the loop, so creating the context and bitmap is not timed.
    OursShrink ours(width, height);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ours.Run(ThePage()));
        benchmark::ClobberMemory();
    }
}

void ShrinkNaive(benchmark::State& state) {
    const LONG width = static_cast<LONG>(state.range(0));
    const LONG height = static_cast<LONG>(state.range(1));
    for (auto _ : state) {
        // Each pass also allocates and zeroes its target rows, so that cost is part of the figure.
        std::vector<BYTE> rows = NaiveShrink(ThePage(), width, height);
        benchmark::DoNotOptimize(rows.data());
        benchmark::ClobberMemory();
    }
}

void CopyPage(benchmark::State& state) {
    const std::vector<BYTE>& rows = ThePage().Rows();
    std::vector<BYTE> copy(rows.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), rows.data(), rows.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}

}  // namespace

// Args arrive as range(0) for width and range(1) for height, so their order matters.
BENCHMARK(ShrinkOurs)
    ->Name("BM_ShrinkOrScans/ours")
    ->Args({1245, 1761})
    ->Args({625, 884})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(ShrinkNaive)
    ->Name("BM_ShrinkOrScans/naive")
    ->Args({1245, 1761})
    ->Args({625, 884})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(CopyPage)
    ->Name("BM_ShrinkOrScans/memcpy")
    ->Args({1245, 1761})
    ->Args({625, 884})
    ->Unit(benchmark::kMicrosecond);
