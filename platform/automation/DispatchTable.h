// The automation methods as data: each entry names a method, its dispatch id, the types of its
// parameters and result, and the handler that runs it. Names compare without regard to ASCII case, as
// automation names do; "#14" names the method with dispatch id 14.
#pragma once

#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/AutomationValue.h"
#include "platform/win/WinTypes.h"

// One call as a handler sees it: the parameters, already of the entry's types, and a way to end the
// session once the answer has gone out (what releasing the object does).
class AutomationCall {
  public:
    explicit AutomationCall(std::span<const AutomationValue> args) : args_(args) {}

    std::span<const AutomationValue> Args() const { return args_; }
    const AutomationValue& Arg(std::size_t index) const { return args_[index]; }

    void EndSessionAfterReply() { endSession_ = true; }
    bool EndsSession() const { return endSession_; }

  private:
    std::span<const AutomationValue> args_;
    bool endSession_ = false;
};

// Answers a value of the entry's result type, or throws the framework's exceptions.
using DispatchHandler = std::function<AutomationValue(AutomationCall&)>;

struct DispatchEntry {
    std::string name;
    DISPID dispid = 0;
    std::vector<AutomationType> params;
    AutomationType result = AutomationType::Void;
    // Empty for a method that is listed but not built yet: calls to it answer "not implemented".
    DispatchHandler handler;
};

class DispatchTable {
  public:
    // Throws std::invalid_argument for an entry the table cannot hold: a name that is not an ASCII
    // identifier or that another entry has, a dispatch id below 1 or taken, a void parameter.
    void Add(DispatchEntry entry);

    // A name, or "#" and a dispatch id in decimal; null when nothing answers to it.
    const DispatchEntry* Find(std::string_view method) const;
    const DispatchEntry* FindByName(std::string_view name) const;
    const DispatchEntry* FindById(DISPID dispid) const;

    // In dispatch id order.
    std::span<const DispatchEntry> Entries() const { return entries_; }

  private:
    std::vector<DispatchEntry> entries_;
};

// A method as a client sees it, without its handler.
struct DispatchShape {
    const char* name;
    std::vector<AutomationType> params;
    AutomationType result = AutomationType::Void;
};

using NamedHandlers = std::map<std::string, DispatchHandler, std::less<>>;

// Whether a table must have a handler for every method, or may list some that are not built.
enum class HandlerCoverage { EveryMethod, SomeMethods };

// The table of `shapes`, each method's dispatch id its place there from 1, with the handler named as it
// is (exactly: a handler spelt otherwise is a mistake, not a case-insensitive call). Throws
// std::logic_error for a handler whose name no method has, since it would leave its method answering
// "not implemented" without a word, and under EveryMethod for a method without a handler.
DispatchTable JoinHandlers(std::span<const DispatchShape> shapes, const NamedHandlers& handlers,
                           HandlerCoverage coverage);
