/*
 * Pins how JSON parameters become typed automation values and how typed results become JSON again.
 * Parameter tables pass through ExpectCoercions, which parses the JSON text, coerces it under
 * Windows-1252 and compares the value, with no value standing for a refusal. Results are compared
 * as dumped text, so the exact digits matter. The accessors are strict about the stored type and
 * throw on a mismatch.
 */
#include "platform/automation/AutomationCoercion.h"

#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

// A parameter as JSON text, the type it is read as, and the value it gives (nothing when refused).
struct ParamCase {
    const char* json;
    AutomationType type;
    std::optional<AutomationValue> value;
};

// Reduces the outcome to a value or nothing, which keeps the tables short. The reason for a
// refusal is lost here and has a test of its own.
std::optional<AutomationValue> Coerce(const ParamCase& c) {
    auto coerced = CoerceParameter(Json::parse(c.json), c.type, AnsiCodePage::Windows1252);
    if (auto* value = std::get_if<AutomationValue>(&coerced)) {
        return *value;
    }
    return std::nullopt;
}

void ExpectCoercions(std::initializer_list<ParamCase> cases) {
    for (const ParamCase& c : cases) {
        EXPECT_EQ(Coerce(c), c.value) << c.json << " as " << AutomationTypeName(c.type);
    }
}

using T = AutomationType;
using V = AutomationValue;

}  // namespace

TEST(AutomationCoercionTest, ShortParametersAreIntegralNumbersInRangeOrBools) {
    // A number counts as integral by its value, not its spelling, so 7.0 and 1e3 pass and 7.5 does
    // not. The range must be checked before narrowing: 1e300 has no integer form, and
    // 18446744073709551615 read as a signed 64-bit number would be -1 and seem to fit.
    ExpectCoercions({
        {"0", T::Short, V::Short(0)},
        {"32767", T::Short, V::Short(32767)},
        {"-32768", T::Short, V::Short(-32768)},
        {"32768", T::Short, std::nullopt},
        {"-32769", T::Short, std::nullopt},
        {"7.0", T::Short, V::Short(7)},
        {"-0.0", T::Short, V::Short(0)},
        {"1e3", T::Short, V::Short(1000)},
        {"7.5", T::Short, std::nullopt},
        {"1e300", T::Short, std::nullopt},
        {"18446744073709551615", T::Short, std::nullopt},
        {"true", T::Short, V::Short(1)},
        {"false", T::Short, V::Short(0)},
        {"\"7\"", T::Short, std::nullopt},
        {"null", T::Short, std::nullopt},
        {"[7]", T::Short, std::nullopt},
        {"{}", T::Short, std::nullopt},
    });
}

TEST(AutomationCoercionTest, LongAndBoolParametersTakeThe32BitRange) {
    // A Bool keeps the number it was given, so -1 and 2 are not turned into 1. 4294967296 is 2^32;
    // cut to 32 bits it would be 0 and pass for FALSE, so it has to be refused.
    ExpectCoercions({
        {"2147483647", T::Long, V::Long(2147483647)},
        {"-2147483648", T::Long, V::Long(std::numeric_limits<LONG>::min())},
        {"2147483648", T::Long, std::nullopt},
        {"true", T::Long, V::Long(1)},
        {"\"1\"", T::Long, std::nullopt},
        {"true", T::Bool, V::Bool(TRUE)},
        {"false", T::Bool, V::Bool(FALSE)},
        {"0", T::Bool, V::Bool(FALSE)},
        {"1", T::Bool, V::Bool(TRUE)},
        {"-1", T::Bool, V::Bool(-1)},
        {"2.0", T::Bool, V::Bool(2)},
        {"0.5", T::Bool, std::nullopt},
        {"4294967296", T::Bool, std::nullopt},
        {"\"true\"", T::Bool, std::nullopt},
        {"null", T::Bool, std::nullopt},
    });
}

TEST(AutomationCoercionTest, FloatAndDoubleParametersAreNumbers) {
    // A fraction is rounded to the nearest float, but a size beyond the largest float, such as
    // 1e39, is refused instead of becoming infinity. Unlike the integer types, Float does not take
    // true as 1.
    ExpectCoercions({
        {"0.65", T::Float, V::Float(0.65f)},
        {"3", T::Float, V::Float(3.0f)},
        {"-3.4028234663852886e38", T::Float, V::Float(-std::numeric_limits<float>::max())},
        {"1e39", T::Float, std::nullopt},
        {"true", T::Float, std::nullopt},
        {"\"0.5\"", T::Float, std::nullopt},
        {"0.1", T::Double, V::Double(0.1)},
        {"-12", T::Double, V::Double(-12.0)},
        {"1e308", T::Double, V::Double(1e308)},
        {"null", T::Double, std::nullopt},
    });
}

TEST(AutomationCoercionTest, TextParametersAreStringsTheCodePageCanHold) {
    // The stored text is in code page bytes: the two UTF-8 bytes of an accented e become the
    // single byte E9. Characters outside the page and an embedded NUL are refused, and a number is
    // not turned into text.
    ExpectCoercions({
        {"\"/forms/a.ref\"", T::String, V::String("/forms/a.ref")},
        {"\"caf\\u00e9\"", T::String, V::String("caf\xE9")},
        {"\"\\u20ac\"", T::Variant, V::Variant("\x80")},
        {"\"\"", T::String, V::String("")},
        {"\"\\u0416\"", T::String, std::nullopt},
        {"\"a\\u0000b\"", T::String, std::nullopt},
        {"7", T::String, std::nullopt},
        {"null", T::Variant, std::nullopt},
    });
    // The Cyrillic letter refused above is accepted once the code page is UTF-8.
    auto utf8 = CoerceParameter(Json("\xD0\x96"), T::String, AnsiCodePage::Utf8);
    EXPECT_EQ(std::get<AutomationValue>(utf8), V::String("\xD0\x96"));
}

TEST(AutomationCoercionTest, RefusalsSayWhatTheParameterMustBe) {
    auto refused = CoerceParameter(Json(40000), T::Short, AnsiCodePage::Windows1252);
    EXPECT_EQ(std::get<CoercionError>(refused).reason, "must be an integer in -32768..32767");
}

TEST(AutomationCoercionTest, ResultsHaveTheirJsonForms) {
    struct Case {
        AutomationValue value;
        const char* json;
    };
    // A non-zero Bool becomes true. JSON has no NaN or infinity, so both become null. A Float is
    // written with the fewest digits that identify it: 0.65f widened to double would print as
    // 0.6499999761581421, the text the Double row expects. A value without a type gives null,
    // which differs from an empty string.
    const Case cases[] = {
        {V::Bool(TRUE), "true"},
        {V::Bool(FALSE), "false"},
        {V::Bool(-1), "true"},
        {V::Short(-32768), "-32768"},
        {V::Long(2147483647), "2147483647"},
        {V::Float(0.65f), "0.65"},
        {V::Float(0.1f), "0.1"},
        {V::Float(-2.5f), "-2.5"},
        {V::Float(1e-7f), "1e-07"},
        {V::Float(std::numeric_limits<float>::max()), "3.4028235e+38"},
        {V::Float(std::numeric_limits<float>::quiet_NaN()), "null"},
        {V::Float(std::numeric_limits<float>::infinity()), "null"},
        {V::Double(0.6499999761581421), "0.6499999761581421"},
        {V::Double(0.1), "0.1"},
        {V::String("caf\xE9 \x80"), "\"caf\xC3\xA9 \xE2\x82\xAC\""},
        {V::Variant("12"), "\"12\""},
        {V::Variant(""), "\"\""},
        {V(), "null"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeResult(c.value, AnsiCodePage::Windows1252).dump(), c.json) << c.json;
    }
}

TEST(AutomationCoercionTest, ShortestFloatTextReadsBackAsTheSameFloat) {
    // The last value is 2^24 + 1, which a float cannot hold, so f is already 16777216 before it is
    // encoded. The test compares with that stored float, not with the literal.
    for (float f : {0.65f, 0.3f, 1.0f / 3.0f, 123456.79f, 1e-30f, 16777217.0f}) {
        std::string text = EncodeResult(V::Float(f), AnsiCodePage::Windows1252).dump();
        EXPECT_EQ(std::stof(text), f) << text;
    }
}

TEST(AutomationCoercionTest, ReadingAValueAsAnotherTypeIsAProgramFault) {
    // No conversion happens between types, not even from Short to the wider Long. Text is the
    // exception: GetString also reads a Variant, as the last check shows.
    EXPECT_THROW(V::Long(1).GetBool(), std::logic_error);
    EXPECT_THROW(V::Short(1).GetLong(), std::logic_error);
    EXPECT_THROW(V().GetString(), std::logic_error);
    EXPECT_EQ(V::Variant("x").GetString(), "x");
}
