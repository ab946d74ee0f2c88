#include "platform/win/SettingsStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "platform/win/FileReplacement.h"
#include "platform/win/RegularFile.h"

namespace {

std::string HomeDirectory() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return home;
    }
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    return "/tmp";
}

// Creates every missing folder on the way to the file.
bool MakeParentFolders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

// Earlier versions named a write's temp file thus: the settings file's name, this, and the six letters or
// digits of mkostemp. They held the lock while the file existed, so under the lock any such file is a
// leftover of a killed writer.
constexpr std::string_view kLegacyTempInfix = ".writing-";
constexpr std::size_t kLegacyTempUniqueLength = 6;

// How long a write waits for another process to let go of the folder while no other write is seen to
// finish. A session that ends must not hang on someone else's lock; its values are then not written, and
// it says so.
constexpr std::chrono::milliseconds kLockWait{2000};
constexpr std::chrono::milliseconds kLockPoll{5};

bool IsLegacyTempFileOf(std::string_view name, std::string_view settingsName) {
    if (!name.starts_with(settingsName) || !name.substr(settingsName.size()).starts_with(kLegacyTempInfix)) {
        return false;
    }
    std::string_view unique = name.substr(settingsName.size() + kLegacyTempInfix.size());
    return unique.size() == kLegacyTempUniqueLength && std::all_of(unique.begin(), unique.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
           });
}

// Permission bits do not stop root, so a read-only file or folder is told by its mode: it is left alone
// for every user alike.
bool HasNoWriteBit(mode_t mode) {
    return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// A line of a complaint shows the start of the line it is about, with control characters made harmless
// for the terminal and no UTF-8 sequence cut in two.
std::string Shorten(std::string_view text) {
    constexpr std::size_t kShown = 40;
    std::size_t cut = text.size();
    if (cut > kShown) {
        cut = kShown;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
            --cut;
        }
    }
    std::string out;
    for (char c : text.substr(0, cut)) {
        out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
    }
    return cut < text.size() ? out + "..." : out;
}

// What a write by another process changes: the file that the settings path names, replaced by a rename.
struct FileVersion {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileVersion&) const = default;
};

FileVersion VersionOf(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        return {};
    }
    return {true, status.st_dev, status.st_ino};
}

// Tries for an exclusive lock on `fd` until `wait` has passed without another writer replacing `watched`:
// a queue of writers that each take their turn is waited for, a holder that does nothing is not. Answers
// 0 or the errno of the last try (EWOULDBLOCK when the wait ran out).
int LockWithin(int fd, const std::string& watched, std::chrono::milliseconds wait) {
    auto deadline = std::chrono::steady_clock::now() + wait;
    FileVersion seen = VersionOf(watched);
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return 0;
        }
        const int error = errno;
        if (error != EWOULDBLOCK && error != EINTR) {
            return error;
        }
        const auto now = std::chrono::steady_clock::now();
        if (const FileVersion current = VersionOf(watched); current != seen) {
            seen = current;
            deadline = now + wait;
        }
        if (now >= deadline) {
            return EWOULDBLOCK;
        }
        std::this_thread::sleep_for(kLockPoll);
    }
}

// Holds an exclusive lock on the settings file's folder for as long as it lives. Each write replaces the
// file by a rename, so a lock on the file would be held on an inode that the path no longer names, and a
// missing file would have to be created to be locked; a lock file beside it would either stay for good or
// be removed under the same race. The folder is not replaced by a write and nothing is made for the lock,
// so nothing stays behind; it is still checked to be the folder that the path names once the lock is held,
// in case it was moved away and made again while this process waited. The descriptor serves to look at the
// folder's mode and to list it for leftovers.
class FolderLock {
  public:
    // `watched` is the file whose writers take the lock; see LockWithin.
    FolderLock(const std::string& folder, const std::string& watched, std::chrono::milliseconds wait) {
        for (;;) {
            fd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd_ < 0) {
                return;
            }
            const int locked = LockWithin(fd_, watched, wait);
            struct stat held {};
            struct stat named {};
            if (locked == 0 && fstat(fd_, &held) == 0 && stat(folder.c_str(), &named) == 0 &&
                held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
                return;
            }
            const int error = locked != 0 ? locked : errno;
            close(fd_);
            fd_ = -1;
            if (locked != 0) {
                timedOut_ = locked == EWOULDBLOCK;
                errno = error;
                return;
            }
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    int Fd() const { return fd_; }
    bool TimedOut() const { return timedOut_; }

  private:
    int fd_ = -1;
    bool timedOut_ = false;
};

// Removes the temp files of killed writers of `target` from its folder, open as `folder`. Under the lock
// the temp files of earlier versions go too.
void RemoveLeftoversOf(const std::string& target, int folder, bool locked) {
    const std::string name = NameOf(target);
    RemoveAbandonedFileReplacements(FolderOf(target), [&](std::string_view of) { return of == name; });
    if (!locked) {
        return;
    }
    int listed = dup(folder);
    DIR* entries = listed < 0 ? nullptr : fdopendir(listed);
    if (entries == nullptr) {
        if (listed >= 0) {
            close(listed);
        }
        return;
    }
    while (const dirent* entry = readdir(entries)) {
        if (IsLegacyTempFileOf(entry->d_name, name)) {
            unlinkat(folder, entry->d_name, 0);
        }
    }
    closedir(entries);
}

}  // namespace

SettingsStore::SettingsStore(std::string path) : path_(std::move(path)) {}

std::string SettingsStore::DefaultPath(std::string_view company, std::string_view application) {
    if (const char* override = std::getenv("VORLATIX_CONFIG"); override != nullptr && override[0] != '\0') {
        return override;
    }
    std::string home;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
        home = config;
    } else {
        home = HomeDirectory() + "/.config";
    }
    return home + '/' + std::string(company) + '/' + std::string(application) + ".ini";
}

SettingsStore::Loaded SettingsStore::Load() const {
    // A FIFO or a device is refused without waiting on it.
    const RegularFileOpen opened = OpenRegularFileForReading(path_.c_str());
    if (opened.refusedKind != nullptr) {
        ReportUnusable("not a regular file");
        return {FileState::Unusable, {}, {}};
    }
    const int fd = opened.descriptor;
    if (fd < 0) {
        if (errno == ENOENT) {
            SayOnce({});
            return {FileState::Missing, {}, {}};
        }
        ReportUnusable(std::strerror(errno));
        return {FileState::Unusable, {}, {}};
    }
    struct stat info {};
    std::string text;
    const char* problem = nullptr;
    if (fstat(fd, &info) != 0) {
        problem = std::strerror(errno);
    } else if (static_cast<std::size_t>(info.st_size) > SettingsDocument::kMaxTextSize) {
        problem = "too large";
    } else {
        char buffer[4096];
        for (;;) {
            ssize_t got = read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                problem = std::strerror(errno);
                break;
            }
            if (got == 0) {
                break;
            }
            text.append(buffer, static_cast<std::size_t>(got));
            if (text.size() > SettingsDocument::kMaxTextSize) {
                problem = "too large";
                break;
            }
        }
    }
    close(fd);
    if (problem == nullptr) {
        std::vector<SettingsDocument::Problem> problems;
        if (auto document = SettingsDocument::Parse(text, &problems)) {
            SayOnce(DescribeProblems(problems));
            return {FileState::Read, std::move(*document), std::move(text), info.st_mode & 07777};
        }
        problem = "holds a NUL byte";
    }
    ReportUnusable(problem);
    return {FileState::Unusable, {}, {}};
}

std::string SettingsStore::DescribeProblems(const std::vector<SettingsDocument::Problem>& problems) const {
    // A file of nothing but noise must not flood the log of every session.
    constexpr std::size_t kSaid = 10;
    std::string report;
    for (std::size_t i = 0; i < problems.size() && i < kSaid; ++i) {
        const SettingsDocument::Problem& problem = problems[i];
        report += "vorlatix: settings file " + path_ + ", line " + std::to_string(problem.line) + " \"" +
                  Shorten(problem.text) + "\": " + problem.reason + '\n';
    }
    if (problems.size() > kSaid) {
        report += "vorlatix: settings file " + path_ + ": " + std::to_string(problems.size() - kSaid) +
                  " more lines like these\n";
    }
    return report;
}

void SettingsStore::ReportUnusable(const char* why) const {
    SayOnce("vorlatix: settings file " + path_ + " is unusable (" + why +
            "): using defaults, file left as it is\n");
}

void SettingsStore::SayOnce(std::string report) const {
    if (report != lastReport_) {
        std::fputs(report.c_str(), stderr);
        lastReport_ = std::move(report);
    }
}

void SettingsStore::SayNotWritten(const std::string& why) const {
    std::fprintf(stderr, "vorlatix: settings file %s %s: values not written\n", path_.c_str(), why.c_str());
}

UINT SettingsStore::GetProfileInt(std::string_view section, std::string_view entry, int defaultValue) const {
    return FindProfileInt(section, entry).value_or(static_cast<UINT>(defaultValue));
}

std::optional<DWORD> SettingsStore::FindProfileInt(std::string_view section, std::string_view entry) const {
    Loaded loaded = Load();
    const SettingsValue* value = loaded.document.Find(section, entry);
    if (value == nullptr || !std::holds_alternative<DWORD>(*value)) {
        return std::nullopt;
    }
    return std::get<DWORD>(*value);
}

std::string SettingsStore::GetProfileString(std::string_view section, std::string_view entry,
                                            std::string_view defaultValue) const {
    Loaded loaded = Load();
    const SettingsValue* value = loaded.document.Find(section, entry);
    if (value != nullptr && std::holds_alternative<std::string>(*value)) {
        return std::get<std::string>(*value);
    }
    // A string written by hand without its quotes (a path, most often) is read as written.
    return loaded.document.FindUnquotedText(section, entry).value_or(std::string(defaultValue));
}

BOOL SettingsStore::WriteProfileInt(std::string_view section, std::string_view entry, int value) {
    const Change change{entry, SettingsValue(static_cast<DWORD>(value))};
    return Update(section, std::span(&change, 1));
}

BOOL SettingsStore::WriteProfileString(std::string_view section, std::string_view entry, const char* value) {
    Change change{entry, std::nullopt};
    if (value != nullptr) {
        change.value = SettingsValue(std::string(value));
    }
    return Update(section, std::span(&change, 1));
}

BOOL SettingsStore::WriteProfileInts(std::string_view section, std::span<const ProfileInt> values) {
    std::vector<Change> changes;
    for (const ProfileInt& value : values) {
        changes.push_back(Change{value.entry, SettingsValue(static_cast<DWORD>(value.value))});
    }
    return Update(section, changes);
}

BOOL SettingsStore::Update(std::string_view section, std::span<const Change> changes) {
    if (!SettingsDocument::IsValidSectionName(section) ||
        !std::all_of(changes.begin(), changes.end(),
                     [](const Change& change) { return SettingsDocument::IsValidValueName(change.entry); })) {
        return FALSE;
    }
    // A link is written through, so that it stays a link and the file it names gets the values; that
    // file's folder is where the temp file goes and what is locked.
    const std::string target = FollowSymbolicLinks(path_);
    if (!MakeParentFolders(path_) || !MakeParentFolders(target)) {
        SayNotWritten(std::string("cannot have its folder made (") + std::strerror(errno) + ")");
        return FALSE;
    }
    FolderLock lock(FolderOf(target), target, kLockWait);
    if (lock.TimedOut()) {
        SayNotWritten("cannot be locked: another process has held its folder for " +
                      std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kLockWait).count()) +
                      " s");
        return FALSE;
    }
    if (lock.Fd() < 0) {
        SayNotWritten(std::string("cannot be locked (") + std::strerror(errno) + ")");
        return FALSE;
    }
    Loaded loaded = Load();
    if (loaded.state == FileState::Unusable) {
        SayNotWritten("is unusable");
        return FALSE;
    }
    for (const Change& change : changes) {
        if (change.value) {
            loaded.document.Set(section, change.entry, *change.value);
        } else {
            loaded.document.Remove(section, change.entry);
        }
    }
    std::string text = loaded.document.Serialize();
    if (text == loaded.text) {
        return TRUE;
    }
    if (text.size() > SettingsDocument::kMaxTextSize) {
        SayNotWritten("would grow too large");
        return FALSE;
    }
    if (loaded.state == FileState::Read && HasNoWriteBit(loaded.mode)) {
        SayNotWritten("is read-only");
        return FALSE;
    }
    struct stat folder {};
    if (fstat(lock.Fd(), &folder) == 0 && HasNoWriteBit(folder.st_mode)) {
        SayNotWritten("is in a read-only folder");
        return FALSE;
    }
    RemoveLeftoversOf(target, lock.Fd(), true);
    return Replace(target, text, loaded.mode) ? TRUE : FALSE;
}

void SettingsStore::RemoveAbandonedTempFiles() const {
    const std::string target = FollowSymbolicLinks(path_);
    const int folder = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return;
    }
    // Only a look: a writer at work keeps the lock, and its files are left for a later write.
    RemoveLeftoversOf(target, folder, flock(folder, LOCK_EX | LOCK_NB) == 0);
    close(folder);
}

bool SettingsStore::Replace(const std::string& target, const std::string& text, mode_t mode) const {
    FileReplacement replacement = BeginFileReplacement(target, ReplacementMode{mode});
    if (replacement.descriptor < 0) {
        const int error = replacement.error;
        if (error == EACCES || error == EPERM || error == EROFS) {
            SayNotWritten("is in a read-only folder");
        } else {
            SayNotWritten(std::string("cannot be written (") + std::strerror(error) + ")");
        }
        return false;
    }
    if (!WriteFileReplacement(replacement, text) || !CommitFileReplacement(replacement, target)) {
        const int error = replacement.error;
        AbandonFileReplacement(replacement);
        SayNotWritten(std::string("cannot be written (") + std::strerror(error) + ")");
        return false;
    }
    if (replacement.folderSyncError != 0) {
        std::fprintf(stderr, "vorlatix: settings file %s written, but its folder could not be synced (%s)\n",
                     path_.c_str(), std::strerror(replacement.folderSyncError));
    }
    return true;
}
