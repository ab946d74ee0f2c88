// What a format module makes for one open file: reads its header and rows or stored chunks, or writes
// them, and answers the attribute vocabulary of FeAttributes.h. A file interface does not own the file
// access it was made on; the descriptor that made both keeps the access.
//
// The slot order of the virtual operations is part of the plug-in protocol: modules from shared
// libraries are built against this declaration, so operations are only ever added at the end.
#pragma once

#include <cstdint>

#include "imaging/FeFailure.h"
#include "imaging/FeGeometry.h"
#include "platform/win/WinTypes.h"

class FeCodecInterface;
class FeFileAccess;

class FeFileInterface {
  public:
    // A module's destructor closes the file first.
    virtual ~FeFileInterface() = default;

    // Mode 0 read, 1 write; readers accept only 0 and writers only 1. Opens the access in that mode and
    // reads the header (readers) or prepares the module's own state (writers). 1 or 0.
    virtual int open(int mode) = 0;
    // Writers finish the file (trailer, directory); the access is closed.
    virtual void close() = 0;
    // Reopens the access at the position saved by suspend; 1 or 0.
    virtual int resume() { return 1; }
    // Saves the file position and closes the access.
    virtual void suspend() {}
    // Row codecs for the format's own compression, or null.
    virtual FeCodecInterface* createRawEncoder() { return nullptr; }
    virtual FeCodecInterface* createRawDecoder() { return nullptr; }
    virtual int interfaceReservedA(std::int32_t value) {
        static_cast<void>(value);
        return 0;
    }
    // One row of the file (row index counted in stored order) into `row`; 1 or 0.
    virtual int readRow(std::int32_t rowIndex, BYTE* row) {
        static_cast<void>(rowIndex);
        static_cast<void>(row);
        return 0;
    }
    // The stored bytes of one strip or tile; 1 or 0.
    virtual int readRaw(std::int32_t chunkIndex, BYTE* destination) {
        static_cast<void>(chunkIndex);
        static_cast<void>(destination);
        return 0;
    }
    // 1 when available; the value goes to the 32-bit slot at `value`.
    virtual int getAttribute(std::int32_t code, void* value) {
        static_cast<void>(code);
        static_cast<void>(value);
        return 0;
    }
    virtual int writeRow(std::int32_t rowIndex, const BYTE* row) {
        static_cast<void>(rowIndex);
        static_cast<void>(row);
        return 0;
    }
    // Appends stored bytes to one strip or tile; 1 or 0.
    virtual int writeRaw(std::int32_t chunkIndex, const BYTE* data, std::int32_t byteCount) {
        static_cast<void>(chunkIndex);
        static_cast<void>(data);
        static_cast<void>(byteCount);
        return 0;
    }
    // 1 when accepted; `value` points to the 32-bit slot.
    virtual int setAttribute(std::int32_t code, const void* value) {
        static_cast<void>(code);
        static_cast<void>(value);
        return 0;
    }
    // What a writer offers or wants; the slot at `value` is read and written. 1 when answered.
    virtual int queryAttribute(std::int32_t code, void* value) {
        static_cast<void>(code);
        static_cast<void>(value);
        return 0;
    }
    virtual int interfaceReservedB() { return 0; }
    virtual int interfaceReservedC() { return 0; }
    // Where an operation last failed; every built-in module answers (0, 0).
    virtual FePoint origin() { return FePoint(0, 0); }
    // After close: 0 when finishing the file failed (its trailer or directory could not be written), so
    // that a file known to be incomplete is never reported written; 1 otherwise, also from modules that
    // cannot tell.
    virtual int closedCleanly() { return 1; }
    // Why the first operation that answered 0 failed ("8 bits per pixel", "strip 2 ends 100 bytes
    // early"); an empty reason when the module cannot tell or nothing failed.
    virtual FeFailure failure() const { return {}; }
};
