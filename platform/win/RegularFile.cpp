/*
 * Opens a path without blocking, checks the type of what was opened, and only then turns the
 * descriptor back into a blocking one. Failures come back in two forms, errno or refusedKind, so a
 * caller should look at refusedKind before reading errno.
 */
#include "platform/win/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

RegularFileOpen OpenRegularFileForReading(const char* path) {
    RegularFileOpen opened;
    if (path == nullptr) {
        errno = EINVAL;
        return opened;
    }
    // Non-blocking, so that a FIFO without a writer opens at once, and never a controlling terminal.
    int descriptor;
    do {
        descriptor = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        return opened;
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        // close may change errno, so the cause of the failure is saved across it.
        const int failure = errno;
        ::close(descriptor);
        errno = failure;
        return opened;
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(descriptor);
        opened.refusedKind = NonRegularFileKind(status.st_mode);
        return opened;
    }
    // Clears only the non-blocking flag and keeps the other status flags as they are.
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int failure = errno;
        ::close(descriptor);
        errno = failure;
        return opened;
    }
    opened.descriptor = descriptor;
    return opened;
}

const char* NonRegularFileKind(mode_t mode) {
    switch (mode & S_IFMT) {
        case S_IFREG:
            return nullptr;
        case S_IFDIR:
            return "a directory";
        case S_IFIFO:
            return "a FIFO";
        case S_IFCHR:
            return "a character device";
        case S_IFBLK:
            return "a block device";
        case S_IFSOCK:
            return "a socket";
        // Not reached through stat or fstat, which follow links; it serves modes taken from lstat.
        case S_IFLNK:
            return "a symbolic link";
        default:
            return "a file of an unknown kind";
    }
}

// Looks at the path afresh, so the answer describes what is there now, which may differ from what
// an earlier open met.
std::string NotARegularFileReason(const char* path) {
    struct stat status {};
    if (path == nullptr || ::stat(path, &status) != 0) {
        return {};
    }
    const char* kind = NonRegularFileKind(status.st_mode);
    return kind != nullptr ? std::string("not a regular file (") + kind + ")" : std::string();
}
