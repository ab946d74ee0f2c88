// Random access to the pixels of an image, beside the row pipeline: spans of a row, and fixed-size
// rectangles that may reach past the image's edges, with the pixels outside made up by an edge mode.
// The image opens a context with openReadAccess or openWriteAccess; the caller owns it, and the image
// must outlive it.
//
// Pixels in buffers are packed as in image rows: one bit each (the leftmost pixel in the most
// significant bit of its byte), one byte each, or one little-endian 32-bit word each.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/win/WinTypes.h"

class Fef;
class FefRect;

// A piece of one row of the image as one cached chunk holds it: columns first to last lie at bit
// (x - first) x bits per pixel from data. Data is null when the row or the column lies outside the
// image, or the chunk's pixels could not be had.
struct FeRowPiece {
    BYTE* data = nullptr;
    std::int32_t first = 0;
    std::int32_t last = -1;
};

class FeCxt {
  public:
    static constexpr std::int32_t edgeConstant = 0;
    static constexpr std::int32_t edgeReplicate = 1;
    static constexpr std::int32_t edgeMirror = 2;
    static constexpr std::int32_t edgeWrap = 3;

    virtual ~FeCxt() = default;

    // Lets go of every cached chunk and of the span's band; they are locked again as they are used.
    virtual void releaseAll() = 0;
    // How many chunks the cache may hold at once (at least one).
    virtual void setCacheSize(std::int32_t chunks) = 0;
    // Copies the count pixels of row y from x on into the buffer, pixel i of the span at bit
    // i x bits per pixel; pixels outside the image are left as they are in the buffer. Answers the
    // pixels copied.
    virtual std::int32_t getSpan(std::int32_t x, std::int32_t y, std::int32_t count, BYTE* buffer) = 0;
    // One bit per pixel sets (value not 0) or clears the pixels, eight bits stores the value's low byte
    // and 32 bits the whole value. Only what lies inside the image is written, and nothing through a
    // read context. Answers the pixels written.
    virtual std::int32_t fillSpan(std::int32_t x, std::int32_t y, std::int32_t count,
                                  std::uint32_t value) = 0;
    // The converse of getSpan.
    virtual std::int32_t putSpan(std::int32_t x, std::int32_t y, std::int32_t count, const BYTE* buffer) = 0;
    // How getRect makes up pixels outside the image in each direction: constant (the fill value of that
    // direction), replicate the edge pixel, mirror about the edge pixel, or wrap round. A rectangle may
    // be larger than the image: mirror and wrap repeat as often as needed. Any other mode replicates.
    virtual void setEdgeModes(std::int32_t xMode, std::int32_t yMode, std::uint32_t xFill,
                              std::uint32_t yFill) = 0;
    // Bytes of a rectangle buffer; 0 for whole-image access.
    virtual std::int32_t rectBytes() const = 0;
    // Reads the rectangle whose top left pixel is (x, y), anywhere, into the buffer; answers whether
    // any pixel of it lay outside the image.
    virtual bool getRect(std::int32_t x, std::int32_t y, BYTE* buffer) = 0;
    // Fills the rectangle's part inside the image, as fillSpan does.
    virtual void fillRect(std::int32_t x, std::int32_t y, std::uint32_t value) = 0;
    // Writes a rectangle pulled from the source: padded rows one source row each, unpadded the whole
    // rectangle from the source's one row (as FefRect presents it). A source of another pixel width or
    // with rows shorter than the rectangle's writes nothing.
    virtual void putRectFrom(std::int32_t x, std::int32_t y, Fef& source) = 0;
    // Writes the rectangle from a buffer laid out as getRect fills it; pixels outside are skipped.
    virtual void putRect(std::int32_t x, std::int32_t y, const BYTE* buffer) = 0;
    // The rectangle at (x, y) as a pipeline source over this context, which must outlive it; null for
    // whole-image access.
    virtual std::unique_ptr<FefRect> newRectFilter(std::int32_t x, std::int32_t y) = 0;
    // The piece of row y that holds pixel x, its chunk loaded into the cache first when needed.
    virtual FeRowPiece rowWords(std::int32_t x, std::int32_t y) = 0;
};
