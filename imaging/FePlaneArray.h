// One plane of a pixel array, as the array and its contexts see it: it stores the samples of that plane
// and makes the plane's read and write contexts.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/FePlaneReadCxt.h"
#include "imaging/FePlaneWriteCxt.h"

class FePixArray;
class FePixArrayReadCxt;
class FePixArrayWriteCxt;
class FePlaneCodec;

class FePlaneArray {
  public:
    explicit FePlaneArray(FePixArray* owner) : owner_(owner) {}
    virtual ~FePlaneArray() = default;
    FePlaneArray(const FePlaneArray&) = delete;
    FePlaneArray& operator=(const FePlaneArray&) = delete;

    virtual FePlaneCodec* encoder() const = 0;
    virtual void setEncoder(FePlaneCodec* codec) = 0;
    // The plane context of a read node over this plane; byteIndex -1 for none. Null when the node asks
    // for what the plane cannot give.
    virtual std::unique_ptr<FePlaneReadCxt> createReadContext(FePixArrayReadCxt* node,
                                                              std::int32_t planeIndex,
                                                              std::int32_t byteIndex) = 0;
    // The plane writer of a write context over this plane. Null for a write mode this plane cannot
    // take.
    virtual std::unique_ptr<FePlaneWriteCxt> createWriteContext(FePixArrayWriteCxt* owner, std::int32_t mode,
                                                                std::int32_t secondValue,
                                                                std::int32_t keyOrByteIndex,
                                                                std::int32_t planeIndex) = 0;

    FePixArray* owner() const { return owner_; }

  private:
    FePixArray* owner_;
};
