// The handle through which everything outside the file layer holds a file descriptor: copies share the
// body, and the last one deletes it (which finishes a file being written).
#pragma once

#include <cstdint>

#include "imagefiles/FeFileDescRep.h"
#include "imaging/FeHandle.h"

class FeFileDesc : public FeHandle<FeFileDescRep> {
  public:
    // Adopts a body fresh from newFeFileDesc or newEmptyFileDescWrite.
    explicit FeFileDesc(FeFileDescRep* adopted) : FeHandle(adopted) {}

    int isValid() const { return rep()->isValid(); }
    const FePoint& size() const { return rep()->size(); }
    const FePixelType& pixelType() const { return rep()->pixelType(); }
    const CsSpace& colorSpace() const { return rep()->colorSpace(); }
    const char* fileName() const { return rep()->fileName(); }
    const char* formatName() const { return rep()->formatName(); }
    int isWritable() const { return rep()->isWritable(); }
    const char* compressionName() const { return rep()->compressionName(); }
    int setCompression(const char* name) const { return rep()->setCompression(name); }
    void setResolution(std::int32_t dotsPerInch) const { rep()->setResolution(dotsPerInch); }
    int descReservedA(std::int32_t value) const { return rep()->descReservedA(value); }
    const char* longName() const { return rep()->longName(); }
    const char* const* extensions() const { return rep()->extensions(); }
    int descReservedB() const { return rep()->descReservedB(); }
    const char* notice() const { return rep()->notice(); }
    int getAttribute(std::int32_t code, void* value) const { return rep()->getAttribute(code, value); }
    int setAttribute(std::int32_t code, const void* value) const { return rep()->setAttribute(code, value); }
    int queryAttribute(std::int32_t code, void* value) const { return rep()->queryAttribute(code, value); }
    int descReservedC() const { return rep()->descReservedC(); }
    int setSize(FePoint size) const { return rep()->setSize(size); }
    int setPixelType(FePixelType type) const { return rep()->setPixelType(type); }
    int setColorSpace(const CsSpace& space) const { return rep()->setColorSpace(space); }
    FeGenReader* reader() const { return rep()->reader(); }
    int copyGeometry(const FeImgRep& image) const { return rep()->copyGeometry(image); }
    int copyAttributes(const FeImgRep& image) const { return rep()->copyAttributes(image); }
    std::unique_ptr<FeFileWriter> createWriter(FePixArray& pixels) const {
        return rep()->createWriter(pixels);
    }
    FeFailure failure() const { return rep()->failure(); }
};

// A descriptor of the named file: mode 0 reads (the module found by probing, or by the hint), any other
// writes (the writer module named by the hint). Files opened by name use the context's default access
// kind; a null name uses a "null" access. Never null: failures give an invalid descriptor.
FeFileDescRep* newFeFileDesc(const char* fileName, const char* hint, int mode);
// A write descriptor over a "null" access without any module, never valid: what an image holds until it
// is read from a file.
FeFileDescRep* newEmptyFileDescWrite();
