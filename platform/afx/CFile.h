// The framework's unbuffered binary file over a POSIX descriptor. Failures are thrown as CFileException,
// except from Open (which answers FALSE and fills in the exception it is given), Abort and the destructor.
#pragma once

#include <string>
#include <string_view>

#include "platform/afx/CString.h"
#include "platform/afx/Exceptions.h"
#include "platform/win/WinTypes.h"

class CFile {
  public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
    };

    enum SeekPosition : UINT { begin = 0x0, current = 0x1, end = 0x2 };

    static constexpr int hFileNull = -1;

    CFile() = default;
    // Opens `fileName` or throws the CFileException that Open would have filled in.
    CFile(const char* fileName, UINT openFlags);
    ~CFile();

    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    BOOL Open(const char* fileName, UINT openFlags, CFileException* error = nullptr);

    // Reads until `count` bytes are in or the file ends; answers how many arrived (0 at the end).
    UINT Read(void* buffer, UINT count);
    // Writes all `count` bytes or throws.
    void Write(const void* buffer, UINT count);

    ULONGLONG Seek(LONGLONG offset, UINT from);
    void SeekToBegin();
    ULONGLONG SeekToEnd();
    ULONGLONG GetLength() const;
    ULONGLONG GetPosition() const;
    // Cuts or extends the file (the extension reads as zeros); the position stays where it was.
    void SetLength(ULONGLONG newLength);
    void Flush();

    void Close();
    // Closes without ever throwing, for clean-up paths that are already handling a failure.
    void Abort();

    // The absolute path of the open file; empty when none is open.
    CString GetFilePath() const { return CString(std::string_view(m_strFileName)); }

    int m_hFile = hFileNull;

  private:
    void ThrowIfClosed() const;
    [[noreturn]] void ThrowOsError(int osError) const;

    std::string m_strFileName;
};
