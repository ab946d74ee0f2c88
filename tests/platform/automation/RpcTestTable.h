// A dispatch table with a method of every parameter and result type, one that throws whatever it is
// told to, one not built yet and one that ends the session: the calls the transport tests make.
#pragma once

#include <new>
#include <stdexcept>

#include "platform/afx/Exceptions.h"
#include "platform/automation/DispatchTable.h"

// Ids run from 1 to 13 without gaps, and the dispatcher tests rely on them: "#8" must be GetSkew,
// and the method list is checked by position. Give a new method the next free id, or those checks
// no longer hold.
inline DispatchTable MakeRpcTestTable() {
    using T = AutomationType;
    // Gives back the argument as the handler sees it, so a reply shows the conversion to the
    // parameter type. Each entry using it declares the same type for parameter and result.
    auto echo = [](AutomationCall& call) { return call.Arg(0); };
    DispatchTable table;
    table.Add({"EchoShort", 1, {T::Short}, T::Short, echo});
    table.Add({"EchoLong", 2, {T::Long}, T::Long, echo});
    table.Add({"EchoBool", 3, {T::Bool}, T::Bool, echo});
    table.Add({"EchoFloat", 4, {T::Float}, T::Float, echo});
    table.Add({"EchoDouble", 5, {T::Double}, T::Double, echo});
    table.Add({"EchoString", 6, {T::String}, T::String, echo});
    table.Add({"EchoVariant", 7, {T::Variant}, T::Variant, echo});
    table.Add({"GetSkew", 8, {}, T::Float, [](AutomationCall&) { return AutomationValue::Float(0.65f); }});
    table.Add({"Throw", 9, {T::Short}, T::Void, [](AutomationCall& call) -> AutomationValue {
                   // The AfxThrow helpers leave by throwing, so no case runs on into the next.
                   switch (call.Arg(0).GetShort()) {
                       case 1:
                           AfxThrowInvalidArgException();
                       case 2:
                           AfxThrowMemoryException();
                       case 3:
                           throw std::bad_alloc();
                       case 4:
                           AfxThrowFileException(CFileException::fileNotFound, 2, "/f/a.ref");
                       case 5:
                           throw std::runtime_error("broken");
                       case 6:
                           throw 6;
                       // Other values, such as the 0 used by the tests, return normally with a
                       // void result.
                       default:
                           return AutomationValue();
                   }
               }});
    // A null handler marks a method that is listed but answers "Not implemented".
    table.Add({"NotYet", 10, {T::Short}, T::Bool, nullptr});
    table.Add({"CloseApp", 11, {}, T::Void, [](AutomationCall& call) {
                   // This only marks the call: the value returned next is still answered before
                   // the session ends.
                   call.EndSessionAfterReply();
                   return AutomationValue();
               }});
    // A long where a bool is declared, to provoke the check of the result type.
    table.Add({"WrongResult", 12, {}, T::Bool, [](AutomationCall&) { return AutomationValue::Long(1); }});
    table.Add({"Add", 13, {T::Short, T::Short}, T::Long, [](AutomationCall& call) {
                   // The sum is declared long because two shorts can exceed a short: 32767 + 32767
                   // is 65534.
                   return AutomationValue::Long(call.Arg(0).GetShort() + call.Arg(1).GetShort());
               }});
    return table;
}
