/*
 * Construction brings the library up, or joins it if already up, asking for the default memory
 * limit, no swap file and the built-in format modules.
 */
#include "imaging/FeInit.h"

#include "imaging/FeConstants.h"
#include "imaging/FeLibrary.h"

FeInit::FeInit() {
    feInitialize(feDefaultLimitBytes, 0, true);
}

FeInit::~FeInit() {
    FeRep* library = feSettings();
    if (library == nullptr || feCurrentContext() == nullptr) {
        return;
    }
    if (--library->refCount() <= 0) {
        feTerminate();
    }
}
