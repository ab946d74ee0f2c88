// The shell's per-user folders. The local application data folder is where a user's programs keep files
// of their own that do not roam: $XDG_DATA_HOME when it is an absolute path (a relative one is ignored, as
// the base-directory rules ask), else ~/.local/share. Home is $HOME when absolute, else the password
// entry's folder, else /tmp. Nothing is created; the writer of a file makes the folders it needs.
#pragma once

#include <string>

std::string GetLocalAppDataFolder();
