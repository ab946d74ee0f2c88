// Every bit mover and bit run against a model that moves one pixel at a time. Each case runs twice:
// once into a destination surrounded by guard bytes, which must come out exactly as the model left
// them, and once with source and destination allocated to exactly the bytes the model touched, so
// that the sanitizers catch any read or write past the run.
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/BitAddress.h"
#include "imaging/FeBitMover.h"
#include "imaging/FeColMover.h"
#include "imaging/FePolygon.h"
#include "imaging/FePolygonClip.h"
#include "imaging/FeRowClipMover.h"
#include "imaging/FeRowMover.h"

namespace {

// The parameters of one move, shared by model and mover so that both work from the same numbers. A
// case that doesn't vary a field leaves it at its single table value, and only the models and
// factories that use that field look at it.
struct Geometry {
    int count = 0;
    int srcBit = 0;
    int dstBit = 0;
    std::ptrdiff_t stride = 0;
    int byteIndex = 0;
    int key = 0;
    int clipRow = 0;

    // Goes into the failure messages, so that a report names the exact geometry that went wrong.
    std::string describe() const {
        std::ostringstream text;
        text << "count " << count << " srcBit " << srcBit << " dstBit " << dstBit << " stride " << stride
             << " byteIndex " << byteIndex << " key " << key << " clipRow " << clipRow;
        return text.str();
    }
};

// Bytes around a base position 0, remembering the lowest and highest position that was used.
class Frame {
  public:
    // The base lets positions run below zero, which mirrored runs and negative strides need: with
    // base 512, position -3 is element 509.
    Frame(std::size_t size, std::ptrdiff_t base) : bytes_(size), base_(base) {}

    // Reads count as touched just like writes, because the tight source block is later cut to what
    // the model read. The checked at() throws if a model leaves the frame altogether.
    BYTE get(std::ptrdiff_t i) {
        touch(i);
        return bytes_.at(static_cast<std::size_t>(base_ + i));
    }
    void put(std::ptrdiff_t i, BYTE value) {
        touch(i);
        bytes_.at(static_cast<std::size_t>(base_ + i)) = value;
    }
    // Bit positions count from bit 0 (the most significant) of byte 0.
    bool getBit(std::int64_t position) { return (get(byteOf(position)) >> (7 - bitOf(position))) & 1; }
    // Goes through get and put for the whole byte, so the seven neighbouring bits keep their value
    // and the byte enters the touched range even when the bit doesn't change.
    void putBit(std::int64_t position, bool value) {
        const BYTE mask = static_cast<BYTE>(0x80 >> bitOf(position));
        const BYTE old = get(byteOf(position));
        put(byteOf(position), static_cast<BYTE>(value ? old | mask : old & ~mask));
    }

    BYTE* origin() { return bytes_.data() + base_; }
    std::vector<BYTE>& bytes() { return bytes_; }
    std::ptrdiff_t base() const { return base_; }
    // The range starts inverted, with low above high, so a frame that no model has used reports
    // false. Callers must ask this before they use low() or high(), which are meaningless until
    // then.
    bool touched() const { return low_ <= high_; }
    std::ptrdiff_t low() const { return low_; }
    std::ptrdiff_t high() const { return high_; }
    void forget() {
        low_ = PTRDIFF_MAX;
        high_ = PTRDIFF_MIN;
    }

    // Rounds down instead of toward zero, since plain division would put positions -7 to -1 in
    // byte 0. Position -1 gives -(8 / 8) = -1, -8 gives -(15 / 8) = -1 and -9 gives -(16 / 8) =
    // -2.
    static std::int64_t byteOf(std::int64_t position) {
        return position >= 0 ? position / 8 : -((7 - position) / 8);
    }
    // Because byteOf rounds down, the result stays within 0 to 7 for negative positions too: -1
    // lies in byte -1, and -1 + 8 = 7 is the last bit of that byte.
    static int bitOf(std::int64_t position) { return static_cast<int>(position - byteOf(position) * 8); }

  private:
    void touch(std::ptrdiff_t i) {
        low_ = std::min(low_, i);
        high_ = std::max(high_, i);
    }

    std::vector<BYTE> bytes_;
    std::ptrdiff_t base_;
    std::ptrdiff_t low_ = PTRDIFF_MAX;
    std::ptrdiff_t high_ = PTRDIFF_MIN;
};

using Model = std::function<void(const Geometry&, Frame& src, Frame& dst)>;
using Run = std::function<void(const Geometry&, FePolygonClip*, BitAddress src, BitAddress dst)>;
using Factory = std::function<std::unique_ptr<FeBitMover>(const Geometry&, FePolygonClip*)>;

// Makes the mover for the case, checks that it is of the class the table expects, and moves one row.
template <typename Expected>
Run mover(Factory factory) {
    // The factory is captured by value because the returned function outlives this call. The
    // assertions return only from this lambda, so checkCase has to ask for a fatal failure itself
    // before it compares anything.
    return [factory](const Geometry& g, FePolygonClip* clip, BitAddress src, BitAddress dst) {
        const std::unique_ptr<FeBitMover> made = factory(g, clip);
        ASSERT_NE(made, nullptr) << g.describe();
        // Through a reference to the base class, typeid looks at the object's dynamic type, so a
        // factory that hands out a different mover with the same result still fails the case.
        FeBitMover& madeMover = *made;
        ASSERT_EQ(std::type_index(typeid(madeMover)), std::type_index(typeid(Expected))) << g.describe();
        madeMover.move(src, dst);
    };
}

// ---- The per-pixel models. ----

void copyBits(const Geometry& g, Frame& src, Frame& dst, int sign) {
    // The source is read forward in both directions; only the destination turns round. With dstBit
    // 2 and sign -1, pixel 3 goes to position -1, which is bit 7 of the byte before the origin.
    for (int i = 0; i < g.count; ++i) {
        dst.putBit(g.dstBit + sign * i, src.getBit(g.srcBit + i));
    }
}

Model bitRow(int sign) {
    return [sign](const Geometry& g, Frame& src, Frame& dst) { copyBits(g, src, dst, sign); };
}

Model fillBits(bool value) {
    // Never reads the source, which leaves that frame untouched and gives the second run a source
    // block of zero bytes.
    return [value](const Geometry& g, Frame&, Frame& dst) {
        for (int i = 0; i < g.count; ++i) {
            dst.putBit(g.dstBit + i, value);
        }
    };
}

// Pixel i of width bytes: from the source at i * sourceStep (+ byte offset), to the destination at
// sign * i * width.
Model pixels(
    int width, int sign, std::function<std::ptrdiff_t(const Geometry&)> sourceStep,
    std::function<int(const Geometry&)> sourceOffset = [](const Geometry&) { return 0; }) {
    // Mirroring reverses the order of the pixels but not of the bytes inside a pixel. With width 3
    // and sign -1, pixel 1 fills bytes -3, -2 and -1 in the same order as it was read.
    return [=](const Geometry& g, Frame& src, Frame& dst) {
        for (int i = 0; i < g.count; ++i) {
            for (int b = 0; b < width; ++b) {
                dst.put(sign * i * width + b, src.get(i * sourceStep(g) + sourceOffset(g) + b));
            }
        }
    };
}

std::function<std::ptrdiff_t(const Geometry&)> packed(int width) {
    return [width](const Geometry&) { return width; };
}
// Serves as the source step of the column movers: one pixel on in the run is one stride on in the
// source, and a negative stride walks backward.
std::ptrdiff_t byStride(const Geometry& g) {
    return g.stride;
}
int byByteIndex(const Geometry& g) {
    return g.byteIndex;
}

// width bytes of each source pixel into bytes first.. of a four-byte destination pixel.
Model insertInto4(int sourceBytes, int width, std::function<int(const Geometry&)> first) {
    // Bytes of the destination pixel that lie outside first to first + width - 1 must keep their
    // old value. At the ends of the run they also fall outside the tight block, so a mover that
    // stores whole four-byte words there goes out of bounds.
    return [=](const Geometry& g, Frame& src, Frame& dst) {
        // A four-byte source gives up the same bytes that are filled in the destination, so first
        // applies to both sides; a narrower source is packed and read from its own byte 0.
        const int sourceFirst = sourceBytes == 4 ? first(g) : 0;
        for (int i = 0; i < g.count; ++i) {
            for (int b = 0; b < width; ++b) {
                dst.put(4 * i + first(g) + b, src.get(sourceBytes * i + sourceFirst + b));
            }
        }
    };
}

// A transposed one-bit row; the rest of the last byte the run enters is cleared.
Model columnBits(int sign) {
    return [sign](const Geometry& g, Frame& src, Frame& dst) {
        // An empty run must leave the destination alone. Without this return the clearing below
        // would still wipe bits next to dstBit: with dstBit 5 and count 0 it would clear 5 to 7.
        if (g.count == 0) {
            return;
        }
        for (int i = 0; i < g.count; ++i) {
            // The stride is in bytes and is turned into bits here. The bit within the byte stays
            // at srcBit for the whole column, so each step moves only to another row.
            const std::int64_t at = i * g.stride * 8 + g.srcBit;
            dst.putBit(g.dstBit + sign * i, src.getBit(at));
        }
        // Clears from the end of the run to the end of its byte. With dstBit 5 and count 6 the run
        // covers 5 to 10, and 11 to 15 become zero; a run that ends on a byte boundary clears
        // nothing.
        if (sign > 0) {
            for (std::int64_t p = g.dstBit + g.count; p % 8 != 0; ++p) {
                dst.putBit(p, false);
            }
        } else {
            // In a mirrored run the byte entered last is the lowest one, so the bits before the
            // run are cleared. With dstBit 2 and count 5 the last pixel is at -2, its byte starts
            // at -8, and -8 to -3 become zero.
            const std::int64_t last = g.dstBit - (g.count - 1);
            for (std::int64_t p = Frame::byteOf(last) * 8; p < last; ++p) {
                dst.putBit(p, false);
            }
        }
    };
}

Model bitsToBytes(int sign, bool column) {
    return [=](const Geometry& g, Frame& src, Frame& dst) {
        for (int i = 0; i < g.count; ++i) {
            // A row steps through neighbouring bits, while a column keeps its bit and moves by
            // whole strides. In both cases each bit becomes a full byte of 0 or 1, not 0 or 0xFF.
            const std::int64_t at = column ? i * g.stride * 8 + g.srcBit : g.srcBit + i;
            dst.put(sign * i, src.getBit(at) ? 1 : 0);
        }
    };
}

// Destination bytes that the run covers completely are replaced, but bytes it covers in part only
// gain ink, so a zero source pixel leaves an old set bit there. With dstBit 3 and count 15 the run
// is 3 to 17: bits 8 to 15 are replaced, while 3 to 7 and 16 to 17 are combined with what was
// there.
void byteToBitModel(const Geometry& g, Frame& src, Frame& dst) {
    const std::int64_t first = g.dstBit;
    const std::int64_t end = first + g.count;
    for (int i = 0; i < g.count; ++i) {
        const std::int64_t p = first + i;
        const std::int64_t byteStart = Frame::byteOf(p) * 8;
        const bool wholeByte = byteStart >= first && byteStart + 8 <= end;
        // Any nonzero source byte counts as ink, not just 1 or 0xFF.
        const bool ink = src.get(i) != 0;
        dst.putBit(p, wholeByte ? ink : (ink || dst.getBit(p)));
    }
}

void transparentModel(const Geometry& g, Frame& src, Frame& dst) {
    for (int i = 0; i < g.count; ++i) {
        const BYTE value = src.get(i);
        // Only the low eight bits of the key take part, so key 0x1FF in the table stands for 0xFF.
        // A matching pixel isn't written at all, which means that the tight destination may start
        // after the first pixel or end before the last one.
        if (value != static_cast<BYTE>(g.key & 0xFF)) {
            dst.put(i, value);
        }
    }
}

// The clip polygon of the clipped movers: a U whose arms stand on rows 1 to 4 (inside columns 0 to 11
// and 20 to 44) and whose base fills rows 5 to 8; its left side lies left of column 0, so the first
// edge of a row is met before the first pixel. Rows 0 and 9 and beyond have no edge.
const std::vector<FePolygon::Vertex> kClipU = {{-3, 1}, {12, 1}, {12, 5}, {20, 5},
                                               {20, 1}, {45, 1}, {45, 9}, {-3, 9}};
constexpr int kClipRows = 12;

// Counts the vertical edges at or left of the column; an odd number means inside. In row 2, column
// 11 has passed only x = -3 and is inside, while column 15 has also passed x = 12 and is outside.
// In row 6 the edge at 12 has ended, so column 15 is inside the base.
bool insideU(int column, int row) {
    int crossings = 0;
    for (std::size_t i = 0; i < kClipU.size(); ++i) {
        const FePolygon::Vertex& a = kClipU[i];
        const FePolygon::Vertex& b = kClipU[(i + 1) % kClipU.size()];
        // The row range leaves out its lower end, so a corner shared by two edges isn't counted
        // twice. Since a.x <= column, the column of a left edge is inside and the column of a
        // right edge is already outside.
        if (a.x == b.x && std::min(a.y, b.y) <= row && row < std::max(a.y, b.y) && a.x <= column) {
            ++crossings;
        }
    }
    return crossings % 2 == 1;
}

Model clipped(int bitsPerPixel) {
    return [bitsPerPixel](const Geometry& g, Frame& src, Frame& dst) {
        // Clip columns count pixels from the start of the run, not bits from the start of the
        // byte: with dstBit 5, pixel 0 is still column 0 of the polygon. Pixels outside the
        // polygon are neither read nor written.
        for (int c = 0; c < g.count; ++c) {
            if (!insideU(c, g.clipRow)) {
                continue;
            }
            if (bitsPerPixel == 1) {
                dst.putBit(g.dstBit + c, src.getBit(g.srcBit + c));
            } else {
                // The table uses this model with 32 for the 24-bit clip mover too, as its pixels
                // are expected to occupy four bytes each.
                const int width = bitsPerPixel == 8 ? 1 : 4;
                for (int b = 0; b < width; ++b) {
                    dst.put(c * width + b, src.get(c * width + b));
                }
            }
        }
    };
}

// ---- The table. ----

struct Case {
    // One row of the table: run is the code under test and model says what it must produce. The
    // lists are combined with one another, so each needs at least one element; an empty list would
    // silently skip the case.
    std::string name;
    Run run;
    Model model;
    bool bitOffsets = false;  // both bit offsets 0 to 7, else 0
    std::vector<std::ptrdiff_t> strides = {0};
    std::vector<int> byteIndices = {0};
    std::vector<int> keys = {0};
    std::vector<int> clipRows = {-1};  // -1: no clip
};

// Builds the table. The small lambdas below turn the fixed properties of a mover into a factory
// that takes count, stride, byte index or key from the geometry of the moment.
std::vector<Case> cases() {
    const auto row = [](int bits, bool mirrored) {
        return [=](const Geometry& g, FePolygonClip*) { return newFeRowMover(g.count, bits, mirrored); };
    };
    // The strides in the table are whole pixels for the four-byte movers, such as 4, 12 and -8,
    // because this factory is expected to refuse others. The three-byte ones also run with 7,
    // which isn't a multiple of 3.
    const auto col = [](int bits, bool mirrored) {
        return [=](const Geometry& g, FePolygonClip*) {
            return newFeColMover(g.count, bits, mirrored, g.stride);
        };
    };
    // The factory takes a bit offset, hence 8 * byteIndex. Inserting two bytes is run with
    // mirrored set but is checked against the forward model, so the flag must have no effect
    // there, whereas extracting with it does reverse the run.
    const auto insertExtract = [](int sourceBits, int targetBits, bool mirrored) {
        return [=](const Geometry& g, FePolygonClip*) {
            return newFeInsertExtractMover(g.count, sourceBits, targetBits, 8 * g.byteIndex, mirrored);
        };
    };
    // The extra 3 bits point into the middle of the byte, while the model uses byteIndex alone.
    // This checks that the factory rounds down to the whole byte: index 2 gives bit offset 19 and
    // must still pick byte 2.
    const auto colByte = [](bool mirrored) {
        return [=](const Geometry& g, FePolygonClip*) {
            return newFeColByteMover(g.count, 32, 8, 8 * g.byteIndex + 3, mirrored, g.stride);
        };
    };
    const auto clip = [](int bits) {
        return [=](const Geometry& g, FePolygonClip* region) {
            return newFeRowClipMover(g.count, bits, region);
        };
    };
    // For classes that a case constructs itself. The maker returns a bare new pointer, and the
    // unique_ptr takes ownership of it at once.
    const auto direct = [](auto make) {
        return [=](const Geometry& g, FePolygonClip*) { return std::unique_ptr<FeBitMover>(make(g)); };
    };
    // Adapts the runs that only write; the source address that checkCase passes is dropped.
    const auto runOf = [](void (*fn)(BitAddress, std::int64_t)) {
        return [fn](const Geometry& g, FePolygonClip*, BitAddress, BitAddress dst) { fn(dst, g.count); };
    };
    const std::vector<int> allFour = {0, 1, 2, 3};
    // One row for each shape the clip can take: row 0 has no edge and moves nothing, row 2 crosses
    // both arms with a gap between them, and row 6 lies in the solid base.
    const std::vector<int> rowsOfU = {0, 2, 6};

    return {
        {"copyBitRun",
         [](const Geometry& g, FePolygonClip*, BitAddress src, BitAddress dst) {
             copyBitRun(src, dst, g.count);
         },
         bitRow(1), true},
        {"setBitRun", runOf(setBitRun), fillBits(true), true},
        {"clearBitRun", runOf(clearBitRun), fillBits(false), true},
        {"FeRowMoverBit", mover<FeRowMoverBit>(row(1, false)), bitRow(1), true},
        {"FeRowMoverBitReverse", mover<FeRowMoverBitReverse>(row(1, true)), bitRow(-1), true},
        {"FeRowMoverSingleByte", mover<FeRowMoverSingleByte>(row(8, false)), pixels(1, 1, packed(1))},
        {"FeRowMoverSingleByteReverse", mover<FeRowMoverSingleByteReverse>(row(8, true)),
         pixels(1, -1, packed(1))},
        {"FeRowMoverMultiByte 3", mover<FeRowMoverMultiByte>(row(24, false)), pixels(3, 1, packed(3))},
        {"FeRowMover3ByteReverse", mover<FeRowMover3ByteReverse>(row(24, true)), pixels(3, -1, packed(3))},
        {"FeRowMoverMultiByte 4", mover<FeRowMoverMultiByte>(row(32, false)), pixels(4, 1, packed(4))},
        {"FeRowMover4ByteReverse", mover<FeRowMover4ByteReverse>(row(32, true)), pixels(4, -1, packed(4))},
        {"FeRowMoverMultiByte 2", mover<FeRowMoverMultiByte>(row(16, false)), pixels(2, 1, packed(2))},
        {"FeRowMoverMultiByteReverse 5", mover<FeRowMoverMultiByteReverse>(row(40, true)),
         pixels(5, -1, packed(5))},
        {"FeColMoverBit", mover<FeColMoverBit>(col(1, false)), columnBits(1), true, {1, 3, -2}},
        {"FeColMoverBitReverse", mover<FeColMoverBitReverse>(col(1, true)), columnBits(-1), true, {1, 3, -2}},
        {"FeColMoverSingleByte",
         mover<FeColMoverSingleByte>(col(8, false)),
         pixels(1, 1, byStride),
         false,
         {1, 5, -3}},
        {"FeColMoverSingleByteReverse",
         mover<FeColMoverSingleByteReverse>(col(8, true)),
         pixels(1, -1, byStride),
         false,
         {1, 5, -3}},
        {"FeColMover3Byte",
         mover<FeColMover3Byte>(col(24, false)),
         pixels(3, 1, byStride),
         false,
         {3, 7, -6}},
        {"FeColMover3ByteReverse",
         mover<FeColMover3ByteReverse>(col(24, true)),
         pixels(3, -1, byStride),
         false,
         {3, 7, -6}},
        {"FeColMover4Byte",
         mover<FeColMover4Byte>(col(32, false)),
         pixels(4, 1, byStride),
         false,
         {4, 12, -8}},
        {"FeColMover4ByteReverse",
         mover<FeColMover4ByteReverse>(col(32, true)),
         pixels(4, -1, byStride),
         false,
         {4, 12, -8}},
        {"FeColMoverMultiByte 2",
         mover<FeColMoverMultiByte>(col(16, false)),
         pixels(2, 1, byStride),
         false,
         {2, 6, -4}},
        {"FeColMoverMultiByteReverse 2",
         mover<FeColMoverMultiByteReverse>(col(16, true)),
         pixels(2, -1, byStride),
         false,
         {2, 6, -4}},
        {"FeRowMoverInsert1Into4",
         mover<FeRowMoverInsert1Into4>(insertExtract(8, 32, false)),
         insertInto4(1, 1, byByteIndex),
         false,
         {0},
         allFour},
        {"FeRowMoverInsert2Into4",
         mover<FeRowMoverInsert2Into4>(insertExtract(16, 32, true)),
         insertInto4(2, 2, byByteIndex),
         false,
         {0},
         {0, 1, 2}},
        {"FeRowMoverInsert3Into4Lower", mover<FeRowMoverInsert3Into4Lower>(insertExtract(24, 32, false)),
         insertInto4(4, 3, [](const Geometry&) { return 0; })},
        {"FeRowMoverInsert3Into4Upper", mover<FeRowMoverInsert3Into4Upper>(direct([](const Geometry& g) {
             // The factory case above gets the Lower class for 24 into 32 bits, so this one is
             // made directly. Its model starts at byte 1, so byte 0 of each four-byte pixel must
             // survive.
             return new FeRowMoverInsert3Into4Upper(g.count);
         })),
         insertInto4(4, 3, [](const Geometry&) { return 1; })},
        {"FeRowMoverExtract1From4",
         mover<FeRowMoverExtract1From4>(insertExtract(32, 8, false)),
         pixels(1, 1, packed(4), byByteIndex),
         false,
         {0},
         allFour},
        {"FeRowMoverExtract1From4Reverse",
         mover<FeRowMoverExtract1From4Reverse>(insertExtract(32, 8, true)),
         pixels(1, -1, packed(4), byByteIndex),
         false,
         {0},
         allFour},
        {"newFeColByteMover",
         mover<FeColMoverSingleByte>(colByte(false)),
         pixels(1, 1, byStride, byByteIndex),
         false,
         {4, 12, -8},
         allFour},
        {"newFeColByteMover mirrored",
         mover<FeColMoverSingleByteReverse>(colByte(true)),
         pixels(1, -1, byStride, byByteIndex),
         false,
         {4, 12, -8},
         allFour},
        {"FeRowBkgTransparentMover",
         mover<FeRowBkgTransparentMover>(
             [](const Geometry& g, FePolygonClip*) { return newFeRowBkgTransparentMover(g.count, g.key); }),
         transparentModel,
         false,
         {0},
         {0},
         {0x1FF, 0x00}},
        {"FeRowClipMoverBit", mover<FeRowClipMoverBit>(clip(1)), clipped(1), true, {0}, {0}, {0}, rowsOfU},
        {"FeRowClipMoverByte", mover<FeRowClipMoverByte>(clip(8)), clipped(8), false, {0}, {0}, {0}, rowsOfU},
        {"FeRowClipMover32", mover<FeRowClipMover32>(clip(32)), clipped(32), false, {0}, {0}, {0}, rowsOfU},
        {"FeRowClipMover32 from 24 bits",
         mover<FeRowClipMover32>(clip(24)),
         clipped(32),
         false,
         {0},
         {0},
         {0},
         rowsOfU},
        {"FeRowMoverBitToByte", mover<FeRowMoverBitToByte>(direct([](const Geometry& g) {
             return new FeRowMoverBitToByte(g.count);
         })),
         bitsToBytes(1, false), true},
        {"FeRowMoverBitToByteReverse", mover<FeRowMoverBitToByteReverse>(direct([](const Geometry& g) {
             return new FeRowMoverBitToByteReverse(g.count);
         })),
         bitsToBytes(-1, false), true},
        {"FeRowMoverByteToBit", mover<FeRowMoverByteToBit>(direct([](const Geometry& g) {
             return new FeRowMoverByteToBit(g.count);
         })),
         byteToBitModel, true},
        {"FeColMoverBitToByte",
         mover<FeColMoverBitToByte>(
             direct([](const Geometry& g) { return new FeColMoverBitToByte(g.count, g.stride); })),
         bitsToBytes(1, true),
         true,
         {1, 3, -2}},
        {"FeColMoverBitToByteReverse",
         mover<FeColMoverBitToByteReverse>(
             direct([](const Geometry& g) { return new FeColMoverBitToByteReverse(g.count, g.stride); })),
         bitsToBytes(-1, true),
         true,
         {1, 3, -2}},
    };
}

// Random bytes with plenty of 0x00 and 0xFF among them, so that key bytes and zero bytes turn up.
void fill(std::vector<BYTE>& bytes, std::mt19937& random) {
    for (BYTE& byte : bytes) {
        // One draw decides both the kind of byte and its value: a quarter become 0xFF, a quarter
        // 0x00, and the rest take bits 8 to 15 of the same number.
        const unsigned pick = random();
        byte = pick % 4 == 0 ? 0xFF : pick % 4 == 1 ? 0x00 : static_cast<BYTE>(pick >> 8);
    }
}

std::unique_ptr<FePolygonClip> clipAtRow(int row) {
    // Cases without a clip use row -1 and get null, which the unclipped factories ignore.
    if (row < 0) {
        return nullptr;
    }
    auto clip = std::make_unique<FePolygonClip>(FePolygon(kClipU), kClipRows);
    // The clip is walked down from row 0 the way a caller drawing row by row would do it. The last
    // row is begun but not stepped, because the mover has to run while that row is current.
    for (int r = 0; r < row; ++r) {
        clip->beginRow(r);
        clip->stepRow();
    }
    clip->beginRow(row);
    return clip;
}

// Returns false after reporting the first difference.
bool checkCase(const Case& c, const Geometry& g, std::mt19937& random) {
    // The bases leave room for the longest runs both ways. A one-bit column of 311 pixels with
    // stride 3 reaches byte 930 and with stride -2 byte -620, which are elements 1954 and 404 of
    // the source frame.
    constexpr std::ptrdiff_t kSourceBase = 1024;
    constexpr std::ptrdiff_t kDestinationBase = 512;
    Frame src(2048, kSourceBase);
    Frame original(1024, kDestinationBase);
    // Filling goes through bytes() and so doesn't count as touching; the ranges used below come
    // from the model alone.
    fill(src.bytes(), random);
    fill(original.bytes(), random);

    // The model works on a copy, so original stays as the starting picture for both runs. It has
    // to run before them, because its touched ranges size the tight blocks.
    Frame expected = original;
    c.model(g, src, expected);

    Frame guarded = original;
    std::unique_ptr<FePolygonClip> clip = clipAtRow(g.clipRow);
    c.run(g, clip.get(), BitAddress(src.origin(), g.srcBit), BitAddress(guarded.origin(), g.dstBit));
    // A null or wrongly typed mover has left the run early with the destination unmoved; comparing
    // bytes then would only add a second, misleading failure.
    if (::testing::Test::HasFatalFailure()) {
        return false;
    }
    // Compares the whole frame, not just the run, so a stray write up to 512 bytes before the
    // origin shows up as well.
    for (std::size_t i = 0; i < guarded.bytes().size(); ++i) {
        if (guarded.bytes()[i] != expected.bytes()[i]) {
            ADD_FAILURE() << c.name << ", " << g.describe() << ": byte "
                          << static_cast<std::ptrdiff_t>(i) - kDestinationBase << " is "
                          << int(guarded.bytes()[i]) << ", expected " << int(expected.bytes()[i]);
            return false;
        }
    }

    // The same move with nothing around the runs but what the model touched.
    const std::ptrdiff_t srcLow = src.touched() ? src.low() : 0;
    // The highest position is inclusive, hence the + 1. A mirrored run of four three-byte pixels
    // touches -9 to 2 and needs 12 bytes. An untouched frame gets size 0, so that reading or
    // writing even one byte is out of bounds.
    const std::size_t srcSize = src.touched() ? static_cast<std::size_t>(src.high() - src.low() + 1) : 0;
    const std::ptrdiff_t dstLow = expected.touched() ? expected.low() : 0;
    const std::size_t dstSize =
        expected.touched() ? static_cast<std::size_t>(expected.high() - expected.low() + 1) : 0;
    auto tightSource = std::make_unique<BYTE[]>(srcSize);
    auto tightDestination = std::make_unique<BYTE[]>(dstSize);
    std::copy_n(src.bytes().begin() + (kSourceBase + srcLow), srcSize, tightSource.get());
    // Starts from the original bytes rather than the expected ones, so that a mover that does
    // nothing can't pass.
    std::copy_n(original.bytes().begin() + (kDestinationBase + dstLow), dstSize, tightDestination.get());
    // A new clip brings the second run to the same row in the same state, whatever the first run
    // did to the old one.
    clip = clipAtRow(g.clipRow);
    // Shifting by the lowest position keeps the model's numbering: position p lies at element p -
    // low. In the mirrored example with low -9, the origin handed to the mover is element 9 of the
    // block.
    c.run(g, clip.get(), BitAddress(tightSource.get() - srcLow, g.srcBit),
          BitAddress(tightDestination.get() - dstLow, g.dstBit));
    for (std::size_t i = 0; i < dstSize; ++i) {
        if (tightDestination[i] !=
            expected.bytes()[static_cast<std::size_t>(kDestinationBase + dstLow) + i]) {
            ADD_FAILURE() << c.name << ", " << g.describe() << ": tight byte " << dstLow + std::ptrdiff_t(i);
            return false;
        }
    }
    return true;
}

TEST(BitMovers, EveryMoverAndBitRunMatchesThePerPixelModel) {
    // The fixed seed gives the same bytes in every run, so a failure can be repeated.
    std::mt19937 random(20261219);
    for (const Case& c : cases()) {
        bool good = true;
        // One-bit cases try all 64 pairs of source and destination offsets for each of their 50
        // counts, which is 3200 geometries per stride; the others stay at offset 0.
        const int lastBit = c.bitOffsets ? 7 : 0;
        std::vector<int> counts(41);
        // Counts 0 to 40 without gaps cover the empty run and runs that end at each place within a
        // byte or word.
        std::iota(counts.begin(), counts.end(), 0);
        if (c.bitOffsets) {
            // Long enough for the whole-word paths of the one-bit runs.
            counts.insert(counts.end(), {63, 64, 65, 71, 127, 128, 129, 200, 311});
        }
        for (int count : counts) {
            if (!good) {
                break;
            }
            for (int srcBit = 0; srcBit <= lastBit && good; ++srcBit) {
                for (int dstBit = 0; dstBit <= lastBit && good; ++dstBit) {
                    for (std::ptrdiff_t stride : c.strides) {
                        for (int byteIndex : c.byteIndices) {
                            for (int key : c.keys) {
                                for (int clipRow : c.clipRows) {
                                    const Geometry g{count, srcBit, dstBit, stride, byteIndex, key, clipRow};
                                    // The four loops around this line don't test good themselves.
                                    // The short circuit keeps them from running further checks
                                    // after a failure, so each case reports one difference and the
                                    // next case still gets its turn.
                                    good = good && checkCase(c, g, random);
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}

TEST(BitMovers, FactoriesRefuseGeometryTheyDoNotServe) {
    // The region is valid, so the 16-bit clip request below can only be refused for its depth.
    FePolygonClip clip(FePolygon(kClipU), kClipRows);
    struct Refusal {
        const char* what;
        std::function<std::unique_ptr<FeBitMover>()> make;
    };
    // The limits are tested just past the edge. Bit offset 32 is byte index 4 of a four-byte
    // pixel, and two bytes at offset 24 would need bytes 3 and 4. INT_MAX / 2 pixels of four bytes
    // come to 4294967292 bytes, more than an int holds.
    const Refusal refusals[] = {
        {"row, negative count", [] { return newFeRowMover(-1, 8, false); }},
        {"row, negative one-bit count", [] { return newFeRowMover(-1, 1, true); }},
        {"row, 4 bits", [] { return newFeRowMover(10, 4, false); }},
        {"row, 0 bits", [] { return newFeRowMover(10, 0, false); }},
        {"row, byte size overflows", [] { return newFeRowMover(INT_MAX / 2, 32, false); }},
        {"column, 12 bits", [] { return newFeColMover(10, 12, false, 4); }},
        {"column, 32 bits, stride not whole pixels", [] { return newFeColMover(10, 32, false, 6); }},
        {"insert, 8 into 16", [] { return newFeInsertExtractMover(10, 8, 16, 0, false); }},
        {"insert, byte index 4", [] { return newFeInsertExtractMover(10, 8, 32, 32, false); }},
        {"insert, two bytes at index 3", [] { return newFeInsertExtractMover(10, 16, 32, 24, false); }},
        {"insert, negative offset", [] { return newFeInsertExtractMover(10, 8, 32, -8, false); }},
        {"extract, 32 into 16", [] { return newFeInsertExtractMover(10, 32, 16, 0, false); }},
        {"column byte, byte index 4", [] { return newFeColByteMover(10, 32, 8, 32, false, 4); }},
        {"clip, 16 bits", [&] { return newFeRowClipMover(10, 16, &clip); }},
        {"clip, no region", [] { return newFeRowClipMover(10, 8, nullptr); }},
        {"transparent, negative count", [] { return newFeRowBkgTransparentMover(-5, 0); }},
    };
    for (const Refusal& refusal : refusals) {
        EXPECT_EQ(refusal.make(), nullptr) << refusal.what;
    }
}

TEST(BitMovers, BitAddressesNormaliseAnyOffset) {
    BYTE row[4] = {0xA5, 0x3C, 0x00, 0xFF};
    struct Expectation {
        std::int64_t offset;
        std::ptrdiff_t byte;
        int bit;
    };
    for (const Expectation& e :
         {Expectation{0, 0, 0}, Expectation{7, 0, 7}, Expectation{8, 1, 0}, Expectation{13, 1, 5},
          Expectation{-1, -1, 7}, Expectation{-9, -2, 7}, Expectation{-16, -2, 0}}) {
        // Starting at row + 2 keeps the negative offsets inside the array. Offset -9 must round
        // down to byte -2 with bit -9 + 16 = 7, while -16 is exactly byte -2, bit 0.
        const BitAddress address(row + 2, e.offset);
        EXPECT_EQ(address.pointer(), row + 2 + e.byte) << e.offset;
        EXPECT_EQ(address.bit(), e.bit) << e.offset;
    }
    BitAddress walk(row);
    walk.advance(4);
    // Reading doesn't move the address: it is still at bit 4 afterwards, so going back by 4
    // reaches bit 0. There the first three bits of 0xA5 are 101, the 5 expected below.
    EXPECT_EQ(walk.readBits(8), 0x53u);  // 0101 from 0xA5, then 0011 from 0x3C
    walk.advance(-4);
    EXPECT_EQ(walk.readBits(3), 0x5u);
    EXPECT_NE(walk.toString().find("bit:0"), std::string::npos);
}

}  // namespace
