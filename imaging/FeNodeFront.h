// The element that an application filter or a file context shows a consumer: every question goes to the
// read node behind it, which carries the rows.
#pragma once

#include <cstdint>

#include "imaging/FeReadContext.h"
#include "imaging/Fef.h"

class FeNodeFront : public Fef {
  public:
    const FePoint& size() override { return node_->size(); }
    FePixelType pixelType() const override { return node_->pixelType(); }
    const CsSpace& colorSpace() const override { return node_->colorSpace(); }
    void setColorSpace(const CsSpace& space) override { node_->setColorSpace(space); }
    std::int32_t rowBytes() const override { return node_->rowBytes(); }
    BYTE* nextRowData() override { return node_->nextRowData(); }
    void rewind() override { node_->rewind(); }
    std::int32_t rowsRemaining() override { return node_->rowsRemaining(); }
    FeReadContext* readContext() override { return node_; }

  protected:
    // The node stays the front's to answer through once it is made.
    void showNode(FeReadContext* node) { node_ = node; }

  private:
    FeReadContext* node_ = nullptr;
};
