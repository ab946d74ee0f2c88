// JSON-RPC 2.0 messages, one to a line: the parsing of a request and the writing of its answer.
//
//   {"jsonrpc":"2.0","id":1,"method":"GetNumFields","params":[]}
//   {"jsonrpc":"2.0","id":1,"result":11}
//   {"jsonrpc":"2.0","id":1,"error":{"code":-32602,"message":"Invalid params: ..."}}
//
// A request without an id is a notification and gets no answer. Parameters go by position only.
#pragma once

#include <cstddef>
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

// A request's id as its answer repeats it, held as JSON text. A number keeps the characters the client
// wrote: a parsed number would come back rounded past 64 bits or past a double's 53, or written anew
// ("-0" as 0, 1E2 as 100.0). A string or null is written out from its parsed value, as valid UTF-8.
class RpcId {
  public:
    RpcId(std::nullptr_t = nullptr) : text_("null") {}
    // A string, a number or null, written as the answers write JSON.
    static RpcId Of(const Json& value);
    // `number` must be a JSON number token; it is answered exactly so.
    static RpcId Verbatim(std::string_view number) { return RpcId(std::string(number)); }

    const std::string& Text() const { return text_; }
    bool operator==(const RpcId&) const = default;

  private:
    explicit RpcId(std::string text) : text_(std::move(text)) {}

    std::string text_;
};

struct RpcRequest {
    std::string method;
    std::optional<RpcId> id;  // absent for a notification; a JSON null id still gets an answer
    Json params = Json::array();
    // The message held ill-formed UTF-8 inside a string; it was parsed with U+FFFD in its place so that
    // the caller can still be told which call failed.
    bool hadInvalidUtf8 = false;
};

// A line that is no request: the error to answer, and the id to answer it with when one could be read.
struct RpcRejection {
    RpcError error;
    RpcId id;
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

    static std::string FormatResult(const RpcId& id, const Json& result);
    static std::string FormatError(const RpcId& id, const RpcError& error);
};
