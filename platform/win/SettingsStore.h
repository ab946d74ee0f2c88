// The per-user settings that stand in for the registry's software key of the application: one INI file,
// by default $XDG_CONFIG_HOME/<company>/<application>.ini, with the key path below the application's key
// as the section. The calls follow the framework's user-profile calls: an absent value, or one of the
// other type, answers the caller's default.
//
// Every read looks at the file as it is now, and every write re-reads it under a lock, changes the one
// value and replaces the file atomically (temp file and rename), so that several server processes that
// share the file never tear it or drop each other's values. A file that cannot be read or is damaged
// reads as absent values and is left exactly as it is: writes then fail rather than replace it with less
// than it held.
#pragma once

#include <optional>
#include <string>
#include <string_view>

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
    std::string GetProfileString(std::string_view section, std::string_view entry,
                                 std::string_view defaultValue = {}) const;

    BOOL WriteProfileInt(std::string_view section, std::string_view entry, int value);
    // A null value removes the entry, as the framework's call does.
    BOOL WriteProfileString(std::string_view section, std::string_view entry, const char* value);

  private:
    enum class FileState { Missing, Read, Unusable };
    struct Loaded {
        FileState state;
        SettingsDocument document;
    };

    Loaded Load() const;
    BOOL Update(std::string_view section, std::string_view entry, std::optional<SettingsValue> value);
    bool Replace(const std::string& text) const;
    void ReportUnusable(const char* why) const;

    std::string path_;
    mutable bool reported_ = false;
};
