#include "platform/win/SettingsDocument.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsSpace(char c) {
    return c == ' ' || c == '\t';
}

bool IsControl(char c) {
    // Where char is signed, bytes from 0x80 up are negative and would pass for control characters
    // without the cast; with it, UTF-8 text is accepted.
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Lowered(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        c = LowerAscii(c);
    }
    return lowered;
}

// The index is all digits, so the first newline ends it and two pairs cannot share a key: section
// 1 with "2x" gives "1\n2x", section 12 with "x" gives "12\nx".
std::string ValueKey(std::size_t section, std::string_view name) {
    return std::to_string(section) + '\n' + Lowered(name);
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::optional<DWORD> ParseNumber(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // from_chars takes a minus but no plus, so the plus is dropped here; asking for a digit
        // next refuses "+-3", which would otherwise read as -3.
        if (text.empty() || !IsDigit(text.front())) {
            return std::nullopt;
        }
    }
    std::int64_t number = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, number);
    if (error != std::errc() || stop != end || text.empty()) {
        return std::nullopt;
    }
    // Signed and unsigned spellings are both accepted, so -1 and 4294967295 give the same DWORD,
    // 0xFFFFFFFF. The 64-bit number holds either before the check; 4294967296 is refused rather
    // than wrapped.
    if (number < INT32_MIN || number > UINT32_MAX) {
        return std::nullopt;
    }
    return static_cast<DWORD>(number);
}

int HexDigit(char c) {
    if (IsDigit(c)) {
        return c - '0';
    }
    c = LowerAscii(c);
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Undoes AppendQuoted. Any unescaped quote between the outer two refuses the whole text, so "a"
// "b" is not read as one string.
std::optional<std::string> ParseQuoted(std::string_view text) {
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') {
        return std::nullopt;
    }
    text = text.substr(1, text.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"' || IsControl(c)) {
            return std::nullopt;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i == text.size()) {
            return std::nullopt;
        }
        switch (text[i]) {
            case '\\':
                out += '\\';
                break;
            case '"':
                out += '"';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'x': {
                // Here i stands on the x and exactly two digits must follow. For \x4 at the end of
                // the text, i + 2 equals the size and the value is refused.
                if (i + 2 >= text.size()) {
                    return std::nullopt;
                }
                int high = HexDigit(text[i + 1]);
                int low = HexDigit(text[i + 2]);
                if (high < 0 || low < 0) {
                    return std::nullopt;
                }
                // For \x1F this is 1 * 16 + 15 = 31. The loop's own increment then steps past the
                // second digit.
                out += static_cast<char>(high * 16 + low);
                i += 2;
                break;
            }
            default:
                return std::nullopt;
        }
    }
    return out;
}

void AppendQuoted(std::string& out, std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    out += '"';
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                // ParseQuoted refuses raw control characters, so they must leave as hex: byte 0x1B
                // becomes \x1B. A NUL becomes \x00, which keeps it out of the text that Parse
                // would refuse whole.
                if (IsControl(c)) {
                    auto byte = static_cast<unsigned char>(c);
                    out += "\\x";
                    out += kHex[byte >> 4];
                    out += kHex[byte & 0xF];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

// Text that is meant as a quoted string, whether or not it can be read as one.
bool IsQuotedText(std::string_view text) {
    return !text.empty() && text.front() == '"';
}

std::optional<SettingsValue> ParseValue(std::string_view text) {
    // The first character decides the type: "5" in quotes is a string, a bare 5 is a number, and a
    // bare word is refused.
    if (!text.empty() && text.front() == '"') {
        auto string = ParseQuoted(text);
        if (!string) {
            return std::nullopt;
        }
        return SettingsValue(std::move(*string));
    }
    auto number = ParseNumber(text);
    if (!number) {
        return std::nullopt;
    }
    return SettingsValue(*number);
}

bool HasNoControlCharacters(std::string_view name) {
    for (char c : name) {
        if (IsControl(c)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool SettingsDocument::IsValidSectionName(std::string_view name) {
    return !name.empty() && Trim(name) == name && name.find(']') == std::string_view::npos &&
           HasNoControlCharacters(name);
}

// A name that begins with a byte-order mark would turn into one when its line is written first in the
// file, and read back as another name.
bool SettingsDocument::IsValidValueName(std::string_view name) {
    return !name.empty() && Trim(name) == name && name.find('=') == std::string_view::npos &&
           name.front() != '[' && name.front() != ';' && name.front() != '#' &&
           !name.starts_with(kByteOrderMark) && HasNoControlCharacters(name);
}

std::optional<SettingsDocument> SettingsDocument::Parse(std::string_view text,
                                                        std::vector<Problem>* problems) {
    if (text.size() > kMaxTextSize || text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    SettingsDocument document;
    if (text.starts_with(kByteOrderMark)) {
        document.byteOrderMark_ = true;
        text.remove_prefix(kByteOrderMark.size());
    }
    // The sections and values met so far by their lower-cased names, so that a long file is read in one
    // pass; a value's key is its section's index and its name.
    std::unordered_map<std::string, std::size_t> sectionByName;
    for (std::size_t i = 0; i < document.sections_.size(); ++i) {
        sectionByName.emplace(Lowered(document.sections_[i]), i);
    }
    std::unordered_map<std::string, std::size_t> lineOfValue;
    std::size_t section = 0;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        while (!raw.empty() && raw.back() == '\r') {
            raw.remove_suffix(1);
        }
        auto complain = [&](std::string reason) {
            if (problems != nullptr) {
                problems->push_back(Problem{document.lines_.size() + 1, std::string(raw), std::move(reason)});
            }
        };
        std::string_view line = Trim(raw);
        Line kept{section, {}, std::nullopt, std::string(raw)};
        if (line.empty() || line.front() == ';' || line.front() == '#') {
            document.lines_.push_back(std::move(kept));
            continue;
        }
        if (line.front() == '[') {
            std::string_view name = line.back() == ']' ? line.substr(1, line.size() - 2) : std::string_view();
            const auto known = sectionByName.find(Lowered(name));
            const std::optional<std::size_t> found =
                known == sectionByName.end() ? std::nullopt : std::optional<std::size_t>(known->second);
            if (!IsValidSectionName(name)) {
                complain("section header cannot be read; the lines up to the next header are ignored");
                section = kNoSection;
            } else if (found) {
                complain("section repeated; its values join the first [" + document.sections_[*found] + "]");
                section = *found;
            } else {
                section = document.sections_.size();
                document.sections_.emplace_back(name);
                sectionByName.emplace(Lowered(name), section);
            }
            kept.section = section;
            document.lines_.push_back(std::move(kept));
            continue;
        }
        if (section == kNoSection) {
            document.lines_.push_back(std::move(kept));
            continue;
        }
        std::size_t equals = line.find('=');
        std::string_view name = Trim(line.substr(0, equals));
        std::optional<SettingsValue> value;
        if (equals == std::string_view::npos) {
            complain("no '=' in the line; the line is ignored");
        } else if (!IsValidValueName(name)) {
            complain("value name cannot be read; the line is ignored");
        } else if (value = ParseValue(Trim(line.substr(equals + 1))); !value) {
            complain(IsQuotedText(Trim(line.substr(equals + 1)))
                         ? "value cannot be read; the line is ignored"
                         : "value cannot be read as a number or a quoted string; only a text setting takes "
                           "it as written");
        } else if (const auto earlier = lineOfValue.find(ValueKey(section, name));
                   earlier != lineOfValue.end()) {
            complain("repeats the value of line " + std::to_string(earlier->second + 1) +
                     ", which it overrides");
        }
        if (!value) {
            // A readable name with a value that is not keeps its name, so that a write of that value
            // can take the line's place.
            if (equals != std::string_view::npos && IsValidValueName(name)) {
                kept.name = std::string(name);
            }
            document.lines_.push_back(std::move(kept));
            continue;
        }
        lineOfValue.insert_or_assign(ValueKey(section, name), document.lines_.size());
        document.lines_.push_back(Line{section, std::string(name), std::move(value), {}});
    }
    return document;
}

std::string SettingsDocument::Serialize() const {
    std::string out = byteOrderMark_ ? std::string(kByteOrderMark) : std::string();
    for (const Line& line : lines_) {
        if (!line.value) {
            out += line.verbatim;
        } else if (const DWORD* number = std::get_if<DWORD>(&*line.value)) {
            // A stored 4294967294 is written as -2, which ParseNumber turns back into the same
            // DWORD.
            out += line.name + '=' + std::to_string(static_cast<std::int32_t>(*number));
        } else {
            out += line.name + '=';
            AppendQuoted(out, std::get<std::string>(*line.value));
        }
        out += '\n';
    }
    return out;
}

std::optional<std::size_t> SettingsDocument::FindSection(std::string_view name) const {
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        if (EqualNoCase(sections_[i], name)) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> SettingsDocument::FindValue(std::size_t section, std::string_view name) const {
    for (std::size_t i = lines_.size(); i-- > 0;) {
        const Line& line = lines_[i];
        // Lines without a value must be skipped, since their name is left empty.
        if (line.section == section && line.value && EqualNoCase(line.name, name)) {
            return i;
        }
    }
    return std::nullopt;
}

const SettingsValue* SettingsDocument::Find(std::string_view section, std::string_view name) const {
    std::optional<std::size_t> found = FindSection(section);
    std::optional<std::size_t> index = found ? FindValue(*found, name) : std::nullopt;
    // The pointer leads into lines_, so it must not be used after a Set or Remove on this
    // document.
    return index ? &*lines_[*index].value : nullptr;
}

std::optional<std::string> SettingsDocument::FindUnquotedText(std::string_view section,
                                                              std::string_view name) const {
    const std::optional<std::size_t> found = FindSection(section);
    if (!found) {
        return std::nullopt;
    }
    for (std::size_t i = lines_.size(); i-- > 0;) {
        const Line& line = lines_[i];
        if (line.section != *found || line.value || line.name.empty() || !EqualNoCase(line.name, name)) {
            continue;
        }
        const std::string_view verbatim = line.verbatim;
        const std::string_view text = Trim(verbatim.substr(verbatim.find('=') + 1));
        if (!text.empty() && !IsQuotedText(text)) {
            return std::string(text);
        }
    }
    return std::nullopt;
}

void SettingsDocument::Set(std::string_view section, std::string_view name, SettingsValue value) {
    std::optional<std::size_t> found = FindSection(section);
    if (!found) {
        sections_.emplace_back(section);
        lines_.push_back(Line{sections_.size() - 1, {}, std::nullopt, '[' + std::string(section) + ']'});
        lines_.push_back(Line{sections_.size() - 1, std::string(name), std::move(value), {}});
        return;
    }
    if (std::optional<std::size_t> index = FindValue(*found, name)) {
        lines_[*index].value = std::move(value);
        return;
    }
    // A value that could not be read is replaced where it stood, rather than kept beside the new one.
    for (std::size_t i = lines_.size(); i-- > 0;) {
        Line& line = lines_[i];
        if (line.section == *found && !line.value && !line.name.empty() && EqualNoCase(line.name, name)) {
            line.value = std::move(value);
            line.verbatim.clear();
            return;
        }
    }
    // After the section's last line, which is followed by the next header if anything.
    std::size_t at = lines_.size();
    while (at > 0 && lines_[at - 1].section != *found) {
        --at;
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at),
                  Line{*found, std::string(name), std::move(value), {}});
}

bool SettingsDocument::Remove(std::string_view section, std::string_view name) {
    std::optional<std::size_t> found = FindSection(section);
    if (!found) {
        return false;
    }
    // Every repeat goes, or an earlier one would count again.
    auto removed = std::erase_if(lines_, [&](const Line& line) {
        return line.section == *found && line.value && EqualNoCase(line.name, name);
    });
    return removed > 0;
}
