// A live vorlatix-server for the tests: started as a client starts it and spoken to call by call.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/automation/Json.h"
#include "tools/RunProgram.h"

extern char** environ;

// A server spoken to through pipes, call by call, as a client does. Every wait is bounded, so that a
// server that hangs fails the test instead of holding it.
class LiveServer {
  public:
    explicit LiveServer(const TempFolder& folder) {
        std::signal(SIGPIPE, SIG_IGN);
        int input[2];
        int output[2];
        if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) {
            return;
        }
        errors_ = folder.Path("errors.txt").string();
        setenv("VORLATIX_CONFIG", folder.Path("Vorlatix.ini").c_str(), 1);
        setenv("XDG_DATA_HOME", folder.Path("data").c_str(), 1);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, errors_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::string program = VORLATIX_SERVER;
        std::string flag = "-Automation";
        char* argv[] = {program.data(), flag.data(), nullptr};
        if (posix_spawn(&pid_, VORLATIX_SERVER, &actions, nullptr, argv, environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        unsetenv("VORLATIX_CONFIG");
        unsetenv("XDG_DATA_HOME");
        close(input[0]);
        close(output[1]);
        in_ = input[1];
        out_ = output[0];
    }
    LiveServer(const LiveServer&) = delete;
    LiveServer& operator=(const LiveServer&) = delete;
    ~LiveServer() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(in_);
        close(out_);
    }

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    int Output() const { return out_; }

    bool SendLine(const std::string& line) {
        const std::string message = line + "\n";
        return write(in_, message.data(), message.size()) == static_cast<ssize_t>(message.size());
    }
    bool Send(const Json& request) { return SendLine(request.dump()); }
    // Bytes as they are, a piece of a line included.
    bool SendBytes(const std::string& bytes) {
        return write(in_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    // The end of the server's input, as a client that lets the object go.
    void CloseInput() {
        close(in_);
        in_ = -1;
    }

    // The next line of output without its end (at the end of output, what came of a last line); nothing
    // once the output has ended or when no line came in time.
    std::optional<std::string> ReadLine() {
        for (;;) {
            if (const std::size_t end = buffered_.find('\n'); end != std::string::npos) {
                std::string line = buffered_.substr(0, end);
                buffered_.erase(0, end + 1);
                return line;
            }
            pollfd ready{out_, POLLIN, 0};
            char chunk[4096];
            const ssize_t got = poll(&ready, 1, kPatienceMs) == 1 ? read(out_, chunk, sizeof chunk) : -1;
            if (got <= 0) {
                ended_ = got == 0;
                std::string rest = std::move(buffered_);
                buffered_.clear();
                return rest.empty() ? std::nullopt : std::optional(rest);
            }
            buffered_.append(chunk, static_cast<std::size_t>(got));
        }
    }

    std::optional<Json> Call(const Json& request) {
        if (!Send(request)) {
            return std::nullopt;
        }
        std::optional<std::string> line = ReadLine();
        return line ? std::optional(Json::parse(*line)) : std::nullopt;
    }

    // Reads the output to its end and answers the exit status, or -1 when the server did not exit by
    // itself in time.
    int WaitForExit() {
        while (ReadLine()) {
        }
        int status = 0;
        if (!ended_) {
            return -1;
        }
        if (waitpid(pid_, &status, 0) != pid_) {
            return -1;
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The exit status once the server exits by itself within `patience`, its output unread; -1 when it
    // did not exit in time or not normally.
    int ExitStatusWithin(std::chrono::milliseconds patience) {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        int status = 0;
        for (;;) {
            const pid_t ended = waitpid(pid_, &status, WNOHANG);
            if (ended == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            if (ended != 0 || std::chrono::steady_clock::now() >= deadline) {
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    std::string Errors() const {
        std::stringstream text;
        text << std::ifstream(errors_).rdbuf();
        return text.str();
    }

  private:
    // Far beyond anything a call here takes; reached only by a server that hangs.
    static constexpr int kPatienceMs = 60000;

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string buffered_;
    bool ended_ = false;
    std::string errors_;
};
