#include "client/VorlatixClient.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>

extern char** environ;

namespace {

// How long the release waits for the server's output to end before it looks whether the server has
// exited: a process the server started may hold the pipes open after the server is gone.
constexpr int kReleasePollMs = 100;

void CloseFd(int& fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

// Appends what `fd` holds now to `buffer`; false at the end of the output (or when it cannot be read).
bool ReadAvailable(int fd, std::string& buffer) {
    char chunk[4096];
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got > 0) {
            buffer.append(chunk, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        return got < 0 && errno == EAGAIN;
    }
}

bool StartsWithName(const std::string& line, const std::string& method) {
    if (line.size() < method.size() + 2 || line.compare(method.size(), 2, ": ") != 0) {
        return false;
    }
    // Automation names are case-insensitive: the server may write the name as its table spells it.
    for (std::size_t i = 0; i < method.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(line[i])) !=
            std::tolower(static_cast<unsigned char>(method[i]))) {
            return false;
        }
    }
    return true;
}

void PassOn(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace

VorlatixClient::VorlatixClient(const std::string& serverPath) {
    // A server that goes away must show up as an error of the next call, not end this process.
    std::signal(SIGPIPE, SIG_IGN);
    int toServer[2] = {-1, -1};
    int fromServer[2] = {-1, -1};
    int errorsOfServer[2] = {-1, -1};
    if (pipe2(toServer, O_CLOEXEC) != 0 || pipe2(fromServer, O_CLOEXEC) != 0 ||
        pipe2(errorsOfServer, O_CLOEXEC) != 0) {
        for (int* pipe : {toServer, fromServer, errorsOfServer}) {
            CloseFd(pipe[0]);
            CloseFd(pipe[1]);
        }
        throw ClientError(0, "cannot make the pipes to the server");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toServer[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromServer[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errorsOfServer[1], STDERR_FILENO);
    char* argv[] = {const_cast<char*>(serverPath.c_str()), const_cast<char*>("-Automation"), nullptr};
    const int spawned = posix_spawn(&child_, serverPath.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    CloseFd(toServer[0]);
    CloseFd(fromServer[1]);
    CloseFd(errorsOfServer[1]);
    requests_ = toServer[1];
    answers_ = fromServer[0];
    errors_ = errorsOfServer[0];
    if (spawned != 0) {
        child_ = -1;
        CloseFd(requests_);
        CloseFd(answers_);
        CloseFd(errors_);
        throw ClientError(0, "cannot start the server " + serverPath);
    }
    // Every wait goes through poll, so that a read of one pipe never stops the other from being read.
    for (const int fd : {requests_, answers_, errors_}) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
}

VorlatixClient::~VorlatixClient() {
    Release();
}

nlohmann::json VorlatixClient::Call(const std::string& method, nlohmann::json params) {
    return CallAll({{method, std::move(params)}}).front();
}

std::vector<nlohmann::json> VorlatixClient::CallAll(const std::vector<PipelinedCall>& calls) {
    if (requests_ < 0 || answers_ < 0) {
        throw ClientError(0, "the server has been released");
    }
    PassOnReason();
    // Whatever came between calls is no call's reason.
    ReadErrors();
    SortErrorLines({});
    const long long firstId = nextId_;
    std::string requests;
    std::vector<std::string> methods;
    methods.reserve(calls.size());
    for (const PipelinedCall& call : calls) {
        const nlohmann::json request = {
            {"jsonrpc", "2.0"}, {"id", nextId_++}, {"method", call.method}, {"params", call.params}};
        requests += request.dump() + "\n";
        methods.push_back(call.method);
    }
    const std::vector<std::string> answerLines = Exchange(requests, calls.size());
    // The server writes a call's reason before its answer, so all of it is in the pipe by now.
    ReadErrors();
    SortErrorLines(methods);
    // Every answer has been read, so that the next call's answer is its own whatever is thrown here.
    std::vector<nlohmann::json> results;
    results.reserve(calls.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const std::string& method = calls[i].method;
        if (i >= answerLines.size()) {
            throw ClientError(0, "the server ended without answering " + method);
        }
        const nlohmann::json answer = nlohmann::json::parse(answerLines[i], nullptr, false);
        const long long id = firstId + static_cast<long long>(i);
        if (answer.is_discarded() || !answer.is_object() || answer.value("id", nlohmann::json()) != id) {
            throw ClientError(0, "the server's answer to " + method + " is not one");
        }
        if (const auto error = answer.find("error"); error != answer.end()) {
            throw ClientError(error->value("code", 0),
                              method + ": " + error->value("message", std::string("error")));
        }
        results.push_back(answer.value("result", nlohmann::json()));
    }
    return results;
}

std::vector<std::string> VorlatixClient::Exchange(const std::string& requests, std::size_t answers) {
    std::vector<std::string> lines;
    lines.reserve(answers);
    std::size_t written = 0;
    for (;;) {
        std::size_t start = 0;
        for (std::size_t end = answerBuffer_.find('\n'); end != std::string::npos && lines.size() < answers;
             end = answerBuffer_.find('\n', start)) {
            lines.push_back(answerBuffer_.substr(start, end - start));
            start = end + 1;
        }
        answerBuffer_.erase(0, start);
        if (lines.size() == answers || answers_ < 0) {
            return lines;
        }
        // Requests are written only as the pipe takes them, and both of the server's outputs are read
        // all the while, so neither side waits on a full pipe however many calls are in flight.
        pollfd ready[] = {{answers_, POLLIN, 0},
                          {errors_, POLLIN, 0},
                          {written < requests.size() ? requests_ : -1, POLLOUT, 0}};
        if (poll(ready, 3, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw ClientError(0, "cannot wait for the server");
        }
        if (ready[2].revents != 0) {
            const ssize_t sent = write(requests_, requests.data() + written, requests.size() - written);
            if (sent < 0 && errno != EAGAIN && errno != EINTR) {
                throw ClientError(0, "the server does not take requests any more");
            }
            written += sent > 0 ? static_cast<std::size_t>(sent) : 0;
        }
        if (ready[1].revents != 0) {
            ReadErrors();
        }
        if (ready[0].revents != 0 && !ReadAvailable(answers_, answerBuffer_)) {
            CloseFd(answers_);
        }
    }
}

void VorlatixClient::ReadErrors() {
    if (errors_ >= 0 && !ReadAvailable(errors_, errorBuffer_)) {
        CloseFd(errors_);
    }
}

void VorlatixClient::SortErrorLines(const std::vector<std::string>& methods) {
    std::size_t call = 0;
    auto sort = [&](const std::string& line) {
        for (std::size_t i = call; i < methods.size(); ++i) {
            if (StartsWithName(line, methods[i])) {
                reason_.push_back(line);
                call = i;
                return;
            }
        }
        PassOn(line);
    };
    std::size_t start = 0;
    for (std::size_t end = errorBuffer_.find('\n'); end != std::string::npos;
         end = errorBuffer_.find('\n', start)) {
        sort(errorBuffer_.substr(start, end - start));
        start = end + 1;
    }
    errorBuffer_.erase(0, start);
    // A last line without its end, once nothing more can come.
    if (errors_ < 0 && !errorBuffer_.empty()) {
        sort(errorBuffer_);
        errorBuffer_.clear();
    }
}

std::vector<std::string> VorlatixClient::TakeReason() {
    return std::exchange(reason_, {});
}

void VorlatixClient::PassOnReason() {
    for (const std::string& line : reason_) {
        PassOn(line);
    }
    reason_.clear();
}

int VorlatixClient::Release() {
    CloseFd(requests_);
    PassOnReason();
    int status = 0;
    pid_t waited = child_ < 0 ? -1 : 0;
    // The server writes on stderr until it ends (its options not written, say), and must not block on
    // a full pipe meanwhile.
    while (waited == 0 && (answers_ >= 0 || errors_ >= 0)) {
        pollfd ready[] = {{answers_, POLLIN, 0}, {errors_, POLLIN, 0}};
        if (poll(ready, 2, kReleasePollMs) > 0) {
            if (ready[0].revents != 0 && !ReadAvailable(answers_, answerBuffer_)) {
                CloseFd(answers_);
            }
            answerBuffer_.clear();
            ReadErrors();
            SortErrorLines({});
        } else {
            waited = waitpid(child_, &status, WNOHANG);
        }
    }
    CloseFd(answers_);
    answerBuffer_.clear();
    if (child_ < 0) {
        CloseFd(errors_);
        SortErrorLines({});
        return -1;
    }
    while (waited == 0 || (waited < 0 && errno == EINTR)) {
        waited = waitpid(child_, &status, 0);
    }
    child_ = -1;
    // What the server wrote before it ended is all in the pipe now.
    ReadErrors();
    CloseFd(errors_);
    SortErrorLines({});
    return waited > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string VorlatixClient::DefaultServerPath() {
    if (const char* path = std::getenv("VORLATIX_SERVER"); path != nullptr && path[0] != '\0') {
        return path;
    }
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (error ? std::filesystem::path(".") : self.parent_path()) / "vorlatix-server";
}
