// Windows temporary-file calls: where temporary files go, making one with a unique name, deleting it.
#pragma once

#include "platform/win/WinTypes.h"

// The temporary directory with a trailing '/': $TMPDIR when it names an existing directory, else /tmp.
// Answers the length copied (without the NUL), or, when `bufferLength` is too small, the size needed
// including the NUL, leaving the buffer untouched.
DWORD GetTempPathA(DWORD bufferLength, char* buffer);

// Forms `path` + the first three characters of `prefix` + a unique part into `tempFileName`, which must
// hold MAX_PATH characters ('/' is put between when `path` lacks one). With `unique` 0 the unique part is
// six characters chosen so that the name is new, the file is created empty and closed again, and the
// answer is a nonzero number. Otherwise only the name is formed, with `unique`'s low 16 bits in four hex
// digits and ".tmp", and the answer is `unique`. Answers 0, creating nothing and leaving `tempFileName`
// untouched, when `path` is null, the name would not fit MAX_PATH or the file cannot be made.
UINT GetTempFileNameA(const char* path, const char* prefix, UINT unique, char* tempFileName);

BOOL DeleteFileA(const char* fileName);

inline DWORD GetTempPath(DWORD bufferLength, char* buffer) {
    return GetTempPathA(bufferLength, buffer);
}
inline UINT GetTempFileName(const char* path, const char* prefix, UINT unique, char* tempFileName) {
    return GetTempFileNameA(path, prefix, unique, tempFileName);
}
inline BOOL DeleteFile(const char* fileName) {
    return DeleteFileA(fileName);
}
