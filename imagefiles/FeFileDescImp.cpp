/*
 * Holds the counted file access for read and write descriptors and forwards questions to the
 * object that can answer: the access for the file name, the analyzer for format details, the file
 * interface for attributes. These pointers may be null, so each forward falls back to null or 0.
 * The derived constructors fill in analyzer and interface once this one has counted the access up.
 */
#include "imagefiles/FeFileDescImp.h"

#include "imaging/CsSystem.h"

FeFileDescImp::FeFileDescImp(FeFileAccess* access) : colorSpace_(csNonVisualSpace()), access_(access) {
    if (access_ != nullptr) {
        ++access_->refCount();
    }
}

// Runs after the derived destructor, so a writer has finished its file through the access before
// the access can be deleted.
FeFileDescImp::~FeFileDescImp() {
    if (access_ != nullptr && --access_->refCount() == 0) {
        delete access_;
    }
}

const char* FeFileDescImp::fileName() const {
    return access_ != nullptr ? access_->name() : nullptr;
}

const char* FeFileDescImp::formatName() const {
    return analyzer_ != nullptr ? analyzer_->formatName() : nullptr;
}

const char* FeFileDescImp::longName() const {
    return analyzer_ != nullptr ? analyzer_->longName() : nullptr;
}

const char* const* FeFileDescImp::extensions() const {
    return analyzer_ != nullptr ? analyzer_->extensions() : nullptr;
}

int FeFileDescImp::descReservedB() {
    return analyzer_ != nullptr ? analyzer_->analyzerReserved() : 0;
}

const char* FeFileDescImp::notice() const {
    return analyzer_ != nullptr ? analyzer_->notice() : nullptr;
}

int FeFileDescImp::getAttribute(std::int32_t code, void* value) {
    return interface_ != nullptr ? interface_->getAttribute(code, value) : 0;
}

int FeFileDescImp::setAttribute(std::int32_t code, const void* value) {
    return interface_ != nullptr ? interface_->setAttribute(code, value) : 0;
}

int FeFileDescImp::queryAttribute(std::int32_t code, void* value) {
    return interface_ != nullptr ? interface_->queryAttribute(code, value) : 0;
}
