/*
 * Provides a temporary folder that lasts as long as its object, and a blocking way to run another
 * program. RunProgram prepares the argument list and the stream redirections first, starts the
 * child with them and then waits for it to end.
 */
#include "tools/RunProgram.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

// Passed on below, so the child inherits this process's environment.
extern char** environ;

namespace fs = std::filesystem;

TempFolder::TempFolder(const char* prefix) {
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    // mkdtemp replaces the X's in place, so the pattern must be writable and afterwards holds the
    // real name.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    path_ = pattern;
}

TempFolder::~TempFolder() {
    // With an error code remove_all reports failure instead of throwing from the destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

int RunProgram(const std::vector<std::string>& arguments, const fs::path& output, const fs::path& errors) {
    if (arguments.empty()) {
        return -1;
    }
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    // The argument list must end in a null pointer.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const std::string out = output.empty() ? "/dev/null" : output.string();
    const std::string err = errors.empty() ? "/dev/null" : errors.string();
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    // A signal can interrupt the wait, which is then simply repeated.
    while (waitpid(child, &status, 0) != child) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
