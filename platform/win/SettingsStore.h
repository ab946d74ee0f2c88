// The per-user settings that stand in for the registry's software key of the application: one INI file,
// by default $XDG_CONFIG_HOME/<company>/<application>.ini, with the key path below the application's key
// as the section. The calls follow the framework's user-profile calls: an absent value, or one of the
// other type, answers the caller's default.
//
// Every read looks at the file as it is now, and every write re-reads it under a lock, changes only its own
// values and replaces the file atomically (temp file, fsync, rename, fsync of the folder), so that several
// server processes that share the file never tear it or drop each other's values. A write waits for the
// lock while other writers are seen to finish, and a couple of seconds at most for a holder that writes
// nothing; past that it fails and says so on stderr rather than hang. A file that is a symbolic link is
// written through: the file it names (or would name, for a dangling link) is replaced in its own folder,
// and the link stays a link. A line that cannot be read is ignored alone and said on stderr, once for each
// state of the file. A file that cannot be read at all (not a regular file, too large, NUL bytes) reads as
// absent values and is left exactly as it is, and so is a read-only file or one in a read-only folder:
// writes then fail and say so on stderr.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "platform/win/SettingsDocument.h"
#include "platform/win/WinTypes.h"

class SettingsStore {
  public:
    // Names the file in full; tests and the environment override below use it.
    explicit SettingsStore(std::string path);

    // $VORLATIX_CONFIG when it is set, else <config home>/<company>/<application>.ini, where the config
    // home is $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
    static std::string DefaultPath(std::string_view company, std::string_view application);

    const std::string& GetPath() const { return path_; }

    UINT GetProfileInt(std::string_view section, std::string_view entry, int defaultValue) const;
    // The number stored, or none when the value is absent or of the other type.
    std::optional<DWORD> FindProfileInt(std::string_view section, std::string_view entry) const;
    // The string stored; a value written without quotes reads as its text as written.
    std::string GetProfileString(std::string_view section, std::string_view entry,
                                 std::string_view defaultValue = {}) const;

    BOOL WriteProfileInt(std::string_view section, std::string_view entry, int value);
    // A null value removes the entry, as the framework's call does.
    BOOL WriteProfileString(std::string_view section, std::string_view entry, const char* value);

    struct ProfileInt {
        std::string_view entry;
        int value;
    };
    // Writes all the values in one replace of the file: another process reads all of them or none.
    BOOL WriteProfileInts(std::string_view section, std::span<const ProfileInt> values);

    // Removes what writers killed before their rename left beside the file; a live writer's file stays.
    // Every write does so too, but a session may end without writing.
    void RemoveAbandonedTempFiles() const;

  private:
    enum class FileState { Missing, Read, Unusable };
    struct Loaded {
        FileState state;
        SettingsDocument document;
        std::string text;  // as read, to tell whether a write changes anything
        mode_t mode = 0600;
    };
    struct Change {
        std::string_view entry;
        std::optional<SettingsValue> value;  // none removes the entry
    };

    Loaded Load() const;
    BOOL Update(std::string_view section, std::span<const Change> changes);
    bool Replace(const std::string& target, const std::string& text, mode_t mode) const;
    void ReportUnusable(const char* why) const;
    void SayNotWritten(const std::string& why) const;
    // Writes what a load found wrong with the file, unless it is what the last load said.
    void SayOnce(std::string report) const;
    std::string DescribeProblems(const std::vector<SettingsDocument::Problem>& problems) const;

    std::string path_;
    mutable std::string lastReport_;
};
