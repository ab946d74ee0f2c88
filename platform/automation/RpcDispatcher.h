// Answers one message line against a dispatch table: finds the method, checks and converts the
// parameters, runs the handler and turns its answer, or the exception it throws, into the reply. Every
// failure is an answer; nothing a client sends ends the session except a handler asking for it.
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/automation/AnsiCodePage.h"
#include "platform/automation/DispatchTable.h"
#include "platform/automation/RpcMessage.h"

class RpcDispatcher {
  public:
    struct Outcome {
        std::optional<std::string> reply;  // one line without its end; nothing for notifications
        bool endSession = false;
    };

    // Diagnostics (a line per failure) go to `diagnostics`, never into a reply.
    RpcDispatcher(const DispatchTable& table, std::ostream& diagnostics,
                  AnsiCodePage codePage = AnsiCodePage::Windows1252);

    Outcome HandleLine(std::string_view line);
    // The answer to a line that was too long to read; it was skipped unparsed, so it has no id.
    std::string RefuseOversized(std::size_t size, std::size_t limit);

  private:
    Outcome Handle(const RpcRequest& request);
    Json ListMethods() const;
    Outcome Fail(const std::optional<RpcId>& id, std::string_view method, RpcError error);
    std::optional<RpcError> Invoke(const DispatchEntry& entry, AutomationCall& call, AutomationValue& result);

    const DispatchTable& table_;
    std::ostream& diagnostics_;
    AnsiCodePage codePage_;
};
