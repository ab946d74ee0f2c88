/*
 * Parses request lines into an RpcRequest or an RpcRejection and writes answers as JSON text.
 * ParseRequest checks the nesting depth first, repairs invalid UTF-8, parses without exceptions
 * and then checks the members, taking the id before the others so that later rejections can carry
 * it. MemberFinder goes back to the source text for number ids whose spelling the parsed value may
 * not keep. The formatters splice the id's text into the answer by hand, because putting it
 * through Json could rewrite it.
 */
#include "platform/automation/RpcMessage.h"

#include <optional>

#include "platform/automation/AnsiCodePage.h"

namespace {

// Counts brackets without parsing. With a limit of 2, [[1]] passes and [[[ stops at the third
// bracket. A stray closing bracket can take the depth below zero, but such text is malformed and
// the parser rejects it afterwards.
bool ExceedsNesting(std::string_view line, int limit) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : line) {
        if (inString) {
            // An escaped quote does not end the string, so in "a\"[" the bracket is still text and
            // is not counted.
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

// Finds, in a JSON object that parsed, the text of a member's value as it was written: that of the last
// member of the name, which is the one the parsed object holds.
class MemberFinder {
  public:
    explicit MemberFinder(std::string_view object) : text_(object) {}

    // Looks at the object's own members only; nested ones are passed over inside SkipValue. A
    // repeated name overwrites found, so {"id":1.0,"id":2.0} yields 2.0. The position is left past
    // the object, so a lookup needs a fresh finder.
    std::optional<std::string_view> Find(std::string_view name) {
        constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
        // The parser skips a leading byte order mark, so this walk has to step over it too.
        if (text_.starts_with(kByteOrderMark)) {
            at_ = kByteOrderMark.size();
        }
        SkipSpace();
        if (!Take('{')) {
            return std::nullopt;
        }
        std::optional<std::string_view> found;
        SkipSpace();
        if (Take('}')) {
            return found;
        }
        for (;;) {
            SkipSpace();
            const std::size_t keyStart = at_;
            if (!SkipString()) {
                return std::nullopt;
            }
            const bool named = KeyEquals(text_.substr(keyStart, at_ - keyStart), name);
            SkipSpace();
            if (!Take(':')) {
                return std::nullopt;
            }
            SkipSpace();
            const std::size_t valueStart = at_;
            if (!SkipValue()) {
                return std::nullopt;
            }
            if (named) {
                found = text_.substr(valueStart, at_ - valueStart);
            }
            SkipSpace();
            if (Take('}')) {
                return found;
            }
            if (!Take(',')) {
                return std::nullopt;
            }
        }
    }

  private:
    bool Take(char c) {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    void SkipSpace() {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
            ++at_;
        }
    }

    // From the opening quote to just past the closing one.
    bool SkipString() {
        if (!Take('"')) {
            return false;
        }
        for (bool escaped = false; at_ < text_.size(); ++at_) {
            if (escaped) {
                escaped = false;
            } else if (text_[at_] == '\\') {
                escaped = true;
            } else if (text_[at_] == '"') {
                ++at_;
                return true;
            }
        }
        return false;
    }

    // Relies on the text having parsed: a scalar is whatever runs up to whitespace, a comma or a
    // closing bracket, and is not checked. The position ends just past the value, so from 1.50,"x"
    // the caller cuts 1.50.
    bool SkipValue() {
        if (at_ >= text_.size()) {
            return false;
        }
        if (text_[at_] == '"') {
            return SkipString();
        }
        if (text_[at_] != '{' && text_[at_] != '[') {
            while (at_ < text_.size() &&
                   std::string_view(" \t\n\r,}]").find(text_[at_]) == std::string_view::npos) {
                ++at_;
            }
            return true;
        }
        // A container: its brackets balance, since the whole object parsed.
        int depth = 0;
        while (at_ < text_.size()) {
            const char c = text_[at_];
            // Strings are skipped whole so that brackets inside them do not change the depth.
            if (c == '"') {
                if (!SkipString()) {
                    return false;
                }
                continue;
            }
            ++at_;
            if (c == '{' || c == '[') {
                ++depth;
            } else if ((c == '}' || c == ']') && --depth == 0) {
                return true;
            }
        }
        return false;
    }

    // A key with escapes is compared by what it stands for, as the parser did.
    static bool KeyEquals(std::string_view quoted, std::string_view name) {
        // The text comes from SkipString, which has passed both quotes, so its size is at least 2.
        const std::string_view bare = quoted.substr(1, quoted.size() - 2);
        if (bare.find('\\') == std::string_view::npos) {
            return bare == name;
        }
        const Json key = Json::parse(quoted.begin(), quoted.end(), nullptr, false);
        return key.is_string() && key.get_ref<const std::string&>() == name;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

RpcRejection Reject(int code, std::string message, RpcId id = nullptr) {
    return RpcRejection{RpcError{code, std::move(message), nullptr}, std::move(id)};
}

bool IsValidId(const Json& id) {
    return id.is_null() || id.is_string() || id.is_number();
}

// An indent of -1 gives the compact form without line breaks, which one message to a line depends
// on.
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
    // Must live as long as text, which views it when the line was invalid. MemberFinder is given
    // text rather than line, because text is what was parsed.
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
        request.id = RpcId::Of(*id);
        // An integer other than 0 prints back as it was written (JSON has one way to write it); a
        // fraction, a number past 64 bits and -0 do not, and are taken from the line as written.
        if (id->is_number_float() || (id->is_number() && *id == 0)) {
            if (std::optional<std::string_view> written = MemberFinder(text).Find("id")) {
                request.id = RpcId::Verbatim(*written);
            }
        }
    }
    // Without an id this is null, and a bad version or method is then still answered, with a null
    // id.
    RpcId answerId = request.id.value_or(nullptr);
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
            // By here version and method have been found good, so a message without an id is a
            // real notification and its refusal goes unanswered.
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

RpcId RpcId::Of(const Json& value) {
    return RpcId(Dump(value));
}

// Written around the id's text, the way a dump of the whole answer would write it.
std::string RpcMessage::FormatResult(const RpcId& id, const Json& result) {
    return R"({"jsonrpc":"2.0","id":)" + id.Text() + R"(,"result":)" + Dump(result) + "}";
}

// The data member is written only when set, so a plain error holds just code and message.
std::string RpcMessage::FormatError(const RpcId& id, const RpcError& error) {
    Json body = {{"code", error.code}, {"message", error.message}};
    if (!error.data.is_null()) {
        body["data"] = error.data;
    }
    return R"({"jsonrpc":"2.0","id":)" + id.Text() + R"(,"error":)" + Dump(body) + "}";
}
