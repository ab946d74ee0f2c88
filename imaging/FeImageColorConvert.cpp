/*
 * Picks and builds the plane converters that change the pixel type, colour space or plane layout
 * of an image's rows. The kinds of the two colour spaces index a table that yields a conversion
 * code; canConvert uses the code to refuse pixel types the converters could not read or write, and
 * the constructor uses it to make one converter per output plane. The code says nothing of layout,
 * so converterFor compares the plane counts of both sides as well. The node must therefore be set
 * up before its converters are chosen.
 */
#include "imaging/FeImageColorConvert.h"

#include <array>

#include "imaging/FeBinaryPlaneConvert.h"
#include "imaging/FeColorToBinaryConvert.h"
#include "imaging/FeColorToUniIndexedConvert.h"
#include "imaging/FeGrayPlaneConvert.h"
#include "imaging/FeIndexedPlaneConvert.h"
#include "imaging/FeRGBAPlaneConvert.h"

namespace {

// By input kind (rows) and output kind (columns): non-visual, bi-tonal, palette, gray, RGB.
constexpr std::array<std::array<std::int32_t, 5>, 5> kCodes{{
    {0, 0, 0, 0, 0},
    {3, 1, 3, 2, 4},
    {0, 9, 11, 10, 12},
    {0, 5, 7, 6, 8},
    {0, 13, 15, 14, 16},
}};

// Both RGB codes pass here; a difference in bands or planes between two RGB sides is settled under
// code 16 in converterFor.
bool isRgbType(FePixelType type) {
    return type.code() == 3 || type.code() == 4;
}

// The pixel type whose samples a kind's converters read.
bool readsType(CsKind kind, FePixelType type) {
    // Palette indexes and gray levels share type code 2, so the pixel type alone cannot tell them
    // apart and the kind has to be asked too.
    switch (kind) {
        case CsKind::bitonal:
            return type.code() == 1;
        case CsKind::palette:
        case CsKind::gray:
            return type.code() == 2;
        case CsKind::rgb:
            return isRgbType(type);
        default:
            return false;
    }
}

// The pixel type that the converters of a code write.
bool writesType(std::int32_t code, FePixelType type) {
    // The cases follow the columns of kCodes: 1, 5, 9 and 13 end bi-tonal, 4, 8, 12 and 16 end in
    // RGB, the rest in palette or gray. Code 0 would land in the default as well, so canConvert
    // rejects it before asking.
    switch (code) {
        case 1:
        case 5:
        case 9:
        case 13:
            return type.code() == 1;
        case 4:
        case 8:
        case 12:
        case 16:
            return isRgbType(type);
        default:
            return type.code() == 2;
    }
}

// Answers the base pointer so that both arms of a conditional in converterFor have one type; two
// different unique_ptr types would not compile there.
template <class Converter, class... Extra>
std::unique_ptr<FePlaneReadCxt> make(FeReadContext& owner, std::int32_t plane, FeReadContext& input,
                                     const Extra&... extra) {
    return std::make_unique<Converter>(owner, plane, input, extra...);
}

}  // namespace

std::int32_t FeImageColorConvert::conversionCode(std::int32_t inputKind, std::int32_t outputKind) {
    // Checked before the casts below, which would turn a negative kind into a huge index.
    if (inputKind < 0 || inputKind > 4 || outputKind < 0 || outputKind > 4) {
        return 0;
    }
    // Input kind 3 with output kind 4 reads row 3, column 4 and gives code 8.
    return kCodes[static_cast<std::size_t>(inputKind)][static_cast<std::size_t>(outputKind)];
}

bool FeImageColorConvert::canConvert(const FeReadContext& input, FePixelType type, const CsSpace& space) {
    const std::int32_t code = conversionCode(input.colorSpace().kind(), space.kind());
    // Code 6 (gray to gray) has a converter that hands out nothing: an image filled through it would
    // stay blank while the fill reported success.
    if (code == 0 || code == 6) {
        return false;
    }
    return readsType(input.colorSpace().kind(), input.pixelType()) && writesType(code, type) &&
           type.accepts(space);
}

FeImageColorConvert::FeImageColorConvert(std::unique_ptr<FeReadContext> input, FePixelType type,
                                         const CsSpace& space, BOOL planar)
    : FeReadContext(1) {
    setup(input->extent(), type, space, planar);
    copyNodeSize(*input);
    // The reference is taken before the move because the parameter is empty afterwards, while the
    // object itself stays where it is and now belongs to the node.
    FeReadContext& in = *input;
    setInput(0, std::move(input));
    if (!canConvert(in, type, space)) {
        return;
    }
    const std::int32_t code = conversionCode(in.colorSpace().kind(), colorSpace().kind());
    for (std::int32_t i = 0; i < planeCount(); ++i) {
        setPlane(i, converterFor(code, i, in));
    }
}

std::unique_ptr<FePlaneReadCxt> FeImageColorConvert::converterFor(std::int32_t code, std::int32_t plane,
                                                                  FeReadContext& input) {
    // More than one plane means one sample per plane; a single plane holds interleaved RGB or
    // one-sample rows.
    const bool inputPlanar = input.planeCount() > 1;
    const bool outputPlanar = planeCount() > 1;
    FeReadContext& self = *this;
    switch (code) {
        case 1:
            return make<FeBinaryPlaneInvert>(self, plane, input);
        case 2:
            return make<FeBinaryToGrayPlaneConvert>(self, plane, input);
        case 3:
            return make<FeBinaryToUniIndexedPlaneConvert>(self, plane, input);
        case 4:
            return outputPlanar ? make<FeBinaryToRGBAPlaneConvert>(self, plane, input)
                                : make<FeBinaryToInterRGBAPlaneConvert>(self, plane, input);
        case 5:
            return make<FeGrayToBinaryPlaneConvert>(self, plane, input);
        case 6:
            return make<FeGray4To8PlaneConvert>(self, plane, input);
        case 7:
            return make<FeGrayToUniIndexedPlaneConvert>(self, plane, input, colorSpace());
        case 8:
            return outputPlanar ? make<FeGrayToRGBAPlaneConvert>(self, plane, input)
                                : make<FeGrayToInterRGBAPlaneConvert>(self, plane, input);
        case 9:
            return make<FeIndexedToBinaryPlaneConvert>(self, plane, input);
        case 10:
            return make<FeIndexedToGrayPlaneConvert>(self, plane, input);
        case 11:
            return make<FeIndexedToUniIndexedPlaneConvert>(self, plane, input, colorSpace());
        case 12:
            return outputPlanar ? make<FeIndexedToRGBAPlaneConvert>(self, plane, input)
                                : make<FeIndexedToInterRGBAPlaneConvert>(self, plane, input);
        case 13:
            return inputPlanar ? make<FeRGBAToBinaryPlaneConvert>(self, plane, input)
                               : make<FeInterRGBAToBinaryPlaneConvert>(self, plane, input);
        case 14:
            return inputPlanar ? make<FeRGBAToGrayPlaneConvert>(self, plane, input)
                               : make<FeInterRGBAToGrayPlaneConvert>(self, plane, input);
        case 15:
            return inputPlanar ? make<FeRGBAToUniIndexedPlaneConvert>(self, plane, input, colorSpace())
                               : make<FeInterRGBAToUniIndexedPlaneConvert>(self, plane, input, colorSpace());
        case 16:
            // RGB to RGB depends on layout first, then on counts. Between two planar sides, four
            // planes into three take the first converter of the next pair, three into four the
            // second; between two interleaved sides the bands are compared instead.
            if (inputPlanar && !outputPlanar) {
                return make<FeRGBAToInterRGBAPlaneConvert>(self, plane, input);
            }
            if (inputPlanar) {
                return input.planeCount() > planeCount() ? make<FeRGBAToRGB0PlaneConvert>(self, plane, input)
                                                         : make<FeRGB0ToRGBAPlaneConvert>(self, plane, input);
            }
            if (!outputPlanar) {
                // Alpha dropped: the fourth byte stays and simply carries no sample.
                if (input.pixelType().bands() > pixelType().bands()) {
                    return std::make_unique<FePlaneReadCxtConnect>(this, plane, &input);
                }
                return make<FeInterRGB0ToInterRGBAPlaneConvert>(self, plane, input);
            }
            return make<FeInterRGBAToRGBAPlaneConvert>(self, plane, input);
        default:
            return nullptr;
    }
}
