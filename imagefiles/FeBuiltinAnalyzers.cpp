/*
 * Connects the file formats to their reader and writer classes. A reader analyzer's identify
 * checks the format hint and then the first bytes of the file; a writer analyzer has no file
 * content to judge and goes by the hint alone. The create methods build the matching object around
 * the given file access, and the free functions at the end build the analyzers themselves. Objects
 * are handed out as raw pointers from new, and nothing here deletes them.
 */
#include "imagefiles/FeBuiltinAnalyzers.h"

#include <cstring>

#include "imagefiles/FeBMPReader.h"
#include "imagefiles/FeBMPWriter.h"
#include "imagefiles/FeFileAccess.h"
#include "imagefiles/FePCXReader.h"
#include "imagefiles/FePCXWriter.h"
#include "imagefiles/FeTIFFReader.h"
#include "imagefiles/FeTIFFWriter.h"

namespace {

// The answer of identify when an analyzer accepts the file or hint; 0 declines.
constexpr int takes = 2;

// The extension lists end with a null pointer, unlike the writers' compression lists, which end
// with an empty name.
const char* const tiffExtensions[] = {"tif", nullptr};
const char* const bmpExtensions[] = {"bmp", "rle", nullptr};
const char* const pcxExtensions[] = {"pcx", nullptr};

// Without a hint each reader may try the file; with one, only the format of exactly that name goes
// on.
bool readerHint(const char* hint, const char* format) {
    return hint == nullptr || std::strcmp(hint, format) == 0;
}

// A missing hint declines here, since a writer has nothing else to choose a format by.
bool writerHint(const char* hint, const char* format) {
    return hint != nullptr && std::strcmp(hint, format) == 0;
}

// The file's first bytes; false on a short read.
bool leadingBytes(FeFileAccess* access, BYTE* bytes, std::size_t count) {
    // Reads from the current position and moves it, so the file must stand at its beginning before
    // each identify that gets this far.
    return access != nullptr && access->read(bytes, count) == count;
}

}  // namespace

int FeTIFFAnalyzer::identify(FeFileAccess* access, const char* hint) {
    BYTE lead[2];
    // The hint is tested first, so a file meant for another format is not read at all.
    if (!readerHint(hint, formatName()) || !leadingBytes(access, lead, sizeof lead)) {
        return 0;
    }
    // The two byte-order marks of TIFF: II for little-endian, MM for big-endian.
    return (lead[0] == 'I' && lead[1] == 'I') || (lead[0] == 'M' && lead[1] == 'M') ? takes : 0;
}

FeFileInterface* FeTIFFAnalyzer::createReader(FeFileAccess* access) {
    return new FeTIFFReader(access);
}

const char* const* FeTIFFAnalyzer::extensions() const {
    return tiffExtensions;
}

const char* FeTIFFAnalyzer::notice() const {
    return "TIFF reader over libtiff, strips and tiles decoded by the library's own codecs";
}

int FeBMPAnalyzer::identify(FeFileAccess* access, const char* hint) {
    BYTE lead[2];
    if (!readerHint(hint, formatName()) || !leadingBytes(access, lead, sizeof lead)) {
        return 0;
    }
    // FeBMPReader skips these two bytes without looking at them, so this is where they are
    // checked.
    return lead[0] == 'B' && lead[1] == 'M' ? takes : 0;
}

FeFileInterface* FeBMPAnalyzer::createReader(FeFileAccess* access) {
    // Only stores the access; the file is opened by the reader's own open. The access must outlive
    // the reader, whose destructor may still close it.
    return new FeBMPReader(access);
}

const char* const* FeBMPAnalyzer::extensions() const {
    return bmpExtensions;
}

const char* FeBMPAnalyzer::notice() const {
    return "Windows and OS/2 bitmap reader: stored, 8-bit and 4-bit run-length rows";
}

int FePCXAnalyzer::identify(FeFileAccess* access, const char* hint) {
    BYTE lead[4];
    if (!readerHint(hint, formatName()) || !leadingBytes(access, lead, sizeof lead)) {
        return 0;
    }
    // Accepts the version bytes 0, 2, 3 and 5, so a file with 4 is declined.
    const bool version = lead[1] == 0 || lead[1] == 2 || lead[1] == 3 || lead[1] == 5;
    // A PCX file begins with 10, and 1 in the third byte marks run-length coding. The fourth byte
    // is read but not tested, so a file shorter than four bytes is declined too.
    return lead[0] == 10 && version && lead[2] == 1 ? takes : 0;
}

FeFileInterface* FePCXAnalyzer::createReader(FeFileAccess* access) {
    return new FePCXReader(access);
}

const char* const* FePCXAnalyzer::extensions() const {
    return pcxExtensions;
}

const char* FePCXAnalyzer::notice() const {
    return "PCX reader: 1 to 4 planes, run-length rows";
}

int FeBMPWrAnalyzer::identify(FeFileAccess* access, const char* hint) {
    // The access is not touched, so it may be null at this point.
    static_cast<void>(access);
    return writerHint(hint, formatName()) ? takes : 0;
}

FeFileInterface* FeBMPWrAnalyzer::createWriter(FeFileAccess* access) {
    // As with the reader, nothing is opened or written until the caller calls open and sends rows.
    return new FeBMPWriter(access);
}

const char* const* FeBMPWrAnalyzer::extensions() const {
    return bmpExtensions;
}

const char* FeBMPWrAnalyzer::notice() const {
    return "Windows bitmap writer: stored rows";
}

int FeTIFFWrAnalyzer::identify(FeFileAccess* access, const char* hint) {
    static_cast<void>(access);
    return writerHint(hint, formatName()) ? takes : 0;
}

FeFileInterface* FeTIFFWrAnalyzer::createWriter(FeFileAccess* access) {
    return new FeTIFFWriter(access);
}

const char* const* FeTIFFWrAnalyzer::extensions() const {
    return tiffExtensions;
}

const char* FeTIFFWrAnalyzer::notice() const {
    return "TIFF writer over libtiff, strips coded by the library's own codecs";
}

int FePCXWrAnalyzer::identify(FeFileAccess* access, const char* hint) {
    static_cast<void>(access);
    return writerHint(hint, formatName()) ? takes : 0;
}

FeFileInterface* FePCXWrAnalyzer::createWriter(FeFileAccess* access) {
    return new FePCXWriter(access);
}

const char* const* FePCXWrAnalyzer::extensions() const {
    return pcxExtensions;
}

const char* FePCXWrAnalyzer::notice() const {
    return "PCX writer: single-plane run-length rows";
}

FeFileAnalyzer* newFeTIFFAnalyzer() {
    return new FeTIFFAnalyzer;
}

FeFileAnalyzer* newFeBMPAnalyzer() {
    return new FeBMPAnalyzer;
}

FeFileAnalyzer* newFePCXAnalyzer() {
    return new FePCXAnalyzer;
}

FeFileAnalyzer* newFeBMPWrAnalyzer() {
    return new FeBMPWrAnalyzer;
}

FeFileAnalyzer* newFeTIFFWrAnalyzer() {
    return new FeTIFFWrAnalyzer;
}

FeFileAnalyzer* newFePCXWrAnalyzer() {
    return new FePCXWrAnalyzer;
}
