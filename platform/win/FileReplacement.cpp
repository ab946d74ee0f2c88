#include "platform/win/FileReplacement.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>

namespace {

constexpr std::string_view kUniqueTemplate = "XXXXXX";
constexpr std::string_view kUniqueLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// As the kernel's own limit on a chain of links.
constexpr int kMaxLinksFollowed = 40;

struct ReplacementName {
    // A view into the parsed name, valid only as long as that string.
    std::string_view target;
    pid_t writer = 0;
};

// ".<target>.<pid>.<six characters>", as BeginFileReplacement makes it.
std::optional<ReplacementName> ParseReplacementName(std::string_view name) {
    if (name.size() < 1 + kUniqueTemplate.size() || name.front() != '.') {
        return std::nullopt;
    }
    const std::size_t uniqueDot = name.size() - kUniqueTemplate.size() - 1;
    if (name[uniqueDot] != '.') {
        return std::nullopt;
    }
    const std::string_view rest = name.substr(1, uniqueDot - 1);
    // The last dot is the one before the process id, since the target may hold dots itself:
    // ".a.txt.1234.Ab3xYz" leaves "a.txt.1234" here, giving target "a.txt" and writer 1234.
    const std::size_t pidDot = rest.rfind('.');
    if (pidDot == std::string_view::npos || pidDot == 0) {
        return std::nullopt;
    }
    const std::string_view digits = rest.substr(pidDot + 1);
    pid_t writer = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), writer);
    // Zero and negative ids must not get through, because kill would take them for process groups.
    if (digits.empty() || digits.front() == '-' || error != std::errc() ||
        end != digits.data() + digits.size() || writer <= 0) {
        return std::nullopt;
    }
    return ReplacementName{rest.substr(0, pidDot), writer};
}

// A process that no longer exists; one we may not signal is someone else's and still running.
bool IsGone(pid_t process) {
    // Signal 0 only tests for existence. An id since reused by another process counts as running,
    // so the file stays.
    return ::kill(process, 0) != 0 && errno == ESRCH;
}

bool IsNonRegular(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
}

// The rename is durable once the folder's entry is; a file system that cannot sync a folder has no
// other way to make it so, and the file is in place either way. Answers 0 or the errno of the failure.
int SyncFolderOf(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    const int descriptor = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        return errno;
    }
    const int synced = ::fsync(descriptor) == 0 ? 0 : errno;
    ::close(descriptor);
    return synced;
}

// Creates `pattern`, whose last six characters are replaced by a unique part, with the given bits: open()
// applies the umask as it does to any file it creates, which mkostemp's fixed 0600 would not.
int CreateUnique(std::string& pattern, mode_t bits) {
    static thread_local std::mt19937 letters{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, kUniqueLetters.size() - 1);
    constexpr int kAttempts = 100;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        for (std::size_t i = pattern.size() - kUniqueTemplate.size(); i < pattern.size(); ++i) {
            pattern[i] = kUniqueLetters[pick(letters)];
        }
        const int descriptor = ::open(pattern.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, bits);
        if (descriptor >= 0 || errno != EEXIST) {
            return descriptor;
        }
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

FileReplacement BeginFileReplacement(const std::string& target, ReplacementMode mode) {
    const std::filesystem::path path(target);
    FileReplacement replacement;
    std::string pattern =
        (path.parent_path() / ("." + path.filename().string() + "." + std::to_string(::getpid()) + "." +
                               std::string(kUniqueTemplate)))
            .string();
    const int descriptor = CreateUnique(pattern, mode.lessUmask ? mode.bits : 0600);
    if (descriptor < 0) {
        replacement.error = errno;
        return replacement;
    }
    // Exact bits are set after the creation, past the umask.
    if (!mode.lessUmask && ::fchmod(descriptor, mode.bits) != 0) {
        replacement.error = errno;
        ::close(descriptor);
        ::unlink(pattern.c_str());
        return replacement;
    }
    replacement.descriptor = descriptor;
    replacement.path = std::move(pattern);
    return replacement;
}

bool WriteFileReplacement(FileReplacement& replacement, std::string_view bytes) {
    if (replacement.descriptor < 0) {
        replacement.error = replacement.error != 0 ? replacement.error : EBADF;
        return false;
    }
    while (!bytes.empty()) {
        const ssize_t written = ::write(replacement.descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            replacement.error = written < 0 ? errno : EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool CommitFileReplacement(FileReplacement& replacement, const std::string& target) {
    if (replacement.descriptor < 0) {
        replacement.error = replacement.error != 0 ? replacement.error : EBADF;
        return false;
    }
    int error = ::fsync(replacement.descriptor) == 0 ? 0 : errno;
    if (::close(replacement.descriptor) != 0 && error == 0) {
        error = errno;
    }
    replacement.descriptor = -1;
    if (error == 0 && IsNonRegular(target)) {
        error = std::filesystem::is_directory(target) ? EISDIR : EINVAL;
    }
    if (error == 0 && std::rename(replacement.path.c_str(), target.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        AbandonFileReplacement(replacement);
        replacement.error = error;
        return false;
    }
    replacement.path.clear();
    replacement.folderSyncError = SyncFolderOf(target);
    return true;
}

int ReplaceFileWith(const std::string& target, std::string_view bytes, ReplacementMode mode) {
    FileReplacement replacement = BeginFileReplacement(target, mode);
    if (replacement.descriptor < 0) {
        return replacement.error;
    }
    if (!WriteFileReplacement(replacement, bytes)) {
        const int error = replacement.error;
        AbandonFileReplacement(replacement);
        return error;
    }
    return CommitFileReplacement(replacement, target) ? 0 : replacement.error;
}

// Resets each field as it releases it, so a repeated call, or one after a commit, does nothing.
void AbandonFileReplacement(FileReplacement& replacement) {
    if (replacement.descriptor >= 0) {
        ::close(replacement.descriptor);
        replacement.descriptor = -1;
    }
    if (!replacement.path.empty()) {
        ::unlink(replacement.path.c_str());
        replacement.path.clear();
    }
}

void RemoveAbandonedFileReplacements(const std::string& folder,
                                     const std::function<bool(std::string_view targetName)>& isTargetName) {
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        // Kept in a local because the parsed target points into it.
        const std::string name = entry->path().filename().string();
        const std::optional<ReplacementName> parsed = ParseReplacementName(name);
        if (parsed && isTargetName(parsed->target) && IsGone(parsed->writer)) {
            ::unlink(entry->path().c_str());
        }
    }
}

std::string FollowSymbolicLinks(const std::string& path) {
    std::filesystem::path current(path);
    for (int followed = 0; followed < kMaxLinksFollowed; ++followed) {
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(current, error)) || error) {
            return current.string();
        }
        const std::filesystem::path target = std::filesystem::read_symlink(current, error);
        if (error) {
            return current.string();
        }
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    return path;
}
