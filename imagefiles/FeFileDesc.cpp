/*
 * Picks a kind of file access from the name and the context, then builds the read or write
 * descriptor, whose constructor does the opening.
 */
#include "imagefiles/FeFileDesc.h"

#include "imagefiles/FeFileDescRead.h"
#include "imagefiles/FeFileDescWrite.h"
#include "imaging/FeLibrary.h"

FeFileDescRep* newFeFileDesc(const char* fileName, const char* hint, int mode) {
    const FeContext* context = feCurrentContext();
    const char* kind = "null";
    if (fileName != nullptr) {
        kind = context != nullptr ? context->defaultIOKind() : "stdio";
    }
    FeFileAccess* access = createFileAccess(kind);
    // A null access is passed on too: both constructors accept it and end up invalid.
    if (access != nullptr) {
        if (fileName != nullptr) {
            access->setName(fileName);
        }
        access->setMode(mode);
    }
    if (mode != 0) {
        return new FeFileDescWrite(access, hint);
    }
    return new FeFileDescRead(access, hint);
}

FeFileDescRep* newEmptyFileDescWrite() {
    return new FeFileDescWrite(createFileAccess("null"));
}
