// A string value written in the settings file without its quotes, as a user who edits the file by hand
// may write a path. The settings store reads only quoted strings and ignores such a line; the one
// setting that is a path written by hand reads it through this.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The text after '=' of the last line `name`=... in section `section` of the file at `path` (names
// without regard to ASCII case, as the store compares them), trimmed of blanks, when that text is not
// quoted; nothing when there is no such line, its value is quoted, or the file cannot be read.
std::optional<std::string> UnquotedSettingsValue(const std::string& path, std::string_view section,
                                                 std::string_view name);
