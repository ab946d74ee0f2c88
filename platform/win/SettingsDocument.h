// The text of a settings file: sections of named values, each a 32-bit number or a string.
//
//   ; comment
//   [Options]
//   MaxSkew=3
//   OMRThreshold=-2
//   [Settings]
//   HelpPath="/usr/share/doc/vorlatix"
//
// Numbers are decimal with an optional sign (a DWORD, written as its signed 32-bit reading so that negative
// options stay legible); strings are double-quoted with the escapes \\ \" \n \r \t and \xHH. Section and
// value names compare without regard to ASCII case, as registry keys do.
//
// A file edited by hand is read as far as it can be. A line that cannot be read (no '=', a name or value
// that cannot be read, a section header that cannot be read) is ignored alone and named among Parse's
// problems. The lines below a header that cannot be read belong to no section up to the next header:
// guessing its name could put their values into the wrong section. A repeated section header joins the
// section it repeats, and of repeated values in a section the last one counts. Every line that is not a
// value (comments, blank lines, lines that cannot be read) is written back as it was and where it was, and
// so is a byte-order mark at the start: a rewrite never destroys a hand edit, except that setting a value
// whose only line cannot be read (MaxSkew=abc) puts the value in that line's place. Only text that is too
// large or holds a NUL byte, which no editor of a settings file makes, is refused whole.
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

    // A line that is ignored, or that says something else than its reader may think.
    struct Problem {
        std::size_t line;  // counted from 1
        std::string text;  // the line as written, without its line end
        std::string reason;
        bool operator==(const Problem&) const = default;
    };

    // Answers nothing only for text over kMaxTextSize or holding a NUL byte. The problems, when asked
    // for, are added in the order of their lines.
    static std::optional<SettingsDocument> Parse(std::string_view text,
                                                 std::vector<Problem>* problems = nullptr);
    std::string Serialize() const;

    const SettingsValue* Find(std::string_view section, std::string_view name) const;
    // The text after '=' of the last line of that name whose value cannot be read and is not quoted,
    // trimmed: how a hand edit writes a path without its quotes.
    std::optional<std::string> FindUnquotedText(std::string_view section, std::string_view name) const;
    void Set(std::string_view section, std::string_view name, SettingsValue value);
    // Answers whether the value was there.
    bool Remove(std::string_view section, std::string_view name);

    // Whether a name can be stored and read back as the same name.
    static bool IsValidSectionName(std::string_view name);
    static bool IsValidValueName(std::string_view name);

    bool operator==(const SettingsDocument&) const = default;

  private:
    // The section of the lines below a header that cannot be read.
    static constexpr std::size_t kNoSection = static_cast<std::size_t>(-1);

    // A line of the text in its place: a value, or any other line kept as it was written.
    struct Line {
        std::size_t section;  // index in sections_
        std::string name;     // also of a line whose value cannot be read, when its name can
        std::optional<SettingsValue> value;
        std::string verbatim;
        bool operator==(const Line&) const = default;
    };

    std::optional<std::size_t> FindSection(std::string_view name) const;
    // The index in lines_ of the value that counts: the last one of that name in the section.
    std::optional<std::size_t> FindValue(std::size_t section, std::string_view name) const;

    std::vector<std::string> sections_{std::string()};  // the first is the part before any header
    std::vector<Line> lines_;
    bool byteOrderMark_ = false;
};
