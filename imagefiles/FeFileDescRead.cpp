/*
 * Builds a read descriptor in one pass: open the access, find the module, make its file interface,
 * hand that to a generic reader, open the reader and copy its geometry. A step that fails records
 * its reason and returns with interface_ null, which is what isValid tests.
 */
#include "imagefiles/FeFileDescRead.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "imagefiles/FeFileModules.h"

namespace {

// The system's words for why a file could not be opened, lower-case to go after a colon.
FeFailure openFailure(int error) {
    if (error == 0) {
        return FeFailure{"cannot be opened"};
    }
    return FeFailure{"cannot be opened (" + feErrorWords(error) + ")"};
}

}  // namespace

FeFileDescRead::FeFileDescRead(FeFileAccess* access, const char* hint) : FeFileDescImp(access) {
    // Cleared first, so that an error left by some earlier call is not given as the reason here.
    errno = 0;
    if (access_ == nullptr || access_->open(0) == 0) {
        failure_ = openFailure(errno);
        return;
    }
    analyzer_ = findFileAnalyzer(feFileReaderRole, access_, hint);
    if (analyzer_ == nullptr) {
        failure_ = FeFailure{access_->size() == 0 ? "empty file" : "not a TIFF, BMP or PCX file"};
        return;
    }
    std::unique_ptr<FeFileInterface> fileInterface(analyzer_->createReader(access_));
    if (fileInterface == nullptr) {
        failure_ = FeFailure{"the file cannot be read"};
        return;
    }
    // Taken before the move: the reader owns the interface from then on, and interface_ only
    // borrows it.
    interface_ = fileInterface.get();
    auto reader =
        std::make_unique<FeGenReader>(access_->name(), analyzer_->formatName(), std::move(fileInterface));
    reader->keepAccess(access_);
    if (reader->open() == 0) {
        failure_ = reader->failure();
        if (failure_.reason.empty()) {
            failure_ = FeFailure{"the file cannot be read"};
        }
        // The reader dies on return and takes the interface with it, so the borrowed pointer must
        // not stay behind.
        interface_ = nullptr;
        return;
    }
    reader_ = reader.release();
    ++*reader_->refCount();
    const FeCell rowsAndColumns = reader_->imageSize(0);
    // Cells name the row first and points the width: 600 rows of 800 columns give (800, 600).
    size_ = FePoint(rowsAndColumns.column, rowsAndColumns.row);
    pixelType_ = reader_->pixelType();
    colorSpace_ = reader_->colorSpace();
    if (reader_->isChunkCompressed(reader_->chunkIndex(FeCell(0, 0))) != 0 && reader_->decoder() != nullptr) {
        compressionName_ = reader_->decoder()->name();
    }
}

FeFileDescRead::~FeFileDescRead() {
    if (reader_ != nullptr && --*reader_->refCount() == 0) {
        delete reader_;
    }
}

int FeFileDescRead::descReservedA(std::int32_t value) {
    if (interface_ == nullptr || access_->open(0) == 0) {
        return 0;
    }
    interface_->interfaceReservedA(value);
    access_->close();
    return 0;
}

std::unique_ptr<FeFileWriter> FeFileDescRead::createWriter(FePixArray&) {
    return nullptr;
}

// After a failed open there is no reader, so the stored reason stands; otherwise the reader is
// asked anew each time.
FeFailure FeFileDescRead::failure() const {
    if (!failure_.reason.empty() || reader_ == nullptr) {
        return failure_;
    }
    return reader_->failure();
}
