// The colour system: its singleton and the built-in spaces that the whole library shares. Start-up
// counters (CsInit) bring it up and shut it down; the built-in spaces are made once by the first start-up
// and held until the process ends.
#pragma once

#include "imaging/CsRep.h"
#include "imaging/CsSpace.h"

// Makes the singleton (count 0) and, the first time, the built-in spaces "non-visual",
// "uncalibrated RGB", "uncalibrated gray scale" and "default bi-tonal", in that order. Does nothing while
// the singleton exists.
void csInitialize();
// Deletes the singleton. The built-in spaces stay: handles made from them may outlive every counter.
void csTerminate();
// Null while the colour system is not up.
CsRep* csColorSystem();

const CsSpace& csNonVisualSpace();
const CsSpace& csRgbSpace();
const CsSpace& csGraySpace();
// A two-entry ramp over the gray space: entry 0 black, entry 1 white.
const CsSpace& csBitonalSpace();
