// A rectangle of an image as a pipeline source: the rectangle context's rectangle at one position, read
// afresh through the context. With padded rows it is (width, height) of the image's pixel type, read
// once and handed out row by row; without, one row of width x height pixels, the rectangle's rows one
// after the other, read again at every request.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/FeFilter.h"
#include "imaging/FePlaneRowBuf.h"

class IieRectCxt;

class FefRect final : public FeFilter {
  public:
    // The context must outlive the filter.
    FefRect(IieRectCxt& context, std::int32_t x, std::int32_t y);

    FePlaneRowBuf* produceRow() override;
    // The next row asked for reads the rectangle again.
    void restart() override { reload_ = true; }

  private:
    IieRectCxt& context_;
    std::int32_t x_;
    std::int32_t y_;
    // Bytes from one handed-out row to the next in the rectangle's buffer.
    std::int32_t stride_ = 0;
    std::vector<BYTE> rect_;
    std::unique_ptr<FePlaneRowBuf> row_;
    std::int32_t nextRow_ = 0;
    bool reload_ = true;
};
