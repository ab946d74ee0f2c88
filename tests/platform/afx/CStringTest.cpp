/*
 * Pins how the string class treats its bytes: the length is stored rather than found by a
 * terminator, out-of-range requests are either clamped or refused with an exception, and case and
 * order ignore the locale. Tables cover the pure queries, whose results are computed while the
 * table is built and compared in the loop. The mutating tests run as sequences on one string,
 * where each check depends on the calls before it. Direct buffer access is a pair: GetBuffer hands
 * out the storage and ReleaseBuffer sets the length again.
 */
#include "platform/afx/CString.h"

#include <cstring>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/afx/Exceptions.h"

using namespace std::string_literals;

namespace {

// The view carries the length, so NUL bytes inside the string reach the std::string. Going through
// the C pointer would stop at the first one.
std::string Bytes(const CString& s) {
    return std::string(s.View());
}

}  // namespace

TEST(CString, ConstructorsKeepEveryByte) {
    struct Case {
        const char* name;
        CString value;
        std::string bytes;
    };
    // A null pointer without a length and a repeat count of zero or less all give the empty
    // string. The expected "a\0b" needs the s suffix, since a std::string built from the bare
    // literal would hold just "a".
    const Case cases[] = {
        {"default", CString(), ""},
        {"null pointer", CString(static_cast<const char*>(nullptr)), ""},
        {"C string", CString("form"), "form"},
        {"repeated char", CString('x', 3), "xxx"},
        {"zero count", CString('x', 0), ""},
        {"negative count", CString('x', -2), ""},
        {"embedded NUL", CString("a\0b", 3), "a\0b"s},
        {"length cuts", CString("abcdef", 2), "ab"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Bytes(c.value), c.bytes) << c.name;
        EXPECT_EQ(c.value.GetLength(), static_cast<int>(c.bytes.size())) << c.name;
    }
    // An explicit length is a promise about the source, so a negative one, or a positive one with
    // a null pointer, is refused rather than clamped.
    EXPECT_THROW(CString("abc", -1), CInvalidArgException);
    EXPECT_THROW(CString(nullptr, 2), CInvalidArgException);
}

TEST(CString, EmbeddedNulSurvivesCopyConcatenationAndIndexing) {
    CString s("a\0b", 3);
    CString t = s + s;
    EXPECT_EQ(t.GetLength(), 6);
    // The bytes are a, NUL, b, a, NUL, b, so index 4 is the second NUL. The search from index 3
    // must step over it to find the b at 5.
    EXPECT_EQ(t.GetAt(4), '\0');
    EXPECT_EQ(t.GetAt(5), 'b');
    EXPECT_EQ(t.Find('b', 3), 5);
    // Equality compares the full length. A comparison that stopped at the NUL would call these two
    // equal.
    EXPECT_NE(s, CString("a"));
    // The C-string view ends at the first NUL, as C code reading it expects.
    EXPECT_EQ(std::strlen(static_cast<const char*>(t)), 1u);
}

TEST(CString, ConcatenationWithEveryOperandKind) {
    const CString ab("ab");
    EXPECT_EQ(ab + CString("cd"), "abcd");
    EXPECT_EQ(ab + "cd", "abcd");
    EXPECT_EQ("cd" + ab, "cdab");
    EXPECT_EQ(ab + 'c', "abc");
    EXPECT_EQ('c' + ab, "cab");
    EXPECT_EQ(ab + static_cast<const char*>(nullptr), "ab");

    CString s;
    s += ab;
    s += "-";
    s += 'z';
    // Source and destination are the same string, "ab-z" at this point. Its four bytes must still
    // be readable while the storage grows to eight.
    s += s;
    EXPECT_EQ(s, "ab-zab-z");
}

TEST(CString, AssignmentReplacesTheBytes) {
    CString s("old");
    s = "new";
    EXPECT_EQ(s, "new");
    s = 'c';
    EXPECT_EQ(s, "c");
    s = static_cast<const char*>(nullptr);
    EXPECT_TRUE(s.IsEmpty());
    CString moved("moved");
    // Just the target is checked; nothing here relies on what the moved-from string holds.
    s = std::move(moved);
    EXPECT_EQ(s, "moved");
    s.Empty();
    EXPECT_TRUE(s.IsEmpty());
}

TEST(CString, LeftMidRightClampLikeTheFramework) {
    const CString s("abcdef");
    struct Case {
        const char* call;
        CString result;
        const char* expected;
    };
    // Counts are clamped to what is there and negative ones count as zero. A negative start in Mid
    // is raised to 0 without shortening the count, so Mid(-2,3) gives "abc", not "a".
    // Mid(2,INT_MAX) shows that start plus count must not be added as plain ints, because the sum
    // overflows.
    const Case cases[] = {
        {"Left(0)", s.Left(0), ""},
        {"Left(2)", s.Left(2), "ab"},
        {"Left(-1)", s.Left(-1), ""},
        {"Left(99)", s.Left(99), "abcdef"},
        {"Right(0)", s.Right(0), ""},
        {"Right(2)", s.Right(2), "ef"},
        {"Right(-3)", s.Right(-3), ""},
        {"Right(99)", s.Right(99), "abcdef"},
        {"Mid(2)", s.Mid(2), "cdef"},
        {"Mid(-4)", s.Mid(-4), "abcdef"},
        {"Mid(6)", s.Mid(6), ""},
        {"Mid(9)", s.Mid(9), ""},
        {"Mid(1,3)", s.Mid(1, 3), "bcd"},
        {"Mid(1,0)", s.Mid(1, 0), ""},
        {"Mid(1,-2)", s.Mid(1, -2), ""},
        {"Mid(4,99)", s.Mid(4, 99), "ef"},
        {"Mid(-2,3)", s.Mid(-2, 3), "abc"},
        {"Mid(7,1)", s.Mid(7, 1), ""},
        {"Mid(2,INT_MAX)", s.Mid(2, 0x7FFFFFFF), "cdef"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, c.expected) << c.call;
    }
}

TEST(CString, FindAndReverseFind) {
    const CString s("abcabc");
    struct Case {
        const char* call;
        int result;
        int expected;
    };
    // Results count from the start of the string, not from the start index: Find('b', 2) is 4. A
    // start equal to the length is still valid, so the empty text is found at 6, while 7 gives -1.
    // A negative start gives -1 here and is not raised to 0 as in Mid.
    const Case cases[] = {
        {"Find('b')", s.Find('b'), 1},
        {"Find('b', 2)", s.Find('b', 2), 4},
        {"Find('b', 5)", s.Find('b', 5), -1},
        {"Find('z')", s.Find('z'), -1},
        {"Find('a', 6)", s.Find('a', 6), -1},
        {"Find('a', -1)", s.Find('a', -1), -1},
        {"Find(\"ca\")", s.Find("ca"), 2},
        {"Find(\"bc\", 2)", s.Find("bc", 2), 4},
        {"Find(\"bc\", 5)", s.Find("bc", 5), -1},
        {"Find(\"abcd\")", s.Find("abcd"), -1},
        {"Find(\"\", 6)", s.Find("", 6), 6},
        {"Find(\"a\", 7)", s.Find("a", 7), -1},
        {"Find(null)", s.Find(static_cast<const char*>(nullptr)), -1},
        {"ReverseFind('a')", s.ReverseFind('a'), 3},
        {"ReverseFind('c')", s.ReverseFind('c'), 5},
        {"ReverseFind('z')", s.ReverseFind('z'), -1},
        {"empty ReverseFind", CString().ReverseFind('a'), -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, c.expected) << c.call;
    }
}

TEST(CString, ComparisonsOrderBytesAsUnsigned) {
    struct Case {
        CString left;
        const char* right;
        int sign;
    };
    // Compare must return exactly -1, 0 or 1. The byte 0x80 sorts after 'a' (0x61) because it
    // counts as 128; as a signed char it would be -128 and come first. A prefix sorts before the
    // longer string, and null compares like an empty string.
    const Case cases[] = {
        {CString("abc"), "abc", 0},  {CString("abc"), "abd", -1}, {CString("abd"), "abc", 1},
        {CString("ab"), "abc", -1},  {CString("abc"), "ab", 1},   {CString(), "", 0},
        {CString(), nullptr, 0},     {CString("a"), nullptr, 1},  {CString("\x80"), "a", 1},
        {CString("Abc"), "abc", -1},
    };
    for (const Case& c : cases) {
        const char* right = c.right != nullptr ? c.right : "(null)";
        EXPECT_EQ(c.left.Compare(c.right), c.sign) << c.left.GetString() << " vs " << right;
        // The null rows test Compare alone; the operators below run with real text on both sides.
        if (c.right == nullptr) {
            continue;
        }
        const CString r(c.right);
        EXPECT_EQ(c.left.Compare(r), c.sign);
        EXPECT_EQ(c.left == c.right, c.sign == 0);
        // With the operands swapped the expected order turns round: right < left holds when the
        // sign is positive. Equality keeps its meaning.
        EXPECT_EQ(c.right == c.left, c.sign == 0);
        EXPECT_EQ(c.left != r, c.sign != 0);
        EXPECT_EQ(c.right != c.left, c.sign != 0);
        EXPECT_EQ(c.left < c.right, c.sign < 0);
        EXPECT_EQ(c.right<c.left, c.sign> 0);
        EXPECT_EQ(c.left > r, c.sign > 0);
        EXPECT_EQ(c.right > c.left, c.sign < 0);
        EXPECT_EQ(c.left <= c.right, c.sign <= 0);
        EXPECT_EQ(c.right <= c.left, c.sign >= 0);
        EXPECT_EQ(c.left >= r, c.sign >= 0);
        EXPECT_EQ(c.right >= c.left, c.sign <= 0);
    }
}

TEST(CString, CompareNoCaseFoldsOnlyAsciiLetters) {
    struct Case {
        const char* left;
        const char* right;
        int sign;
    };
    const Case cases[] = {
        {"Form", "fORM", 0},
        {"ABC", "abd", -1},
        {"abc", "AB", 1},
        // '[' sits between 'Z' and 'a': folding to lower case puts it before the letters.
        {"[", "a", -1},
        // Latin-1 capital and small A-umlaut are different bytes whatever the locale says.
        {"\xC4", "\xE4", -1},
        {"x", nullptr, 1},
    };
    for (const Case& c : cases) {
        // A null right side counts as empty, so "x" sorts after it. In the row with '[' the byte
        // 0x5B is compared with 'a' at 0x61; folding to upper case would compare it with 0x41 and
        // turn the sign round.
        EXPECT_EQ(CString(c.left).CompareNoCase(c.right), c.sign) << c.left;
    }
}

TEST(CString, UpperAndLowerCaseChangeOnlyAsciiLetters) {
    CString s("aZ\xE4\xC4 1-z");
    // The change is made in place, so MakeLower below starts from the upper-case text and also
    // lowers the Z that was a capital from the beginning.
    EXPECT_EQ(s.MakeUpper(), "AZ\xE4\xC4 1-Z");
    EXPECT_EQ(s.MakeLower(), "az\xE4\xC4 1-z");
}

TEST(CString, IndexOutsideTheStringThrows) {
    CString s("ab");
    EXPECT_EQ(s[1], 'b');
    s.SetAt(0, 'x');
    EXPECT_EQ(s.GetAt(0), 'x');
    // The length itself is already out of range: the terminator cannot be read or overwritten
    // through an index.
    EXPECT_THROW(s.GetAt(2), CInvalidArgException);
    EXPECT_THROW(s.GetAt(-1), CInvalidArgException);
    EXPECT_THROW(s[2], CInvalidArgException);
    EXPECT_THROW(s.SetAt(2, 'y'), CInvalidArgException);
    EXPECT_THROW(CString()[0], CInvalidArgException);
    // The refused SetAt left the text as it was.
    EXPECT_EQ(s, "xb");
}

TEST(CString, FormatPrintfConversions) {
    CString s;
    s.Format("%d %s %.3f", -42, "cells", 2.0 / 3.0);
    EXPECT_EQ(s, "-42 cells 0.667");
    s.Format("%05u|%-4s|%x|%c", 7u, "ab", 255u, 'Q');
    EXPECT_EQ(s, "00007|ab  |ff|Q");
    s.AppendFormat(" +%d", 1);
    EXPECT_EQ(s, "00007|ab  |ff|Q +1");
}

TEST(CString, FormatHasNoLengthLimit) {
    // The text is far longer than a small fixed buffer would hold. The final length is 1 for the
    // bracket, 1500, 3 for "] 9" and 1500 again, 3004 in all.
    const std::string longText(1500, 'w');
    CString s;
    s.Format("[%s] %d", longText.c_str(), 9);
    EXPECT_EQ(Bytes(s), "[" + longText + "] 9");
    s.AppendFormat("%s", longText.c_str());
    EXPECT_EQ(s.GetLength(), 1 + 1500 + 3 + 1500);
}

TEST(CString, FormatMayReadItsOwnOldValue) {
    CString s("name");
    // The argument points into the string that is being replaced. The new text must be complete
    // before the old storage is changed or freed, and the same holds for AppendFormat below.
    s.Format("<%s>", s.GetString());
    EXPECT_EQ(s, "<name>");
    s.AppendFormat("%s", s.GetString());
    EXPECT_EQ(s, "<name><name>");
}

TEST(CString, BufferWrittenByCCode) {
    CString s("keep");
    char* buffer = s.GetBuffer(16);
    std::strcpy(buffer, "written");
    // Without an argument the length is measured up to the first NUL, so C code must have
    // terminated its text: strcpy did, and the length becomes 7.
    s.ReleaseBuffer();
    EXPECT_EQ(s, "written");
    EXPECT_EQ(s.GetLength(), 7);

    // Asking for less room than the string holds does not cut it: all seven characters are still
    // there. The cut to "Wri" comes from the length given to ReleaseBuffer.
    buffer = s.GetBuffer(3);
    EXPECT_EQ(std::string(buffer, 7), "written");
    buffer[0] = 'W';
    s.ReleaseBuffer(3);
    EXPECT_EQ(s, "Wri");

    // An explicit length may cover embedded NULs.
    buffer = s.GetBuffer(4);
    std::memcpy(buffer, "a\0b\0", 4);
    s.ReleaseBuffer(3);
    EXPECT_EQ(Bytes(s), "a\0b"s);

    EXPECT_THROW(s.GetBuffer(-1), CInvalidArgException);
}

TEST(CString, CStringPointerIsTerminatedAndStableAcrossReads) {
    CString s("abcdef");
    // The pointer stays good while the string is merely read. Comparing it with EXPECT_EQ checks
    // the address, and EXPECT_STREQ checks the characters.
    const char* before = s;
    EXPECT_EQ(s.Mid(1, 2), "bc");
    EXPECT_EQ(s.Find("de"), 3);
    EXPECT_EQ(static_cast<const char*>(s), before);
    EXPECT_STREQ(before, "abcdef");
    const std::string_view view = s.View();
    EXPECT_EQ(view, "abcdef");
}
