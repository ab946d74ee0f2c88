// A descriptor of a file opened for writing: the writer module is chosen by the format name, and its
// file interface belongs to the descriptor, which finishes the file when it goes.
#pragma once

#include "imagefiles/FeFileDescImp.h"

class FeFileDescWrite final : public FeFileDescImp {
  public:
    // Over the access with no module at all: never valid.
    explicit FeFileDescWrite(FeFileAccess* access);
    // Opens the access in its mode, finds the writer module that takes the hint and attaches its writer.
    // The descriptor is invalid when any of that fails, including the writer's own open.
    FeFileDescWrite(FeFileAccess* access, const char* hint);
    // Closes the interface, which finishes the file, and deletes it.
    ~FeFileDescWrite() override;

    int isWritable() const override { return 1; }
    int setCompression(const char* name) override;
    void setResolution(std::int32_t dotsPerInch) override;
    int descReservedA(std::int32_t value) override;
    int setAttribute(std::int32_t code, const void* value) override;
    int setSize(FePoint size) override;
    int setPixelType(FePixelType type) override;
    int setColorSpace(const CsSpace& space) override;
    FeGenReader* reader() const override { return nullptr; }
    int copyGeometry(const FeImgRep& image) override;
    int copyAttributes(const FeImgRep& image) override;
    std::unique_ptr<FeFileWriter> createWriter(FePixArray& pixels) override;

  private:
    void attachWriter();
    int setInteger(std::int32_t code, std::uint32_t value);
};
