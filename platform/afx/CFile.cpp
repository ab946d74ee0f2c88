#include "platform/afx/CFile.h"

#include <cerrno>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static_assert(sizeof(off_t) == 8, "CFile needs 64-bit file offsets");

namespace {

constexpr UINT kAccessMask = CFile::modeRead | CFile::modeWrite | CFile::modeReadWrite;

// The share flags ask Windows to keep other openers out. Linux has no mandatory sharing modes, and the
// code above never relies on being refused, so they are accepted and need no action here. The
// descriptor is never inherited by a child process, whatever modeNoInherit says: a server that starts
// helpers must not leak its files into them.
int PosixOpenFlags(UINT openFlags) {
    int flags = O_CLOEXEC;
    switch (openFlags & kAccessMask) {
        case CFile::modeRead:
            flags |= O_RDONLY;
            break;
        case CFile::modeWrite:
            flags |= O_WRONLY;
            break;
        default:
            flags |= O_RDWR;
            break;
    }
    if ((openFlags & CFile::modeCreate) != 0) {
        flags |= O_CREAT;
        if ((openFlags & CFile::modeNoTruncate) == 0) {
            flags |= O_TRUNC;
        }
    }
    return flags;
}

std::string AbsolutePath(const char* fileName) {
    std::error_code failure;
    std::filesystem::path absolute = std::filesystem::absolute(fileName, failure);
    return failure ? std::string(fileName) : absolute.string();
}

}  // namespace

CFile::CFile(const char* fileName, UINT openFlags) {
    CFileException error;
    if (!Open(fileName, openFlags, &error)) {
        throw error;
    }
}

CFile::~CFile() {
    Abort();
}

BOOL CFile::Open(const char* fileName, UINT openFlags, CFileException* error) {
    const std::string name = fileName != nullptr ? fileName : "";
    auto fail = [&](int cause, int osError) {
        if (error != nullptr) {
            *error = CFileException(cause, osError, name);
        }
        return FALSE;
    };
    if (m_hFile != hFileNull) {
        return fail(CFileException::genericException, EBUSY);
    }
    if (fileName == nullptr || *fileName == '\0') {
        return fail(CFileException::badPath, ENOENT);
    }
    if ((openFlags & kAccessMask) == kAccessMask) {
        return fail(CFileException::genericException, EINVAL);
    }

    int descriptor;
    do {
        descriptor = ::open(fileName, PosixOpenFlags(openFlags), 0666);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        const int osError = errno;
        return fail(CFileException::OsErrorToException(osError), osError);
    }
    // A directory opens read-only on Linux but is no file to read; Windows refuses it, and so do we.
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
        ::close(descriptor);
        return fail(CFileException::accessDenied, EISDIR);
    }

    m_hFile = descriptor;
    m_strFileName = AbsolutePath(fileName);
    return TRUE;
}

UINT CFile::Read(void* buffer, UINT count) {
    ThrowIfClosed();
    if (count == 0) {
        return 0;
    }
    if (buffer == nullptr) {
        AfxThrowInvalidArgException();
    }
    auto* bytes = static_cast<BYTE*>(buffer);
    UINT done = 0;
    while (done < count) {
        const ssize_t got = ::read(m_hFile, bytes + done, count - done);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowOsError(errno);
        }
        if (got == 0) {
            break;
        }
        done += static_cast<UINT>(got);
    }
    return done;
}

void CFile::Write(const void* buffer, UINT count) {
    ThrowIfClosed();
    if (count == 0) {
        return;
    }
    if (buffer == nullptr) {
        AfxThrowInvalidArgException();
    }
    const auto* bytes = static_cast<const BYTE*>(buffer);
    UINT done = 0;
    while (done < count) {
        const ssize_t put = ::write(m_hFile, bytes + done, count - done);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowOsError(errno);
        }
        // A write that makes no progress on a regular file means there is no room left.
        if (put == 0) {
            AfxThrowFileException(CFileException::diskFull, ENOSPC, m_strFileName.c_str());
        }
        done += static_cast<UINT>(put);
    }
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from) {
    ThrowIfClosed();
    int whence;
    switch (from) {
        case begin:
            whence = SEEK_SET;
            break;
        case current:
            whence = SEEK_CUR;
            break;
        case end:
            whence = SEEK_END;
            break;
        default:
            AfxThrowFileException(CFileException::badSeek, EINVAL, m_strFileName.c_str());
    }
    const off_t position = ::lseek(m_hFile, offset, whence);
    if (position < 0) {
        // lseek refuses a result before the start (and an overflowing one) with EINVAL; every refusal
        // here is a bad seek, whatever errno says.
        AfxThrowFileException(CFileException::badSeek, errno, m_strFileName.c_str());
    }
    return static_cast<ULONGLONG>(position);
}

void CFile::SeekToBegin() {
    Seek(0, begin);
}

ULONGLONG CFile::SeekToEnd() {
    return Seek(0, end);
}

ULONGLONG CFile::GetLength() const {
    ThrowIfClosed();
    struct stat status {};
    if (::fstat(m_hFile, &status) != 0) {
        ThrowOsError(errno);
    }
    return static_cast<ULONGLONG>(status.st_size);
}

ULONGLONG CFile::GetPosition() const {
    ThrowIfClosed();
    const off_t position = ::lseek(m_hFile, 0, SEEK_CUR);
    if (position < 0) {
        ThrowOsError(errno);
    }
    return static_cast<ULONGLONG>(position);
}

void CFile::SetLength(ULONGLONG newLength) {
    ThrowIfClosed();
    if (newLength > static_cast<ULONGLONG>(std::numeric_limits<off_t>::max())) {
        AfxThrowFileException(CFileException::badSeek, EINVAL, m_strFileName.c_str());
    }
    int result;
    do {
        result = ::ftruncate(m_hFile, static_cast<off_t>(newLength));
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        ThrowOsError(errno);
    }
}

void CFile::Flush() {
    ThrowIfClosed();
    // Nothing is buffered here, so flushing means committing to the device, as on Windows. Descriptors
    // that cannot be synced (pipes, some special files) have nothing to commit.
    if (::fsync(m_hFile) != 0 && errno != EINVAL && errno != EROFS) {
        ThrowOsError(errno);
    }
}

void CFile::Close() {
    ThrowIfClosed();
    const int descriptor = m_hFile;
    m_hFile = hFileNull;
    const std::string name = std::move(m_strFileName);
    m_strFileName.clear();
    // Linux releases the descriptor even when close reports EINTR, so it is never retried: a retry could
    // close a descriptor that another thread has just been given.
    if (::close(descriptor) != 0 && errno != EINTR) {
        const int osError = errno;
        AfxThrowFileException(CFileException::OsErrorToException(osError), osError, name.c_str());
    }
}

void CFile::Abort() {
    if (m_hFile != hFileNull) {
        ::close(m_hFile);
        m_hFile = hFileNull;
    }
    m_strFileName.clear();
}

void CFile::ThrowIfClosed() const {
    if (m_hFile == hFileNull) {
        AfxThrowFileException(CFileException::invalidFile, EBADF, nullptr);
    }
}

void CFile::ThrowOsError(int osError) const {
    AfxThrowFileException(CFileException::OsErrorToException(osError), osError, m_strFileName.c_str());
}
