/*
 * Puts an interface of signed int lengths and indexes over a std::string. Null C strings are
 * turned into empty views by CStringView before they reach it. Slices clamp their ranges and
 * searches answer -1, whereas a bad index, buffer size or format throws the invalid-argument
 * exception. Formatting goes through AppendPrintf into a temporary, which is then moved in or
 * appended. Code that writes through GetBuffer has to call ReleaseBuffer afterwards, which sets
 * the final length.
 */
#include "platform/afx/CString.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/afx/Exceptions.h"

namespace {

// Building a string_view from a null pointer is undefined, so null has to be caught here.
std::string_view CStringView(const char* text) {
    return text != nullptr ? std::string_view(text) : std::string_view();
}

// The standard compare promises just a sign, not a size; this narrows it to -1, 0 or 1.
int Sign(int value) {
    return (value > 0) - (value < 0);
}

// Not std::tolower: its answer depends on the locale, and these strings carry bytes, not text.
char AsciiLower(char ch) {
    return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
}

char AsciiUpper(char ch) {
    return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch;
}

// Declared apart from the body because GCC rejects an attribute after the declarator of a
// definition. The 0 says that the arguments come as a va_list, so only the format itself can be
// checked.
void AppendPrintf(std::string& out, const char* format, va_list args) __attribute__((format(printf, 2, 0)));

void AppendPrintf(std::string& out, const char* format, va_list args) {
    if (format == nullptr) {
        AfxThrowInvalidArgException();
    }
    va_list measuring;
    // Formatting uses up a va_list, and the arguments are needed twice: once to measure, once to
    // write.
    va_copy(measuring, args);
    // With no buffer, vsnprintf only returns the length without the NUL: "%d" with 123 gives 3. A
    // negative result means the format failed.
    const int needed = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    if (needed < 0) {
        AfxThrowInvalidArgException();
    }
    const std::size_t oldSize = out.size();
    // vsnprintf writes the terminating NUL too; std::string always has room for one past its size.
    out.resize(oldSize + static_cast<std::size_t>(needed));
    std::vsnprintf(out.data() + oldSize, static_cast<std::size_t>(needed) + 1, format, args);
}

}  // namespace

CString::CString(const char* text) : m_text(CStringView(text)) {}

// A negative count gives an empty string; cast unchecked, it would become a huge size.
CString::CString(char ch, int count) : m_text(static_cast<std::size_t>(std::max(count, 0)), ch) {}

CString::CString(const char* chars, int length) {
    // Null is accepted only with length 0. The explicit length lets the bytes contain NULs.
    if (length < 0 || (chars == nullptr && length > 0)) {
        AfxThrowInvalidArgException();
    }
    if (length > 0) {
        m_text.assign(chars, static_cast<std::size_t>(length));
    }
}

CString& CString::operator=(const char* text) {
    m_text = CStringView(text);
    return *this;
}

CString& CString::operator=(char ch) {
    m_text.assign(1, ch);
    return *this;
}

CString& CString::operator+=(const CString& other) {
    m_text += other.m_text;
    return *this;
}

CString& CString::operator+=(const char* text) {
    m_text += CStringView(text);
    return *this;
}

CString& CString::operator+=(char ch) {
    m_text += ch;
    return *this;
}

char CString::GetAt(int index) const {
    // An index equal to the length is refused too, although std::string keeps a NUL there.
    if (index < 0 || index >= GetLength()) {
        AfxThrowInvalidArgException();
    }
    return m_text[static_cast<std::size_t>(index)];
}

void CString::SetAt(int index, char ch) {
    if (index < 0 || index >= GetLength()) {
        AfxThrowInvalidArgException();
    }
    m_text[static_cast<std::size_t>(index)] = ch;
}

int CString::Compare(const char* text) const {
    return Sign(std::string_view(m_text).compare(CStringView(text)));
}

int CString::Compare(const CString& other) const {
    return Sign(m_text.compare(other.m_text));
}

int CString::CompareNoCase(const char* text) const {
    const std::string_view other = CStringView(text);
    const std::size_t common = std::min(m_text.size(), other.size());
    for (std::size_t i = 0; i < common; ++i) {
        // Plain char may be signed; without the cast, byte 0x80 would sort before 'a' instead of
        // after 'z'.
        const auto left = static_cast<unsigned char>(AsciiLower(m_text[i]));
        const auto right = static_cast<unsigned char>(AsciiLower(other[i]));
        if (left != right) {
            return left < right ? -1 : 1;
        }
    }
    // One string is a prefix of the other here, so the shorter sorts first: "AB" comes before
    // "abc".
    if (m_text.size() == other.size()) {
        return 0;
    }
    return m_text.size() < other.size() ? -1 : 1;
}

CString CString::Left(int count) const {
    return Mid(0, count);
}

CString CString::Mid(int first) const {
    // The full length is more than can remain after a positive start; the other overload cuts it
    // down.
    return Mid(first, GetLength());
}

CString CString::Mid(int first, int count) const {
    const int length = GetLength();
    // The start is clamped first so that length - first cannot be negative. For "hello", Mid(3, 9)
    // keeps first 3, cuts count to 2 and returns "lo".
    first = std::clamp(first, 0, length);
    count = std::clamp(count, 0, length - first);
    return CString(
        std::string_view(m_text).substr(static_cast<std::size_t>(first), static_cast<std::size_t>(count)));
}

CString CString::Right(int count) const {
    const int length = GetLength();
    // Clamped before the subtraction, so asking "hello" for its last 9 bytes starts at 0 rather
    // than -4.
    count = std::clamp(count, 0, length);
    return Mid(length - count, count);
}

int CString::Find(char ch, int start) const {
    if (start < 0 || start >= GetLength()) {
        return -1;
    }
    const std::size_t found = m_text.find(ch, static_cast<std::size_t>(start));
    return found == std::string::npos ? -1 : static_cast<int>(found);
}

int CString::Find(const char* sub, int start) const {
    // Unlike the search for a char, a start equal to the length is allowed: an empty substring
    // matches there, so searching "abc" from 3 returns 3.
    if (sub == nullptr || start < 0 || start > GetLength()) {
        return -1;
    }
    const std::size_t found = m_text.find(sub, static_cast<std::size_t>(start));
    return found == std::string::npos ? -1 : static_cast<int>(found);
}

int CString::ReverseFind(char ch) const {
    const std::size_t found = m_text.rfind(ch);
    return found == std::string::npos ? -1 : static_cast<int>(found);
}

CString& CString::MakeUpper() {
    std::transform(m_text.begin(), m_text.end(), m_text.begin(), AsciiUpper);
    return *this;
}

CString& CString::MakeLower() {
    std::transform(m_text.begin(), m_text.end(), m_text.begin(), AsciiLower);
    return *this;
}

void CString::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void CString::FormatV(const char* format, va_list args) {
    // Built aside, so that a format that fails leaves the string as it was, and so that an argument
    // that points into this string still reads the old bytes.
    std::string formatted;
    AppendPrintf(formatted, format, args);
    m_text = std::move(formatted);
}

void CString::AppendFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    AppendFormatV(format, args);
    va_end(args);
}

void CString::AppendFormatV(const char* format, va_list args) {
    // Growing m_text directly could move its bytes while an argument still points at them. A
    // failing format also leaves the string untouched.
    std::string formatted;
    AppendPrintf(formatted, format, args);
    m_text += formatted;
}

char* CString::GetBuffer(int minLength) {
    if (minLength < 0) {
        AfxThrowInvalidArgException();
    }
    // Only ever grows, so the present text stays readable in the buffer. The added bytes are zero.
    if (static_cast<std::size_t>(minLength) > m_text.size()) {
        m_text.resize(static_cast<std::size_t>(minLength));
    }
    return m_text.data();
}

void CString::ReleaseBuffer(int newLength) {
    // A given length can shorten the string but not extend it. With -1, a buffer of 10 zero bytes
    // that received "abc" ends up with length 3.
    const std::size_t length = newLength < 0 ? std::strlen(m_text.c_str())
                                             : std::min(static_cast<std::size_t>(newLength), m_text.size());
    m_text.resize(length);
}

CString operator+(const CString& left, const CString& right) {
    CString result(left);
    result += right;
    return result;
}

CString operator+(const CString& left, const char* right) {
    CString result(left);
    result += right;
    return result;
}

CString operator+(const char* left, const CString& right) {
    CString result(left);
    result += right;
    return result;
}

CString operator+(const CString& left, char right) {
    CString result(left);
    result += right;
    return result;
}

CString operator+(char left, const CString& right) {
    // The count defaults to 1, so the char becomes a one-byte string, even when it is NUL.
    CString result(left);
    result += right;
    return result;
}
