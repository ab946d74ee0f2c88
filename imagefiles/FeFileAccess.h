// Every byte the image-file layer reads or writes goes through a file access: a counted byte stream with
// a name, a mode and a base offset that can be closed and reopened at the same position. Three kinds:
// "stdio" over buffered C streams (the default), "io" over file descriptors, and "null", which has no
// file at all and only counts positions. Positions are 64-bit.
//
// A body starts with a count of 0; each holder counts it up and the last one deletes it. Operations on
// an access that has no open file answer failure (0 bytes, -1) instead of touching a handle.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

class FeFileAccess {
  public:
    virtual ~FeFileAccess() = default;

    virtual std::int32_t& refCount() = 0;
    // Keeps a copy of the name (none for null); an access opened by name owns its handle.
    virtual void setName(const char* name) = 0;
    // Uses an open handle that stays the caller's: a FILE* for "stdio", a descriptor for "io", any token
    // for "null". The base becomes the handle's current position.
    virtual void attach(std::intptr_t handle) = 0;
    virtual void setBase(std::int64_t offset) = 0;
    virtual void setMode(int mode) = 0;
    // Mode 0 reads, any other writes; a negative mode keeps the stored one. An open handle is rewound;
    // otherwise the named file is opened. A file to read must be a regular one: a FIFO or a device could
    // hold the open or a read for ever. Non-zero on success.
    virtual int open(int mode) = 0;
    // Reopens a suspended access at the position it had; non-zero when that position was reached. What
    // was written before the suspension stays.
    virtual int resume() = 0;
    virtual std::size_t read(void* buffer, std::size_t count) = 0;
    virtual std::size_t write(const void* buffer, std::size_t count) = 0;
    // Whence 0 from the base, 1 from the current position, 2 from the end; the new position minus the
    // base, or -1 without an open file.
    virtual std::int64_t seek(std::int64_t offset, int whence) = 0;
    // Closes an owned handle, keeping the position for resume.
    virtual void suspend() = 0;
    virtual void close() = 0;
    virtual std::int64_t tell() = 0;
    virtual std::int64_t size() = 0;
    // The next byte, or -1 at the end, on an error or without an open file.
    virtual int getc() = 0;
    virtual const char* name() const = 0;
    virtual int mode() const = 0;
};

// The kinds by name, compared exactly: "null", "stdio", "io"; a null name is "stdio". Null for any other.
FeFileAccess* createFileAccess(const char* kind);
FeFileAccess* newFeNullio();
FeFileAccess* newFeBufIOAccess();
FeFileAccess* newFeLev1IOAccess();
