#include "imaging/FeImg.h"

#include "imaging/FeImgImp.h"
#include "imaging/Fef.h"

// Constant-initialised and empty, so that no constructor of its own runs in static initialisation to
// overwrite the body that a start-up counter in another file, run earlier, made; it releases the body
// in its own static destructor.
class FeNullImage {
  public:
    static FeImg image;
};

constinit FeImg FeNullImage::image{FeImg::Unbound{}};

namespace {

// The null image's body, counted up for one more holder; a body of its own before the library is up.
FeImgRep* nullBody() {
    FeImgRep* body = FeNullImage::image.rep();
    if (body == nullptr) {
        return new FeImgImp();
    }
    ++body->refCount();
    return body;
}

}  // namespace

const FeImg& feNullImage() {
    return FeNullImage::image;
}

void feMakeNullImage() {
    if (FeNullImage::image.rep() == nullptr) {
        FeNullImage::image = FeImg(new FeImgImp());
    }
}

FeImg::FeImg() : FeHandle(nullBody()) {}

FeImg::FeImg(std::unique_ptr<Fef> source, FePoint tileRequest)
    : FeHandle(newFeImgFromFilter(std::move(source), tileRequest)) {}

FeImg FeImg::open(const char* fileName, bool decodeNow, FePoint tileRequest) {
    const FeFileDesc desc(newFeFileDesc(fileName, nullptr, 0));
    return FeImg(newFeImgFromFile(desc, decodeNow, tileRequest));
}

void FeImg::makeUnique() {
    FeImgRep* body = rep()->makeUnique();
    if (body == rep()) {
        return;
    }
    // makeUnique already let go of this handle's count; the assignment lets go of it again.
    ++rep()->refCount();
    *this = FeImg(body);
}

FeImgRep* newFeImgBlank(FePoint size, FePixelType pixelType, const CsSpace& space, FePoint tileRequest) {
    return new FeImgImp(size, pixelType, space, tileRequest);
}

FeImgRep* newFeImgFromFilter(std::unique_ptr<Fef> source, FePoint tileRequest) {
    return new FeImgImp(std::move(source), tileRequest);
}

FeImgRep* newFeImgOverBuffer(BYTE* memory, FePoint size, FePixelType pixelType, const CsSpace& space) {
    return new FeImgImp(memory, size, pixelType, space);
}

FeImgRep* newFeImgFromFile(const FeFileDesc& desc, bool decodeNow, FePoint tileRequest) {
    return new FeImgImp(desc, decodeNow, tileRequest);
}
