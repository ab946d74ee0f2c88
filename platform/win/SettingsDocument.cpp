#include "platform/win/SettingsDocument.h"

#include <charconv>
#include <cstdint>

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t';
}

bool IsControl(char c) {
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

std::optional<DWORD> ParseNumber(std::string_view text) {
    std::int64_t number = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, number);
    if (error != std::errc() || stop != end || text.empty() || text.front() == '+') {
        return std::nullopt;
    }
    if (number < INT32_MIN || number > UINT32_MAX) {
        return std::nullopt;
    }
    return static_cast<DWORD>(number);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = LowerAscii(c);
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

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
                if (i + 2 >= text.size()) {
                    return std::nullopt;
                }
                int high = HexDigit(text[i + 1]);
                int low = HexDigit(text[i + 2]);
                if (high < 0 || low < 0) {
                    return std::nullopt;
                }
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

std::optional<SettingsValue> ParseValue(std::string_view text) {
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

bool SettingsDocument::IsValidValueName(std::string_view name) {
    return !name.empty() && Trim(name) == name && name.find('=') == std::string_view::npos &&
           name.front() != '[' && name.front() != ';' && name.front() != '#' && HasNoControlCharacters(name);
}

std::optional<SettingsDocument> SettingsDocument::Parse(std::string_view text) {
    if (text.size() > kMaxTextSize || text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    SettingsDocument document;
    Section* section = &document.sections_.front();
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        while (!raw.empty() && raw.back() == '\r') {
            raw.remove_suffix(1);
        }
        std::string_view line = Trim(raw);
        if (line.empty() || line.front() == ';' || line.front() == '#') {
            section->lines.push_back(Line{{}, std::nullopt, std::string(raw)});
            continue;
        }
        if (line.front() == '[') {
            if (line.back() != ']') {
                return std::nullopt;
            }
            std::string_view name = line.substr(1, line.size() - 2);
            if (!IsValidSectionName(name) || document.FindSection(name) != nullptr) {
                return std::nullopt;
            }
            section = &document.sections_.emplace_back(Section{std::string(name), {}});
            continue;
        }
        std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            return std::nullopt;
        }
        std::string_view name = Trim(line.substr(0, equals));
        auto value = ParseValue(Trim(line.substr(equals + 1)));
        if (!IsValidValueName(name) || !value) {
            return std::nullopt;
        }
        for (const Line& existing : section->lines) {
            if (existing.value && EqualNoCase(existing.name, name)) {
                return std::nullopt;
            }
        }
        section->lines.push_back(Line{std::string(name), std::move(value), {}});
    }
    return document;
}

std::string SettingsDocument::Serialize() const {
    std::string out;
    for (const Section& section : sections_) {
        if (!section.name.empty()) {
            out += '[' + section.name + "]\n";
        }
        for (const Line& line : section.lines) {
            if (!line.value) {
                out += line.verbatim + '\n';
                continue;
            }
            out += line.name + '=';
            if (const DWORD* number = std::get_if<DWORD>(&*line.value)) {
                out += std::to_string(static_cast<std::int32_t>(*number));
            } else {
                AppendQuoted(out, std::get<std::string>(*line.value));
            }
            out += '\n';
        }
    }
    return out;
}

SettingsDocument::Section* SettingsDocument::FindSection(std::string_view name) {
    for (Section& section : sections_) {
        if (EqualNoCase(section.name, name)) {
            return &section;
        }
    }
    return nullptr;
}

const SettingsDocument::Section* SettingsDocument::FindSection(std::string_view name) const {
    return const_cast<SettingsDocument*>(this)->FindSection(name);
}

const SettingsValue* SettingsDocument::Find(std::string_view section, std::string_view name) const {
    const Section* found = FindSection(section);
    if (found == nullptr) {
        return nullptr;
    }
    for (const Line& line : found->lines) {
        if (line.value && EqualNoCase(line.name, name)) {
            return &*line.value;
        }
    }
    return nullptr;
}

void SettingsDocument::Set(std::string_view section, std::string_view name, SettingsValue value) {
    Section* found = FindSection(section);
    if (found == nullptr) {
        found = &sections_.emplace_back(Section{std::string(section), {}});
    }
    for (Line& line : found->lines) {
        if (line.value && EqualNoCase(line.name, name)) {
            line.value = std::move(value);
            return;
        }
    }
    found->lines.push_back(Line{std::string(name), std::move(value), {}});
}

bool SettingsDocument::Remove(std::string_view section, std::string_view name) {
    Section* found = FindSection(section);
    if (found == nullptr) {
        return false;
    }
    for (auto it = found->lines.begin(); it != found->lines.end(); ++it) {
        if (it->value && EqualNoCase(it->name, name)) {
            found->lines.erase(it);
            return true;
        }
    }
    return false;
}
