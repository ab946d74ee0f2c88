// A file descriptor: one image file opened for reading or for writing, tying together its file access,
// the format module's analyzer and file interface, and for reading the generic reader. Every failure
// leaves an invalid descriptor (isValid 0), on which attribute calls answer 0.
#pragma once

#include <cstdint>
#include <memory>

#include "imagefiles/FeFileWriter.h"
#include "imaging/CsSpace.h"
#include "imaging/FeFailure.h"
#include "imaging/FeGeometry.h"
#include "imaging/FePixelType.h"

class FeGenReader;
class FeImgRep;
class FePixArray;

class FeFileDescRep {
  public:
    virtual ~FeFileDescRep() = default;

    virtual std::int32_t& refCount() = 0;
    // 1 while a file interface is held.
    virtual int isValid() const = 0;
    // (width, height); (0, 0) until known.
    virtual const FePoint& size() const = 0;
    virtual const FePixelType& pixelType() const = 0;
    virtual const CsSpace& colorSpace() const = 0;
    // Null without an access, or for one without a name.
    virtual const char* fileName() const = 0;
    // The analyzer's answers; null without an analyzer.
    virtual const char* formatName() const = 0;
    virtual int isWritable() const = 0;
    // "UNKNOWN" until known; for reading, the decoder's name when the file's chunks are kept compressed.
    virtual const char* compressionName() const = 0;
    // Writing: chooses a compression the writer offers; 1 when taken, 0 when the writer does not list it
    // (the name in force is kept) or there is no writer. Reading: 0.
    virtual int setCompression(const char* name) = 0;
    // Writing: both resolutions in dots per inch. Reading: nothing.
    virtual void setResolution(std::int32_t dotsPerInch) = 0;
    virtual int descReservedA(std::int32_t value) = 0;
    virtual const char* longName() const = 0;
    virtual const char* const* extensions() const = 0;
    virtual int descReservedB() = 0;
    virtual const char* notice() const = 0;
    // The interface's attribute calls (FeAttributes.h); 0 without an interface. A write descriptor
    // takes code 259 as a compression name (the slot holds a const char*) for setCompression.
    virtual int getAttribute(std::int32_t code, void* value) = 0;
    virtual int setAttribute(std::int32_t code, const void* value) = 0;
    virtual int queryAttribute(std::int32_t code, void* value) = 0;
    virtual int descReservedC() = 0;
    // Writing: stored, and given to the writer; 1 when the writer accepted everything. Reading: 0.
    virtual int setSize(FePoint size) = 0;
    virtual int setPixelType(FePixelType type) = 0;
    virtual int setColorSpace(const CsSpace& space) = 0;
    // The reader of a valid read descriptor (not counted up); null otherwise.
    virtual FeGenReader* reader() const = 0;
    // Writing: setSize, setPixelType and setColorSpace with the image's, stopping at the first refusal;
    // 1 when all three were accepted. Reading: 0.
    virtual int copyGeometry(const FeImgRep& image) = 0;
    // Writing: the same three, a refusal answering 4; then the module's interfaceReservedB, whose answer
    // is returned (1 also takes the module's compression name). 0 without an interface, and reading.
    virtual int copyAttributes(const FeImgRep& image) = 0;
    // Writing: the generic writer over the interface, set up for the pixels; null without an interface
    // or when the set-up fails. Reading: null.
    virtual std::unique_ptr<FeFileWriter> createWriter(FePixArray& pixels) = 0;
    // Why the file could not be opened or, for reading, why reading it first failed (decoding goes on
    // long after open); an empty reason while nothing failed.
    virtual FeFailure failure() const = 0;
};
