/*
 * Turns one message line into an Outcome. HandleLine parses the line and passes a good request to
 * Handle, which checks name, handler, parameter count and encoding in that order, coerces the
 * arguments and calls Invoke. A request that fails on the way goes through Fail, which writes a
 * diagnostic line and builds a reply when there is an id to answer. The built-in method listing
 * takes the same route up to the encoding check and then returns without calling a handler.
 */
#include "platform/automation/RpcDispatcher.h"

#include <new>
#include <vector>

#include "platform/afx/Exceptions.h"
#include "platform/automation/AutomationCoercion.h"

namespace {

constexpr std::string_view kListMethods = "$methods";

// Only the letters A to Z are folded, whatever the locale; other bytes must match exactly.
bool EqualNoCase(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// The kind travels in the error's data, so a client can tell apart failures that share a code:
// file, archive and exception all come with kRpcInternalError.
RpcError ExceptionError(int code, std::string message, std::string_view kind) {
    return RpcError{code, std::move(message), Json{{"exception", kind}}};
}

std::string CountText(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " parameter" : " parameters");
}

// Diagnostics quote what the client sent; a bounded quote keeps a huge name from flooding them.
std::string_view Quote(std::string_view text) {
    return text.substr(0, 80);
}

}  // namespace

RpcDispatcher::RpcDispatcher(const DispatchTable& table, std::ostream& diagnostics, AnsiCodePage codePage)
    : table_(table), diagnostics_(diagnostics), codePage_(codePage) {}

RpcDispatcher::Outcome RpcDispatcher::HandleLine(std::string_view line) {
    if (RpcMessage::IsBlank(line)) {
        return {};
    }
    try {
        auto parsed = RpcMessage::ParseRequest(line);
        if (auto* rejection = std::get_if<RpcRejection>(&parsed)) {
            std::optional<RpcId> id;
            if (!rejection->notification) {
                // The id is passed on only when an answer is due. Without it Fail still logs the
                // refusal but returns no reply.
                id = rejection->id;
            }
            return Fail(id, "", std::move(rejection->error));
        }
        return Handle(std::get<RpcRequest>(parsed));
    } catch (const std::bad_alloc&) {
        // The parsed request is out of scope here, so the answer carries a null id even when
        // memory ran out in Handle, after parsing.
        return Fail(RpcId(), "", ExceptionError(kRpcOutOfMemory, "Out of memory.", "out_of_memory"));
    }
}

std::string RpcDispatcher::RefuseOversized(std::size_t size, std::size_t limit) {
    RpcError error{kRpcInvalidRequest,
                   "Invalid Request: message longer than " + std::to_string(limit) + " bytes", nullptr};
    diagnostics_ << "rpc: skipped a message of " << size << " bytes\n";
    return RpcMessage::FormatError(nullptr, error);
}

RpcDispatcher::Outcome RpcDispatcher::Handle(const RpcRequest& request) {
    const std::string& name = request.method;
    bool listing = EqualNoCase(name, kListMethods);
    const DispatchEntry* entry = listing ? nullptr : table_.Find(name);
    if (!listing && entry == nullptr) {
        return Fail(request.id, name, RpcError{kRpcMethodNotFound, "Method not found", nullptr});
    }
    // An entry may stand in the table without a handler. The name is then known, and the error's
    // data repeats it in the table's spelling rather than the client's.
    if (entry != nullptr && !entry->handler) {
        return Fail(request.id, name,
                    RpcError{kRpcNotImplemented, "Not implemented", Json{{"method", entry->name}}});
    }
    std::size_t expected = listing ? 0 : entry->params.size();
    if (request.params.size() != expected) {
        return Fail(
            request.id, name,
            RpcError{kRpcInvalidParams,
                     "Invalid params: " + std::string(listing ? kListMethods : entry->name) + " takes " +
                         CountText(expected) + ", not " + std::to_string(request.params.size()),
                     nullptr});
    }
    // Checked after name and count, so those errors are reported first. The parameters were parsed
    // from repaired text, and going on would hand a handler strings the client never sent.
    if (request.hadInvalidUtf8) {
        return Fail(request.id, name,
                    RpcError{kRpcInvalidParams, "Invalid params: the message is not valid UTF-8", nullptr});
    }
    if (listing) {
        return {request.id ? std::optional(RpcMessage::FormatResult(*request.id, ListMethods()))
                           : std::nullopt};
    }

    std::vector<AutomationValue> args;
    args.reserve(expected);
    for (std::size_t i = 0; i < expected; ++i) {
        // Coercion stops at the first refused parameter, before the handler has run. The message
        // counts from 1, so a bad params[0] is reported as parameter 1.
        auto coerced = CoerceParameter(request.params[i], entry->params[i], codePage_);
        if (auto* refused = std::get_if<CoercionError>(&coerced)) {
            return Fail(request.id, name,
                        RpcError{kRpcInvalidParams,
                                 "Invalid params: parameter " + std::to_string(i + 1) + " " + refused->reason,
                                 nullptr});
        }
        args.push_back(std::move(std::get<AutomationValue>(coerced)));
    }

    AutomationCall call(args);
    AutomationValue result;
    std::optional<RpcError> error = Invoke(*entry, call, result);
    Outcome outcome;
    if (error) {
        outcome = Fail(request.id, name, std::move(*error));
    } else if (request.id) {
        // A notification has run its handler like any other call; its result is dropped without
        // being encoded.
        outcome.reply = RpcMessage::FormatResult(*request.id, EncodeResult(result, codePage_));
    }
    // A handler that asked to end has ended the object's life, whatever it answered after.
    outcome.endSession = call.EndsSession();
    return outcome;
}

// Returns nothing on success, with the answer in result, or else the error to send. The first
// matching catch wins, so bad_alloc must stand before std::exception, its base, or it would be
// reported as a plain internal error.
std::optional<RpcError> RpcDispatcher::Invoke(const DispatchEntry& entry, AutomationCall& call,
                                              AutomationValue& result) {
    try {
        result = entry.handler(call);
    } catch (const CInvalidArgException&) {
        return ExceptionError(kRpcInvalidArgument, "Internal application error.", "invalid_argument");
    } catch (const CMemoryException&) {
        return ExceptionError(kRpcOutOfMemory, "Out of memory.", "out_of_memory");
    } catch (const std::bad_alloc&) {
        return ExceptionError(kRpcOutOfMemory, "Out of memory.", "out_of_memory");
    } catch (const CFileException& e) {
        return ExceptionError(kRpcInternalError, "Internal error: " + AnsiToUtf8(e.what(), codePage_),
                              "file");
    } catch (const CArchiveException& e) {
        return ExceptionError(kRpcInternalError, "Internal error: " + AnsiToUtf8(e.what(), codePage_),
                              "archive");
    } catch (const std::exception& e) {
        return ExceptionError(kRpcInternalError, "Internal error: " + AnsiToUtf8(e.what(), codePage_),
                              "exception");
    } catch (...) {
        return ExceptionError(kRpcInternalError, "Internal error", "unknown");
    }
    // The answer must have the type its table entry declares, which is also what ListMethods tells
    // clients. A mismatch becomes an error, and Handle then drops the result.
    if (result.Type() != entry.result) {
        return ExceptionError(kRpcInternalError,
                              "Internal error: " + entry.name + " answered " +
                                  std::string(AutomationTypeName(result.Type())) + " for a " +
                                  std::string(AutomationTypeName(entry.result)) + " result",
                              "exception");
    }
    return std::nullopt;
}

Json RpcDispatcher::ListMethods() const {
    Json methods = Json::array();
    for (const DispatchEntry& entry : table_.Entries()) {
        Json params = Json::array();
        for (AutomationType type : entry.params) {
            params.push_back(AutomationTypeName(type));
        }
        methods.push_back({{"name", entry.name},
                           {"dispid", entry.dispid},
                           {"params", std::move(params)},
                           {"result", AutomationTypeName(entry.result)}});
    }
    return methods;
}

// Logs before looking at the id, so a failed notification leaves a diagnostic line although it
// gets no reply. endSession stays false here; Handle sets it afterwards from the call.
RpcDispatcher::Outcome RpcDispatcher::Fail(const std::optional<RpcId>& id, std::string_view method,
                                           RpcError error) {
    diagnostics_ << "rpc: ";
    if (!method.empty()) {
        diagnostics_ << Quote(method) << ": ";
    }
    diagnostics_ << error.code << " " << error.message << "\n";
    if (!id) {
        return {};
    }
    return {RpcMessage::FormatError(*id, error)};
}
