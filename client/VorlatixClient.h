// Drives one automation object the way a spreadsheet add-in does: starts a server process for it, calls
// its methods by name over the JSON-RPC line protocol on the process's standard input and output, and
// releases it by closing the input, which makes the server write its options back and end.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

// A call the server answered with an error, or a server that stopped answering.
class ClientError : public std::runtime_error {
  public:
    ClientError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }

  private:
    int code_;
};

class VorlatixClient {
  public:
    // Starts `serverPath -Automation`; throws ClientError when it cannot be started.
    explicit VorlatixClient(const std::string& serverPath);
    VorlatixClient(const VorlatixClient&) = delete;
    VorlatixClient& operator=(const VorlatixClient&) = delete;
    ~VorlatixClient();

    // The result of a method; throws ClientError with the server's code for an error answer, and with
    // code 0 when the server is gone.
    nlohmann::json Call(const std::string& method, nlohmann::json params = nlohmann::json::array());

    // Closes the object and waits for the process; answers its exit status (-1 when it did not exit).
    int Release();

    // The server program beside this one, or $VORLATIX_SERVER when it is set.
    static std::string DefaultServerPath();

  private:
    pid_t child_ = -1;
    std::FILE* requests_ = nullptr;
    std::FILE* answers_ = nullptr;
    long long nextId_ = 1;
};
