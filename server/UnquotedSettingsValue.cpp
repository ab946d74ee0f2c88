/*
 * Reads the whole settings file into one string, then walks it line by line, tracking whether the
 * current line lies in the wanted section. A later match replaces an earlier one, and only the
 * final match is tested for a quote. The line views point into that string, so the answer is
 * copied out before it goes.
 */
#include "server/UnquotedSettingsValue.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/win/RegularFile.h"
#include "platform/win/SettingsDocument.h"

namespace {

std::string_view Trim(std::string_view text) {
    // The carriage return counts as a blank, so a file with CRLF line ends gives the same names
    // and values.
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// The file's text, no more than the store itself reads; nothing when it is no regular file or larger.
std::optional<std::string> ReadSettingsText(const std::string& path) {
    const RegularFileOpen file = OpenRegularFileForReading(path.c_str());
    if (file.descriptor < 0) {
        return std::nullopt;
    }
    std::string text;
    std::vector<char> buffer(64 * 1024);
    bool failed = false;
    // The last read may carry the text past the limit by up to one buffer; that excess is how the
    // check below tells a file that is too large.
    while (text.size() <= SettingsDocument::kMaxTextSize) {
        const ssize_t got = ::read(file.descriptor, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            failed = got < 0;
            break;
        }
        text.append(buffer.data(), static_cast<std::size_t>(got));
    }
    ::close(file.descriptor);
    if (failed || text.size() > SettingsDocument::kMaxTextSize) {
        return std::nullopt;
    }
    return text;
}

}  // namespace

std::optional<std::string> UnquotedSettingsValue(const std::string& path, std::string_view section,
                                                 std::string_view name) {
    const std::optional<std::string> text = ReadSettingsText(path);
    if (!text) {
        return std::nullopt;
    }
    std::optional<std::string_view> found;
    bool inSection = false;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = Trim(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!line.empty() && line.front() == '[') {
            // The closing bracket is tested first: a lone "[" fails there, before size() - 2 could
            // wrap around.
            inSection = line.back() == ']' && SameName(Trim(line.substr(1, line.size() - 2)), section);
            continue;
        }
        // The first '=' splits the line, so `Path = /a=b` gives the value `/a=b`.
        const std::size_t equals = line.find('=');
        if (inSection && equals != std::string_view::npos && SameName(Trim(line.substr(0, equals)), name)) {
            found = Trim(line.substr(equals + 1));
        }
    }
    // An empty value counts as found and is answered as an empty string.
    if (!found || (!found->empty() && found->front() == '"')) {
        return std::nullopt;
    }
    return std::string(*found);
}
