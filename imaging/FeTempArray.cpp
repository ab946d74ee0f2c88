/*
 * Copies a read node into an array of its own through a write context. The node's type, space and
 * extent are read before it is moved into the writer, which then takes rows until none remain or
 * one fails.
 */
#include "imaging/FeTempArray.h"

#include "imaging/FePixArrayWriteCxt.h"
#include "imaging/FeReadContext.h"

FeTempArray::FeTempArray(std::unique_ptr<FeReadContext> node)
    : FePixArray(FeCell(0, 0), ownPixelType_, ownColorSpace_, 0, FeCell(0, 0), 1,
                 node != nullptr && node->planeCount() > 1) {
    if (node == nullptr) {
        return;
    }
    ownPixelType_ = node->pixelType();
    ownColorSpace_ = node->colorSpace();
    allocatePlanes(node->extent(), 0, FeCell(0, 0));
    // The rectangle's far corner is inclusive: 100 rows by 50 columns end at cell (99, 49).
    const FeRect whole =
        node->extent().row > 0 && node->extent().column > 0
            ? cellRect(FeCell(0, 0), FeCell(node->extent().row - 1, node->extent().column - 1))
            : emptyCellRect();
    std::unique_ptr<FePixArrayWriteCxt> writer =
        createWriteContext(whole, FePixArrayWriteCxt::modeCopy, 0, 0, true, nullptr);
    if (writer == nullptr) {
        return;
    }
    writer->setSource(std::move(node));
    if (writer->open(FeWriteContext::modeRowByRow)) {
        while (writer->rowsRemaining() > 0 && writer->transferRow()) {
        }
    }
    writer->close();
}
