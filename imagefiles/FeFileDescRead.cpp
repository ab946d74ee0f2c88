#include "imagefiles/FeFileDescRead.h"

#include <memory>

#include "imagefiles/FeFileModules.h"

FeFileDescRead::FeFileDescRead(FeFileAccess* access, const char* hint) : FeFileDescImp(access) {
    if (access_ == nullptr || access_->open(0) == 0) {
        return;
    }
    analyzer_ = findFileAnalyzer(feFileReaderRole, access_, hint);
    if (analyzer_ == nullptr) {
        return;
    }
    std::unique_ptr<FeFileInterface> fileInterface(analyzer_->createReader(access_));
    if (fileInterface == nullptr) {
        return;
    }
    interface_ = fileInterface.get();
    auto reader =
        std::make_unique<FeGenReader>(access_->name(), analyzer_->formatName(), std::move(fileInterface));
    reader->keepAccess(access_);
    if (reader->open() == 0) {
        interface_ = nullptr;
        return;
    }
    reader_ = reader.release();
    ++*reader_->refCount();
    const FeCell rowsAndColumns = reader_->imageSize(0);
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
