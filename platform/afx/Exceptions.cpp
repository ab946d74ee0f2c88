/*
 * Turns numeric failure causes into readable messages and throws the framework's exceptions. The
 * file and archive exceptions compose their message once, in the constructor, from the cause text
 * and the file name if there is one; file exceptions add the system's error text.
 * OsErrorToException maps errno values to file causes, but the constructor does not call it: cause
 * and system error are passed separately and are not checked against each other.
 */
#include "platform/afx/Exceptions.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// Returns string literals, so the pointers stay valid for the whole run. An unlisted cause still
// gets a general text.
const char* FileCauseText(int cause) {
    switch (cause) {
        case CFileException::none:
            return "no error";
        case CFileException::fileNotFound:
            return "file not found";
        case CFileException::badPath:
            return "bad path";
        case CFileException::tooManyOpenFiles:
            return "too many open files";
        case CFileException::accessDenied:
            return "access denied";
        case CFileException::invalidFile:
            return "invalid file";
        case CFileException::removeCurrentDir:
            return "cannot remove the current directory";
        case CFileException::directoryFull:
            return "directory full";
        case CFileException::badSeek:
            return "bad seek";
        case CFileException::hardIO:
            return "hardware I/O error";
        case CFileException::sharingViolation:
            return "sharing violation";
        case CFileException::lockViolation:
            return "lock violation";
        case CFileException::diskFull:
            return "disk full";
        case CFileException::endOfFile:
            return "end of file";
        default:
            return "file error";
    }
}

const char* ArchiveCauseText(int cause) {
    switch (cause) {
        case CArchiveException::none:
            return "no error";
        case CArchiveException::readOnly:
            return "archive is read-only";
        case CArchiveException::endOfFile:
            return "unexpected end of archive";
        case CArchiveException::writeOnly:
            return "archive is write-only";
        case CArchiveException::badIndex:
            return "bad index in archive";
        case CArchiveException::badClass:
            return "bad class in archive";
        case CArchiveException::badSchema:
            return "bad schema in archive";
        default:
            return "archive error";
    }
}

}  // namespace

CFileException::CFileException(int cause, LONG osError, std::string fileName)
    : m_cause(cause), m_lOsError(osError), m_strFileName(std::move(fileName)) {
    m_message = FileCauseText(cause);
    // Reads the member because the parameter has already been moved from. With fileNotFound,
    // "a.txt" and ENOENT the message begins "file not found: a.txt (" and ends with the system's
    // text in brackets.
    if (!m_strFileName.empty()) {
        m_message += ": " + m_strFileName;
    }
    // Zero and negative values stand for no errno, so nothing is appended for them.
    if (osError > 0) {
        m_message += std::string(" (") + std::strerror(osError) + ")";
    }
}

// Many errno values share one cause, so the mapping cannot be reversed; keep the original number
// if the detail matters.
int CFileException::OsErrorToException(LONG osError) {
    switch (osError) {
        case 0:
            return none;
        case ENOENT:
            return fileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return badPath;
        case EMFILE:
        case ENFILE:
            return tooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EROFS:
        // An existing file or a directory in the way is reported like a refused permission.
        case EEXIST:
        case EISDIR:
            return accessDenied;
        case EBADF:
            return invalidFile;
        case EBUSY:
            return sharingViolation;
        case ESPIPE:
        // Other calls than seeks can set EINVAL, but it is reported as a bad seek whatever the
        // operation was.
        case EINVAL:
            return badSeek;
        case EIO:
            return hardIO;
        case ENOSPC:
        // An exhausted quota or a file over the size limit counts as a full disk, even if the disk
        // has space left.
        case EDQUOT:
        case EFBIG:
            return diskFull;
        default:
            return genericException;
    }
}

CArchiveException::CArchiveException(int cause, std::string fileName)
    : m_cause(cause), m_strFileName(std::move(fileName)), m_message(ArchiveCauseText(cause)) {
    if (!m_strFileName.empty()) {
        m_message += ": " + m_strFileName;
    }
}

void AfxThrowMemoryException() {
    throw CMemoryException();
}

void AfxThrowInvalidArgException() {
    throw CInvalidArgException();
}

void AfxThrowFileException(int cause, LONG osError, const char* fileName) {
    // A std::string must not be built from null, so a missing name becomes an empty one, which the
    // constructor leaves out of the message.
    throw CFileException(cause, osError, fileName != nullptr ? fileName : "");
}

void AfxThrowArchiveException(int cause, const char* fileName) {
    throw CArchiveException(cause, fileName != nullptr ? fileName : "");
}
