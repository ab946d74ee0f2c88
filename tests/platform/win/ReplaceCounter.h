// Counts the renames onto a file's name from the moment it is made: how many times a writer replaced the
// file, which tells one write of several values from several writes.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

class ReplaceCounter {
  public:
    explicit ReplaceCounter(const std::filesystem::path& file)
        : name_(file.filename().string()), fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        // The queue folds an event into an unread one just like it, so the renames from the temp files,
        // each of its own name, are watched too to keep the renames onto the file apart.
        if (fd_ >= 0 && inotify_add_watch(fd_, file.parent_path().c_str(), IN_MOVED_FROM | IN_MOVED_TO) < 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~ReplaceCounter() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    ReplaceCounter(const ReplaceCounter&) = delete;
    ReplaceCounter& operator=(const ReplaceCounter&) = delete;

    bool Watching() const { return fd_ >= 0; }

    // The events of a rename are queued before the rename returns, so all are there to read.
    int Count() {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; (got = read(fd_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < got;) {
                inotify_event event;
                std::memcpy(&event, buffer + at, sizeof event);
                const char* name = buffer + at + sizeof event;
                if ((event.mask & IN_MOVED_TO) != 0 && event.len > 0 && name_ == name) {
                    ++count_;
                }
                at += static_cast<ssize_t>(sizeof event + event.len);
            }
        }
        return count_;
    }

  private:
    std::string name_;
    int fd_;
    int count_ = 0;
};
