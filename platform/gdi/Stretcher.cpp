#include "platform/gdi/Stretcher.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

namespace {

// The source spans of the destination pixels of one axis that land inside both surfaces:
// destination pixel first + i takes source pixels [begin[i], end[i]).
struct AxisPlan {
    LONG first = 0;
    std::vector<LONG> begin;
    std::vector<LONG> end;
};

AxisPlan PlanAxis(LONG destPos, LONG destLen, LONG destLimit, LONG srcPos, LONG srcLen, LONG srcLimit,
                  bool singlePixel) {
    AxisPlan plan;
    const std::int64_t t0 = std::max<std::int64_t>(0, -static_cast<std::int64_t>(destPos));
    const std::int64_t t1 = std::min<std::int64_t>(destLen, static_cast<std::int64_t>(destLimit) - destPos);
    for (std::int64_t t = t0; t < t1; ++t) {
        std::int64_t a = srcPos + t * srcLen / destLen;
        std::int64_t b = srcPos + (t + 1) * srcLen / destLen;
        if (singlePixel || b <= a) {
            b = a + 1;
        }
        a = std::max<std::int64_t>(a, 0);
        b = std::min<std::int64_t>(b, srcLimit);
        if (a >= b) {
            // Spans only move forward: an empty one before the first kept span is a clipped prefix,
            // one after it starts the clipped suffix.
            if (plan.begin.empty()) {
                continue;
            }
            break;
        }
        if (plan.begin.empty()) {
            plan.first = static_cast<LONG>(destPos + t);
        }
        plan.begin.push_back(static_cast<LONG>(a));
        plan.end.push_back(static_cast<LONG>(b));
    }
    return plan;
}

// The spans of a stretch through `second` of what a stretch through `first` drew, `first` covering its
// whole destination: each pixel of `second` takes the union of the spans of `first` under its own span.
// Neighbouring spans leave no gap between them and only move forward, so the union runs from the begin of
// the first of them to the end of the last.
AxisPlan Chained(const AxisPlan& first, const AxisPlan& second) {
    AxisPlan plan;
    plan.first = second.first;
    plan.begin.reserve(second.begin.size());
    plan.end.reserve(second.end.size());
    for (std::size_t i = 0; i < second.begin.size(); ++i) {
        plan.begin.push_back(first.begin[static_cast<std::size_t>(second.begin[i] - first.first)]);
        plan.end.push_back(first.end[static_cast<std::size_t>(second.end[i] - 1 - first.first)]);
    }
    return plan;
}

bool IsIdentity(const AxisPlan& plan) {
    for (std::size_t i = 0; i < plan.begin.size(); ++i) {
        if (plan.begin[i] != plan.begin[0] + static_cast<LONG>(i) || plan.end[i] != plan.begin[i] + 1) {
            return false;
        }
    }
    return true;
}

// Whether the spans tile the source without gaps or overlaps, as a shrink that combines its spans does.
bool IsPartition(const AxisPlan& plan) {
    for (std::size_t i = 1; i < plan.begin.size(); ++i) {
        if (plan.begin[i] != plan.end[i - 1]) {
            return false;
        }
    }
    return true;
}

// For every way of cutting a byte into runs of pixels (bit p - 1 of the cut set when a run starts at
// pixel p, p = 1..7) and every byte value: the OR of each run, the first run in bit 7.
const std::vector<BYTE>& RunTables() {
    static const std::vector<BYTE> tables = [] {
        std::vector<BYTE> built(128 * 256);
        for (unsigned cut = 0; cut < 128; ++cut) {
            for (unsigned value = 0; value < 256; ++value) {
                unsigned run = 0;
                unsigned result = 0;
                for (unsigned pixel = 0; pixel < 8; ++pixel) {
                    if (pixel > 0 && ((cut >> (pixel - 1)) & 1)) {
                        ++run;
                    }
                    if ((value >> (7 - pixel)) & 1) {
                        result |= 0x80u >> run;
                    }
                }
                built[cut * 256 + value] = static_cast<BYTE>(result);
            }
        }
        return built;
    }();
    return tables;
}

// Reduces a row of packed bits to the destination pixels of an axis plan, whole bytes at a time and
// never pixel by pixel. A plain copy shifts bytes. A shrink (spans tiling the source) looks each
// source byte up in the shared run tables. Anything else (growth, picking one pixel of a span) gives
// each destination byte the OR of one lookup per source byte it covers, in tables built for the plan
// that say which of its eight pixels a source byte sets; tables depend only on which bits feed which
// pixels, so equal ones are shared. AND reduces as the complement of the OR of the complements.
class MonoRowReducer {
  public:
    void Build(const AxisPlan& plan, LONG baseBit) {
        pixels_ = plan.begin.size();
        identity_ = IsIdentity(plan);
        shift_ = static_cast<int>((plan.begin[0] - baseBit) & 7);
        if (identity_) {
            return;
        }
        partition_ = IsPartition(plan);
        if (partition_) {
            BuildRuns(plan, baseBit);
            return;
        }
        std::unordered_map<std::uint64_t, std::uint32_t> known;
        for (std::size_t j0 = 0; j0 < pixels_; j0 += 8) {
            const std::size_t j1 = std::min(j0 + 8, pixels_);
            const LONG firstByte = (plan.begin[j0] - baseBit) >> 3;
            const LONG lastByte = (plan.end[j1 - 1] - 1 - baseBit) >> 3;
            groups_.push_back(Group{static_cast<std::uint32_t>(firstByte),
                                    static_cast<std::uint32_t>(lastByte - firstByte + 1),
                                    static_cast<std::uint32_t>(pairs_.size())});
            for (LONG byte = firstByte; byte <= lastByte; ++byte) {
                BYTE feeds[8] = {};
                for (std::size_t j = j0; j < j1; ++j) {
                    const LONG from = std::max(plan.begin[j] - baseBit, byte * 8);
                    const LONG to = std::min(plan.end[j] - baseBit, byte * 8 + 8);
                    for (LONG x = from; x < to; ++x) {
                        feeds[x - byte * 8] = static_cast<BYTE>(feeds[x - byte * 8] | (0x80 >> (j - j0)));
                    }
                }
                std::uint64_t key = 0;
                std::memcpy(&key, feeds, sizeof key);
                const auto [found, added] = known.emplace(key, static_cast<std::uint32_t>(known.size()));
                if (added) {
                    AddTable(feeds);
                }
                pairs_.push_back(found->second * 256);
            }
        }
    }

    // Writes the plan's pixels from bit 7 of out[0] on; `invert` reduces by AND instead of OR.
    void Reduce(const BYTE* row, std::size_t rowBytes, BYTE* out, bool invert) const {
        const std::size_t outBytes = (pixels_ + 7) / 8;
        if (identity_) {
            for (std::size_t k = 0; k < outBytes; ++k) {
                const unsigned high = row[k];
                const unsigned low = k + 1 < rowBytes ? row[k + 1] : 0;
                out[k] = static_cast<BYTE>(shift_ == 0 ? high : (high << shift_) | (low >> (8 - shift_)));
            }
            return;
        }
        const BYTE flip = invert ? 0xFF : 0x00;
        if (partition_) {
            ReduceRuns(row, out, outBytes, flip);
            return;
        }
        for (std::size_t k = 0; k < outBytes; ++k) {
            const Group& group = groups_[k];
            const BYTE* bytes = row + group.firstByte;
            const std::uint32_t* pairs = pairs_.data() + group.firstPair;
            unsigned value = 0;
            for (std::uint32_t i = 0; i < group.count; ++i) {
                value |= tables_[pairs[i] + (bytes[i] ^ flip)];
            }
            out[k] = static_cast<BYTE>(value ^ flip);
        }
    }

  private:
    struct Group {
        std::uint32_t firstByte;
        std::uint32_t count;
        std::uint32_t firstPair;
    };

    // A shrink's spans tile the source, so each source byte is cut into runs that feed consecutive
    // pixels: one lookup in the shared run tables per source byte, its runs ORed in from its first
    // pixel on.
    struct SourceByte {
        std::uint32_t pixel;  // the destination pixel its first used bit feeds
        std::uint32_t table;  // offset of its cut's table
    };

    void BuildRuns(const AxisPlan& plan, LONG baseBit) {
        const LONG firstBit = plan.begin.front() - baseBit;
        const LONG endBit = plan.end.back() - baseBit;
        const LONG rowBytes = (endBit - 1) / 8 + 1;
        std::size_t span = 0;
        for (LONG byte = 0; byte < rowBytes; ++byte) {
            const LONG first = std::max(byte * 8, firstBit);
            while (plan.end[span] - baseBit <= first) {
                ++span;
            }
            const std::size_t pixel = span;
            unsigned cut = 0;
            for (LONG bit = 1; bit < 8 && byte * 8 + bit < endBit; ++bit) {
                const LONG x = byte * 8 + bit;
                if (x > firstBit && plan.end[span] - baseBit <= x) {
                    ++span;
                    cut |= 1u << (bit - 1);
                }
            }
            runs_.push_back(SourceByte{static_cast<std::uint32_t>(pixel), cut * 256});
        }
        firstMask_ = static_cast<BYTE>(0xFF >> (firstBit & 7));
        lastMask_ = (endBit & 7) == 0 ? BYTE{0xFF} : static_cast<BYTE>(0xFF << (8 - (endBit & 7)));
    }

    // Runs are gathered in a 64-bit word whose top bit is destination pixel `base`; it is written out
    // 32 pixels at a time, so no byte of the output is read back while the row is built.
    void ReduceRuns(const BYTE* row, BYTE* out, std::size_t outBytes, BYTE flip) const {
        const BYTE* tables = RunTables().data();
        const std::size_t last = runs_.size() - 1;
        std::uint64_t gathered = 0;
        std::uint32_t base = 0;
        const std::uint32_t flipWord = flip != 0 ? ~std::uint32_t{0} : 0;
        const auto flush = [&](std::size_t bytes) {
            for (std::size_t k = 0; k < bytes; ++k) {
                out[base / 8 + k] = static_cast<BYTE>((gathered >> (56 - 8 * k)) ^ flip);
            }
        };
        // The top 32 pixels, in one store.
        const auto flushWord = [&] {
            const std::uint32_t top = static_cast<std::uint32_t>(gathered >> 32) ^ flipWord;
            const BYTE word[4] = {static_cast<BYTE>(top >> 24), static_cast<BYTE>(top >> 16),
                                  static_cast<BYTE>(top >> 8), static_cast<BYTE>(top)};
            std::memcpy(out + base / 8, word, sizeof word);
        };
        const auto put = [&](std::size_t i, unsigned value) {
            gathered |= static_cast<std::uint64_t>(tables[runs_[i].table + value])
                        << (56 - (runs_[i].pixel - base));
        };
        // A byte's runs start at most 8 pixels after the previous byte's, so four bytes whose first
        // starts within 32 pixels of `base` all fit the word.
        const auto makeRoom = [&](std::size_t i) {
            while (runs_[i].pixel - base > 32) {
                flushWord();
                gathered <<= 32;
                base += 32;
            }
        };
        // Bits outside the plan in the first and last byte feed nothing.
        put(0, (row[0] ^ flip) & (last == 0 ? firstMask_ & lastMask_ : firstMask_));
        std::size_t i = 1;
        // Most of a page is paper: eight source bytes that feed nothing are passed over in one test.
        const std::uint64_t paper = flip != 0 ? ~std::uint64_t{0} : 0;
        for (; i + 8 <= last; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, row + i, sizeof word);
            if (word == paper) {
                continue;
            }
            for (std::size_t half = i; half < i + 8; half += 4) {
                makeRoom(half);
                put(half, row[half] ^ flip);
                put(half + 1, row[half + 1] ^ flip);
                put(half + 2, row[half + 2] ^ flip);
                put(half + 3, row[half + 3] ^ flip);
            }
        }
        for (; i < last; ++i) {
            makeRoom(i);
            put(i, row[i] ^ flip);
        }
        if (last > 0) {
            makeRoom(last);
            put(last, (row[last] ^ flip) & lastMask_);
        }
        flush(std::min<std::size_t>(8, outBytes - base / 8));
    }

    void AddTable(const BYTE (&feeds)[8]) {
        const std::size_t base = tables_.size();
        tables_.resize(base + 256);
        for (unsigned value = 1; value < 256; ++value) {
            const int lowest = std::countr_zero(value);
            tables_[base + value] =
                static_cast<BYTE>(tables_[base + (value & (value - 1))] | feeds[7 - lowest]);
        }
    }

    std::size_t pixels_ = 0;
    bool identity_ = false;
    bool partition_ = false;
    std::vector<SourceByte> runs_;
    BYTE firstMask_ = 0xFF;
    BYTE lastMask_ = 0xFF;
    int shift_ = 0;
    std::vector<Group> groups_;
    std::vector<std::uint32_t> pairs_;
    std::vector<BYTE> tables_;
};

// combined[i] := first[i] OR (or AND) second[i], a word at a time; `combined` may be `first`.
template <bool Or>
void CombineRows(BYTE* combined, const BYTE* first, const BYTE* second, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t a;
        std::uint64_t b;
        std::memcpy(&a, first + i, 8);
        std::memcpy(&b, second + i, 8);
        a = Or ? (a | b) : (a & b);
        std::memcpy(combined + i, &a, 8);
    }
    for (; i < n; ++i) {
        combined[i] = static_cast<BYTE>(Or ? (first[i] | second[i]) : (first[i] & second[i]));
    }
}

// Writes n packed pixels (from bit 7 of bits[0]) at destX of row y through the operation, leaving the
// pixels around them alone.
class MonoRowWriter {
  public:
    explicit MonoRowWriter(std::size_t maxPixels) : aligned_(maxPixels / 8 + 2) {}

    void Write(GdiSurface& target, LONG y, LONG destX, const BYTE* bits, std::size_t n, BYTE rop,
               BYTE pattern) {
        const int shift = destX & 7;
        const std::size_t bytes = (shift + n + 7) / 8;
        const std::size_t sourceBytes = (n + 7) / 8;
        if (shift == 0) {
            std::memcpy(aligned_.data(), bits, sourceBytes);
        } else {
            aligned_[0] = static_cast<BYTE>(bits[0] >> shift);
            for (std::size_t k = 1; k < sourceBytes; ++k) {
                aligned_[k] = static_cast<BYTE>((bits[k - 1] << (8 - shift)) | (bits[k] >> shift));
            }
            if (bytes > sourceBytes) {
                aligned_[sourceBytes] = static_cast<BYTE>(bits[sourceBytes - 1] << (8 - shift));
            }
        }
        BYTE* destination = target.Row(y) + (destX >> 3);
        const BYTE first = destination[0];
        const BYTE last = destination[bytes - 1];
        GdiApplyRop3<BYTE>(rop, pattern, aligned_.data(), destination, bytes);
        const int endBits = static_cast<int>((shift + n) & 7);
        const BYTE firstMask = static_cast<BYTE>(0xFF >> shift);
        const BYTE lastMask = endBits == 0 ? BYTE{0xFF} : static_cast<BYTE>(0xFF << (8 - endBits));
        if (bytes == 1) {
            const BYTE mask = firstMask & lastMask;
            destination[0] = static_cast<BYTE>((first & ~mask) | (destination[0] & mask));
            return;
        }
        destination[0] = static_cast<BYTE>((first & ~firstMask) | (destination[0] & firstMask));
        destination[bytes - 1] = static_cast<BYTE>((last & ~lastMask) | (destination[bytes - 1] & lastMask));
    }

  private:
    std::vector<BYTE> aligned_;
};

void WriteColourRow(GdiSurface& target, LONG y, LONG destX, const DWORD* pixels, std::size_t n, BYTE rop,
                    DWORD pattern) {
    DWORD* destination = target.ColourRow(y) + destX;
    GdiApplyRop3<DWORD>(rop, pattern, pixels, destination, n);
    for (std::size_t i = 0; i < n; ++i) {
        destination[i] &= kRgb32Mask;
    }
}

// Where finished source rows go: mapped to the target's values and written through the operation.
class RowSink {
  public:
    RowSink(GdiSurface& target, const GdiBlitRequest& request, std::size_t pixels)
        : target_(target),
          rop_(request.rop),
          monoPattern_(target.ValueOf(request.pattern) ? BYTE{0xFF} : BYTE{0x00}),
          colourPattern_(target.ValueOf(request.pattern)),
          writer_(pixels),
          bits_(pixels / 8 + 2),
          colours_(target.IsMono() ? 0 : pixels) {}

    void PutBits(const GdiBlitSource& source, LONG y, LONG x, const BYTE* bits, std::size_t n) {
        if (target_.IsMono()) {
            if (source.monoBits[0] == 0 && source.monoBits[1] == 1) {
                writer_.Write(target_, y, x, bits, n, rop_, monoPattern_);
                return;
            }
            const BYTE zero = source.monoBits[0] ? BYTE{0xFF} : BYTE{0x00};
            const BYTE one = source.monoBits[1] ? BYTE{0xFF} : BYTE{0x00};
            const std::size_t bytes = (n + 7) / 8;
            for (std::size_t k = 0; k < bytes; ++k) {
                bits_[k] = static_cast<BYTE>((bits[k] & one) | (~bits[k] & zero));
            }
            writer_.Write(target_, y, x, bits_.data(), n, rop_, monoPattern_);
            return;
        }
        for (std::size_t i = 0; i < n; ++i) {
            colours_[i] = source.monoColours[(bits[i >> 3] >> (7 - (i & 7))) & 1];
        }
        WriteColourRow(target_, y, x, colours_.data(), n, rop_, colourPattern_);
    }

    void PutColours(const GdiBlitSource& source, LONG y, LONG x, const DWORD* pixels, std::size_t n) {
        if (!target_.IsMono()) {
            WriteColourRow(target_, y, x, pixels, n, rop_, colourPattern_);
            return;
        }
        std::fill(bits_.begin(), bits_.end(), BYTE{0});
        for (std::size_t i = 0; i < n; ++i) {
            const bool white =
                source.byBackground ? (pixels[i] & kRgb32Mask) == source.background : GdiIsLight(pixels[i]);
            if (white) {
                bits_[i >> 3] = static_cast<BYTE>(bits_[i >> 3] | (0x80 >> (i & 7)));
            }
        }
        writer_.Write(target_, y, x, bits_.data(), n, rop_, monoPattern_);
    }

    // A row of an operation that reads no source.
    void PutNothing(LONG y, LONG x, std::size_t n) {
        if (target_.IsMono()) {
            std::fill(bits_.begin(), bits_.end(), BYTE{0});
            writer_.Write(target_, y, x, bits_.data(), n, rop_, monoPattern_);
            return;
        }
        std::fill_n(colours_.begin(), n, DWORD{0});
        WriteColourRow(target_, y, x, colours_.data(), n, rop_, colourPattern_);
    }

  private:
    GdiSurface& target_;
    BYTE rop_;
    BYTE monoPattern_;
    DWORD colourPattern_;
    MonoRowWriter writer_;
    std::vector<BYTE> bits_;
    std::vector<DWORD> colours_;
};

void StretchMono(const GdiBlitSource& source, const AxisPlan& columns, const AxisPlan& rows, int mode,
                 RowSink& sink) {
    const LONG baseByte = columns.begin.front() >> 3;
    const std::size_t rowBytes = static_cast<std::size_t>(((columns.end.back() - 1) >> 3) - baseByte + 1);
    MonoRowReducer reducer;
    reducer.Build(columns, baseByte * 8);
    const std::size_t pixels = columns.begin.size();
    std::vector<BYTE> accumulated(rowBytes);
    std::vector<BYTE> reduced(pixels / 8 + 2);
    const bool andMode = mode == STRETCH_ANDSCANS;
    const auto sourceRow = [&](LONG y) { return source.monoFirst + y * source.monoStep + baseByte; };
    for (std::size_t i = 0; i < rows.begin.size(); ++i) {
        const BYTE* row = sourceRow(rows.begin[i]);
        for (LONG y = rows.begin[i] + 1; y < rows.end[i]; ++y) {
            if (andMode) {
                CombineRows<false>(accumulated.data(), row, sourceRow(y), rowBytes);
            } else {
                CombineRows<true>(accumulated.data(), row, sourceRow(y), rowBytes);
            }
            row = accumulated.data();
        }
        reducer.Reduce(row, rowBytes, reduced.data(), andMode);
        sink.PutBits(source, rows.first + static_cast<LONG>(i), columns.first, reduced.data(), pixels);
    }
}

void StretchColour(const GdiBlitSource& source, const AxisPlan& columns, const AxisPlan& rows, int mode,
                   RowSink& sink) {
    const LONG left = columns.begin.front();
    const std::size_t width = static_cast<std::size_t>(columns.end.back() - left);
    const std::size_t pixels = columns.begin.size();
    std::vector<DWORD> accumulated(width);
    std::vector<DWORD> row(width);
    std::vector<DWORD> reduced(pixels);
    const auto combine = [mode](DWORD a, DWORD b) { return mode == STRETCH_ANDSCANS ? (a & b) : (a | b); };
    for (std::size_t i = 0; i < rows.begin.size(); ++i) {
        source.fetch(rows.begin[i], left, static_cast<LONG>(width), accumulated.data());
        for (LONG y = rows.begin[i] + 1; y < rows.end[i]; ++y) {
            source.fetch(y, left, static_cast<LONG>(width), row.data());
            for (std::size_t x = 0; x < width; ++x) {
                accumulated[x] = combine(accumulated[x], row[x]);
            }
        }
        for (std::size_t t = 0; t < pixels; ++t) {
            DWORD value = accumulated[columns.begin[t] - left];
            for (LONG x = columns.begin[t] + 1; x < columns.end[t]; ++x) {
                value = combine(value, accumulated[x - left]);
            }
            reduced[t] = value;
        }
        sink.PutColours(source, rows.first + static_cast<LONG>(i), columns.first, reduced.data(), pixels);
    }
}

}  // namespace

bool GdiStretch(const GdiBlitSource* source, GdiSurface& target, const GdiBlitRequest& request) {
    const GdiBlitRect& to = request.destination;
    const GdiBlitRect& from = request.source;
    try {
        if (source == nullptr) {
            // Without a source each destination pixel stands for itself.
            const AxisPlan columns =
                PlanAxis(to.x, to.width, target.Width(), to.x, to.width, target.Width(), true);
            const AxisPlan rows =
                PlanAxis(to.y, to.height, target.Height(), to.y, to.height, target.Height(), true);
            if (columns.begin.empty() || rows.begin.empty()) {
                return true;
            }
            RowSink sink(target, request, columns.begin.size());
            for (std::size_t i = 0; i < rows.begin.size(); ++i) {
                sink.PutNothing(rows.first + static_cast<LONG>(i), columns.first, columns.begin.size());
            }
            return true;
        }
        const bool single = request.mode == STRETCH_DELETESCANS;
        const AxisPlan columns =
            PlanAxis(to.x, to.width, target.Width(), from.x, from.width, source->width, single);
        const AxisPlan rows =
            PlanAxis(to.y, to.height, target.Height(), from.y, from.height, source->height, single);
        if (columns.begin.empty() || rows.begin.empty()) {
            return true;
        }
        RowSink sink(target, request, columns.begin.size());
        if (source->mono) {
            StretchMono(*source, columns, rows, request.mode, sink);
        } else {
            StretchColour(*source, columns, rows, request.mode, sink);
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool GdiStretchMonoTwice(const GdiBlitSource& source, GdiSurface& target, LONG middleWidth, LONG middleHeight,
                         LONG width, LONG height) {
    const GdiBlitRequest toMiddle{GdiBlitRect{0, 0, middleWidth, middleHeight},
                                  GdiBlitRect{0, 0, source.width, source.height}, STRETCH_ORSCANS,
                                  GdiRopIndex(SRCCOPY), 0};
    const GdiBlitRequest toTarget{GdiBlitRect{0, 0, width, height},
                                  GdiBlitRect{0, 0, middleWidth, middleHeight}, STRETCH_ORSCANS,
                                  GdiRopIndex(SRCCOPY), 0};
    // The middle bitmap as the second stretch reads it: its bits as they are, 0 black and 1 white.
    GdiBlitSource middle;
    middle.width = middleWidth;
    middle.height = middleHeight;
    middle.mono = true;
    try {
        // A table that turns the source's values over makes the middle an OR of inverted pixels, which the
        // second OR does not merge with the first: that source goes through the middle bitmap.
        if (source.monoBits[0] == 1 && source.monoBits[1] == 0) {
            const std::unique_ptr<GdiSurface> surface = GdiSurface::Create(middleWidth, middleHeight, true);
            if (surface == nullptr || !GdiStretch(&source, *surface, toMiddle)) {
                return false;
            }
            middle.monoFirst = surface->Row(0);
            middle.monoStep = static_cast<std::ptrdiff_t>(surface->Stride());
            return GdiStretch(&middle, target, toTarget);
        }
        // Otherwise an OR of ORs is one OR over the union of the spans, mapped by the source's table and
        // then as the middle's bits land on the target.
        const AxisPlan columns =
            Chained(PlanAxis(0, middleWidth, middleWidth, 0, source.width, source.width, false),
                    PlanAxis(0, width, target.Width(), 0, middleWidth, middleWidth, false));
        const AxisPlan rows =
            Chained(PlanAxis(0, middleHeight, middleHeight, 0, source.height, source.height, false),
                    PlanAxis(0, height, target.Height(), 0, middleHeight, middleHeight, false));
        if (columns.begin.empty() || rows.begin.empty()) {
            return true;
        }
        GdiBlitSource mapped = source;
        mapped.monoColours[0] = middle.monoColours[source.monoBits[0]];
        mapped.monoColours[1] = middle.monoColours[source.monoBits[1]];
        RowSink sink(target, toTarget, columns.begin.size());
        StretchMono(mapped, columns, rows, STRETCH_ORSCANS, sink);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
