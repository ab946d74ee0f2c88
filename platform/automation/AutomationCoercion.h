// The conversion of JSON parameters to the types a method declares, and of its answer back to JSON.
//
//   i16, i32   an integral number (3 or 3.0) in the type's range, or a bool (true is 1)
//   bool       a bool, or an integral number in the 32-bit range, kept as it is (nonzero is TRUE)
//   float      any number inside the float range; double: any number
//   string     a string without U+0000 that the ANSI code page can hold; variant parameters likewise
//
// Results: BOOL as true/false, floats in the shortest text that reads back as the same float, strings
// and variants as strings, void as null. A non-finite number has no JSON form and is answered as null.
#pragma once

#include <string>
#include <variant>

#include "platform/automation/AnsiCodePage.h"
#include "platform/automation/AutomationValue.h"
#include "platform/automation/Json.h"

// Why a parameter was refused, worded to follow "parameter N ".
struct CoercionError {
    std::string reason;
};

std::variant<AutomationValue, CoercionError> CoerceParameter(const Json& param, AutomationType type,
                                                             AnsiCodePage codePage);

// Answers the value as the JSON of a result; the value's type is the result type.
Json EncodeResult(const AutomationValue& value, AnsiCodePage codePage);
