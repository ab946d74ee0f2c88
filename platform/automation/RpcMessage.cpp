#include "platform/automation/RpcMessage.h"

#include "platform/automation/AnsiCodePage.h"

namespace {

bool ExceedsNesting(std::string_view line, int limit) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : line) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) {
                return true;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

RpcRejection Reject(int code, std::string message, Json id = nullptr) {
    return RpcRejection{RpcError{code, std::move(message), nullptr}, std::move(id)};
}

bool IsValidId(const Json& id) {
    return id.is_null() || id.is_string() || id.is_number();
}

std::string Dump(const Json& message) {
    // Every string we answer is valid UTF-8 already; replacing keeps a fault from becoming a throw.
    return message.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

bool RpcMessage::IsBlank(std::string_view line) {
    return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

std::variant<RpcRequest, RpcRejection> RpcMessage::ParseRequest(std::string_view line) {
    if (ExceedsNesting(line, kMaxNesting)) {
        return Reject(kRpcParseError,
                      "Parse error: nested deeper than " + std::to_string(kMaxNesting) + " levels");
    }
    bool invalidUtf8 = !IsValidUtf8(line);
    std::string repaired = invalidUtf8 ? ReplaceInvalidUtf8(line) : std::string();
    std::string_view text = invalidUtf8 ? std::string_view(repaired) : line;
    Json message = Json::parse(text.begin(), text.end(), nullptr, false);
    if (message.is_discarded()) {
        return Reject(kRpcParseError, "Parse error");
    }
    if (!message.is_object()) {
        return Reject(kRpcInvalidRequest, "Invalid Request: a message is one JSON object (no batches)");
    }
    RpcRequest request;
    request.hadInvalidUtf8 = invalidUtf8;
    if (auto id = message.find("id"); id != message.end()) {
        if (!IsValidId(*id)) {
            return Reject(kRpcInvalidRequest, "Invalid Request: id must be a string, a number or null");
        }
        request.id = *id;
    }
    Json answerId = request.id.value_or(nullptr);
    auto version = message.find("jsonrpc");
    if (version == message.end() || *version != "2.0") {
        return Reject(kRpcInvalidRequest, "Invalid Request: jsonrpc must be \"2.0\"", answerId);
    }
    auto method = message.find("method");
    if (method == message.end() || !method->is_string()) {
        return Reject(kRpcInvalidRequest, "Invalid Request: method must be a string", answerId);
    }
    request.method = method->get<std::string>();
    if (auto params = message.find("params"); params != message.end()) {
        if (params->is_object()) {
            RpcRejection byName =
                Reject(kRpcInvalidParams, "Invalid params: parameters go by position, in an array", answerId);
            byName.notification = !request.id;
            return byName;
        }
        if (!params->is_array()) {
            return Reject(kRpcInvalidRequest, "Invalid Request: params must be an array", answerId);
        }
        request.params = std::move(*params);
    }
    return request;
}

std::string RpcMessage::FormatResult(const Json& id, const Json& result) {
    Json answer = {{"jsonrpc", "2.0"}, {"id", id}, {"result", result}};
    return Dump(answer);
}

std::string RpcMessage::FormatError(const Json& id, const RpcError& error) {
    Json body = {{"code", error.code}, {"message", error.message}};
    if (!error.data.is_null()) {
        body["data"] = error.data;
    }
    Json answer = {{"jsonrpc", "2.0"}, {"id", id}, {"error", std::move(body)}};
    return Dump(answer);
}
