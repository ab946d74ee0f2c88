// Any bytes on the input give, line by line, answers that are each one well-formed JSON-RPC 2.0 reply,
// never more answers than lines, and never a crash: the server goes on after every message.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/automation/RpcServer.h"
#include "tests/platform/automation/RpcTestTable.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void CheckReply(const std::string& line) {
    Json reply = Json::parse(line, nullptr, false);
    Check(reply.is_object() && reply.value("jsonrpc", "") == "2.0" && reply.contains("id"));
    Check(reply.contains("result") != reply.contains("error"));
    if (reply.contains("error")) {
        const Json& error = reply["error"];
        Check(error.is_object() && error["code"].is_number_integer() && error["message"].is_string());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const DispatchTable table = MakeRpcTestTable();
    std::string input(reinterpret_cast<const char*>(data), size);
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream diagnostics;
    RpcDispatcher dispatcher(table, diagnostics);
    // A small limit lets the fuzzer reach the oversized path with short inputs.
    RpcServer server(dispatcher, in, out, 512);
    server.Run();

    std::size_t lines = 0;
    std::istringstream replies(out.str());
    for (std::string line; std::getline(replies, line);) {
        CheckReply(line);
        ++lines;
    }
    Check(lines <= 1 + static_cast<std::size_t>(std::count(input.begin(), input.end(), '\n')));
    return 0;
}
