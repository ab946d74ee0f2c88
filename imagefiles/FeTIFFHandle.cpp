/*
 * Lets libtiff work on a FeFileAccess through callbacks, and moves single tag values between
 * libtiff and a 32-bit slot. feOpenTiff passes the address of the access as the client handle and
 * each callback that does file work casts it back, so the access must outlive the TIFF handle. The
 * tag functions first look up the tag's C type in knownTags, because libtiff's variadic calls
 * cannot check it.
 */
#include "imagefiles/FeTIFFHandle.h"

#include <cstring>
#include <limits>

#include "imagefiles/FeFileAccess.h"

namespace {

// One strip, tile or tag array larger than this is a damaged file, not a scan.
constexpr tmsize_t largestAllocation = tmsize_t{256} << 20;

// The cast is valid only because feOpenTiff passes a FeFileAccess pointer; a pointer to another
// type must not be given as the handle.
FeFileAccess& accessOf(thandle_t handle) {
    return *static_cast<FeFileAccess*>(handle);
}

// A negative size would turn into a huge std::size_t in the cast, so it counts as nothing read.
tmsize_t readProc(thandle_t handle, void* buffer, tmsize_t size) {
    return size < 0 ? 0
                    : static_cast<tmsize_t>(accessOf(handle).read(buffer, static_cast<std::size_t>(size)));
}

tmsize_t writeProc(thandle_t handle, void* buffer, tmsize_t size) {
    return size < 0 ? 0
                    : static_cast<tmsize_t>(accessOf(handle).write(buffer, static_cast<std::size_t>(size)));
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence) {
    // toff_t is unsigned, and an offset above the signed 64-bit maximum would become negative in
    // the cast below. All bits set is the value libtiff takes as a failed seek.
    if (offset > static_cast<toff_t>(std::numeric_limits<std::int64_t>::max())) {
        return static_cast<toff_t>(-1);
    }
    const std::int64_t position = accessOf(handle).seek(static_cast<std::int64_t>(offset), whence);
    return position < 0 ? static_cast<toff_t>(-1) : static_cast<toff_t>(position);
}

// Closes the access but does not delete it; the object stays with the caller of feOpenTiff.
int closeProc(thandle_t handle) {
    accessOf(handle).close();
    return 0;
}

// An unsigned answer cannot carry a negative size, so failure is given as 0.
toff_t sizeProc(thandle_t handle) {
    const std::int64_t size = accessOf(handle).size();
    return size < 0 ? 0 : static_cast<toff_t>(size);
}

// Answering 0 tells libtiff that the file cannot be mapped, so it reads through readProc and
// seekProc instead.
int mapProc(thandle_t, void**, toff_t*) {
    return 0;
}

void unmapProc(thandle_t, void*, toff_t) {}

// The file layer reports failure by its answers only.
int silentHandler(TIFF*, void*, const char*, const char*, va_list) {
    // Non-zero marks the message as handled, which keeps libtiff from passing it on to its global
    // handlers.
    return 1;
}

enum class TagType { u16, u32, rational };

struct KnownTag {
    std::int32_t tag;
    TagType type;
};

// Each type must be the one libtiff itself uses for the tag: a wrong one makes TIFFGetField write
// a different size than the variable has, or TIFFSetField read the wrong argument. Only tags with
// a single value fit here. The T4 and T6 options and the predictor belong to libtiff's codecs, so
// they are known to a handle only once a matching compression is set.
constexpr KnownTag knownTags[] = {
    {TIFFTAG_SUBFILETYPE, TagType::u32},      {TIFFTAG_IMAGEWIDTH, TagType::u32},
    {TIFFTAG_IMAGELENGTH, TagType::u32},      {TIFFTAG_BITSPERSAMPLE, TagType::u16},
    {TIFFTAG_COMPRESSION, TagType::u16},      {TIFFTAG_PHOTOMETRIC, TagType::u16},
    {TIFFTAG_THRESHHOLDING, TagType::u16},    {TIFFTAG_FILLORDER, TagType::u16},
    {TIFFTAG_ORIENTATION, TagType::u16},      {TIFFTAG_SAMPLESPERPIXEL, TagType::u16},
    {TIFFTAG_ROWSPERSTRIP, TagType::u32},     {TIFFTAG_MINSAMPLEVALUE, TagType::u16},
    {TIFFTAG_MAXSAMPLEVALUE, TagType::u16},   {TIFFTAG_XRESOLUTION, TagType::rational},
    {TIFFTAG_YRESOLUTION, TagType::rational}, {TIFFTAG_PLANARCONFIG, TagType::u16},
    {TIFFTAG_XPOSITION, TagType::rational},   {TIFFTAG_YPOSITION, TagType::rational},
    {TIFFTAG_T4OPTIONS, TagType::u32},        {TIFFTAG_T6OPTIONS, TagType::u32},
    {TIFFTAG_RESOLUTIONUNIT, TagType::u16},   {TIFFTAG_PREDICTOR, TagType::u16},
    {TIFFTAG_TILEWIDTH, TagType::u32},        {TIFFTAG_TILELENGTH, TagType::u32},
    {TIFFTAG_SAMPLEFORMAT, TagType::u16},
};

const KnownTag* findTag(std::int32_t tag) {
    for (const KnownTag& known : knownTags) {
        if (known.tag == tag) {
            return &known;
        }
    }
    return nullptr;
}

// libtiff hands a tag back in the tag's own C type; the slot keeps integers as 32 bits and rationals
// as a float.
template <typename Field, typename Slot>
int getIntoSlot(TIFF* tiff, std::uint32_t libTag, void* value) {
    // libtiff writes exactly the tag's own size. Were a 16-bit tag read straight into the slot,
    // the other two bytes would keep their old contents; the assignment below widens it instead.
    // On failure the slot is left untouched.
    Field v = 0;
    if (TIFFGetField(tiff, libTag, &v) != 1) {
        return 0;
    }
    *static_cast<Slot*>(value) = v;
    return 1;
}

}  // namespace

TIFF* feOpenTiff(FeFileAccess& access, bool writing) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) {
        return nullptr;
    }
    // The limit of 268,435,456 bytes holds for each single allocation, not for their sum.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, largestAllocation);
    TIFFOpenOptionsSetErrorHandlerExtR(options, silentHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, silentHandler, nullptr);
    const char* name = access.name() != nullptr ? access.name() : "None";
    TIFF* tiff = TIFFClientOpenExt(name, writing ? "wl" : "r", &access, readProc, writeProc, seekProc,
                                   closeProc, sizeProc, mapProc, unmapProc, options);
    // The options are needed only during the open call, so they are freed whether or not it
    // succeeded.
    TIFFOpenOptionsFree(options);
    return tiff;
}

int feGetTiffTag(TIFF* tiff, std::int32_t tag, void* value) {
    const KnownTag* known = findTag(tag);
    if (tiff == nullptr || known == nullptr || value == nullptr) {
        return 0;
    }
    const auto libTag = static_cast<std::uint32_t>(tag);
    switch (known->type) {
        case TagType::u16:
            return getIntoSlot<std::uint16_t, std::uint32_t>(tiff, libTag, value);
        case TagType::u32:
            return getIntoSlot<std::uint32_t, std::uint32_t>(tiff, libTag, value);
        case TagType::rational:
            return getIntoSlot<float, float>(tiff, libTag, value);
    }
    return 0;
}

int feSetTiffTag(TIFF* tiff, std::int32_t tag, const void* value) {
    const KnownTag* known = findTag(tag);
    if (tiff == nullptr || known == nullptr || value == nullptr) {
        return 0;
    }
    const auto libTag = static_cast<std::uint32_t>(tag);
    switch (known->type) {
        case TagType::u16: {
            const std::uint32_t v = *static_cast<const std::uint32_t*>(value);
            // 65535 still passes; 65536 would be cut to 0 by a 16-bit field, so it is refused
            // before libtiff sees it.
            if (v > std::numeric_limits<std::uint16_t>::max()) {
                return 0;
            }
            // Variadic arguments narrower than int are promoted to int, and libtiff fetches 16-bit
            // tags as such.
            return TIFFSetField(tiff, libTag, static_cast<int>(v)) == 1 ? 1 : 0;
        }
        case TagType::u32:
            return TIFFSetField(tiff, libTag, *static_cast<const std::uint32_t*>(value)) == 1 ? 1 : 0;
        case TagType::rational:
            // libtiff fetches a rational as a double, the type a float is promoted to in a
            // variadic call.
            return TIFFSetField(tiff, libTag, static_cast<double>(*static_cast<const float*>(value))) == 1
                       ? 1
                       : 0;
    }
    return 0;
}
