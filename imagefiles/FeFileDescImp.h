// What read and write descriptors share: the file's size, pixel type, colour space and compression name
// as far as known, a counted reference to the file access, the analyzer (the registry's) and the file
// interface (the reader's for reading, the descriptor's own for writing).
#pragma once

#include <cstdint>
#include <string>

#include "imagefiles/FeFileAccess.h"
#include "imagefiles/FeFileAnalyzer.h"
#include "imagefiles/FeFileDescRep.h"
#include "imagefiles/FeFileInterface.h"

class FeFileDescImp : public FeFileDescRep {
  public:
    static constexpr const char* unknownCompression = "UNKNOWN";

    // Counts the access up (it may be null).
    explicit FeFileDescImp(FeFileAccess* access);
    ~FeFileDescImp() override;
    FeFileDescImp(const FeFileDescImp&) = delete;
    FeFileDescImp& operator=(const FeFileDescImp&) = delete;

    std::int32_t& refCount() override { return count_; }
    int isValid() const override { return interface_ != nullptr ? 1 : 0; }
    const FePoint& size() const override { return size_; }
    const FePixelType& pixelType() const override { return pixelType_; }
    const CsSpace& colorSpace() const override { return colorSpace_; }
    const char* fileName() const override;
    const char* formatName() const override;
    const char* compressionName() const override { return compressionName_.c_str(); }
    const char* longName() const override;
    const char* const* extensions() const override;
    int descReservedB() override;
    const char* notice() const override;
    int getAttribute(std::int32_t code, void* value) override;
    int setAttribute(std::int32_t code, const void* value) override;
    int queryAttribute(std::int32_t code, void* value) override;
    int descReservedC() override { return 0; }
    FeFailure failure() const override { return failure_; }

    FeFileAccess* access() const { return access_; }
    FeFileAnalyzer* analyzer() const { return analyzer_; }
    FeFileInterface* fileInterface() const { return interface_; }

  protected:
    std::int32_t count_ = 1;
    FePoint size_;
    FePixelType pixelType_;
    CsSpace colorSpace_;
    std::string compressionName_ = unknownCompression;
    FeFileAccess* access_;
    FeFileAnalyzer* analyzer_ = nullptr;
    FeFileInterface* interface_ = nullptr;
    FeFailure failure_;
};
