#include "client/VorlatixClient.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>

extern char** environ;

namespace {

// Reads one line of the server's output, without its line end; nothing at end of output.
std::optional<std::string> ReadLine(std::FILE* stream) {
    std::string line;
    for (int c = std::fgetc(stream); c != EOF; c = std::fgetc(stream)) {
        if (c == '\n') {
            return line;
        }
        line.push_back(static_cast<char>(c));
    }
    if (line.empty()) {
        return std::nullopt;
    }
    return line;
}

}  // namespace

VorlatixClient::VorlatixClient(const std::string& serverPath) {
    // A server that goes away must show up as an error of the next call, not end this process.
    std::signal(SIGPIPE, SIG_IGN);
    int toServer[2] = {-1, -1};
    int fromServer[2] = {-1, -1};
    if (pipe2(toServer, O_CLOEXEC) != 0) {
        throw ClientError(0, "cannot make a pipe to the server");
    }
    if (pipe2(fromServer, O_CLOEXEC) != 0) {
        close(toServer[0]);
        close(toServer[1]);
        throw ClientError(0, "cannot make a pipe from the server");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toServer[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromServer[1], STDOUT_FILENO);
    char* argv[] = {const_cast<char*>(serverPath.c_str()), const_cast<char*>("-Automation"), nullptr};
    const int spawned = posix_spawn(&child_, serverPath.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(toServer[0]);
    close(fromServer[1]);
    if (spawned != 0) {
        close(toServer[1]);
        close(fromServer[0]);
        child_ = -1;
        throw ClientError(0, "cannot start the server " + serverPath);
    }
    requests_ = fdopen(toServer[1], "w");
    answers_ = fdopen(fromServer[0], "r");
}

VorlatixClient::~VorlatixClient() {
    Release();
}

nlohmann::json VorlatixClient::Call(const std::string& method, nlohmann::json params) {
    if (requests_ == nullptr || answers_ == nullptr) {
        throw ClientError(0, "the server has been released");
    }
    const long long id = nextId_++;
    const nlohmann::json request = {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}};
    const std::string line = request.dump() + "\n";
    if (std::fputs(line.c_str(), requests_) == EOF || std::fflush(requests_) != 0) {
        throw ClientError(0, "the server does not take requests any more");
    }
    const std::optional<std::string> answerLine = ReadLine(answers_);
    if (!answerLine) {
        throw ClientError(0, "the server ended without answering " + method);
    }
    const nlohmann::json answer = nlohmann::json::parse(*answerLine, nullptr, false);
    if (answer.is_discarded() || !answer.is_object() || answer.value("id", nlohmann::json()) != id) {
        throw ClientError(0, "the server's answer to " + method + " is not one");
    }
    if (const auto error = answer.find("error"); error != answer.end()) {
        throw ClientError(error->value("code", 0),
                          method + ": " + error->value("message", std::string("error")));
    }
    return answer.value("result", nlohmann::json());
}

int VorlatixClient::Release() {
    if (requests_ != nullptr) {
        std::fclose(requests_);
        requests_ = nullptr;
    }
    if (answers_ != nullptr) {
        std::fclose(answers_);
        answers_ = nullptr;
    }
    if (child_ < 0) {
        return -1;
    }
    int status = 0;
    pid_t waited = 0;
    do {
        waited = waitpid(child_, &status, 0);
    } while (waited < 0 && errno == EINTR);
    child_ = -1;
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
