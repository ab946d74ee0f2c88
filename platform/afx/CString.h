// The framework's 8-bit string: a run of bytes with no encoding assumed. Embedded NUL bytes are kept;
// only the C-string boundaries (construction from, comparison with, and searching for a `const char*`)
// stop at the first NUL, as a C string does.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

#include "platform/win/WinTypes.h"

class CString {
  public:
    CString() = default;
    CString(const char* text);  // null reads as empty
    explicit CString(char ch, int count = 1);
    CString(const char* chars, int length);
    explicit CString(std::string_view text) : m_text(text) {}
    CString(const CString&) = default;
    CString(CString&&) noexcept = default;
    ~CString() = default;

    CString& operator=(const CString&) = default;
    CString& operator=(CString&&) noexcept = default;
    CString& operator=(const char* text);
    CString& operator=(char ch);

    CString& operator+=(const CString& other);
    CString& operator+=(const char* text);
    CString& operator+=(char ch);

    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    void Empty() { m_text.clear(); }

    // Index checks throw CInvalidArgException rather than reading past the bytes.
    char GetAt(int index) const;
    void SetAt(int index, char ch);
    char operator[](int index) const { return GetAt(index); }

    // Negative or zero, < 0 or > 0, comparing bytes as unsigned values.
    int Compare(const char* text) const;
    int Compare(const CString& other) const;
    // The same, with ASCII letters folded; other bytes compare as they are, whatever the locale.
    int CompareNoCase(const char* text) const;

    CString Left(int count) const;
    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString Right(int count) const;

    // The index of the first match at or after `start`, or -1.
    int Find(char ch, int start = 0) const;
    int Find(const char* sub, int start = 0) const;
    int ReverseFind(char ch) const;

    CString& MakeUpper();
    CString& MakeLower();

    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void FormatV(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
    void AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void AppendFormatV(const char* format, va_list args) __attribute__((format(printf, 2, 0)));

    // Valid and NUL-terminated until the string is next changed.
    operator const char*() const { return m_text.c_str(); }
    const char* GetString() const { return m_text.c_str(); }
    std::string_view View() const { return m_text; }

    // Room for at least `minLength` bytes plus a terminating NUL, for C code to write into. Until
    // ReleaseBuffer, the length is whatever the buffer holds.
    char* GetBuffer(int minLength);
    // The written length; -1 takes the bytes up to the first NUL.
    void ReleaseBuffer(int newLength = -1);

  private:
    std::string m_text;
};

CString operator+(const CString& left, const CString& right);
CString operator+(const CString& left, const char* right);
CString operator+(const char* left, const CString& right);
CString operator+(const CString& left, char right);
CString operator+(char left, const CString& right);

inline bool operator==(const CString& left, const CString& right) {
    return left.Compare(right) == 0;
}
inline bool operator==(const CString& left, const char* right) {
    return left.Compare(right) == 0;
}
inline bool operator==(const char* left, const CString& right) {
    return right.Compare(left) == 0;
}
inline bool operator!=(const CString& left, const CString& right) {
    return left.Compare(right) != 0;
}
inline bool operator!=(const CString& left, const char* right) {
    return left.Compare(right) != 0;
}
inline bool operator!=(const char* left, const CString& right) {
    return right.Compare(left) != 0;
}
inline bool operator<(const CString& left, const CString& right) {
    return left.Compare(right) < 0;
}
inline bool operator<(const CString& left, const char* right) {
    return left.Compare(right) < 0;
}
inline bool operator<(const char* left, const CString& right) {
    return right.Compare(left) > 0;
}
inline bool operator>(const CString& left, const CString& right) {
    return left.Compare(right) > 0;
}
inline bool operator>(const CString& left, const char* right) {
    return left.Compare(right) > 0;
}
inline bool operator>(const char* left, const CString& right) {
    return right.Compare(left) < 0;
}
inline bool operator<=(const CString& left, const CString& right) {
    return left.Compare(right) <= 0;
}
inline bool operator<=(const CString& left, const char* right) {
    return left.Compare(right) <= 0;
}
inline bool operator<=(const char* left, const CString& right) {
    return right.Compare(left) >= 0;
}
inline bool operator>=(const CString& left, const CString& right) {
    return left.Compare(right) >= 0;
}
inline bool operator>=(const CString& left, const char* right) {
    return left.Compare(right) >= 0;
}
inline bool operator>=(const char* left, const CString& right) {
    return right.Compare(left) <= 0;
}
