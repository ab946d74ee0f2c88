// Include this in every source file that uses the imaging library, before anything of the file that may
// use the library in a static initialiser. It defines the file's pair of start-up counters: being defined
// first in the file, they are constructed before the file's other static objects and destroyed after
// them, so the library is up for all of those whatever order the files are initialised in.
#pragma once

#include "imaging/CsInit.h"
#include "imaging/FeInit.h"

namespace {

const CsInit csInitOfThisFile;
const FeInit feInitOfThisFile;

}  // namespace
