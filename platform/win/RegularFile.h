// Opening a file named by a client to read it. A FIFO without a writer, a terminal or another device can
// hold an ordinary open() or read() for ever, and a directory is no file to read; only a regular file is
// opened. The path is opened without waiting and judged by the descriptor it gave, so a path that is
// swapped for a FIFO after any check cannot bring the wait back.
#pragma once

#include <sys/types.h>

#include <string>

struct RegularFileOpen {
    // Open for reading, blocking again and closed on exec; -1 when the path gave no regular file.
    int descriptor = -1;
    // What the path opened as when that was no regular file (as NonRegularFileKind says); null when the
    // open itself failed, and errno then says why.
    const char* refusedKind = nullptr;
};

RegularFileOpen OpenRegularFileForReading(const char* path);

// "a directory", "a FIFO", "a character device", "a block device", "a socket", "a symbolic link" or "a
// file of an unknown kind" for the type bits of `mode` (a stat st_mode); null for a regular file.
const char* NonRegularFileKind(mode_t mode);

// Why `path` is no regular file to read or replace, as "not a regular file (a FIFO)", found by stat alone,
// which never waits on what the path names; empty when it is a regular file or when it cannot be looked at
// (a missing file has its own reason).
std::string NotARegularFileReason(const char* path);
