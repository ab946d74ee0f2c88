/*
 * A default-constructed handle shares the built-in non-visual space rather than being empty.
 */
#include "imaging/CsSpace.h"

#include "imaging/CsSystem.h"

CsSpace::CsSpace() : CsSpace(csNonVisualSpace()) {}
