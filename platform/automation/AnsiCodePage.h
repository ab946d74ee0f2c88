// The code page of the text that the automation methods take and answer, and its conversion to and from
// the UTF-8 of the wire. Windows-1252 is what the forms' files were written in; UTF-8 serves a server
// whose forms and paths are in UTF-8 already.
#pragma once

#include <optional>
#include <string>
#include <string_view>

enum class AnsiCodePage { Windows1252, Utf8 };

bool IsValidUtf8(std::string_view text);

// The text with every ill-formed UTF-8 sequence replaced by U+FFFD, so that it can be parsed and echoed.
std::string ReplaceInvalidUtf8(std::string_view text);

// Nothing when the text holds a character that the code page cannot hold; text must be valid UTF-8.
std::optional<std::string> Utf8ToAnsi(std::string_view text, AnsiCodePage codePage);

// Always answers: every Windows-1252 byte has a character, and ill-formed UTF-8 becomes U+FFFD.
std::string AnsiToUtf8(std::string_view text, AnsiCodePage codePage);
