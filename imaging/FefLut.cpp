/*
 * Maps an image's samples through a lookup table as a node of the pull pipeline. canMap() decides
 * whether source and table fit, and the constructor repeats that test, then picks one of three
 * layouts: a source of type code 1 through a single plane, a table applied to each plane as it
 * stands, or a conversion to RGB planes first. newFefLut() tests before it takes ownership of
 * anything.
 */
#include "imaging/FefLut.h"

#include "imaging/CsSystem.h"
#include "imaging/FeImageColorConvert.h"
#include "imaging/FePlaneLutXform.h"

// A gray source with a one-column table is mapped in place; with three columns it answers false,
// and the source has to become RGB first.
bool lutAppliesPerPlane(const CsSpace& space, std::int32_t planeCount, std::int32_t components) {
    switch (space.kind()) {
        case CsKind::rgb:
            return planeCount > 1;
        case CsKind::palette:
        case CsKind::gray:
            return components == 1;
        default:
            return false;
    }
}

bool FefLut::canMap(const FeReadContext& source, const FeIntMatrix& table) {
    if (table.columns() < 1) {
        return false;
    }
    if (source.pixelType().code() == 1) {
        return table.rows() >= 2;
    }
    // A sample of 8 bits can be any of 0 to 255, so a shorter table would be read past its end.
    if (!source.pixelType().isValid() || table.rows() < 256) {
        return false;
    }
    if (lutAppliesPerPlane(source.colorSpace(), source.planeCount(), table.columns())) {
        // A palette or gray space on 32-bit pixels would be mapped a byte at a time.
        return source.bitsPerPlane() == 8;
    }
    return FeImageColorConvert::canConvert(source, source.pixelType(), csRgbSpace());
}

FefLut::FefLut(std::unique_ptr<FeReadContext> source, FeIntMatrix* table, BOOL ownsTable) : FeReadContext(1) {
    // Taken over first, so that an owned table is freed with the node even when it cannot be used.
    if (ownsTable) {
        ownedTable_.reset(table);
    }
    const bool served = table != nullptr && canMap(*source, *table);
    if (source->pixelType().code() == 1) {
        setup(source->extent(), FePixelType(2), source->colorSpace(), FALSE);
        if (served) {
            setPlane(0, std::make_unique<FePlaneBinLutXform>(*this, *source, 0, *table));
        }
        setInput(0, std::move(source));
        return;
    }
    // An unserved source also keeps its own shape here, but it gets no plane transforms below.
    if (!served || lutAppliesPerPlane(source->colorSpace(), source->planeCount(), table->columns())) {
        setup(source->extent(), source->pixelType(), source->colorSpace(), source->planeCount() > 1);
    } else {
        // Copied beforehand, because source is moved from in the next statement.
        const FePixelType type = source->pixelType();
        source = std::make_unique<FeImageColorConvert>(std::move(source), type, csRgbSpace(), TRUE);
        setup(source->extent(), type, csRgbSpace(), TRUE);
    }
    if (served) {
        // The planes are made while source still points at the node; moving the pointer into the
        // input afterwards leaves the node at its address.
        for (std::int32_t i = 0; i < planeCount(); ++i) {
            setPlane(i, std::make_unique<FePlaneLutXform>(*this, *source, i, *table));
        }
    }
    setInput(0, std::move(source));
}

FeReadContext* newFefLut(Fef* element, FeIntMatrix* table, BOOL ownsTable) {
    FeReadContext* source = element != nullptr ? element->readContext() : nullptr;
    // On refusal the source node and the table both stay with the caller, even when ownsTable is
    // set.
    if (source == nullptr || table == nullptr || !FefLut::canMap(*source, *table)) {
        return nullptr;
    }
    return new FefLut(std::unique_ptr<FeReadContext>(source), table, ownsTable);
}
