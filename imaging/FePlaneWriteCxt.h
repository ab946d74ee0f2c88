// One plane of a write context's destination: it takes rows of the source plane it is bound to and
// stores them.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"

class FePlaneReadCxt;
class FeWriteContext;

class FePlaneWriteCxt {
  public:
    FePlaneWriteCxt(FeWriteContext* owner, std::int32_t planeIndex)
        : owner_(owner), planeIndex_(planeIndex) {}
    virtual ~FePlaneWriteCxt() = default;
    FePlaneWriteCxt(const FePlaneWriteCxt&) = delete;
    FePlaneWriteCxt& operator=(const FePlaneWriteCxt&) = delete;

    virtual void open(std::int32_t mode);
    // Takes the next row of the source plane (from sourcePlane's readRow, so that the source node stays
    // open rather than reading) and stores it; FALSE when no row came or the plane takes no more.
    virtual BOOL writeRow() = 0;
    virtual void close() = 0;
    // Rows the destination plane still takes; counts down as rows are stored.
    virtual std::int32_t rowsAccepted() = 0;
    virtual std::int32_t state() = 0;

    FeWriteContext* owner() const { return owner_; }
    std::int32_t planeIndex() const { return planeIndex_; }

  protected:
    // The plane context of the source node that feeds this plane; null when there is none.
    FePlaneReadCxt* sourcePlane() const;

  private:
    FeWriteContext* owner_;
    std::int32_t planeIndex_;
};
