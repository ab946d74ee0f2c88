// The plane contexts of the look-up-table node: every sample of the input's plane mapped through one
// component of the table. The table is copied at construction, so the plane needs it no longer.
#pragma once

#include <array>
#include <vector>

#include "imaging/FeBitExpansion.h"
#include "imaging/FeIntMatrix.h"
#include "imaging/FePlaneConvert.h"

// 8-bit samples: byte v becomes the low byte of entry v of the plane's component (the component of the
// plane's index, or the table's last one). Entries the table lacks read as 0.
class FePlaneLutXform final : public FePlaneConvert {
  public:
    FePlaneLutXform(FeReadContext& owner, FeReadContext& input, std::int32_t planeIndex,
                    const FeIntMatrix& table);

  protected:
    FePlaneRowBuf* makeRow() override;

  private:
    std::vector<std::int32_t> column_;
};

// One-bit samples: each bit becomes the low byte of entry 0 (clear) or entry 1 (set) of component 0,
// eight pixels per lookup. Rows hold whole groups of eight; the bytes past the width carry no pixels.
class FePlaneBinLutXform final : public FePlaneConvert {
  public:
    FePlaneBinLutXform(FeReadContext& owner, FeReadContext& input, std::int32_t planeIndex,
                       const FeIntMatrix& table);

    // The row and the expansion stay until the plane is deleted.
    void close() override {}
    std::int32_t state() override { return 0; }

  protected:
    FePlaneRowBuf* makeRow() override;

  private:
    std::int32_t packedLength_;
    FeBitExpansion expansion_;
};
