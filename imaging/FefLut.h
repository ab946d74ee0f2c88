// The look-up-table node: maps every sample of its input through a table of entries x components
// instead of computing a conversion. One-bit input becomes one byte per pixel (pixel type 2); 8-bit
// input keeps its pixel type, each plane mapped through its own component.
#pragma once

#include <memory>

#include "imaging/FeIntMatrix.h"
#include "imaging/FeReadContext.h"

// Whether a table of `components` components maps the samples of a source in the space with
// `planeCount` planes plane by plane, without first splitting it into planar RGB.
bool lutAppliesPerPlane(const CsSpace& space, std::int32_t planeCount, std::int32_t components);

class FefLut final : public FeReadContext {
  public:
    // Whether the table can serve the source's samples: one-bit samples need 2 entries, 8-bit samples
    // 256 (the sample selects the entry), and a table that does not apply plane by plane needs an RGB
    // source, which can be split into planes in its own pixel type.
    static bool canMap(const FeReadContext& source, const FeIntMatrix& table);

    // The node owns the source; with ownsTable it also owns the table and deletes it with itself,
    // otherwise the table is needed only during construction. A request that canMap refuses makes a
    // node without planes, which hands out no rows.
    FefLut(std::unique_ptr<FeReadContext> source, FeIntMatrix* table, BOOL ownsTable);

  private:
    std::unique_ptr<FeIntMatrix> ownedTable_;
};

// A look-up-table node over the element's read node, which it then owns; null, leaving the element and
// the table to the caller, when FefLut::canMap refuses.
FeReadContext* newFefLut(Fef* element, FeIntMatrix* table, BOOL ownsTable);
