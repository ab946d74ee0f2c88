/*
 * Works out the per-user data folder afresh on each call, keeping no state, so a changed
 * environment takes effect at once.
 */
#include "platform/win/ShellFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace {

bool IsAbsolute(const char* path) {
    // An empty string fails as well, its first character being the NUL, so a variable set to
    // nothing counts as unset.
    return path != nullptr && path[0] == '/';
}

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); IsAbsolute(home)) {
        return home;
    }
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && IsAbsolute(entry->pw_dir)) {
        return entry->pw_dir;
    }
    return "/tmp";
}

}  // namespace

std::string GetLocalAppDataFolder() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); IsAbsolute(data)) {
        return data;
    }
    return HomeFolder() + "/.local/share";
}
