/*
 * Converts text between UTF-8 and the code page the caller names. DecodeOne does the reading for
 * validation, repair and encoding alike: each of those loops decodes the front of the text, acts
 * on the result and drops the length it reports, so every step moves forward by at least one byte.
 * The opposite direction needs no decoder, because in Windows-1252 each byte is one character that
 * AppendUtf8 writes out. With the Utf8 code page nothing is re-encoded: Utf8ToAnsi copies the text
 * and AnsiToUtf8 only repairs it.
 */
#include "platform/automation/AnsiCodePage.h"

#include <array>
#include <cstdint>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The characters of 0x80..0x9F. The five bytes that Windows-1252 leaves undefined map to the C1 controls
// of the same number, as Windows converts them, so that every byte survives a round trip.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Decodes one well-formed UTF-8 sequence at the front of text, or answers its ill-formed prefix length
// with `valid` false. Overlong forms, surrogates and values above U+10FFFF are ill-formed.
struct Decoded {
    char32_t code;
    // At least 1 even when `valid` is false; the callers' loops rely on that to end.
    std::size_t length;
    bool valid;
};

// The text must not be empty, since the lead byte is read before any size check.
Decoded DecodeOne(std::string_view text) {
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    std::uint8_t lead = byte(0);
    if (lead < 0x80) {
        return {lead, 1, true};
    }
    std::size_t length = 0;
    char32_t code = 0;
    // Bounds of the second byte. Narrowing them for E0, ED, F0 and F4 is what refuses overlong
    // forms, surrogates and values above U+10FFFF without checking the finished code.
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {0, 1, false};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= text.size()) {
            // Text that stops in the middle of a sequence is ill-formed over the bytes that are
            // there.
            return {0, i, false};
        }
        std::uint8_t next = byte(i);
        std::uint8_t lowest = i == 1 ? low : 0x80;
        std::uint8_t highest = i == 1 ? high : 0xBF;
        if (next < lowest || next > highest) {
            // The offending byte is not counted, so it is decoded afresh: E2 82 41 reports length
            // 2, and 41 is then read as 'A'.
            return {0, i, false};
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        code = (code << 6) | (next & 0x3F);
    }
    return {code, length, true};
}

void AppendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::optional<char> EncodeWindows1252(char32_t code) {
    // Codes 0x80..0x9F are left to the table search, where just the five undefined ones match;
    // U+0080 has no byte.
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
        return static_cast<char>(code);
    }
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == code) {
            // The index gives the byte back: U+20AC is at index 0 and becomes 0x80.
            return static_cast<char>(0x80 + i);
        }
    }
    return std::nullopt;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
    while (!text.empty()) {
        Decoded decoded = DecodeOne(text);
        if (!decoded.valid) {
            return false;
        }
        text.remove_prefix(decoded.length);
    }
    return true;
}

std::string ReplaceInvalidUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        Decoded decoded = DecodeOne(text);
        if (decoded.valid) {
            out.append(text.substr(0, decoded.length));
        } else {
            // One U+FFFD stands for the whole ill-formed prefix, not for each of its bytes. It
            // takes three bytes, so the output can outgrow the reserved size.
            AppendUtf8(out, kReplacement);
        }
        text.remove_prefix(decoded.length);
    }
    return out;
}

std::optional<std::string> Utf8ToAnsi(std::string_view text, AnsiCodePage codePage) {
    if (codePage == AnsiCodePage::Utf8) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        Decoded decoded = DecodeOne(text);
        std::optional<char> byte = decoded.valid ? EncodeWindows1252(decoded.code) : std::nullopt;
        if (!byte) {
            // A single character that cannot be encoded discards the whole result, so no caller
            // gets a shortened text.
            return std::nullopt;
        }
        out += *byte;
        text.remove_prefix(decoded.length);
    }
    return out;
}

std::string AnsiToUtf8(std::string_view text, AnsiCodePage codePage) {
    if (codePage == AnsiCodePage::Utf8) {
        return ReplaceInvalidUtf8(text);
    }
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        auto byte = static_cast<std::uint8_t>(c);
        if (byte >= 0x80 && byte < 0xA0) {
            AppendUtf8(out, kHighControls[byte - 0x80]);
        } else {
            AppendUtf8(out, byte);
        }
    }
    return out;
}
