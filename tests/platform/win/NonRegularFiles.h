// Paths that name something other than a regular file, as a client may give one in place of a form, a
// scan or a saved image: each either is no file to read or holds an ordinary open or read for ever. And
// a guard that ends a test which hangs on one, so that it fails instead of holding the run.
#pragma once

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

struct NonRegularFile {
    const char* kind;  // as the refusal names it
    std::string path;
};

class NonRegularFiles {
  public:
    // Made in `folder`, which must exist and outlive them.
    explicit NonRegularFiles(const std::filesystem::path& folder) {
        const std::string directory = (folder / "a-directory.ref").string();
        const std::string fifo = (folder / "a-fifo.tif").string();
        const std::string socketPath = (folder / "a-socket.tif").string();
        const std::string linkToNull = (folder / "null-link.tif").string();
        const std::string linkToFifo = (folder / "fifo-link.ref").string();
        made_ = ::mkdir(directory.c_str(), 0755) == 0 && ::mkfifo(fifo.c_str(), 0644) == 0 &&
                MakeSocket(socketPath) && ::symlink("/dev/null", linkToNull.c_str()) == 0 &&
                ::symlink(fifo.c_str(), linkToFifo.c_str()) == 0;
        files_ = {{"a directory", directory},         {"a FIFO", fifo},
                  {"a socket", socketPath},           {"a character device", "/dev/null"},
                  {"a character device", linkToNull}, {"a FIFO", linkToFifo}};
    }
    NonRegularFiles(const NonRegularFiles&) = delete;
    NonRegularFiles& operator=(const NonRegularFiles&) = delete;
    ~NonRegularFiles() {
        if (socket_ >= 0) {
            ::close(socket_);
        }
    }

    bool Made() const { return made_; }
    const std::vector<NonRegularFile>& All() const { return files_; }

  private:
    bool MakeSocket(const std::string& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path) {
            return false;
        }
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        socket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        return socket_ >= 0 &&
               ::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
               ::listen(socket_, 1) == 0;
    }

    std::vector<NonRegularFile> files_;
    int socket_ = -1;
    bool made_ = false;
};

// Ends the test process (SIGALRM) when the test is still running far past anything it needs, so that a
// call that waits for ever fails the test.
class HangGuard {
  public:
    HangGuard() { ::alarm(kSeconds); }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;
    ~HangGuard() { ::alarm(0); }

  private:
    static constexpr unsigned kSeconds = 60;
};
