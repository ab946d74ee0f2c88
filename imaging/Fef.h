// The image element of the pull pipeline: anything that can describe an image and hand out its rows,
// top row first. Read nodes, application filters and file contexts all look like this to a consumer.
#pragma once

#include <cstdint>

#include "imaging/CsSpace.h"
#include "imaging/FeGeometry.h"
#include "imaging/FePixelType.h"
#include "platform/win/WinTypes.h"

class FeReadContext;

class Fef {
  public:
    virtual ~Fef() = default;

    // (width, height); the reference lives as long as the element.
    virtual const FePoint& size() = 0;
    virtual FePixelType pixelType() const = 0;
    virtual const CsSpace& colorSpace() const = 0;
    // Relabels the samples without touching them.
    virtual void setColorSpace(const CsSpace& space) = 0;
    virtual std::int32_t rowBytes() const = 0;
    // The first byte of the next row; valid until the next row is asked for. Null when there is no row.
    virtual BYTE* nextRowData() = 0;
    virtual void rewind() = 0;
    virtual std::int32_t rowsRemaining() = 0;
    // The node that carries this element's rows.
    virtual FeReadContext* readContext() = 0;
};
