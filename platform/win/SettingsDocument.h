// The text of a settings file: sections of named values, each a 32-bit number or a string.
//
//   ; comment
//   [Options]
//   MaxSkew=3
//   OMRThreshold=-2
//   [Settings]
//   HelpPath="/usr/share/doc/vorlatix"
//
// Numbers are decimal (a DWORD, written as its signed 32-bit reading so that negative options stay
// legible); strings are double-quoted with the escapes \\ \" \n \r \t and \xHH. Section and value names
// compare without regard to ASCII case, as registry keys do. Comments and blank lines are kept through a
// rewrite. Anything else makes the whole text damaged: Parse answers nothing, so that a caller never
// reads half a file or writes back less than it held.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/win/WinTypes.h"

using SettingsValue = std::variant<DWORD, std::string>;

class SettingsDocument {
  public:
    // Files larger than this are refused as damaged; a settings file holds a handful of values.
    static constexpr std::size_t kMaxTextSize = 1 << 20;

    static std::optional<SettingsDocument> Parse(std::string_view text);
    std::string Serialize() const;

    const SettingsValue* Find(std::string_view section, std::string_view name) const;
    void Set(std::string_view section, std::string_view name, SettingsValue value);
    // Answers whether the value was there.
    bool Remove(std::string_view section, std::string_view name);

    // Whether a name can be stored and read back as the same name.
    static bool IsValidSectionName(std::string_view name);
    static bool IsValidValueName(std::string_view name);

    bool operator==(const SettingsDocument&) const = default;

  private:
    // A line of a section: a value, or a comment or blank line kept as it was.
    struct Line {
        std::string name;
        std::optional<SettingsValue> value;
        std::string verbatim;
        bool operator==(const Line&) const = default;
    };
    struct Section {
        std::string name;  // empty for the lines before the first section header
        std::vector<Line> lines;
        bool operator==(const Section&) const = default;
    };

    Section* FindSection(std::string_view name);
    const Section* FindSection(std::string_view name) const;

    std::vector<Section> sections_{Section{}};
};
