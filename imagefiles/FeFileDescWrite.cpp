/*
 * Attaches a format module's writer and turns size, pixel type, colour space, compression and
 * resolution into attribute calls on its interface. The geometry setters store their value before
 * offering it, so the descriptor remembers even what the writer refuses. The descriptor deletes
 * the interface, so a generic writer from createWriter must not be used after the descriptor is
 * gone.
 */
#include "imagefiles/FeFileDescWrite.h"

#include <cstring>

#include "imagefiles/FeAttributes.h"
#include "imagefiles/FeFileModules.h"
#include "imagefiles/FeGenWriter.h"
#include "imaging/FeImgRep.h"

namespace {

// Asks the generic writer for several strips rather than one.
constexpr std::uint32_t severalStrips = 1;

}  // namespace

FeFileDescWrite::FeFileDescWrite(FeFileAccess* access) : FeFileDescImp(access) {}

FeFileDescWrite::FeFileDescWrite(FeFileAccess* access, const char* hint) : FeFileDescImp(access) {
    // -1 opens in the mode that newFeFileDesc stored in the access beforehand.
    if (access_ == nullptr || access_->open(-1) == 0) {
        return;
    }
    // No access is passed, as a new file has no content to probe: the hint alone decides.
    analyzer_ = findFileAnalyzer(feFileWriterRole, nullptr, hint);
    if (analyzer_ != nullptr) {
        attachWriter();
    }
}

FeFileDescWrite::~FeFileDescWrite() {
    if (interface_ != nullptr) {
        // Must precede the delete, since close writes what completes the file; the base destructor
        // releases the access only afterwards.
        interface_->close();
        delete interface_;
    }
}

void FeFileDescWrite::attachWriter() {
    interface_ = analyzer_->createWriter(access_);
    if (interface_ == nullptr) {
        return;
    }
    // A writer that cannot prepare its file has nothing to write into: the descriptor must not look
    // valid over it.
    if (interface_->open(1) == 0) {
        delete interface_;
        interface_ = nullptr;
        return;
    }
    // The answers are ignored: a refused setting does not make the descriptor invalid. A size of
    // (0, 0) and a non-visual colour space send nothing.
    setSize(size_);
    setPixelType(pixelType_);
    setColorSpace(colorSpace_);
    if (compressionName_ != unknownCompression) {
        const std::string name = compressionName_;
        setCompression(name.c_str());
    }
    setInteger(ATTR_TILE_LENGTH, severalStrips);
}

// Calls the base version on purpose. The override below reads the compression slot as a pointer to
// a name, whereas here it holds a 32-bit index.
int FeFileDescWrite::setInteger(std::int32_t code, std::uint32_t value) {
    return FeFileDescImp::setAttribute(code, &value);
}

int FeFileDescWrite::setAttribute(std::int32_t code, const void* value) {
    if (code == ATTR_COMPRESSION) {
        const char* name = nullptr;
        if (value != nullptr) {
            // The slot holds a pointer, not a 32-bit value, and is copied bytewise so that its
            // type and alignment do not matter. A null slot leaves the name null, which
            // setCompression answers with 0.
            std::memcpy(&name, value, sizeof name);
        }
        return setCompression(name);
    }
    return FeFileDescImp::setAttribute(code, value);
}

int FeFileDescWrite::setSize(FePoint size) {
    size_ = size;
    bool accepted = true;
    if (size.x != 0) {
        // A zero dimension is skipped and counts as accepted: (800, 0) sends the width only. The
        // call stands left of the && so that the length is still sent after a refused width.
        accepted = setInteger(ATTR_IMAGE_WIDTH, static_cast<std::uint32_t>(size.x)) != 0 && accepted;
    }
    if (size.y != 0) {
        accepted = setInteger(ATTR_IMAGE_LENGTH, static_cast<std::uint32_t>(size.y)) != 0 && accepted;
    }
    return accepted ? 1 : 0;
}

int FeFileDescWrite::setPixelType(FePixelType type) {
    pixelType_ = type;
    if (!type.isValid()) {
        return 0;
    }
    if (setInteger(ATTR_BITS_PER_SAMPLE, static_cast<std::uint32_t>(type.bitsPerSample())) == 0) {
        return 0;
    }
    auto samples = static_cast<std::uint32_t>(type.bands());
    // Four samples are tried first. A writer that refuses them is offered three, and if it takes
    // those the answer is 1 although pixelType_ still has four bands. When four are accepted, the
    // return sends them once more.
    if (samples == 4 && setInteger(ATTR_SAMPLES_PER_PIXEL, 4) == 0) {
        samples = 3;
    }
    return setInteger(ATTR_SAMPLES_PER_PIXEL, samples);
}

int FeFileDescWrite::setColorSpace(const CsSpace& space) {
    colorSpace_ = space;
    // The numbers are TIFF's photometric codes: 0 white is zero, 1 black is zero, 2 RGB, 3
    // palette. A non-visual space has no code, so nothing is sent and it counts as accepted.
    switch (space.kind()) {
        case CsKind::bitonal:
            return setInteger(ATTR_PHOTOMETRIC, 0);
        case CsKind::palette:
            return setInteger(ATTR_PHOTOMETRIC, 3);
        case CsKind::gray:
            return setInteger(ATTR_PHOTOMETRIC, 1);
        case CsKind::rgb:
            return setInteger(ATTR_PHOTOMETRIC, 2);
        case CsKind::nonVisual:
            break;
    }
    return 1;
}

int FeFileDescWrite::setCompression(const char* name) {
    if (interface_ == nullptr || name == nullptr) {
        return 0;
    }
    const char* const* offered = nullptr;
    if (interface_->queryAttribute(ATTR_COMPRESSION, &offered) != 0 && offered != nullptr) {
        // The list ends at a null or an empty name. The writer is sent the position, not the text:
        // a match on the third entry sends 2.
        for (std::uint32_t i = 0; offered[i] != nullptr && offered[i][0] != '\0'; ++i) {
            if (std::strcmp(offered[i], name) == 0) {
                setInteger(ATTR_COMPRESSION, i);
                compressionName_ = name;
                return 1;
            }
        }
        return 0;
    }
    // A writer that offers no list is sent 0. The name is kept if it accepts and falls back to
    // unknown if not; the answer is 1 either way.
    compressionName_ = setInteger(ATTR_COMPRESSION, 0) != 0 ? name : unknownCompression;
    return 1;
}

void FeFileDescWrite::setResolution(std::int32_t dotsPerInch) {
    if (interface_ == nullptr) {
        return;
    }
    // The resolution slots hold a 32-bit float, so setInteger, which passes an integer's bits,
    // cannot be used.
    const auto resolution = static_cast<float>(dotsPerInch);
    interface_->setAttribute(ATTR_X_RESOLUTION, &resolution);
    interface_->setAttribute(ATTR_Y_RESOLUTION, &resolution);
}

int FeFileDescWrite::descReservedA(std::int32_t value) {
    if (interface_ != nullptr) {
        interface_->interfaceReservedA(value);
    }
    return 0;
}

int FeFileDescWrite::copyGeometry(const FeImgRep& image) {
    return setSize(image.size()) != 0 && setPixelType(image.pixelType()) != 0 &&
                   setColorSpace(image.colorSpace()) != 0
               ? 1
               : 0;
}

int FeFileDescWrite::copyAttributes(const FeImgRep& image) {
    if (interface_ == nullptr) {
        return 0;
    }
    constexpr int refused = 4;
    if (copyGeometry(image) == 0) {
        // Returned before the module's own step, which therefore runs only once the whole geometry
        // has been accepted.
        return refused;
    }
    const int answer = interface_->interfaceReservedB();
    const char* name = nullptr;
    if (answer == 1 && interface_->getAttribute(ATTR_COMPRESSION, &name) != 0 && name != nullptr) {
        compressionName_ = name;
    }
    return answer;
}

std::unique_ptr<FeFileWriter> FeFileDescWrite::createWriter(FePixArray& pixels) {
    if (interface_ == nullptr) {
        return nullptr;
    }
    auto writer = std::make_unique<FeGenWriter>(interface_);
    if (writer->setup(pixels) == 0) {
        return nullptr;
    }
    return writer;
}
