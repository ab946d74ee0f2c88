/*
 * Turns JSON parameters into typed automation values and typed results back into JSON.
 * CoerceParameter picks the rule by the declared type: integers and bools go through IntegralValue
 * and then InRange, text goes through CoerceText, and floating-point numbers are checked in place.
 * A refusal is returned as a CoercionError rather than thrown. EncodeResult goes the other way by
 * the value's own type, with floating-point results passing through FiniteOrNull.
 */
#include "platform/automation/AutomationCoercion.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace {

// The integer a JSON value stands for when it is integral, whatever JSON number kind holds it.
std::optional<std::int64_t> IntegralValue(const Json& param) {
    if (param.is_boolean()) {
        return param.get<bool>() ? 1 : 0;
    }
    // The JSON library counts unsigned numbers as integers too, so they are excluded here and get
    // their own overflow check below.
    if (param.is_number_integer() && !param.is_number_unsigned()) {
        return param.get<std::int64_t>();
    }
    if (param.is_number_unsigned()) {
        auto number = param.get<std::uint64_t>();
        // Checked before the cast, as a larger value would not fit the signed type.
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(number);
    }
    if (param.is_number_float()) {
        double number = param.get<double>();
        // 2^62 keeps the conversion defined; anything that large is out of every range we check.
        if (!std::isfinite(number) || number != std::trunc(number) || std::fabs(number) > 0x1p62) {
            return std::nullopt;
        }
        // A whole number written with a fraction is accepted, so 3.0 gives 3, while 3.5 was
        // refused above.
        return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

// An empty input stays empty, so "not integral" and "out of range" reach the caller as the same
// refusal. For SHORT, 40000 gives nothing, where a bare cast would have changed the number.
template <typename T>
std::optional<T> InRange(std::optional<std::int64_t> number) {
    if (!number || *number < std::numeric_limits<T>::min() || *number > std::numeric_limits<T>::max()) {
        return std::nullopt;
    }
    return static_cast<T>(*number);
}

std::variant<AutomationValue, CoercionError> CoerceText(const Json& param, AutomationType type,
                                                        AnsiCodePage codePage) {
    if (!param.is_string()) {
        return CoercionError{"must be a string"};
    }
    const auto& text = param.get_ref<const std::string&>();
    if (text.find('\0') != std::string::npos) {
        // The methods take C strings: a NUL would silently cut the text short.
        return CoercionError{"must not contain U+0000"};
    }
    std::optional<std::string> ansi = Utf8ToAnsi(text, codePage);
    if (!ansi) {
        return CoercionError{"holds a character outside the ANSI code page"};
    }
    return type == AutomationType::Variant ? AutomationValue::Variant(std::move(*ansi))
                                           : AutomationValue::String(std::move(*ansi));
}

// The shortest text that reads back as the same float names a double that JSON writes with those digits.
double ShortestFloatAsDouble(float number) {
    char text[32];
    auto [end, error] = std::to_chars(text, text + sizeof text, number);
    double shortest = number;
    if (error == std::errc()) {
        std::from_chars(text, end, shortest);
    }
    return shortest;
}

Json FiniteOrNull(double number) {
    return std::isfinite(number) ? Json(number) : Json(nullptr);
}

}  // namespace

std::variant<AutomationValue, CoercionError> CoerceParameter(const Json& param, AutomationType type,
                                                             AnsiCodePage codePage) {
    switch (type) {
        case AutomationType::Short:
            if (auto number = InRange<SHORT>(IntegralValue(param))) {
                return AutomationValue::Short(*number);
            }
            return CoercionError{"must be an integer in -32768..32767"};
        case AutomationType::Long:
            if (auto number = InRange<LONG>(IntegralValue(param))) {
                return AutomationValue::Long(*number);
            }
            return CoercionError{"must be an integer in -2147483648..2147483647"};
        case AutomationType::Bool:
            if (auto number = InRange<LONG>(IntegralValue(param))) {
                // The number itself is kept, not reduced to 0 or 1: 2 stays 2, and true arrives as
                // 1.
                return AutomationValue::Bool(*number);
            }
            return CoercionError{"must be a bool or a 32-bit integer"};
        case AutomationType::Float:
            if (param.is_number()) {
                double number = param.get<double>();
                // Keeps the narrowing cast within what a float can hold. A NaN fails the
                // comparison and is refused as well. JSON bools never get here, since they are not
                // numbers.
                if (std::fabs(number) <= std::numeric_limits<float>::max()) {
                    return AutomationValue::Float(static_cast<float>(number));
                }
            }
            return CoercionError{"must be a number in the float range"};
        case AutomationType::Double:
            // Integers are accepted too; beyond 2^53 they may be rounded to the nearest double.
            if (param.is_number() && std::isfinite(param.get<double>())) {
                return AutomationValue::Double(param.get<double>());
            }
            return CoercionError{"must be a number"};
        case AutomationType::String:
        case AutomationType::Variant:
            return CoerceText(param, type, codePage);
        case AutomationType::Void:
            // No parameter can be void, so this falls through to the error at the end.
            break;
    }
    return CoercionError{"has no type a parameter can have"};
}

Json EncodeResult(const AutomationValue& value, AnsiCodePage codePage) {
    switch (value.Type()) {
        case AutomationType::String:
        case AutomationType::Variant:
            return AnsiToUtf8(value.GetString(), codePage);
        case AutomationType::Short:
            return value.GetShort();
        case AutomationType::Long:
            return value.GetLong();
        case AutomationType::Bool:
            // Any nonzero flag is answered as true, so a stored 2 does not come back as a number.
            return value.GetBool() != FALSE;
        case AutomationType::Float:
            // The finite check comes last because an infinity or NaN passes through the shortening
            // still non-finite.
            return FiniteOrNull(ShortestFloatAsDouble(value.GetFloat()));
        case AutomationType::Double:
            return FiniteOrNull(value.GetDouble());
        case AutomationType::Void:
            break;
    }
    return nullptr;
}
