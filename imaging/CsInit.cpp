/*
 * Counts live CsInit objects inside the singleton, so whichever one is constructed first brings
 * the system up.
 */
#include "imaging/CsInit.h"

#include "imaging/CsSystem.h"

CsInit::CsInit() {
    if (csColorSystem() == nullptr) {
        csInitialize();
    }
    ++csColorSystem()->refCount();
}

CsInit::~CsInit() {
    CsRep* system = csColorSystem();
    if (system != nullptr && --system->refCount() <= 0) {
        csTerminate();
    }
}
