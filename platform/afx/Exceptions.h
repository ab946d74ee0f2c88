// The framework's exceptions. They are thrown by value and caught by reference; every one is also a
// std::exception, so code that knows nothing of the framework can still report it.
#pragma once

#include <exception>
#include <string>

#include "platform/win/WinTypes.h"

class CException : public std::exception {
  public:
    const char* what() const noexcept override { return "framework exception"; }
};

// Out of memory.
class CMemoryException : public CException {
  public:
    const char* what() const noexcept override { return "out of memory"; }
};

// An argument outside what the callee accepts (an index past a list, a null where an object is needed).
class CInvalidArgException : public CException {
  public:
    const char* what() const noexcept override { return "invalid argument"; }
};

// A file operation failed. `m_cause` says why in the framework's terms, `m_lOsError` is the errno behind it.
class CFileException : public CException {
  public:
    enum Cause {
        none,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile,
    };

    CFileException() = default;
    CFileException(int cause, LONG osError, std::string fileName);

    // The cause that an errno value stands for.
    static int OsErrorToException(LONG osError);

    const char* what() const noexcept override { return m_message.c_str(); }

    int m_cause = none;
    LONG m_lOsError = 0;
    std::string m_strFileName;

  private:
    std::string m_message = "file exception";
};

// Reading or writing an archive failed: the stream ended early or held something other than expected.
class CArchiveException : public CException {
  public:
    enum Cause { none, genericException, readOnly, endOfFile, writeOnly, badIndex, badClass, badSchema };

    explicit CArchiveException(int cause = none, std::string fileName = {});

    const char* what() const noexcept override { return m_message.c_str(); }

    int m_cause = none;
    std::string m_strFileName;

  private:
    std::string m_message;
};

[[noreturn]] void AfxThrowMemoryException();
[[noreturn]] void AfxThrowInvalidArgException();
[[noreturn]] void AfxThrowFileException(int cause, LONG osError = -1, const char* fileName = nullptr);
[[noreturn]] void AfxThrowArchiveException(int cause, const char* fileName = nullptr);
