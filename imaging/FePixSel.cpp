/*
 * Decides which pixels of an image belong to a class, one at a time or as a run packed into 64-bit
 * words. The functions at the end check the pixel type, open a read access, turn the fractional
 * tolerance into a whole level and build the selector. The gray, hue and colour constructors do
 * the tolerance work once, in a table or set, so that a query is only a lookup. Runs pass through
 * readRun, which clips them to the image and fills one scratch buffer per selector; the next run
 * overwrites it, so a selector cannot serve two runs at once.
 */
#include "imaging/FePixSel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "imaging/BitAddress.h"

namespace {

// Index 0 is the top bit and the count restarts every 64 pixels: index 70 gives 63 - 6, bit 57 of
// its word.
std::uint64_t bitOf(std::int64_t index) {
    return std::uint64_t{1} << (63 - (index & 63));
}

// A fraction of the full range as a whole level of 0 to `full`.
std::int32_t levelOf(double tolerance, std::int32_t full) {
    // The test is negated so that NaN, which fails every comparison, ends here too and never
    // reaches the cast below.
    if (!(tolerance > 0.0)) {
        return 0;
    }
    // The cast truncates, so 0.1 of 255 is 25, not 26.
    return tolerance >= 1.0 ? full : static_cast<std::int32_t>(tolerance * full);
}

// A null list or a negative count becomes 0, so the constructors' loops never touch the pointer.
std::int32_t listCount(const void* list, std::int32_t count) {
    return list != nullptr ? std::max(0, count) : 0;
}

// The whole-image read access of an image of the pixel type, or null.
std::unique_ptr<IieCxt> accessOf(const FeImg& image, std::initializer_list<std::int32_t> codes) {
    // The type is tested first, so an image of another type never has an access opened.
    if (std::find(codes.begin(), codes.end(), image.rep()->pixelType().code()) == codes.end()) {
        return nullptr;
    }
    return image.rep()->openReadAccess(FePoint(0, 0), false);
}

}  // namespace

FePixSel::FePixSel(const FeImg& image, std::unique_ptr<IieCxt> access)
    : image_(image), access_(std::move(access)) {}

FePixSel::~FePixSel() {
    // The access goes before the image it reads.
    access_.reset();
}

std::pair<std::int64_t, std::int64_t> FePixSel::readRun(std::int32_t x, std::int32_t y, std::int32_t count) {
    if (count <= 0 || y < 0 || y >= access_->size().y) {
        return {0, 0};
    }
    // Widened to 64 bits because negating the smallest x would overflow 32. With x = -3, count =
    // 10 and a width of 5, first is 3 and end is 8, which covers image columns 0 to 4. A run
    // wholly beside the image gives first == end.
    const std::int64_t first = std::clamp<std::int64_t>(-std::int64_t{x}, 0, count);
    const std::int64_t end = std::clamp<std::int64_t>(std::int64_t{access_->size().x} - x, first, count);
    // Whole 64-bit words and one more, so that words may be read from any bit of the part.
    const std::int64_t bits = (end - first) * access_->bitsPerPixel();
    // Five 32-bit pixels are 160 bits, hence three words plus the spare one, 32 bytes. Zeroing
    // wipes what the previous run left.
    run_.assign(static_cast<std::size_t>((bits + 63) / 64 * 8 + 8), 0);
    access_->getSpan(static_cast<std::int32_t>(x + first), y, static_cast<std::int32_t>(end - first),
                     run_.data());
    return {first, end};
}

// The answer is called with pixel values inside the image only. Pixels outside keep the 0 of the
// initial fill, even for a selector built outside in.
template <class Answer>
void FePixSel::selectRunBy(std::int32_t x, std::int32_t y, std::int32_t count, std::uint64_t* words,
                           Answer answer) {
    std::fill_n(words, wordsFor(count), 0);
    if (count <= 0) {
        return;
    }
    const auto [first, end] = readRun(x, y, count);
    const std::int32_t bits = access_->bitsPerPixel();
    // i counts from the start of the run, while the buffer starts at pixel first, hence i - first
    // for loading and plain i for the answer bit.
    for (std::int64_t i = first; i < end; ++i) {
        if (answer(IieCxt::loadPixel(run_.data(), i - first, bits))) {
            words[i >> 6] |= bitOf(i);
        }
    }
}

FePixSelBitonal::FePixSelBitonal(const FeImg& image, std::unique_ptr<IieCxt> access, std::uint32_t value)
    : FePixSel(image, std::move(access)), value_(value != 0 ? 1 : 0) {}

std::int32_t FePixSelBitonal::select(std::int32_t x, std::int32_t y) {
    return access().isInside(x, y) && access().pixel(x, y) == value_ ? 1 : 0;
}

// Works on 64 pixels at a time: each answer word is cut from the buffer at the right bit offset,
// inverted if zeros are wanted, then masked to the pixels inside the image.
void FePixSelBitonal::selectRun(std::int32_t x, std::int32_t y, std::int32_t count, std::uint64_t* words) {
    const std::size_t wordCount = wordsFor(count);
    std::fill_n(words, wordCount, 0);
    if (count <= 0) {
        return;
    }
    const auto [first, end] = readRun(x, y, count);
    // Bit j of the scratch buffer is pixel first + j of the run.
    const auto wordAt = [&](std::int64_t index) {
        return loadRowWord(run().data(), index * 8, static_cast<std::int64_t>(run().size()));
    };
    for (std::size_t w = 0; w < wordCount; ++w) {
        const auto lo = static_cast<std::int64_t>(w * 64);
        const std::int64_t from = std::max(first, lo);
        const std::int64_t to = std::min(end, lo + 64);
        // No pixel of this word lies in the image, so it keeps its zeros. This also keeps start
        // above -64 below.
        if (from >= to) {
            continue;
        }
        // The 64 bits of the buffer from the one of pixel lo.
        const std::int64_t start = lo - first;
        // A run that begins left of the image makes start negative. With first = 3 and lo = 0,
        // start is -3, shift is 61 and the word index is -1, so the buffer's first word lands 3
        // bits lower. The top 3 bits are masked off afterwards.
        const std::int64_t shift = start & 63;
        const std::uint64_t high = wordAt(start >> 6);
        // Shift 0 stands apart because shifting a 64-bit value by 64 is undefined; the test for 64
        // in the mask below has the same reason.
        const std::uint64_t word =
            shift == 0 ? high : high << shift | wordAt((start >> 6) + 1) >> (64 - shift);
        // The pixels from..to-1 of this word, as a mask of consecutive bits from the top.
        const std::uint64_t below = to - lo == 64 ? 0 : ~std::uint64_t{0} >> (to - lo);
        // With from - lo = 3 and to - lo = 8, bits 60 to 56 are set, which are pixels 3 to 7 of
        // the word.
        const std::uint64_t inside = (~std::uint64_t{0} >> (from - lo)) & ~below;
        // The mask must follow the inversion, since ~word also turns the padding outside the image
        // into ones.
        words[w] = (value_ != 0 ? word : ~word) & inside;
    }
}

FePixSelGray::FePixSelGray(const FeImg& image, std::unique_ptr<IieCxt> access, const std::uint8_t* levels,
                           std::int32_t count, std::int32_t tolerance, bool inside)
    : FePixSel(image, std::move(access)) {
    const std::uint8_t mark = inside ? 1 : 0;
    // The table starts with the answer for levels near no reference, so an empty list selects
    // nothing when inside is true and the whole image otherwise.
    table_.fill(inside ? 0 : 1);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t level = levels[i];
        // The band is cut at the ends of the table: level 10 with tolerance 20 marks 0 to 30.
        // Overlapping bands write the same mark again.
        for (std::int32_t v = std::max(0, level - tolerance); v <= std::min(255, level + tolerance); ++v) {
            table_[static_cast<std::size_t>(v)] = mark;
        }
    }
}

std::int32_t FePixSelGray::select(std::int32_t x, std::int32_t y) {
    // The mask keeps the index within the 256 entries.
    return access().isInside(x, y) ? table_[access().pixel(x, y) & 0xFF] : 0;
}

void FePixSelGray::selectRun(std::int32_t x, std::int32_t y, std::int32_t count, std::uint64_t* words) {
    selectRunBy(x, y, count, words, [this](std::uint32_t level) { return table_[level & 0xFF] != 0; });
}

FePixSelHue::FePixSelHue(const FeImg& image, std::unique_ptr<IieCxt> access, const CsColor* colours,
                         std::int32_t count, std::int32_t tolerance, bool inside)
    : FePixSel(image, std::move(access)) {
    const std::uint8_t mark = inside ? 1 : 0;
    table_.fill(inside ? 0 : 1);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t hue = hueOf(colours[i].value());
        // Grays match a gray reference. A tolerance of 180 reaches every degree, so it takes in
        // the grays as well.
        if (hue == noHue || tolerance >= 180) {
            table_[noHue] = mark;
        }
        if (hue == noHue) {
            continue;
        }
        for (std::int32_t d = -tolerance; d <= tolerance; ++d) {
            // Hues wrap around: hue 5 with d = -10 gives 355. Adding 360 keeps the dividend from
            // going negative for tolerances up to 360, as % would then give a negative index.
            table_[static_cast<std::size_t>((hue + d + 360) % 360)] = mark;
        }
    }
}

// Finds the hue from the largest channel, which picks the sector, and the difference of the other
// two over the range. Red 255, green 128, blue 0 gives 60 * 128 / 255, cut to 30.
std::int32_t FePixSelHue::hueOf(std::uint32_t colour) {
    const auto r = static_cast<std::int32_t>(colour & 0xFF);
    const auto g = static_cast<std::int32_t>((colour >> 8) & 0xFF);
    const auto b = static_cast<std::int32_t>((colour >> 16) & 0xFF);
    const std::int32_t max = std::max({r, g, b});
    const std::int32_t min = std::min({r, g, b});
    // Leaving here also keeps the divisions below from dividing by zero.
    if (max == min) {
        return noHue;
    }
    const double range = max - min;
    double hue;
    if (r == max) {
        hue = 60.0 * ((g - b) / range);
    } else if (g == max) {
        hue = 60.0 * ((b - r) / range + 2.0);
    } else {
        hue = 60.0 * ((r - g) / range + 4.0);
    }
    // Only the red sector goes negative, when blue exceeds green: magenta comes out as -60 and
    // becomes 300.
    if (hue < 0.0) {
        hue += 360.0;
    }
    // The cap keeps a real hue off 360, the entry of noHue.
    return std::min(359, static_cast<std::int32_t>(hue));
}

std::int32_t FePixSelHue::select(std::int32_t x, std::int32_t y) {
    return access().isInside(x, y) ? table_[static_cast<std::size_t>(hueOf(access().pixel(x, y)))] : 0;
}

void FePixSelHue::selectRun(std::int32_t x, std::int32_t y, std::int32_t count, std::uint64_t* words) {
    selectRunBy(x, y, count, words, [this](std::uint32_t colour) {
        return table_[static_cast<std::size_t>(hueOf(colour))] != 0;
    });
}

FePixSelRgb::FePixSelRgb(const FeImg& image, std::unique_ptr<IieCxt> access, const CsColor* colours,
                         std::int32_t count, std::int32_t tolerance, bool inside)
    : FePixSel(image, std::move(access)), inside_(inside), reduction_(reductionFor(tolerance)) {
    // Only the coarsest reduction widens the set by the tolerance; finer ones rely on the reduction.
    const std::int32_t reach = reduction_ == 4 ? tolerance / 16 : 0;
    // Each reference goes in reduced, and at reduction 4 so do its neighbours. Tolerance 40 gives
    // a reach of 2, so a red of 7 admits 5 to 9.
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint32_t reduced = reducedColour(colours[i].value(), reduction_);
        colours_.insert(reduced);
        if (reach == 0) {
            continue;
        }
        // Four bits a channel holds here because reach is above 0 only at reduction 4.
        const std::int32_t channels[3] = {static_cast<std::int32_t>(reduced & 0xF),
                                          static_cast<std::int32_t>((reduced >> 4) & 0xF),
                                          static_cast<std::int32_t>((reduced >> 8) & 0xF)};
        const auto lowest = [&](std::int32_t c) { return std::max(0, channels[c] - reach); };
        const auto highest = [&](std::int32_t c) { return std::min(15, channels[c] + reach); };
        for (std::int32_t r = lowest(0); r <= highest(0); ++r) {
            for (std::int32_t g = lowest(1); g <= highest(1); ++g) {
                for (std::int32_t b = lowest(2); b <= highest(2); ++b) {
                    // The packing must equal that of reducedColour at reduction 4, or lookups
                    // would miss these entries.
                    colours_.insert(static_cast<std::uint32_t>(r | g << 4 | b << 8));
                }
            }
        }
    }
}

std::uint32_t FePixSelRgb::reducedColour(std::uint32_t colour, std::int32_t reduction) {
    // The clamp keeps the shifts valid. With d = 3 each channel has 5 bits, and green and blue
    // start at bits 5 and 10.
    const std::int32_t d = std::clamp(reduction, 0, 4);
    const std::uint32_t r = (colour & 0xFF) >> d;
    const std::uint32_t g = ((colour >> 8) & 0xFF) >> d;
    const std::uint32_t b = ((colour >> 16) & 0xFF) >> d;
    return r | g << (8 - d) | b << (16 - 2 * d);
}

// Tolerances 2 and 3 give 1, 4 to 7 give 2, 8 to 15 give 3, and 16 or more give 4. Matching is by
// buckets, not distance: at reduction 1, levels 100 and 101 agree but 101 and 102 do not.
std::int32_t FePixSelRgb::reductionFor(std::int32_t tolerance) {
    return tolerance < 2
               ? 0
               : std::min(
                     4, static_cast<std::int32_t>(std::bit_width(static_cast<std::uint32_t>(tolerance))) - 1);
}

std::int32_t FePixSelRgb::select(std::int32_t x, std::int32_t y) {
    if (!access().isInside(x, y)) {
        return 0;
    }
    // Comparing with inside_ inverts the membership for a selector built outside in.
    return colours_.contains(reducedColour(access().pixel(x, y), reduction_)) == inside_ ? 1 : 0;
}

void FePixSelRgb::selectRun(std::int32_t x, std::int32_t y, std::int32_t count, std::uint64_t* words) {
    selectRunBy(x, y, count, words, [this](std::uint32_t colour) {
        return colours_.contains(reducedColour(colour, reduction_)) == inside_;
    });
}

std::unique_ptr<FePixSel> newFePixSelBitonal(const FeImg& image, std::uint32_t value) {
    std::unique_ptr<IieCxt> access = accessOf(image, {1});
    return access != nullptr ? std::make_unique<FePixSelBitonal>(image, std::move(access), value) : nullptr;
}

std::unique_ptr<FePixSel> newFePixSelGray(const FeImg& image, const std::uint8_t* levels, std::int32_t count,
                                          double tolerance, bool inside) {
    std::unique_ptr<IieCxt> access = accessOf(image, {2});
    if (access == nullptr) {
        return nullptr;
    }
    return std::make_unique<FePixSelGray>(image, std::move(access), levels, listCount(levels, count),
                                          levelOf(tolerance, 255), inside);
}

std::unique_ptr<FePixSel> newFePixSelHue(const FeImg& image, const CsColor* colours, std::int32_t count,
                                         double tolerance, bool inside) {
    // Codes 3 and 4 both hold 32-bit pixels with the colour in the low three bytes, so one
    // selector serves both.
    std::unique_ptr<IieCxt> access = accessOf(image, {3, 4});
    if (access == nullptr) {
        return nullptr;
    }
    // The full range is 180 because two hues on the circle are never further apart than that.
    return std::make_unique<FePixSelHue>(image, std::move(access), colours, listCount(colours, count),
                                         levelOf(tolerance, 180), inside);
}

std::unique_ptr<FePixSel> newFePixSelRgb(const FeImg& image, const CsColor* colours, std::int32_t count,
                                         double tolerance, bool inside) {
    std::unique_ptr<IieCxt> access = accessOf(image, {3, 4});
    if (access == nullptr) {
        return nullptr;
    }
    // The magnitude is taken before levelOf, which would turn a negative tolerance into 0.
    return std::make_unique<FePixSelRgb>(image, std::move(access), colours, listCount(colours, count),
                                         levelOf(std::fabs(tolerance), 255), inside);
}
