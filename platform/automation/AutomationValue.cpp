/*
 * Builds and reads tagged automation values. Each factory stores a type tag together with its
 * payload, and each getter checks the tag through Expect before it touches the payload. The tag,
 * not the payload's C++ type, decides what a value is, since two pairs of types share a
 * representation: String with Variant, and Bool with Long.
 */
#include "platform/automation/AutomationValue.h"

#include <stdexcept>

std::string_view AutomationTypeName(AutomationType type) {
    switch (type) {
        case AutomationType::String:
            return "string";
        case AutomationType::Short:
            return "i16";
        case AutomationType::Long:
            return "i32";
        case AutomationType::Bool:
            return "bool";
        case AutomationType::Float:
            return "float";
        case AutomationType::Double:
            return "double";
        case AutomationType::Variant:
            return "variant";
        case AutomationType::Void:
            return "void";
    }
    // Reached just for a number outside the enumeration, which a cast could produce.
    return "void";
}

AutomationValue AutomationValue::String(std::string text) {
    return {AutomationType::String, std::move(text)};
}

AutomationValue AutomationValue::Variant(std::string text) {
    return {AutomationType::Variant, std::move(text)};
}

AutomationValue AutomationValue::Short(SHORT number) {
    return {AutomationType::Short, number};
}

AutomationValue AutomationValue::Long(LONG number) {
    return {AutomationType::Long, number};
}

AutomationValue AutomationValue::Bool(BOOL flag) {
    // Stored unchanged in the LONG slot, so a flag of 2 reads back as 2.
    return {AutomationType::Bool, static_cast<LONG>(flag)};
}

AutomationValue AutomationValue::Float(float number) {
    return {AutomationType::Float, number};
}

AutomationValue AutomationValue::Double(double number) {
    return {AutomationType::Double, number};
}

// Compares tags because std::get alone could not tell a Bool from a Long. GetLong on a Bool throws
// "automation value is bool, read as i32".
void AutomationValue::Expect(AutomationType type) const {
    if (type_ != type) {
        throw std::logic_error("automation value is " + std::string(AutomationTypeName(type_)) +
                               ", read as " + std::string(AutomationTypeName(type)));
    }
}

const std::string& AutomationValue::GetString() const {
    // A variant skips the check; any other type that is not a string is reported as "read as
    // string".
    if (type_ != AutomationType::Variant) {
        Expect(AutomationType::String);
    }
    // The reference points into this value and must not outlive it.
    return std::get<std::string>(value_);
}

SHORT AutomationValue::GetShort() const {
    Expect(AutomationType::Short);
    return std::get<SHORT>(value_);
}

LONG AutomationValue::GetLong() const {
    Expect(AutomationType::Long);
    return std::get<LONG>(value_);
}

BOOL AutomationValue::GetBool() const {
    Expect(AutomationType::Bool);
    return std::get<LONG>(value_);
}

float AutomationValue::GetFloat() const {
    Expect(AutomationType::Float);
    return std::get<float>(value_);
}

double AutomationValue::GetDouble() const {
    Expect(AutomationType::Double);
    return std::get<double>(value_);
}
