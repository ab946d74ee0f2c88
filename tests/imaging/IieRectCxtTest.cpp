// Random access to images: rectangles with every edge mode against a per-pixel model, spans cut on
// every side, the chunk cache's eviction order, copy-on-write and page-out under writes, and a
// rectangle as a pipeline source.
#include "imaging/IieRectCxt.h"

#include <tiffio.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/FeChunkedPlaneArray.h"
#include "imaging/FeImgImp.h"
#include "imaging/FeInit.h"
#include "imaging/FeLibrary.h"
#include "imaging/FePixArray.h"
#include "imaging/FefRect.h"
#include "tests/imaging/ImageFixtures.h"
#include "tools/RunProgram.h"

// The library is brought up by each test: no source file of this program may hold a start-up counter.

namespace {

using fetest::Pixels;

// Checks random access by keeping a plain array of pixel values next to a real image. A test fills
// both from a seeded generator, reads or writes through a context opened on the image's
// representation, applies the same change to the array by simple loops, and compares. Small tiles
// make the contexts cross chunk borders, and the helpers here supply the expected edge pixels, the
// bit layout of rectangle buffers and a view of which tiles are locked. Where image contents are
// compared after writing, the writing context is destroyed first, so that its chunks are released.
Pixels RandomPixels(std::int32_t width, std::int32_t height, FePixelType type, unsigned seed) {
    std::mt19937 random(seed);
    Pixels pixels{width, height, type, {}};
    for (std::int32_t i = 0; i < width * height; ++i) {
        const std::uint32_t v = random();
        // Values are cut to what the pipeline gives back for the type: one bit, one byte or 24
        // bits of colour. A set top byte in a 32-bit pixel would never compare equal after
        // reading.
        pixels.values.push_back(type.code() == 1 ? v & 1 : type.code() == 2 ? v & 0xFF : v & 0xFFFFFF);
    }
    return pixels;
}

// Small tiles, so that rectangles and spans cross chunk edges in both directions.
FePoint SmallTiles(FePixelType type) {
    // A 37-pixel row is thus cut into 32 + 5 pixels at 1 bit, and into four tiles of 8 and one of
    // 5 otherwise.
    return type.code() == 1 ? FePoint(32, 4) : FePoint(8, 4);
}

// What the pipeline reads back of a 32-bit pixel: red, green and blue.
constexpr std::uint32_t kRead = 0xFFFFFF;

// Reduces a fill value to what a pixel can hold. At 1 bit any nonzero value becomes 1, rather than
// its low bit being taken: 0x5512 gives 1, 0x12 at 8 bits, and itself at 32 bits. The top byte
// stays at 32 bits, so comparisons with pipeline pixels also mask with kRead.
std::uint32_t Normalised(std::uint32_t value, std::int32_t bits) {
    return bits == 1 ? (value != 0 ? 1 : 0) : bits == 8 ? value & 0xFF : value;
}

// The edge modes by their definition, one reflection or one period at a time.
std::int64_t ModelCoordinate(std::int64_t a, std::int32_t mode, std::int64_t extent) {
    const std::int64_t last = extent - 1;
    // One step may land outside on the other side, so it repeats. Mirroring -77 in an extent of 37
    // goes to 77, then 72 - 77 = -5, then 5.
    while (a < 0 || a > last) {
        // A one-pixel extent has nothing to reflect: the step would only flip the sign for ever,
        // so it falls through to clamping. The edge pixel itself is not repeated: -1 becomes 1,
        // not 0.
        if (mode == FeCxt::edgeMirror && last > 0) {
            a = a < 0 ? -a : 2 * last - a;
        } else if (mode == FeCxt::edgeWrap) {
            a = a < 0 ? a + extent : a - extent;
        } else {
            // Takes whatever is neither mirror nor wrap, so unknown mode numbers clamp to the
            // nearest edge pixel.
            a = a < 0 ? 0 : last;
        }
    }
    return a;
}

// One mode and one fill value for each axis. A fill counts only while its own axis is in
// edgeConstant.
struct EdgeModes {
    std::int32_t x, y;
    std::uint32_t xFill, yFill;
};

// Settles y before x, and this order decides the corners: with both axes constant, a pixel outside
// in both directions takes yFill. xFill shows there only when y has a mode that maps back into the
// image.
std::uint32_t ModelPixel(const Pixels& image, std::int64_t x, std::int64_t y, const EdgeModes& modes,
                         std::int32_t bits) {
    if (y < 0 || y >= image.height) {
        if (modes.y == FeCxt::edgeConstant) {
            return Normalised(modes.yFill, bits);
        }
        y = ModelCoordinate(y, modes.y, image.height);
    }
    if (x < 0 || x >= image.width) {
        if (modes.x == FeCxt::edgeConstant) {
            return Normalised(modes.xFill, bits);
        }
        x = ModelCoordinate(x, modes.x, image.width);
    }
    return image.at(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
}

// Reads one pixel at a bit offset from the buffer's start. One-bit pixels run from the high bit
// down: offset 10 is byte 1, shifted right by 5.
std::uint32_t BufferPixel(const std::vector<BYTE>& buffer, std::int64_t bit, std::int32_t bits) {
    const std::size_t at = static_cast<std::size_t>(bit / 8);
    switch (bits) {
        case 1:
            return (buffer[at] >> (7 - bit % 8)) & 1;
        case 8:
            return buffer[at];
        default:
            // The fourth byte is kept, so a 32-bit pixel copied from the image also has to carry a
            // zero there to match the model.
            return buffer[at] | std::uint32_t{buffer[at + 1]} << 8 | std::uint32_t{buffer[at + 2]} << 16 |
                   std::uint32_t{buffer[at + 3]} << 24;
    }
}

// Padded rows round up to 32 bits: 9 pixels of 8 bits take 96 bits instead of 72. Unpadded rows
// follow each other without a gap, so at 1 bit a row may begin inside a byte; row 1 of a 9-pixel
// rectangle starts at bit 9.
std::int64_t StrideBits(FePoint size, std::int32_t bits, bool padded) {
    return padded ? (std::int64_t{size.x} * bits + 31) / 32 * 32 : std::int64_t{size.x} * bits;
}

// Goes beneath the public image to its first plane. It may be used only on images whose body is an
// FeImgImp with a chunked plane, since neither cast is checked.
FeChunkedPlaneArray& PlaneOf(const FeImg& image) {
    auto* body = dynamic_cast<FeImgImp*>(image.rep());
    return *dynamic_cast<FeChunkedPlaneArray*>(body->pixels()->plane(0));
}

// The grid columns (in row 0 of the grid) whose tiles are locked, in column order.
std::vector<std::int32_t> LockedColumns(const FeImg& image) {
    std::vector<std::int32_t> locked;
    FeChunkedPlaneArray& plane = PlaneOf(image);
    for (std::int32_t column = 0; column < plane.gridSize().column; ++column) {
        // A raw lock stands for a chunk that a context is holding, which makes the cache's
        // contents visible from outside. The order of use cannot be seen here.
        if (plane.cell(FeCell(0, column))->tile->lockCount(FeTile::raw) > 0) {
            locked.push_back(column);
        }
    }
    return locked;
}

// The two members are plain function pointers, so the lambdas in the table must not capture
// anything.
struct Placement {
    const char* name;
    // As functions of the image size, so that one table serves every image.
    FePoint (*origin)(FePoint image);
    FePoint (*size)(FePoint image);
};

// For the 37 x 23 image, the right-and-bottom case starts at (33,20) and has 4 columns and 3 rows
// inside. The largest starts at (-77,-28) and is 186 x 76, so its far pixels need several
// reflections or periods. The one wholly outside misses on both axes at once, which tests the
// corner rule.
const Placement kPlacements[] = {
    {"inside", [](FePoint) { return FePoint(3, 2); }, [](FePoint) { return FePoint(9, 5); }},
    {"across the left and top", [](FePoint) { return FePoint(-3, -2); },
     [](FePoint) { return FePoint(7, 6); }},
    {"across the right and bottom", [](FePoint i) { return FePoint(i.x - 4, i.y - 3); },
     [](FePoint) { return FePoint(11, 7); }},
    {"wholly outside", [](FePoint i) { return FePoint(i.x + 5, -9); }, [](FePoint) { return FePoint(6, 4); }},
    {"larger than the image", [](FePoint i) { return FePoint(-2 * i.x - 3, -i.y - 5); },
     [](FePoint i) { return FePoint(5 * i.x + 1, 3 * i.y + 7); }},
};

}  // namespace

TEST(IieRectCxt, EveryEdgeModeReadsWhatTheModelGivesWhereverTheRectangleLies) {
    // Declared first so that it is destroyed last, after the images and contexts that follow.
    const FeInit library;
    // The two fills of the first entry differ, so a mix-up of axes shows at 8 and 32 bits. 0x1AB
    // does not fit a byte and has to arrive as 0xAB in an 8-bit buffer.
    const EdgeModes modeTable[] = {
        {0, 0, 0x1AB, 0x37}, {1, 1, 0, 0}, {2, 2, 0, 0},  {3, 3, 0, 0},
        {0, 2, 0x5511, 0},   {3, 0, 0, 1}, {9, -1, 0, 0},  // modes without a meaning of their own
    };
    // Codes 1, 2 and 3 are the 1-bit, 8-bit and 32-bit pixel types.
    for (const std::int32_t code : {1, 2, 3}) {
        const FePixelType type(code);
        const Pixels pixels = RandomPixels(37, 23, type, 7 + code);
        const FeImg image = fetest::ImageOf(pixels, SmallTiles(type));
        const FePoint imageSize(pixels.width, pixels.height);
        const std::int32_t bits = type.bitsPerPixel();
        for (const bool padded : {true, false}) {
            for (const Placement& place : kPlacements) {
                const FePoint origin = place.origin(imageSize);
                const FePoint size = place.size(imageSize);
                std::unique_ptr<IieCxt> access = image.rep()->openReadAccess(size, padded);
                ASSERT_NE(access, nullptr);
                for (const EdgeModes& modes : modeTable) {
                    // The context is kept while the modes change, so each call must replace what
                    // the previous entry set.
                    access->setEdgeModes(modes.x, modes.y, modes.xFill, modes.yFill);
                    // The pattern marks bytes that getRect leaves alone; the padding check below
                    // relies on it.
                    std::vector<BYTE> buffer(static_cast<std::size_t>(access->rectBytes()), 0xCD);
                    // The result tells whether any pixel of the rectangle lay outside the image,
                    // whatever the modes put there.
                    const bool outside = access->getRect(origin.x, origin.y, buffer.data());
                    const std::string what = std::string(place.name) + ", " + std::to_string(bits) + " bits" +
                                             (padded ? " padded" : "") + ", modes " +
                                             std::to_string(modes.x) + "/" + std::to_string(modes.y);
                    bool anyOutside = false;
                    std::int32_t wrong = 0;
                    for (std::int32_t r = 0; r < size.y; ++r) {
                        for (std::int32_t i = 0; i < size.x; ++i) {
                            const std::int64_t x = std::int64_t{origin.x} + i;
                            const std::int64_t y = std::int64_t{origin.y} + r;
                            anyOutside =
                                anyOutside || x < 0 || y < 0 || x >= pixels.width || y >= pixels.height;
                            const std::int64_t bit =
                                r * StrideBits(size, bits, padded) + std::int64_t{i} * bits;
                            // The counter rises only on a mismatch, and only the first one is
                            // reported, so a broken combination gives one message instead of
                            // thousands.
                            if (BufferPixel(buffer, bit, bits) != ModelPixel(pixels, x, y, modes, bits) &&
                                wrong++ == 0) {
                                ADD_FAILURE() << what << ": pixel (" << i << "," << r << ")";
                            }
                        }
                        if (padded && bits == 8) {
                            // Despite its name this is the offset of the row's first byte. The
                            // loop then runs from the width to the next multiple of 4: for 9
                            // pixels, bytes 9, 10 and 11.
                            const std::size_t rowEnd =
                                static_cast<std::size_t>(r * StrideBits(size, 8, true) / 8);
                            for (std::size_t pad = static_cast<std::size_t>(size.x); pad % 4 != 0; ++pad) {
                                EXPECT_EQ(buffer[rowEnd + pad], 0xCD) << what << ": padding is left as it is";
                            }
                        }
                    }
                    EXPECT_EQ(outside, anyOutside) << what;
                }
            }
        }
    }
}

TEST(IieRectCxt, OpensWholeImageAccessOrARectangleContextByPixelWidth) {
    const FeInit library;
    for (const std::int32_t code : {1, 2, 3}) {
        const FeImg image = fetest::ImageOf(RandomPixels(10, 6, FePixelType(code), 1));
        // One side of zero or less is enough to ask for the whole image, even when the other side
        // is positive.
        for (const FePoint whole : {FePoint(0, 0), FePoint(5, 0), FePoint(-1, 7)}) {
            std::unique_ptr<IieCxt> access = image.rep()->openReadAccess(whole, true);
            ASSERT_NE(access, nullptr);
            EXPECT_EQ(dynamic_cast<IieRectCxt*>(access.get()), nullptr);
            EXPECT_EQ(access->rectBytes(), 0);
            // Without a rectangle there is nothing to copy, so the null buffer is not touched and
            // false comes back.
            EXPECT_FALSE(access->getRect(0, 0, nullptr));
            EXPECT_EQ(access->newRectFilter(0, 0), nullptr);
        }
        std::unique_ptr<IieCxt> rect = image.rep()->openWriteAccess(FePoint(1, 1), false);
        const bool right = code == 1   ? dynamic_cast<IieRect1Cxt*>(rect.get()) != nullptr
                           : code == 2 ? dynamic_cast<IieRect8Cxt*>(rect.get()) != nullptr
                                       : dynamic_cast<IieRect32Cxt*>(rect.get()) != nullptr;
        EXPECT_TRUE(right) << "pixel type " << code;
        // A buffer that 32-bit sizes cannot hold is no rectangle a context can serve.
        EXPECT_EQ(image.rep()->openReadAccess(FePoint(0x7FFFFFFF, 0x7FFFFFFF), true), nullptr);
    }
    // A default image still has a representation to call, but it opens no context, with or without
    // a rectangle.
    const FeImg empty;
    EXPECT_EQ(empty.rep()->openReadAccess(FePoint(0, 0), false), nullptr);
    EXPECT_EQ(empty.rep()->openWriteAccess(FePoint(3, 3), false), nullptr);
}

TEST(IieRectCxt, RectangleBufferSizesFollowThePaddingOfEachPixelWidth) {
    const FeInit library;
    // Sizes are for 33 x 8 pixels. At 8 bits the padded row grows from 33 to 36 bytes, while
    // 32-bit rows need no padding. Unpadded 1-bit rows count as 5 whole bytes each, 40 together,
    // more than the 33 bytes that 264 bits laid end to end fill.
    const struct {
        std::int32_t code;
        bool padded;
        std::int32_t bytes;
    } cases[] = {{1, true, 8 * 8},   {1, false, 8 * 5},  {2, true, 8 * 36},
                 {2, false, 8 * 33}, {3, true, 8 * 132}, {3, false, 8 * 132}};
    for (const auto& c : cases) {
        const FeImg image = fetest::ImageOf(RandomPixels(4, 4, FePixelType(c.code), 1));
        // The rectangle is larger than the 4 x 4 image on purpose: the buffer size follows the
        // request, not the image.
        std::unique_ptr<IieCxt> access = image.rep()->openReadAccess(FePoint(33, 8), c.padded);
        ASSERT_NE(access, nullptr);
        EXPECT_EQ(access->rectBytes(), c.bytes) << c.code << (c.padded ? " padded" : "");
    }
    const FeImg gray = fetest::ImageOf(RandomPixels(4, 4, FePixelType(2), 1));
    std::unique_ptr<IieCxt> padded = gray.rep()->openReadAccess(FePoint(33, 8), true);
    EXPECT_EQ(dynamic_cast<IieRect8Cxt&>(*padded).paddingBytes(), 3);
}

TEST(IieCxt, SpansAreCutOnEverySideAndCrossChunks) {
    const FeInit library;
    for (const std::int32_t code : {1, 2, 3}) {
        const FePixelType type(code);
        const std::int32_t bits = type.bitsPerPixel();
        Pixels model = RandomPixels(45, 9, type, 20 + code);
        const FeImg image = fetest::ImageOf(model, SmallTiles(type));
        const Pixels source = RandomPixels(60, 1, type, 40 + code);
        std::vector<BYTE> packed(4 * 60 + 4);
        fetest::PackRow(source, 0, packed.data());
        std::unique_ptr<IieCxt> writer = image.rep()->openWriteAccess(FePoint(0, 0), false);
        // The last number is the count of pixels expected to land. From x = -7, 20 pixels leave
        // columns 0 to 12, so 13; from x = 30, 40 pixels stop at column 44, so 15. Rows -1 and 9
        // lie just outside, and empty or negative counts write nothing.
        const struct {
            std::int32_t x, y, count, inside;
        } spans[] = {{-7, 3, 20, 13}, {30, 5, 40, 15}, {-3, 2, 60, 45}, {4, -1, 10, 0}, {4, 9, 10, 0},
                     {50, 1, 5, 0},   {-9, 4, 5, 0},   {12, 6, 0, 0},   {12, 7, -4, 0}};
        for (const auto& s : spans) {
            EXPECT_EQ(writer->putSpan(s.x, s.y, s.count, packed.data()), s.inside)
                << bits << " bits, span at " << s.x << "," << s.y;
            for (std::int32_t i = 0; i < s.count; ++i) {
                if (s.x + i >= 0 && s.x + i < model.width && s.y >= 0 && s.y < model.height) {
                    // The source index is not shifted by the cut: with x = -7, column 0 takes
                    // source pixel 7, not pixel 0.
                    model.values[std::size_t(s.y) * model.width + s.x + i] = source.values[std::size_t(i)];
                }
            }
        }
        EXPECT_EQ(writer->fillSpan(-2, 8, 10, 0xFFFFFFFF), 8);
        for (std::int32_t x = 0; x < 8; ++x) {
            // Reading back drops the top byte of a 32-bit pixel, so the all-ones fill is expected
            // as 0xFFFFFF.
            model.values[8 * std::size_t(model.width) + x] = Normalised(0xFFFFFFFF, bits) & kRead;
        }
        writer.reset();
        EXPECT_EQ(fetest::ImagePixels(image), model) << bits << " bits";

        std::unique_ptr<IieCxt> reader = image.rep()->openReadAccess(FePoint(0, 0), false);
        // 0xA5 has both set and clear bits, so kept pixels are told from cleared ones even at 1
        // bit.
        std::vector<BYTE> read(4 * 60 + 4, 0xA5);
        const std::vector<BYTE> before = read;
        // Five pixels fall left of the image and their places in the buffer stay as they were;
        // column 0 goes to buffer pixel 5. At 1 bit both kinds share the first byte, so the copy
        // has to merge bits.
        EXPECT_EQ(reader->getSpan(-5, 2, 12, read.data()), 7);
        for (std::int32_t i = 0; i < 12; ++i) {
            const std::int64_t bit = std::int64_t{i} * bits;
            const std::uint32_t expected = i < 5 ? BufferPixel(before, bit, bits) : model.at(i - 5, 2);
            EXPECT_EQ(BufferPixel(read, bit, bits), expected) << bits << " bits, span pixel " << i;
        }
        EXPECT_EQ(reader->getSpan(0, 9, 5, read.data()), 0);
        EXPECT_EQ(reader->getSpan(0, -1, 5, read.data()), 0);
        // A read context writes nothing.
        EXPECT_EQ(reader->putSpan(0, 0, 5, packed.data()), 0);
        EXPECT_EQ(reader->fillSpan(0, 0, 5, 1), 0);
        // Flipping the low bit guarantees a value other than the present one, so a write that got
        // through would show.
        reader->setPixel(0, 0, model.at(0, 0) ^ 1);
        EXPECT_EQ(reader->pixel(0, 0), model.at(0, 0));
        EXPECT_EQ(reader->pixel(-1, 0), 0U);
        EXPECT_EQ(reader->pixel(0, 9), 0U);
        EXPECT_EQ(reader->rowWords(45, 0).data, nullptr);
    }
}

TEST(IieCxt, RowPiecesAndPixelsAddressTheImage) {
    const FeInit library;
    const Pixels pixels = RandomPixels(70, 10, FePixelType(1), 3);
    const FeImg image = fetest::ImageOf(pixels, FePoint(32, 4));
    std::unique_ptr<IieCxt> access = image.rep()->openReadAccess(FePoint(0, 0), false);
    // Tiles start at columns 0, 32 and 64, and the last holds just 6 columns of the image. The
    // points take in the first and last pixel of the image and pixels next to a tile's left edge.
    for (const FePoint p : {FePoint(0, 0), FePoint(33, 5), FePoint(69, 9), FePoint(64, 3)}) {
        const FeRowPiece piece = access->rowWords(p.x, p.y);
        ASSERT_NE(piece.data, nullptr);
        EXPECT_LE(piece.first, p.x);
        EXPECT_GE(piece.last, p.x);
        // The piece's data begins at column piece.first, so pixels are counted from there: in a
        // piece starting at 32, column 33 is index 1.
        EXPECT_EQ(IieCxt::loadPixel(piece.data, p.x - piece.first, 1), pixels.at(p.x, p.y));
        EXPECT_EQ(access->pixel(p.x, p.y), pixels.at(p.x, p.y));
    }
    EXPECT_EQ(access->rowWords(64, 3).last, 69) << "a piece ends at the image's edge";
}

TEST(IieCxt, TheCacheKeepsTheFourChunksUsedLast) {
    const FeInit library;
    // One row of eight chunks of 8 x 8 pixels.
    const FeImg image = fetest::ImageOf(RandomPixels(64, 8, FePixelType(2), 5), FePoint(8, 8));
    std::unique_ptr<IieCxt> access = image.rep()->openReadAccess(FePoint(0, 0), false);
    EXPECT_EQ(access->cacheSize(), 4);
    // A single pixel read is enough to bring a chunk into the cache and mark it as the latest
    // used; chunk 4 is read at (35,2).
    const auto touch = [&](std::int32_t chunk) { static_cast<void>(access->pixel(chunk * 8 + 3, 2)); };
    // The second visit to 0 loads nothing but moves it to the front, leaving 1 as the oldest.
    // Eviction by order of loading would drop 0 next instead.
    for (const std::int32_t chunk : {0, 1, 2, 3, 0}) {
        touch(chunk);
    }
    EXPECT_EQ(LockedColumns(image), (std::vector<std::int32_t>{0, 1, 2, 3}));
    touch(4);
    EXPECT_EQ(LockedColumns(image), (std::vector<std::int32_t>{0, 2, 3, 4})) << "1 was used least recently";
    touch(1);
    EXPECT_EQ(LockedColumns(image), (std::vector<std::int32_t>{0, 1, 3, 4})) << "then 2";
    // Shrinking evicts at once. The order of use is now 3, 0, 4, 1, so 3 and 0 go.
    access->setCacheSize(2);
    EXPECT_EQ(LockedColumns(image), (std::vector<std::int32_t>{1, 4}));
    access->releaseAll();
    EXPECT_EQ(LockedColumns(image), std::vector<std::int32_t>{});
    // The context stays usable after giving up its chunks and locks the next one afresh.
    touch(6);
    EXPECT_EQ(LockedColumns(image), std::vector<std::int32_t>{6});
    access.reset();
    EXPECT_EQ(LockedColumns(image), std::vector<std::int32_t>{});
}

TEST(IieCxt, WritesLeaveACopySharingTheTilesAsItWas) {
    const FeInit library;
    const Pixels original = RandomPixels(40, 12, FePixelType(2), 9);
    FeImg image = fetest::ImageOf(original, FePoint(8, 4));
    FeImg before = image;
    // Plain copying leaves both images on one representation. This gives the copy its own, while
    // the tiles beneath remain shared.
    before.makeUnique();
    ASSERT_NE(before.rep(), image.rep());
    // Without a shared tile the writes below would have nothing to separate, and the test would
    // pass without proving anything.
    ASSERT_GT(PlaneOf(image).cell(FeCell(0, 0))->tile->shareCount(), 1);

    Pixels expected = original;
    std::unique_ptr<IieCxt> writer = image.rep()->openWriteAccess(FePoint(0, 0), false);
    writer->setPixel(1, 1, 0xEE);
    expected.values[1 * 40 + 1] = 0xEE;
    // Columns 5 to 14 cross from the first 8-pixel tile into the second, so two shared tiles have
    // to be split.
    EXPECT_EQ(writer->fillSpan(5, 2, 10, 0x11), 10);
    for (std::int32_t x = 5; x < 15; ++x) {
        expected.values[2 * 40 + std::size_t(x)] = 0x11;
    }
    // A copy made while the context holds its chunks must not see the writes that follow.
    FeImg during = image;
    during.makeUnique();
    const Pixels atCopy = expected;
    // This pixel and the span after it lie in a tile already written before the copy. A context
    // that went on using its earlier write access to that tile would change the copy too.
    writer->setPixel(2, 1, 0x22);
    expected.values[1 * 40 + 2] = 0x22;
    EXPECT_EQ(writer->fillSpan(0, 2, 3, 0x33), 3);
    for (std::int32_t x = 0; x < 3; ++x) {
        expected.values[2 * 40 + std::size_t(x)] = 0x33;
    }
    writer.reset();

    // The three images separate the stages: all writes, those before the second copy, and none.
    EXPECT_EQ(fetest::ImagePixels(image), expected);
    EXPECT_EQ(fetest::ImagePixels(during), atCopy);
    EXPECT_EQ(fetest::ImagePixels(before), original);
}

namespace {

// An uncompressed 8-bit file of 8-row strips, read lazily: its tiles are the strips, backed by the file.
void WriteStripTiff(const std::filesystem::path& path, const Pixels& pixels) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    // An assertion leaves this helper only, not the calling test, and it requires the function to
    // return void.
    ASSERT_NE(tiff, nullptr);
    // TIFFSetField is variadic and reads its argument by the tag's type, so the signed sizes are
    // converted explicitly.
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(pixels.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(pixels.height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 8u);
    std::vector<BYTE> row(static_cast<std::size_t>(pixels.width));
    for (std::int32_t y = 0; y < pixels.height; ++y) {
        for (std::int32_t x = 0; x < pixels.width; ++x) {
            row[std::size_t(x)] = static_cast<BYTE>(pixels.at(x, y));
        }
        TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0);
    }
    // Closing writes out the last strip and the directory, without which the file could not be
    // opened again.
    TIFFClose(tiff);
}

}  // namespace

TEST(IieCxt, WrittenChunksOutliveAPageOutOfTheFileTheyCameFrom) {
    const FeInit library;
    const TempFolder folder("iiecxt");
    const auto path = folder.Path("strips.tif");
    // 64 strips of 2 KiB against a budget of 16 KiB.
    Pixels model = RandomPixels(256, 512, FePixelType(2), 11);
    // The file keeps the original pixels. A changed strip that was dropped and loaded again would
    // therefore differ from the model.
    WriteStripTiff(path, model);
    feSettings()->setMemoryLimit(16 * 1024);
    const FeImg image = FeImg::open(path.c_str(), false, FePoint(-1, -1));
    ASSERT_TRUE(image.isValid());
    // Confirms that each strip became one tile, on which the memory figures below depend.
    ASSERT_EQ(image.rep()->tileGrid(), FePoint(1, 64));
    {
        std::unique_ptr<IieCxt> writer = image.rep()->openWriteAccess(FePoint(0, 0), false);
        // Every fourth strip changes, pixel by pixel through the cache, and by a span.
        for (std::int32_t y = 0; y < model.height; y += 32) {
            for (std::int32_t x = 0; x < model.width; x += 3) {
                writer->setPixel(x, y + 1, 0xA0);
                model.values[std::size_t(y + 1) * 256 + std::size_t(x)] = 0xA0;
            }
            writer->fillSpan(10, y + 5, 100, 0x5C);
            for (std::int32_t x = 10; x < 110; ++x) {
                model.values[std::size_t(y + 5) * 256 + std::size_t(x)] = 0x5C;
            }
        }
    }
    // Reading every strip again pages the unchanged ones out as it goes.
    std::unique_ptr<IieCxt> reader = image.rep()->openReadAccess(FePoint(0, 0), false);
    // The budget holds 8 strips of 64, so the second pass meets strips that the first had to let
    // go.
    for (std::int32_t pass = 0; pass < 2; ++pass) {
        for (std::int32_t y = 0; y < model.height; ++y) {
            // Steps of 17 reach both edges, columns 0 and 255.
            for (std::int32_t x = 0; x < model.width; x += 17) {
                if (reader->pixel(x, y) != model.at(x, y)) {
                    FAIL() << "pass " << pass << ": pixel (" << x << "," << y << ")";
                }
            }
        }
    }
    // The chunks in the reader's cache are locked and would otherwise count in the memory measured
    // next.
    reader.reset();
    // The 16 changed strips (32 KiB) stay, since nothing else holds them; the unchanged ones went.
    EXPECT_LT(feSettings()->memoryInUse(), 64U * 1024);
    EXPECT_EQ(fetest::ImagePixels(image), model);
}

TEST(IieRectCxt, WritesRectanglesCutAtEveryEdge) {
    const FeInit library;
    for (const std::int32_t code : {1, 2, 3}) {
        const FePixelType type(code);
        const std::int32_t bits = type.bitsPerPixel();
        Pixels model = RandomPixels(37, 15, type, 60 + code);
        const FeImg image = fetest::ImageOf(model, SmallTiles(type));
        const FePoint size(12, 6);
        for (const bool padded : {true, false}) {
            std::unique_ptr<IieCxt> writer = image.rep()->openWriteAccess(size, padded);
            // The seed differs between the padded and unpadded rounds, so the second cannot pass
            // on pixels left by the first.
            const Pixels source = RandomPixels(size.x, size.y, type, 80 + code + (padded ? 1 : 0));
            std::vector<BYTE> buffer(static_cast<std::size_t>(writer->rectBytes()));
            for (std::int32_t r = 0; r < size.y; ++r) {
                for (std::int32_t i = 0; i < size.x; ++i) {
                    // An unpadded 1-bit row can start inside a byte: row 1 of 12 pixels starts at
                    // bit 12, so pixel i is stored from byte 1 at index 4 + i. Wider pixels start
                    // on whole bytes.
                    IieCxt::storePixel(buffer.data() + r * StrideBits(size, bits, padded) / 8,
                                       bits == 1 ? (r * StrideBits(size, bits, padded)) % 8 + i : i, bits,
                                       source.at(i, r));
                }
            }
            // The first two positions each keep 7 columns and 4 rows, at opposite corners. The
            // other two lie wholly to the right of the image and wholly above it, and must change
            // nothing.
            for (const FePoint at : {FePoint(-5, -2), FePoint(30, 11), FePoint(40, 3), FePoint(10, -6)}) {
                writer->putRect(at.x, at.y, buffer.data());
                for (std::int32_t r = 0; r < size.y; ++r) {
                    for (std::int32_t i = 0; i < size.x; ++i) {
                        const std::int32_t x = at.x + i;
                        const std::int32_t y = at.y + r;
                        if (x >= 0 && y >= 0 && x < model.width && y < model.height) {
                            model.values[std::size_t(y) * model.width + x] = source.at(i, r);
                        }
                    }
                }
            }
            // The size comes from the context: 12 x 6 pixels at (-8,9) leave columns 0 to 3 of
            // rows 9 to 14. The pixels become 1, 0x78 or 0x345678 by width.
            writer->fillRect(-8, 9, 0x12345678);
            for (std::int32_t y = 9; y < 15; ++y) {
                for (std::int32_t x = 0; x < 4; ++x) {
                    model.values[std::size_t(y) * model.width + x] = Normalised(0x12345678, bits) & kRead;
                }
            }
        }
        EXPECT_EQ(fetest::ImagePixels(image), model) << bits << " bits";
    }
}

TEST(FefRect, PresentsTheRectangleToAPipelineAndWritesItBack) {
    const FeInit library;
    for (const std::int32_t code : {1, 2, 3}) {
        const FePixelType type(code);
        const Pixels pixels = RandomPixels(29, 17, type, 90 + code);
        const FeImg image = fetest::ImageOf(pixels, SmallTiles(type));
        const FePoint origin(-4, 10);
        const FePoint size(13, 11);
        // The rectangle sticks out at the left and at the bottom, one mode for each: column -4
        // mirrors to 4 and row 20 wraps to 3.
        const EdgeModes modes{FeCxt::edgeMirror, FeCxt::edgeWrap, 0, 0};
        Pixels expected{size.x, size.y, type, {}};
        for (std::int32_t r = 0; r < size.y; ++r) {
            for (std::int32_t i = 0; i < size.x; ++i) {
                expected.values.push_back(
                    ModelPixel(pixels, origin.x + i, origin.y + r, modes, type.bitsPerPixel()));
            }
        }
        for (const bool padded : {true, false}) {
            std::unique_ptr<IieCxt> access = image.rep()->openReadAccess(size, padded);
            access->setEdgeModes(modes.x, modes.y, modes.xFill, modes.yFill);
            std::unique_ptr<FefRect> filter = access->newRectFilter(origin.x, origin.y);
            ASSERT_NE(filter, nullptr);
            // Unpadded rows need not start on a byte, so the rectangle is presented as one long
            // row, here 143 x 1.
            EXPECT_EQ(filter->size(), padded ? size : FePoint(size.x * size.y, 1));
            EXPECT_EQ(filter->pixelType(), type);
            Pixels read = fetest::ReadPixels(*filter->readContext());
            // The pixels come in the same order in both shapes, so giving them the rectangle's
            // size is enough to compare.
            read.width = size.x;
            read.height = size.y;
            EXPECT_EQ(read, expected) << code << (padded ? " padded" : "");

            // Back into another image through a write context of the same rectangle.
            const FeImg target = fetest::ImageOf(RandomPixels(20, 20, type, 1), SmallTiles(type));
            std::unique_ptr<IieCxt> writer = target.rep()->openWriteAccess(size, padded);
            // The read above consumed the rows, so the source has to start over before it is
            // pulled again.
            filter->rewind();
            writer->putRectFrom(2, 3, *filter);
            writer.reset();
            const Pixels written = fetest::ImagePixels(target);
            std::int32_t wrong = 0;
            for (std::int32_t r = 0; r < size.y; ++r) {
                for (std::int32_t i = 0; i < size.x; ++i) {
                    wrong += written.at(2 + i, 3 + r) != expected.at(i, r) ? 1 : 0;
                }
            }
            EXPECT_EQ(wrong, 0) << code << (padded ? " padded" : "");
        }
    }
}

TEST(FefRect, ASourceOfAnotherWidthOrShortRowsWritesNothing) {
    const FeInit library;
    const Pixels gray = RandomPixels(16, 8, FePixelType(2), 2);
    const FeImg image = fetest::ImageOf(gray);
    std::unique_ptr<IieCxt> writer = image.rep()->openWriteAccess(FePoint(8, 4), true);
    // 64 one-bit pixels fill 8 bytes, as many as a row of 8 gray pixels, so a comparison of row
    // bytes alone would accept this source.
    fetest::PixelsFilter oneBit(RandomPixels(64, 4, FePixelType(1), 3), csBitonalSpace());
    writer->putRectFrom(0, 0, oneBit);
    // The pixel type fits here, but a row has 4 pixels where the rectangle needs 8.
    fetest::PixelsFilter narrow(RandomPixels(4, 4, FePixelType(2), 4), csGraySpace());
    writer->putRectFrom(0, 0, narrow);
    writer.reset();
    EXPECT_EQ(fetest::ImagePixels(image), gray);
}
