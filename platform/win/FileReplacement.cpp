/*
 * Writes a file's new content beside it and swaps it in with a rename. A caller begins a
 * replacement, writes through its path, then commits or abandons it; the descriptor and path
 * record what is still to be closed and unlinked. The sweep for leftovers works from file names
 * alone, so the name built in BeginFileReplacement and the parser here must change together.
 */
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

namespace {

// Serves both as the ending mkostemp requires and as the length of the suffix the parser cuts off.
constexpr std::string_view kUniqueTemplate = "XXXXXX";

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
// other way to make it so, and the file is in place either way.
void SyncFolderOf(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    const int descriptor = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
}

}  // namespace

FileReplacement BeginFileReplacement(const std::string& target) {
    const std::filesystem::path path(target);
    FileReplacement replacement;
    std::string pattern =
        (path.parent_path() / ("." + path.filename().string() + "." + std::to_string(::getpid()) + "." +
                               std::string(kUniqueTemplate)))
            .string();
    // mkostemp writes the chosen characters into the pattern, which is the file's real name only
    // from here on.
    const int descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (descriptor < 0) {
        return replacement;
    }
    // mkostemp makes the file for its owner alone; the replaced file is an ordinary one.
    ::fchmod(descriptor, 0644);
    replacement.descriptor = descriptor;
    replacement.path = std::move(pattern);
    return replacement;
}

bool CommitFileReplacement(FileReplacement& replacement, const std::string& target) {
    if (replacement.descriptor < 0) {
        return false;
    }
    // Flushes the file itself, so bytes written through another descriptor are covered too. The
    // close is a separate step so that it happens even when the flush failed.
    const bool durable = ::fsync(replacement.descriptor) == 0;
    const bool closed = ::close(replacement.descriptor) == 0;
    // Cleared before the failure path below, which would otherwise close the descriptor a second
    // time.
    replacement.descriptor = -1;
    if (!durable || !closed || IsNonRegular(target) ||
        std::rename(replacement.path.c_str(), target.c_str()) != 0) {
        AbandonFileReplacement(replacement);
        return false;
    }
    replacement.path.clear();
    SyncFolderOf(target);
    return true;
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
