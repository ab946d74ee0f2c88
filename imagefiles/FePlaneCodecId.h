// The one-byte identifier under which the codec registry of the current library context knows a codec;
// 0 is no codec. The reader and writer hold these instead of codecs, and get clones when they code.
#pragma once

#include <memory>

#include "imagefiles/FePlaneCodec.h"
#include "platform/win/WinTypes.h"

using FePlaneCodecId = BYTE;

// Non-zero and the entry holds an encoder or a decoder; false while the library is not up.
bool hasCodec(FePlaneCodecId id);
// A clone of the entry's encoder or decoder; null when it has none or the library is not up.
std::unique_ptr<FePlaneCodec> encoderFor(FePlaneCodecId id);
std::unique_ptr<FePlaneCodec> decoderFor(FePlaneCodecId id);
