// Drives one automation object the way a spreadsheet add-in does: starts a server process for it, calls
// its methods by name over the JSON-RPC line protocol on the process's standard input and output, and
// releases it by closing the input, which makes the server write its options back and end.
//
// The server's standard error comes through a pipe of its own, read whenever the client waits for the
// server, so that the server never blocks on it. A failing call says why there in lines that begin with
// the method's name ("LoadDocForm: scan.tif: ..."); those lines of each call are kept for the caller as
// its reason, and everything else the server writes there is passed on to this process's stderr.
#pragma once

#include <sys/types.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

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

    // The lines that the last call wrote on the server's stderr under its own name: why it failed, when
    // it answered failure. Lines not taken by the next call or the release are passed on to stderr then.
    std::vector<std::string> TakeReason();

    // Closes the object and waits for the process; answers its exit status (-1 when it did not exit).
    int Release();

    // The server program beside this one, or $VORLATIX_SERVER when it is set.
    static std::string DefaultServerPath();

  private:
    // Sends the request and reads up to the answer's line, taking in the server's stderr meanwhile.
    std::optional<std::string> Exchange(const std::string& request);
    // Takes what the server's stderr holds now into the buffer, without waiting.
    void ReadErrors();
    // The buffer's whole lines: those of `method`'s name are its reason, the others are passed on.
    void SortErrorLines(const std::string& method);
    void PassOnReason();

    pid_t child_ = -1;
    int requests_ = -1;
    int answers_ = -1;
    int errors_ = -1;
    std::string answerBuffer_;
    std::string errorBuffer_;
    std::vector<std::string> reason_;
    long long nextId_ = 1;
};
