/*
 * Carries out the Windows temporary-file calls with POSIX ones. A name is built as a stem, then
 * either a number or a template that mkostemp fills in, and its length is checked before a file is
 * made or the caller's buffer is written. No state is kept between calls.
 */
#include "platform/win/TempFiles.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view kFallbackTempDirectory = "/tmp/";
constexpr std::size_t kPrefixLength = 3;
constexpr std::string_view kUniqueTemplate = "XXXXXX";

bool IsDirectory(const char* path) {
    struct stat status {};
    return ::stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

std::string TempDirectory() {
    const char* fromEnvironment = std::getenv("TMPDIR");
    // stat follows symbolic links, so a link to a directory is accepted. The emptiness test also
    // makes back() below valid.
    if (fromEnvironment == nullptr || *fromEnvironment == '\0' || !IsDirectory(fromEnvironment)) {
        return std::string(kFallbackTempDirectory);
    }
    std::string directory = fromEnvironment;
    if (directory.back() != '/') {
        directory += '/';
    }
    return directory;
}

// "/tmp" and "report" give "/tmp/rep". An empty path gets no '/', which would turn a relative name
// into one at the root.
std::string NameStem(const char* path, const char* prefix) {
    std::string stem = path;
    if (!stem.empty() && stem.back() != '/') {
        stem += '/';
    }
    if (prefix != nullptr) {
        // strnlen looks at three characters at most, so a longer prefix is cut and a shorter one
        // ends at its NUL.
        stem.append(prefix, strnlen(prefix, kPrefixLength));
    }
    return stem;
}

bool FitsMaxPath(const std::string& name) {
    // Strictly less, to leave room for the NUL: 259 characters fit, 260 do not.
    return name.size() < MAX_PATH;
}

void CopyOut(const std::string& name, char* out) {
    std::memcpy(out, name.c_str(), name.size() + 1);
}

// The six characters mkstemp chose, folded into the nonzero number the caller gets back.
UINT NumberFor(std::string_view uniquePart) {
    const auto number = static_cast<UINT>(std::hash<std::string_view>{}(uniquePart));
    // Zero is GetTempFileNameA's failure answer, so a hash that truncates to 0 becomes 1.
    return number != 0 ? number : 1;
}

}  // namespace

DWORD GetTempPathA(DWORD bufferLength, char* buffer) {
    const std::string directory = TempDirectory();
    const auto length = static_cast<DWORD>(directory.size());
    // For "/tmp/" the length is 5: a buffer of 5 answers 6 and stays untouched, a buffer of 6 is
    // filled and answers 5.
    if (buffer == nullptr || bufferLength <= length) {
        return length + 1;
    }
    CopyOut(directory, buffer);
    return length;
}

UINT GetTempFileNameA(const char* path, const char* prefix, UINT unique, char* tempFileName) {
    if (path == nullptr || tempFileName == nullptr) {
        return 0;
    }
    const std::string stem = NameStem(path, prefix);

    if (unique != 0) {
        char number[8];
        // The mask keeps the text to four digits, within the eight-byte buffer: 0x12345 is written
        // as "2345", while the answer is still 0x12345.
        std::snprintf(number, sizeof number, "%04X", unique & 0xFFFF);
        const std::string name = stem + number + ".tmp";
        if (!FitsMaxPath(name)) {
            return 0;
        }
        CopyOut(name, tempFileName);
        return unique;
    }

    std::string pattern = stem;
    pattern += kUniqueTemplate;
    if (!FitsMaxPath(pattern)) {
        return 0;
    }
    // mkostemp overwrites the six X's in place, so it needs a writable, NUL-terminated copy. They
    // must come last, which is why this name has no ".tmp".
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int descriptor = ::mkostemp(name.data(), O_CLOEXEC);
    if (descriptor < 0) {
        return 0;
    }
    ::close(descriptor);
    const std::string created(name.data());
    CopyOut(created, tempFileName);
    return NumberFor(std::string_view(created).substr(created.size() - kUniqueTemplate.size()));
}

BOOL DeleteFileA(const char* fileName) {
    return fileName != nullptr && ::unlink(fileName) == 0 ? TRUE : FALSE;
}
