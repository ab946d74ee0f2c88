// JSON-RPC 2.0 messages, one to a line: the parsing of a request and the writing of its answer.
//
//   {"jsonrpc":"2.0","id":1,"method":"GetNumFields","params":[]}
//   {"jsonrpc":"2.0","id":1,"result":11}
//   {"jsonrpc":"2.0","id":1,"error":{"code":-32602,"message":"Invalid params: ..."}}
//
// A request without an id is a notification and gets no answer. Parameters go by position only.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/automation/Json.h"

// The codes a client can rely on.
enum RpcErrorCode : int {
    kRpcParseError = -32700,
    kRpcInvalidRequest = -32600,
    kRpcMethodNotFound = -32601,
    kRpcInvalidParams = -32602,
    kRpcInternalError = -32603,
    kRpcInvalidArgument = -32001,
    kRpcOutOfMemory = -32002,
    kRpcNotImplemented = -32003,
};

struct RpcError {
    int code = kRpcInternalError;
    std::string message;
    Json data;  // null when there is nothing more to say
};

struct RpcRequest {
    std::string method;
    std::optional<Json> id;  // absent for a notification; a JSON null id still gets an answer
    Json params = Json::array();
    // The message held ill-formed UTF-8 inside a string; it was parsed with U+FFFD in its place so that
    // the caller can still be told which call failed.
    bool hadInvalidUtf8 = false;
};

// A line that is no request: the error to answer, and the id to answer it with when one could be read.
struct RpcRejection {
    RpcError error;
    Json id;
    // A well-formed notification whose parameters are refused: it is not answered either.
    bool notification = false;
};

class RpcMessage {
  public:
    // Containers nested deeper than this are refused before parsing: no call needs more than two levels,
    // and a line of a million brackets should cost nothing.
    static constexpr int kMaxNesting = 32;

    // Whitespace-only lines are for neither side; the caller skips them.
    static bool IsBlank(std::string_view line);

    static std::variant<RpcRequest, RpcRejection> ParseRequest(std::string_view line);

    static std::string FormatResult(const Json& id, const Json& result);
    static std::string FormatError(const Json& id, const RpcError& error);
};
