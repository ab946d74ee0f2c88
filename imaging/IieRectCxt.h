// Random access to fixed-size rectangles of an image, which may lie anywhere: pixels outside the image
// are made up by the edge mode of their direction. The rectangle's size is fixed when the context is
// opened, and so is the layout of its buffers: rows packed like image rows, each row starting a new
// 32-bit word when rows are padded, or going on right after the previous row when they are not.
//
// One class per pixel width: one bit (IieRect1Cxt), eight (IieRect8Cxt) and 32 (IieRect32Cxt).
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/IieCxt.h"

class IieRectCxt : public IieCxt {
  public:
    // Bytes of a buffer for a rectangle of that size: each row ceil(bits x width / 8) bytes, rounded up
    // to whole 32-bit words when rows are padded; the largest int64 when that does not fit one. Contexts are
    // made only where this fits an int32.
    static std::int64_t bufferBytes(FePoint rectSize, std::int32_t bits, bool padRows);

    void setEdgeModes(std::int32_t xMode, std::int32_t yMode, std::uint32_t xFill,
                      std::uint32_t yFill) override;
    std::int32_t rectBytes() const override { return rectBytes_; }
    bool getRect(std::int32_t x, std::int32_t y, BYTE* buffer) override;
    void fillRect(std::int32_t x, std::int32_t y, std::uint32_t value) override;
    void putRectFrom(std::int32_t x, std::int32_t y, Fef& source) override;
    void putRect(std::int32_t x, std::int32_t y, const BYTE* buffer) override;
    std::unique_ptr<FefRect> newRectFilter(std::int32_t x, std::int32_t y) override;
    // Writes one rectangle row, from bit 0 of the row: columns x to x + width - 1 of image row y.
    void putRectRow(std::int32_t x, std::int32_t y, const BYTE* row);

    // (width, height) in pixels.
    const FePoint& rectSize() const { return rectSize_; }
    bool padsRows() const { return padRows_; }
    // Bits from the start of one rectangle row to the next in a buffer.
    std::int64_t rowStrideBits() const { return strideBits_; }

  protected:
    IieRectCxt(FeChunkedPlaneArray& plane, FePoint imageSize, FePixelType pixelType, const CsSpace& space,
               std::int32_t mode, FePoint rectSize, bool padRows);

  private:
    FePoint rectSize_;
    bool padRows_;
    std::int32_t xMode_ = edgeConstant;
    std::int32_t yMode_ = edgeConstant;
    std::uint32_t xFill_ = 0;
    std::uint32_t yFill_ = 0;
    std::int64_t strideBits_;
    std::int32_t rectBytes_;
};

class IieRect1Cxt final : public IieRectCxt {
  public:
    IieRect1Cxt(FeChunkedPlaneArray& plane, FePoint imageSize, FePixelType pixelType, const CsSpace& space,
                std::int32_t mode, FePoint rectSize, bool padRows)
        : IieRectCxt(plane, imageSize, pixelType, space, mode, rectSize, padRows) {}
};

class IieRect8Cxt final : public IieRectCxt {
  public:
    IieRect8Cxt(FeChunkedPlaneArray& plane, FePoint imageSize, FePixelType pixelType, const CsSpace& space,
                std::int32_t mode, FePoint rectSize, bool padRows)
        : IieRectCxt(plane, imageSize, pixelType, space, mode, rectSize, padRows),
          paddingBytes_(padRows && rectSize.x % 4 != 0 ? 4 - rectSize.x % 4 : 0) {}

    // The bytes after each row of a padded buffer, which getRect leaves as they are.
    std::int32_t paddingBytes() const { return paddingBytes_; }

  private:
    std::int32_t paddingBytes_;
};

class IieRect32Cxt final : public IieRectCxt {
  public:
    IieRect32Cxt(FeChunkedPlaneArray& plane, FePoint imageSize, FePixelType pixelType, const CsSpace& space,
                 std::int32_t mode, FePoint rectSize, bool padRows)
        : IieRectCxt(plane, imageSize, pixelType, space, mode, rectSize, padRows) {}
};

// The context for a rectangle of that size on a plane of the image's pixel width: null for a width
// other than 1, 8 or 32 bits, or a rectangle whose buffer would not fit 32-bit sizes.
std::unique_ptr<IieRectCxt> newIieRectCxt(FeChunkedPlaneArray& plane, FePoint imageSize,
                                          FePixelType pixelType, const CsSpace& space, std::int32_t mode,
                                          FePoint rectSize, bool padRows);
