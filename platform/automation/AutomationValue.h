// A parameter or result of an automation method: one of the types a dispatch table entry declares.
// Text is held in the ANSI code page, as the methods behind the table expect it; the transport converts
// it to and from UTF-8 at the wire.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "platform/win/WinTypes.h"

enum class AutomationType { String, Short, Long, Bool, Float, Double, Variant, Void };

// The name a client sees for a type in the method list: "string", "i16", "i32", "bool", "float", "double",
// "variant", "void".
std::string_view AutomationTypeName(AutomationType type);

class AutomationValue {
  public:
    // A void value, the answer of a method that returns nothing.
    AutomationValue() = default;

    static AutomationValue String(std::string text);
    // Variants reach the client as text, so a variant holds the text it will be sent as.
    static AutomationValue Variant(std::string text);
    static AutomationValue Short(SHORT number);
    static AutomationValue Long(LONG number);
    static AutomationValue Bool(BOOL flag);
    static AutomationValue Float(float number);
    static AutomationValue Double(double number);

    AutomationType Type() const { return type_; }

    // Each getter throws std::logic_error when the value holds another type: that is a handler reading
    // a parameter against its own table entry, a fault in the program rather than in the client's call.
    // GetString also reads a variant.
    const std::string& GetString() const;
    SHORT GetShort() const;
    LONG GetLong() const;
    BOOL GetBool() const;
    float GetFloat() const;
    double GetDouble() const;

    bool operator==(const AutomationValue&) const = default;

  private:
    AutomationValue(AutomationType type,
                    std::variant<std::monostate, std::string, SHORT, LONG, float, double> value)
        : type_(type), value_(std::move(value)) {}

    void Expect(AutomationType type) const;

    AutomationType type_ = AutomationType::Void;
    // BOOL and LONG share the LONG slot; the type says which it is.
    std::variant<std::monostate, std::string, SHORT, LONG, float, double> value_;
};
