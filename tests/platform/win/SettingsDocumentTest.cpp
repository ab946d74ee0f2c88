/*
 * Feeds settings text held in memory to SettingsDocument::Parse and checks what can be looked up,
 * which lines are complained about and what Serialize gives back. Many tests walk a table and
 * stream the row's input into the failure message, so a failed row names itself. Tests of edits
 * parse a text, call Set or Remove and compare the whole serialized text, because the untouched
 * lines matter as much as the changed one. Where the result is parsed again, both documents must
 * compare equal, which shows that nothing was lost in writing.
 */
#include "platform/win/SettingsDocument.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The DWORD parameter converts an int literal such as 3 first, so the value is built from the
// unsigned type.
SettingsValue Number(DWORD value) {
    return SettingsValue(value);
}
// A literal becomes a std::string here, so no bare character pointer reaches SettingsValue.
SettingsValue Text(std::string value) {
    return SettingsValue(std::move(value));
}

}  // namespace

TEST(SettingsDocument, ReadsNumbersAndStringsWithoutRegardToCase) {
    const std::string text =
        "; written by hand\r\n"
        "[Options]\r\n"
        "  MaxSkew = 3  \r\n"
        "OMRThreshold=-2\n"
        "Big=4294967295\n"
        "\n"
        "[Settings]\n"
        "HelpPath=\"C:\\\\Help \\\"x\\\"\\n\\t\\x41\"\n";
    auto document = SettingsDocument::Parse(text);
    ASSERT_TRUE(document);
    struct Case {
        const char* section;
        const char* name;
        SettingsValue expected;
    };
    // A negative number is held as its 32-bit two's complement: -2 becomes 4294967296 - 2 =
    // 0xFFFFFFFE. Big is the largest value that fits. The quoted row has its escapes undone, with
    // \x41 giving 'A'.
    const Case cases[] = {
        {"Options", "MaxSkew", Number(3)},
        {"OPTIONS", "maxskew", Number(3)},
        {"Options", "OMRThreshold", Number(0xFFFFFFFE)},
        {"Options", "Big", Number(0xFFFFFFFF)},
        {"settings", "HelpPath", Text("C:\\Help \"x\"\n\tA")},
    };
    for (const Case& c : cases) {
        const SettingsValue* value = document->Find(c.section, c.name);
        ASSERT_NE(value, nullptr) << c.section << "/" << c.name;
        EXPECT_EQ(*value, c.expected) << c.section << "/" << c.name;
    }
    // The name exists, but under [Settings]: a lookup must not cross into another section.
    EXPECT_EQ(document->Find("Options", "HelpPath"), nullptr);
    EXPECT_EQ(document->Find("Missing", "MaxSkew"), nullptr);
}

// Each line after "[Options]\nB=2\n": B must still read 2, A reads as given, and the lines named are the
// ones complained about.
TEST(SettingsDocument, IgnoresOnlyTheLinesThatCannotBeRead) {
    struct Case {
        std::string lines;
        std::optional<SettingsValue> a;
        std::vector<std::size_t> problemLines;
    };
    // The two out-of-range rows sit one past each end: 4294967295 is the highest number taken and
    // -2147483648 the lowest. When a name repeats, the last readable line wins and each later line
    // is the one reported. A header that cannot be read still ends the section before it, so the A
    // below it is not found in [Options], and that A is not reported itself. In the last row the
    // second [Other] is no repeat, because the first was not read as a header.
    const Case cases[] = {
        {"A=+3\n", Number(3), {}},
        {"A=-0\n", Number(0), {}},
        {"A=3x\n", std::nullopt, {3}},
        {"A=abc\n", std::nullopt, {3}},
        {"A=+\n", std::nullopt, {3}},
        {"A=+-3\n", std::nullopt, {3}},
        {"A=\n", std::nullopt, {3}},
        {"A=4294967296\n", std::nullopt, {3}},
        {"A=-2147483649\n", std::nullopt, {3}},
        {"A=\"open\n", std::nullopt, {3}},
        {"A=\"bad \\q escape\"\n", std::nullopt, {3}},
        {"A=\"short \\x4\"\n", std::nullopt, {3}},
        {"A=\"a\"b\"\n", std::nullopt, {3}},
        {"A=bare words\n", std::nullopt, {3}},
        {"no equals sign\nA=1\n", Number(1), {3}},
        {"=1\nA=1\n", Number(1), {3}},
        {"A=1\na=-1\n", Number(0xFFFFFFFF), {4}},
        {"A=1\nA=2\nA=3\n", Number(3), {4, 5}},
        {"[options]\nA=1\n", Number(1), {3}},
        {"[Options\nA=1\n", std::nullopt, {3}},
        {"[]\nA=1\n", std::nullopt, {3}},
        {"[Other] ; note\nA=1\n[Other]\nA=2\n", std::nullopt, {3}},
    };
    for (const Case& c : cases) {
        const std::string text = "[Options]\nB=2\n" + c.lines;
        std::vector<SettingsDocument::Problem> problems;
        auto document = SettingsDocument::Parse(text, &problems);
        ASSERT_TRUE(document) << text;
        ASSERT_NE(document->Find("Options", "B"), nullptr) << text;
        EXPECT_EQ(*document->Find("Options", "B"), Number(2)) << text;
        const SettingsValue* a = document->Find("Options", "A");
        // A null pointer becomes nullopt, so one comparison covers both a missing A and a wrong
        // one.
        EXPECT_EQ(a ? std::optional(*a) : std::nullopt, c.a) << text;
        std::vector<std::size_t> lines;
        for (const SettingsDocument::Problem& problem : problems) {
            lines.push_back(problem.line);
        }
        EXPECT_EQ(lines, c.problemLines) << text;
    }
}

TEST(SettingsDocument, ReadsPastAByteOrderMarkAndCarriageReturns) {
    std::vector<SettingsDocument::Problem> problems;
    auto document = SettingsDocument::Parse("\xEF\xBB\xBF[Options]\r\nA=1\r\nB=x\r\n", &problems);
    ASSERT_TRUE(document);
    ASSERT_NE(document->Find("Options", "A"), nullptr);
    EXPECT_EQ(*document->Find("Options", "A"), Number(1));
    // The reported text of the line comes without its carriage return.
    EXPECT_EQ(problems,
              (std::vector<SettingsDocument::Problem>{{3, "B=x",
                                                       "value cannot be read as a number or a quoted string; "
                                                       "only a text setting takes it as written"}}));
    // The byte-order mark is written back, while the CRLF line ends come out as plain line feeds.
    EXPECT_EQ(document->Serialize(), "\xEF\xBB\xBF[Options]\nA=1\nB=x\n");
}

// A line whose name begins with a byte-order mark, behind blanks at the start of the file, cannot be
// written back as a value: the mark would start the file and the name would lose it. It stays as written.
TEST(SettingsDocument, ANameBeginningWithAByteOrderMarkIsKeptAsWritten) {
    const std::string text = " \xEF\xBB\xBFtale=1\nMaxSkew=2\n";
    std::vector<SettingsDocument::Problem> problems;
    auto document = SettingsDocument::Parse(text, &problems);
    ASSERT_TRUE(document);
    // The blank in front is part of the reported text: the line is quoted as it stands, not
    // trimmed.
    EXPECT_EQ(problems, (std::vector<SettingsDocument::Problem>{
                            {1, " \xEF\xBB\xBFtale=1", "value name cannot be read; the line is ignored"}}));
    EXPECT_EQ(document->Serialize(), text);
    auto reread = SettingsDocument::Parse(document->Serialize());
    ASSERT_TRUE(reread);
    EXPECT_EQ(*reread, *document);
    EXPECT_FALSE(SettingsDocument::IsValidValueName("\xEF\xBB\xBFtale"));
}

// A value written without its quotes, which is no number, is kept as written for a reader of text; a
// quoted string, even one that cannot be read, is not text as written.
TEST(SettingsDocument, KeepsTheTextOfAValueWrittenWithoutQuotes) {
    struct Case {
        const char* text;
        std::optional<std::string> unquoted;
    };
    // Blanks around the text are trimmed but those inside stay. A bare 12 is a number, so it has
    // no unquoted text, and of two lines with the same name the later one answers.
    for (const Case& c : {
             Case{"[S]\nPath=/srv/my help \n", "/srv/my help"},
             Case{"[S]\npath=/12\n", "/12"},
             Case{"[S]\nPath=12\n", std::nullopt},
             Case{"[S]\nPath=/first\nPath=/second\n", "/second"},
             Case{"[S]\nPath=\"/quoted\"\n", std::nullopt},
             Case{"[S]\nPath=\"/cut\n", std::nullopt},
             Case{"[S]\nPath=\n", std::nullopt},
             Case{"[T]\nPath=/elsewhere\n", std::nullopt},
         }) {
        auto document = SettingsDocument::Parse(c.text);
        ASSERT_TRUE(document) << c.text;
        EXPECT_EQ(document->FindUnquotedText("S", "Path"), c.unquoted) << c.text;
    }
    auto document = SettingsDocument::Parse("[S]\nPath=/hand\n");
    // Set turns the hand-written line into a quoted value, so there is no unquoted text left to
    // find.
    document->Set("S", "Path", std::string("/set"));
    EXPECT_EQ(document->FindUnquotedText("S", "Path"), std::nullopt);
    EXPECT_EQ(document->Serialize(), "[S]\nPath=\"/set\"\n");
}

TEST(SettingsDocument, RefusesOnlyTextThatNoEditorOfSettingsMakes) {
    // The length 14 is 10 for the header line, 3 for "A=1" and 1 for the NUL; without it the
    // string would end before the NUL. The second text has kMaxTextSize characters in the value
    // alone, so the header and quotes push it over the limit.
    const std::string cases[] = {
        std::string("[Options]\nA=1\0\n", 14),
        "[Options]\nA=\"" + std::string(SettingsDocument::kMaxTextSize, 'x') + "\"\n",
    };
    for (const std::string& text : cases) {
        // Only the first 60 characters are printed, to keep the huge text out of a failure
        // message.
        EXPECT_FALSE(SettingsDocument::Parse(text)) << text.substr(0, 60);
    }
}

// A rewrite changes only the values it sets: a hand edit that cannot be read stays where it was.
TEST(SettingsDocument, RewriteKeepsTheLinesThatCannotBeReadInTheirPlace) {
    auto document = SettingsDocument::Parse(
        "\xEF\xBB\xBF; hand edit\n[Options]\nA=abc\nB=1\n[Settings\nHelp=1\n[options]\nC=2\nc=3\n[Last]\n");
    ASSERT_TRUE(document);
    document->Set("Options", "B", Number(5));
    // D is new, and goes to the end of the last block of the section, under the repeated [options]
    // header.
    document->Set("Options", "D", Number(7));
    // "[Settings" is no header, so the Help=1 below it belongs to no section. Set therefore leaves
    // that line alone and adds a [Settings] section at the end.
    document->Set("Settings", "Help", Number(3));
    // C is written twice, as C=2 and c=3. Both lines must go, or the remaining one would bring the
    // value back at the next read.
    EXPECT_TRUE(document->Remove("Options", "C"));
    EXPECT_EQ(document->Find("Options", "C"), nullptr);
    EXPECT_EQ(document->Serialize(),
              "\xEF\xBB\xBF; hand edit\n[Options]\nA=abc\nB=5\n[Settings\nHelp=1\n[options]\nD=7\n[Last]\n"
              "[Settings]\nHelp=3\n");
    auto again = SettingsDocument::Parse(document->Serialize());
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *document);
}

TEST(SettingsDocument, RewriteKeepsCommentsAndOtherValues) {
    auto document = SettingsDocument::Parse("# keep me\n[Options]\nA=1\n; and me\nB=\"x\"\n");
    ASSERT_TRUE(document);
    // The name matches without regard to case, and the line keeps the spelling it had: A, not a.
    document->Set("Options", "a", Number(7));
    // The value is held as 4294967291 and written as -5, so it reads back to the same 32 bits.
    document->Set("Options", "C", Number(static_cast<DWORD>(-5)));
    // Control characters are written as escapes, since a raw one would not survive in a line of
    // text.
    document->Set("Settings", "HelpPath", Text("tab\there \x01"));
    EXPECT_TRUE(document->Remove("options", "B"));
    // The second call finds nothing to remove and says so.
    EXPECT_FALSE(document->Remove("options", "B"));
    EXPECT_EQ(document->Serialize(),
              "# keep me\n[Options]\nA=7\n; and me\nC=-5\n[Settings]\nHelpPath=\"tab\\there \\x01\"\n");
    auto again = SettingsDocument::Parse(document->Serialize());
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *document);
}

TEST(SettingsDocument, NamesThatCannotBeReadBackAreInvalid) {
    EXPECT_TRUE(SettingsDocument::IsValidSectionName("Options"));
    EXPECT_TRUE(SettingsDocument::IsValidSectionName("Options\\Recent"));
    EXPECT_TRUE(SettingsDocument::IsValidValueName("OMRThreshold"));
    // Each of these would break the header line: a blank in front, a ']' that ends the name early,
    // or a line break.
    for (const char* name : {"", " Options", "Op]tions", "Op\ntions"}) {
        EXPECT_FALSE(SettingsDocument::IsValidSectionName(name)) << name;
    }
    // An '=' would split the name, a leading '[', ';' or '#' would make the line a header or a
    // comment, and a trailing blank would be trimmed away.
    for (const char* name : {"", "A=B", "[A", ";A", "#A", "A ", "A\tB"}) {
        EXPECT_FALSE(SettingsDocument::IsValidValueName(name)) << name;
    }
}

// Setting a value whose line cannot be read puts the value in that line's place instead of adding a second
// line of the name; every other line stays as it was.
TEST(SettingsDocument, SettingAValueReplacesItsUnreadableLineInPlace) {
    struct Case {
        std::string before;
        std::string after;
    };
    // The replaced line keeps the name as the file spells it but loses its extra blanks. Of
    // several unreadable lines with the name, the last is replaced, so the new value is not
    // followed by a line that repeats it.
    const Case cases[] = {
        {"[Options]\nMaxSkew=abc\nAutoScale=1\n", "[Options]\nMaxSkew=4\nAutoScale=1\n"},
        {"[Options]\n  maxskew = abc \nA=1\n", "[Options]\nmaxskew=4\nA=1\n"},
        {"[Options]\nMaxSkew=\"open\n", "[Options]\nMaxSkew=4\n"},
        {"[Options]\nMaxSkew=abc\nMaxSkew=x\n", "[Options]\nMaxSkew=abc\nMaxSkew=4\n"},
        // A value that can be read is the one that counts, and the one that changes.
        {"[Options]\nMaxSkew=2\nMaxSkew=abc\n", "[Options]\nMaxSkew=4\nMaxSkew=abc\n"},
        // Lines of other names, lines without '=', and the same name in another section stay.
        {"[Options]\nOther=abc\nMaxSkew\n", "[Options]\nOther=abc\nMaxSkew\nMaxSkew=4\n"},
        {"[Settings]\nMaxSkew=abc\n[Options]\n", "[Settings]\nMaxSkew=abc\n[Options]\nMaxSkew=4\n"},
        {"[Opt\nMaxSkew=abc\n", "[Opt\nMaxSkew=abc\n[Options]\nMaxSkew=4\n"},
    };
    for (const Case& c : cases) {
        auto document = SettingsDocument::Parse(c.before);
        ASSERT_TRUE(document) << c.before;
        document->Set("Options", "MaxSkew", Number(4));
        EXPECT_EQ(document->Serialize(), c.after) << c.before;
        ASSERT_NE(document->Find("Options", "MaxSkew"), nullptr);
        EXPECT_EQ(*document->Find("Options", "MaxSkew"), Number(4)) << c.before;
    }
}
