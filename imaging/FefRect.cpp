/*
 * Feeds an image rectangle into a pipeline from one buffer, sized at construction, and one row
 * object that each request points at the next pixels to hand out.
 */
#include "imaging/FefRect.h"

#include <algorithm>

#include "imaging/IieRectCxt.h"

FefRect::FefRect(IieRectCxt& context, std::int32_t x, std::int32_t y) : context_(context), x_(x), y_(y) {
    const FePoint rect = context.rectSize();
    const FePoint size = context.padsRows() ? rect : FePoint(rect.x * rect.y, 1);
    setImageFormat(size, context.pixelType(), context.colorSpace());
    // A pipeline row is padded to whole words, which may be longer than the unpadded rectangle.
    const std::int32_t rowLength = rowBytes();
    stride_ = context.padsRows() ? static_cast<std::int32_t>(context.rowStrideBits() / 8) : rowLength;
    // An unpadded 5 x 1 rectangle of 8-bit pixels needs 5 bytes but its pipeline row 8, so the
    // buffer takes 8.
    rect_.assign(std::max<std::size_t>(static_cast<std::size_t>(context.rectBytes()),
                                       static_cast<std::size_t>(rowLength)),
                 0);
    row_ = std::make_unique<FePlaneRowBuf>(rect_.data(), 0, FALSE, rowLength, 1);
}

FePlaneRowBuf* FefRect::produceRow() {
    if (!context_.padsRows()) {
        context_.getRect(x_, y_, rect_.data());
        row_->setBase(rect_.data());
        return row_.get();
    }
    if (reload_) {
        context_.getRect(x_, y_, rect_.data());
        nextRow_ = 0;
        reload_ = false;
    }
    // With padded rows the pass ends here and stays ended until restart; the unpadded branch has
    // no end.
    if (nextRow_ >= context_.rectSize().y) {
        return nullptr;
    }
    row_->setBase(rect_.data() + static_cast<std::ptrdiff_t>(nextRow_) * stride_);
    ++nextRow_;
    return row_.get();
}
