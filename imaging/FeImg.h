// The handle through which images are held: copies share the body, and the last one deletes it. The
// factories make fresh bodies for a handle to adopt.
#pragma once

#include <cstdint>
#include <memory>

#include "imagefiles/FeFileDesc.h"
#include "imaging/FeHandle.h"
#include "imaging/FeImgRep.h"

class FeImg : public FeHandle<FeImgRep> {
  public:
    // The null image, shared: no pixels.
    FeImg();
    // A handle without a body, for the process-wide null image only.
    struct Unbound {};
    constexpr explicit FeImg(Unbound) : FeHandle(nullptr) {}
    // Adopts a body fresh from a factory.
    explicit FeImg(FeImgRep* adopted) : FeHandle(adopted) {}
    // Filled from the source, which is taken over and deleted once the image is filled.
    FeImg(std::unique_ptr<Fef> source, FePoint tileRequest);

    // Reads the named file, probing for its module; without pixels when it cannot be read. The image
    // keeps the descriptor.
    static FeImg open(const char* fileName, bool decodeNow, FePoint tileRequest);

    bool isValid() const { return rep()->hasPixels(); }
    const FePoint& size() const { return rep()->size(); }
    std::int32_t resolution() const { return rep()->resolution(); }
    std::unique_ptr<FeReadContext> readRect(FePoint size, FePoint origin, std::int32_t orientation,
                                            std::int32_t byteIndex) const {
        return rep()->readRect(size, origin, orientation, byteIndex);
    }
    int writeTo(const FeFileDesc& desc) const { return rep()->writeTo(desc); }
    // Why the image's file could not be read, or why reading its chunks first failed; an empty reason
    // for an image that reads whole or comes from no file.
    FeFailure fileFailure() const { return rep()->fileDesc().failure(); }
    // The reader of the image's file; null for an image that comes from no file.
    FeGenReader* fileReader() const { return rep()->fileDesc().reader(); }
    // Gives this handle a body of its own, sharing the tiles, when other handles hold the body too.
    void makeUnique();
};

// Tiles as requested ((-1, -1) the pixel type's default, (0, 0) one tile for the whole image), blank.
FeImgRep* newFeImgBlank(FePoint size, FePixelType pixelType, const CsSpace& space, FePoint tileRequest);
FeImgRep* newFeImgFromFilter(std::unique_ptr<Fef> source, FePoint tileRequest);
// Over caller memory, which must outlive the image: rows of rowBytes(width, bits per pixel), top row
// first.
FeImgRep* newFeImgOverBuffer(BYTE* memory, FePoint size, FePixelType pixelType, const CsSpace& space);
// Lazily over the file's chunks unless decodeNow is set, the request asks for tiles other than the
// default, or the module asks for the whole file at load.
FeImgRep* newFeImgFromFile(const FeFileDesc& desc, bool decodeNow, FePoint tileRequest);

// The one image without pixels that the whole process shares. The library's first start makes its
// body, which lives until the process ends; before that the handle holds none.
const FeImg& feNullImage();
// Makes the null image's body when it has none yet; library start calls it.
void feMakeNullImage();
