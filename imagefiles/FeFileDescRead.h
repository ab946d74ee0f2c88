// A descriptor of a file opened for reading: the module is found by probing the file (or by the hint),
// and the generic reader that serves the file's pixels holds the file interface.
#pragma once

#include "imagefiles/FeFileDescImp.h"
#include "imagefiles/FeGenReader.h"

class FeFileDescRead final : public FeFileDescImp {
  public:
    // Opens the access for reading, finds the module, opens the reader and takes size, pixel type and
    // colour space from it; any failure leaves the descriptor invalid.
    FeFileDescRead(FeFileAccess* access, const char* hint);
    // Counts the reader down; the last holder deletes it with the interface.
    ~FeFileDescRead() override;

    int isWritable() const override { return 0; }
    int setCompression(const char*) override { return 0; }
    void setResolution(std::int32_t) override {}
    int descReservedA(std::int32_t value) override;
    int setSize(FePoint) override { return 0; }
    int setPixelType(FePixelType) override { return 0; }
    int setColorSpace(const CsSpace&) override { return 0; }
    FeGenReader* reader() const override { return reader_; }
    int copyGeometry(const FeImgRep&) override { return 0; }
    int copyAttributes(const FeImgRep&) override { return 0; }
    std::unique_ptr<FeFileWriter> createWriter(FePixArray&) override;
    // Open's failure, else the reader's.
    FeFailure failure() const override;

  private:
    FeGenReader* reader_ = nullptr;
};
