// The sink of a pipeline: pulls rows from its source node and stores them through one plane writer per
// destination plane. It owns its writers and its source, so deleting it deletes the whole source chain.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "imaging/FeGeometry.h"
#include "imaging/FePlaneWriteCxt.h"
#include "imaging/FeReadContext.h"

class FeWriteContext {
  public:
    static constexpr std::uint32_t maxWriters = 4;

    static constexpr std::int32_t stateConstructed = 0;
    static constexpr std::int32_t stateOpen = 2;
    static constexpr std::int32_t stateTransferring = 3;
    static constexpr std::int32_t stateClosed = 5;

    // Every plane of a row is stored before the next row begins; the other modes move a whole plane
    // before the next one.
    static constexpr std::int32_t modeRowByRow = 1;

    // writerCount is held to 4; extent is (rows, columns) of the destination; planeOffset is taken from
    // a writer's plane index to find the source plane it reads.
    FeWriteContext(std::uint32_t writerCount, FeCell extent, std::int32_t planeOffset);
    // Writers first, then the source they read from.
    virtual ~FeWriteContext();
    FeWriteContext(const FeWriteContext&) = delete;
    FeWriteContext& operator=(const FeWriteContext&) = delete;

    // The context owns the node from here on; a source set before replaces it.
    void setSource(std::unique_ptr<FeReadContext> source) { source_ = std::move(source); }

    // FALSE, and nothing opened, without a source or with a writer missing.
    virtual BOOL open(std::int32_t mode);
    // Stores one row: of every plane in the row-by-row mode, else of the current plane, which first moves
    // past every plane with nothing left to move. FALSE when a writer or the source is missing, a writer
    // got no row, or every plane is done.
    virtual BOOL transferRow();
    virtual void close();
    // Rows the pump may still transfer. Row by row: the smaller of the source's rows in plane 0 and the
    // rows writer 0 still takes. Plane by plane: what each plane from the current one on can still move,
    // added up, so that a pump moves every plane.
    virtual std::int32_t rowsRemaining();

    // Opens in the row-by-row mode, transfers until no rows remain, telling the library's progress
    // callback after every row how many are still to come, and closes. FALSE when the context could not
    // open, the callback asked to stop, or a transfer moved nothing.
    BOOL pump();

    // The source plane that the writer of the plane index reads; null when there is none.
    FePlaneReadCxt* sourcePlaneOf(std::int32_t writerPlaneIndex) const;

    FeReadContext* source() const { return source_.get(); }
    FePlaneWriteCxt* writer(std::uint32_t i) const { return i < writerCount_ ? writers_[i].get() : nullptr; }
    std::uint32_t writerCount() const { return writerCount_; }
    const FeCell& extent() const { return extent_; }
    std::int32_t state() const { return state_; }
    std::int32_t mode() const { return mode_; }
    std::int32_t currentPlane() const { return currentPlane_; }

  protected:
    // The subclass makes one writer per destination plane and stores it at the plane's index; an index
    // outside the writer count is refused and the writer deleted.
    BOOL setWriter(std::uint32_t i, std::unique_ptr<FePlaneWriteCxt> writer);

  private:
    bool isComplete() const;
    // What the plane can still move: its source's rows against its writer's acceptance.
    std::int32_t planeRowsLeft(std::int32_t plane) const;

    std::array<std::unique_ptr<FePlaneWriteCxt>, maxWriters> writers_;
    std::unique_ptr<FeReadContext> source_;
    std::uint32_t writerCount_;
    FeCell extent_;
    std::int32_t state_ = stateConstructed;
    std::int32_t mode_ = 2;
    std::int32_t currentPlane_ = 0;
    std::int32_t planeOffset_;
};
