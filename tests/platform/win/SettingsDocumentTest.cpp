#include "platform/win/SettingsDocument.h"

#include <string>

#include <gtest/gtest.h>

namespace {

SettingsValue Number(DWORD value) {
    return SettingsValue(value);
}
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
    EXPECT_EQ(document->Find("Options", "HelpPath"), nullptr);
    EXPECT_EQ(document->Find("Missing", "MaxSkew"), nullptr);
}

TEST(SettingsDocument, RefusesDamagedText) {
    const std::string cases[] = {
        "[Options\nA=1\n",
        "[]\n",
        "[Options]\nno equals sign\n",
        "[Options]\n=1\n",
        "[Options]\nA=3x\n",
        "[Options]\nA=+3\n",
        "[Options]\nA=\n",
        "[Options]\nA=4294967296\n",
        "[Options]\nA=-2147483649\n",
        "[Options]\nA=\"open\n",
        "[Options]\nA=\"bad \\q escape\"\n",
        "[Options]\nA=\"short \\x4\"\n",
        "[Options]\nA=\"a\"b\"\n",
        "[Options]\nA=bare words\n",
        "[Options]\nA=1\na=2\n",
        "[Options]\n[options]\n",
        std::string("[Options]\nA=1\0\n", 14),
        "[Options]\nA=\"" + std::string(SettingsDocument::kMaxTextSize, 'x') + "\"\n",
    };
    for (const std::string& text : cases) {
        EXPECT_FALSE(SettingsDocument::Parse(text)) << text.substr(0, 60);
    }
}

TEST(SettingsDocument, RewriteKeepsCommentsAndOtherValues) {
    auto document = SettingsDocument::Parse("# keep me\n[Options]\nA=1\n; and me\nB=\"x\"\n");
    ASSERT_TRUE(document);
    document->Set("Options", "a", Number(7));
    document->Set("Options", "C", Number(static_cast<DWORD>(-5)));
    document->Set("Settings", "HelpPath", Text("tab\there \x01"));
    EXPECT_TRUE(document->Remove("options", "B"));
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
    for (const char* name : {"", " Options", "Op]tions", "Op\ntions"}) {
        EXPECT_FALSE(SettingsDocument::IsValidSectionName(name)) << name;
    }
    for (const char* name : {"", "A=B", "[A", ";A", "#A", "A ", "A\tB"}) {
        EXPECT_FALSE(SettingsDocument::IsValidValueName(name)) << name;
    }
}
