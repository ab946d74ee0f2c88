#include "platform/win/SettingsStore.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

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

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t written = write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// Holds an exclusive lock on a file beside the settings file for as long as it lives. The settings file
// itself cannot carry the lock, because each write replaces it with a new file.
class WriteLock {
  public:
    explicit WriteLock(const std::string& path)
        : fd_(open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (fd_ >= 0) {
            while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~WriteLock() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

    bool Held() const { return fd_ >= 0; }

  private:
    int fd_;
};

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
    int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            return {FileState::Missing, {}};
        }
        ReportUnusable(std::strerror(errno));
        return {FileState::Unusable, {}};
    }
    struct stat info {};
    std::string text;
    const char* problem = nullptr;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        problem = "not a regular file";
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
        if (auto document = SettingsDocument::Parse(text)) {
            return {FileState::Read, std::move(*document)};
        }
        problem = "damaged";
    }
    ReportUnusable(problem);
    return {FileState::Unusable, {}};
}

void SettingsStore::ReportUnusable(const char* why) const {
    if (!reported_) {
        reported_ = true;
        std::fprintf(stderr,
                     "vorlatix: settings file %s is unusable (%s): using defaults, file left as it is\n",
                     path_.c_str(), why);
    }
}

UINT SettingsStore::GetProfileInt(std::string_view section, std::string_view entry, int defaultValue) const {
    Loaded loaded = Load();
    const SettingsValue* value = loaded.document.Find(section, entry);
    if (value == nullptr || !std::holds_alternative<DWORD>(*value)) {
        return static_cast<UINT>(defaultValue);
    }
    return std::get<DWORD>(*value);
}

std::string SettingsStore::GetProfileString(std::string_view section, std::string_view entry,
                                            std::string_view defaultValue) const {
    Loaded loaded = Load();
    const SettingsValue* value = loaded.document.Find(section, entry);
    if (value == nullptr || !std::holds_alternative<std::string>(*value)) {
        return std::string(defaultValue);
    }
    return std::get<std::string>(*value);
}

BOOL SettingsStore::WriteProfileInt(std::string_view section, std::string_view entry, int value) {
    return Update(section, entry, SettingsValue(static_cast<DWORD>(value)));
}

BOOL SettingsStore::WriteProfileString(std::string_view section, std::string_view entry, const char* value) {
    if (value == nullptr) {
        return Update(section, entry, std::nullopt);
    }
    return Update(section, entry, SettingsValue(std::string(value)));
}

BOOL SettingsStore::Update(std::string_view section, std::string_view entry,
                           std::optional<SettingsValue> value) {
    if (!SettingsDocument::IsValidSectionName(section) || !SettingsDocument::IsValidValueName(entry) ||
        !MakeParentFolders(path_)) {
        return FALSE;
    }
    WriteLock lock(path_);
    if (!lock.Held()) {
        return FALSE;
    }
    Loaded loaded = Load();
    if (loaded.state == FileState::Unusable) {
        return FALSE;
    }
    if (!value) {
        if (!loaded.document.Remove(section, entry)) {
            return TRUE;
        }
    } else {
        loaded.document.Set(section, entry, std::move(*value));
    }
    return Replace(loaded.document.Serialize()) ? TRUE : FALSE;
}

bool SettingsStore::Replace(const std::string& text) const {
    std::string temp = path_ + ".XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat existing {};
    mode_t mode = stat(path_.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0600;
    bool written = fchmod(fd, mode) == 0 && WriteAll(fd, text) && fsync(fd) == 0;
    written = close(fd) == 0 && written;
    if (!written || rename(temp.c_str(), path_.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}
