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

#include <cstddef>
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

    // One call of a pipeline: a method and its parameters.
    struct PipelinedCall {
        std::string method;
        nlohmann::json params = nlohmann::json::array();
    };
    // The results of `calls` in their order, all written without waiting for the answers, which are read
    // as they come: one exchange with the server instead of one per call. After every answer has been
    // read, throws ClientError as Call does for the first call that answered an error, or when the
    // server is gone. The reason kept is the lines of all these calls, in their order.
    std::vector<nlohmann::json> CallAll(const std::vector<PipelinedCall>& calls);

    // The lines that the last call wrote on the server's stderr under its own name: why it failed, when
    // it answered failure. Lines not taken by the next call or the release are passed on to stderr then.
    std::vector<std::string> TakeReason();

    // Closes the object and waits for the process; answers its exit status (-1 when it did not exit).
    int Release();

    // The server program beside this one, or $VORLATIX_SERVER when it is set.
    static std::string DefaultServerPath();

  private:
    // Sends the requests and reads up to the line of the answer to each, taking in the server's stderr
    // meanwhile; fewer lines than requests when the server ends first.
    std::vector<std::string> Exchange(const std::string& requests, std::size_t answers);
    // Takes what the server's stderr holds now into the buffer, without waiting.
    void ReadErrors();
    // The buffer's whole lines: those under the name of one of `methods` are a reason, the others are
    // passed on. A call's lines come after those of the calls before it, so a line goes to the first
    // call of its name from the one the line before went to.
    void SortErrorLines(const std::vector<std::string>& methods);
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
