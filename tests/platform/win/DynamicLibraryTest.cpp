/*
 * Loads the math library by its file name and follows the handle through lookup, a repeated load
 * and the free that each load needs, with the refused calls in between.
 */
#include "platform/win/DynamicLibrary.h"

#include <gtest/gtest.h>

namespace {

// A library every system has, with an export of a known answer.
constexpr const char* mathLibrary = "libm.so.6";

using MathFunction = double (*)(double);

}  // namespace

TEST(DynamicLibrary, LoadsALibraryAndFindsItsExportsByName) {
    const HMODULE library = LoadLibraryA(mathLibrary);
    ASSERT_NE(library, nullptr);
    // GetProcAddress knows nothing of the signature, so the cast must match the real one of cos,
    // double to double.
    const auto cosine = reinterpret_cast<MathFunction>(GetProcAddress(library, "cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(GetProcAddress(library, "noSuchExportAnywhere"), nullptr);
    EXPECT_EQ(GetProcAddress(library, nullptr), nullptr);
    EXPECT_TRUE(FreeLibrary(library));
}

TEST(DynamicLibrary, AMissingLibraryOrANullHandleFailsWithoutHarm) {
    // Every failure shows in the return value: null from a load or a lookup, false from a free.
    EXPECT_EQ(LoadLibraryA("/nonexistent/libnothing.so"), nullptr);
    EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
    EXPECT_EQ(GetProcAddress(nullptr, "cos"), nullptr);
    EXPECT_FALSE(FreeLibrary(nullptr));
}

TEST(DynamicLibrary, ASecondLoadAnswersTheSameHandleAndNeedsItsOwnFree) {
    const HMODULE first = LoadLibraryA(mathLibrary);
    const HMODULE second = LoadLibraryA(mathLibrary);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_TRUE(FreeLibrary(second));
    // Still loaded for the first holder.
    EXPECT_NE(GetProcAddress(first, "cos"), nullptr);
    EXPECT_TRUE(FreeLibrary(first));
}
